#pragma once

// The "Testo Estratto" tab's content and its search. GUI-free.

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace celanto {

// "\n--- Pagina {n} ---\n{text}" for every page, in page order.
QString extracted_text(const std::map<int, QString>& page_texts);

// Every occurrence of term ignoring case, left to right, not overlapping, as
// (start, length) in UTF-16 code units. An empty term finds nothing.
std::vector<std::pair<int, int>> find_highlights(const QString& text, const QString& term);

}  // namespace celanto

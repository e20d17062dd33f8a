#pragma once

// Finding an entity the user names by its text: every place where the text
// stands in the analysed pages, each located on its page with the same
// operations as detection. GUI-free.

#include "document/pdf_document.h"
#include "document/records.h"

#include <QString>

#include <map>

namespace celanto {

// The types offered for a manual entity; any other text is accepted too.
inline const QStringList MANUAL_ENTITY_TYPES = {QStringLiteral("custom"), QStringLiteral("azienda"),
                                                QStringLiteral("indirizzo"), QStringLiteral("numero_repertorio")};

// An entity of the given type and value with one occurrence per hit of the
// value in a page text (exact, case-sensitive, overlapping hits included),
// pages in page_texts order. The n-th hit on a page takes the n-th
// rectangle in reading order: from the OCR word table on a page read by real
// OCR, otherwise from a text search on the page of document (none without a
// document); surplus hits get no rectangle.
//
// Throws PdfError when the text search of a page fails. User-interface
// thread (the document is not being read by workers then).
[[nodiscard]] EntityData find_manual_entity(const QString& type, const QString& value,
                                            const std::map<int, QString>& page_texts,
                                            const std::map<int, OcrData>& page_ocr_data, PdfDocument* document);

}  // namespace celanto

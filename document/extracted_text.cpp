/*
 * Joins page texts under numbered headings and finds where a term occurs in a text.
 */
#include "document/extracted_text.h"

namespace celanto {

// The map yields pages in ascending order; key 0 gets the heading for page 1.
QString extracted_text(const std::map<int, QString>& page_texts)
{
    QString text;
    for (const auto& [page, page_text] : page_texts)
        text += QStringLiteral("\n--- Pagina %1 ---\n").arg(page + 1) + page_text;
    return text;
}

std::vector<std::pair<int, int>> find_highlights(const QString& text, const QString& term)
{
    std::vector<std::pair<int, int>> found;
    // An empty term matches without advancing, so the loop below would not end.
    if (term.isEmpty())
        return found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(term, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        found.emplace_back(int(at), int(term.size()));
        // Matches do not overlap: "aa" in "aaa" is found once, at 0.
        from = at + term.size();
    }
    return found;
}

}  // namespace celanto

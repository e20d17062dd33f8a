#include "document/records.h"

namespace celanto {

std::set<int> EntityData::pages() const
{
    std::set<int> result;
    for (const EntityOccurrence& occurrence : occurrences)
        result.insert(occurrence.page);
    return result;
}

QString EntityData::pages_str() const
{
    return page_range_text(pages());
}

QString page_range_text(const std::set<int>& distinct)
{
    QStringList runs;
    auto it = distinct.begin();
    while (it != distinct.end()) {
        const int first = *it;
        int last = first;
        for (++it; it != distinct.end() && *it == last + 1; ++it)
            last = *it;
        runs << (first == last ? QString::number(first + 1) : QStringLiteral("%1-%2").arg(first + 1).arg(last + 1));
    }
    return runs.join(QStringLiteral(", "));
}

QString drawing_mode_value(DrawingMode mode)
{
    return mode == DrawingMode::DRAW ? QStringLiteral("draw") : QStringLiteral("view");
}

void DocumentState::clear()
{
    page_texts.clear();
    page_ocr_data.clear();
    found_entities.clear();
    anonymization_flags.clear();
    whitelist_flags.clear();
    blacklist_flags.clear();
    rectangles.clear();
}

}  // namespace celanto

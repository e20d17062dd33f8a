/*
 * Turns page sets and reading results into the text shown to the user, and resets the per-document
 * state. Page indices stay 0-based throughout and become 1-based only in page_range_text, which
 * both the entity page list and the unread-page summary go through. That summary takes the map
 * built by unread_pages.
 */
#include "document/records.h"

#include <algorithm>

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
        // Leaves the iterator on the first page after the run, so the outer loop needs no step of
        // its own. It relies on the set's ascending order: {0,1,2,4} gives first 0, last 2, then 4
        // alone.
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
    // A field added to DocumentState must be cleared here too, or its data carries over into the
    // next document.
    page_texts.clear();
    page_ocr_data.clear();
    found_entities.clear();
    anonymization_flags.clear();
    whitelist_flags.clear();
    blacklist_flags.clear();
    rectangles.clear();
    read_pages.clear();
    unread_reasons.clear();
    drawn_ink_pages.clear();
    manual_entities.clear();
}

QString unread_reason_text(UnreadReason reason)
{
    switch (reason) {
    case UnreadReason::NotAnalysed:
        return QStringLiteral("analisi non eseguita");
    case UnreadReason::Cancelled:
        return QStringLiteral("analisi annullata");
    case UnreadReason::EngineMissing:
        return QStringLiteral("motore OCR non disponibile");
    case UnreadReason::TimedOut:
        return QStringLiteral("motore OCR senza risposta");
    case UnreadReason::EngineFailed:
        return QStringLiteral("errore del motore OCR");
    case UnreadReason::Damaged:
        return QStringLiteral("pagina danneggiata o illeggibile");
    case UnreadReason::TooLarge:
        return QStringLiteral("pagina troppo grande");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::map<int, UnreadReason> unread_pages(const DocumentState& state, int total_pages)
{
    std::map<int, UnreadReason> unread;
    for (int page = 0; page < total_pages; ++page) {
        // A successful reading wins over a reason still recorded for the same page.
        if (state.read_pages.count(page))
            continue;
        const auto reason = state.unread_reasons.find(page);
        unread[page] = reason == state.unread_reasons.end() ? UnreadReason::NotAnalysed : reason->second;
    }
    return unread;
}

QString unread_pages_text(const std::map<int, UnreadReason>& unread)
{
    // Reasons in the order of their first page.
    std::vector<std::pair<UnreadReason, std::set<int>>> groups;
    for (const auto& [page, reason] : unread) {
        // A linear search over a vector keeps groups in order of first page, where a map keyed by
        // reason would sort by enumerator. Pages 1 and 3 cancelled with 2 timed out give "2, 4
        // (analisi annullata), 3 (motore OCR senza risposta)".
        auto group = std::find_if(groups.begin(), groups.end(), [r = reason](const auto& g) { return g.first == r; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {reason, {}});
        group->second.insert(page);
    }
    QStringList parts;
    for (const auto& [reason, pages] : groups)
        parts << QStringLiteral("%1 (%2)").arg(page_range_text(pages), unread_reason_text(reason));
    return parts.join(QStringLiteral(", "));
}

}  // namespace celanto

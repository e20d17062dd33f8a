#include "review/manual_entity.h"

#include "detection/entity_locator.h"
#include "document/ocr_words.h"

#include <optional>
#include <vector>

namespace celanto {

EntityData find_manual_entity(const QString& type, const QString& value, const std::map<int, QString>& page_texts,
                              const std::map<int, OcrData>& page_ocr_data, PdfDocument* document)
{
    EntityData entity{type, value, {}};
    if (value.isEmpty())
        return entity;
    const QString key = entity_key(type, value);
    RectUsageMap rect_usage_map;
    for (const auto& [page, text] : page_texts) {
        qsizetype at = text.indexOf(value, 0, Qt::CaseSensitive);
        if (at < 0)
            continue;
        const auto ocr_entry = page_ocr_data.find(page);
        const OcrData* ocr = ocr_entry == page_ocr_data.end() ? nullptr : &ocr_entry->second;
        // The candidates are the same for every hit of the page: found once.
        std::optional<std::vector<PageRect>> candidates;
        if (ocr::_is_real_ocr_page(ocr)) {
            candidates = locate::find_entity_coords_in_ocr(value, ocr);
        } else {
            // The text-layer candidates keep one rectangle per occurrence (not
            // one with and one without a following punctuation mark), and
            // only those whose text is the value, so that the n-th hit is
            // handed the n-th occurrence on the page.
            LocatorPage locator(document, page);
            candidates = locate::text_search_candidates(locator, value);
        }
        for (; at >= 0; at = text.indexOf(value, at + 1, Qt::CaseSensitive)) {
            const std::optional<PageRect> rect =
                locate::_consume_single_rect_for_match(rect_usage_map, page, key, *candidates);
            entity.occurrences.push_back({page, int(at), int(at + value.size()), rect});
        }
    }
    return entity;
}

}  // namespace celanto

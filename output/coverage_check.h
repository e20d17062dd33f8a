#pragma once

// The proof, before a copy counts as written, that every ticked occurrence
// is hidden on its page: each glyph of it (a page read from its text layer)
// or each word the engine read of it (a page read by OCR) lies under one of
// the black boxes planned for that page. Nothing here trusts the rectangle
// that locating gave an occurrence: two occurrences handed the same
// rectangle, or one handed none, leave glyphs outside every box, and that is
// what the check finds.

#include "document/records.h"

#include <QString>

#include <map>
#include <set>
#include <vector>

namespace celanto {

class PdfDocument;

// One ticked occurrence that the planned boxes do not hide.
struct CoverageGap {
    QString key;         // the entity's key (never logged: it holds the value)
    int page = 0;        // 0-based
    int occurrence = 0;  // index in the entity's occurrences
    // Where its readable glyphs or words are, in page space; empty when the
    // page does not tell where the occurrence stands.
    std::vector<PageRect> uncovered;
};

// Page index → areas to black out, as the output plans them.
using CoveragePlan = std::map<int, std::vector<PageRect>>;

// The ticked occurrences that plan leaves readable, in found_entities order.
// Pages in skip (written wholly black) are not checked. Throws PdfError when
// a page's text cannot be read again.
[[nodiscard]] std::vector<CoverageGap> find_coverage_gaps(PdfDocument& document, const DocumentState& state,
                                                          const CoveragePlan& plan, int total_pages,
                                                          const std::set<int>& skip = {});

// The areas that black out the whole lines holding a gap: for each of its
// readable places, the band across the page (page_bounds wide) from its top
// to its bottom, a point to spare; the whole page when its place is unknown.
[[nodiscard]] std::vector<PageRect> lines_holding(const CoverageGap& gap, const PageRect& page_bounds);

// Counts for messages and logs: how many occurrences, of how many entities,
// on which pages.
struct CoverageGapSummary {
    int occurrences = 0;
    int entities = 0;
    std::set<int> pages;  // 0-based
};
CoverageGapSummary summarize(const std::vector<CoverageGap>& gaps);

}  // namespace celanto

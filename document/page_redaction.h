#pragma once

// Redaction inside a page's own content: what lies under each area is taken
// out of the page (text glyphs from the content streams and the forms they
// draw, image pixels from the image data) and a black box drawn over it,
// with MuPDF's redaction annotations. The rest of the page stays as it was:
// text, sharp and searchable. Works on a private copy: the source document
// is never changed.
//
// Drawings (paths) under an area are not removed by this MuPDF; the copy's
// check (the written page read again, its pixels under the boxes black)
// decides whether a page may be written so.

#include "document/records.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace celanto {

class PdfDocument;

// How long one page's redaction may take before the page is given up.
inline constexpr std::chrono::milliseconds REDACTION_PAGE_LIMIT{30'000};

struct RedactedCopy {
    // The copy, with every listed page redacted but the late ones; null
    // when no page was.
    std::unique_ptr<PdfDocument> document;
    // Pages whose redaction did not end within the time limit: they are not
    // redacted in document and must not be shown from it.
    std::set<int> late_pages;
    // Pages whose redaction moved or dropped text that no area touches
    // (MuPDF 1.21 shifts the text drawn after a text object it empties):
    // redacted in document, but not as they should look.
    std::set<int> moved_text_pages;
};

// A copy of source in which every listed page (page index → areas in page
// space) has been redacted, each within page_limit. MuPDF cannot be
// interrupted: the redaction runs on a thread of its own, on a copy of its
// own, and a page past its limit is left to that thread, which ends on its
// own time while a new copy goes on with the other pages. Throws PdfError.
[[nodiscard]] RedactedCopy redacted_copy(PdfDocument& source, const std::map<int, std::vector<PageRect>>& pages,
                                         std::chrono::milliseconds page_limit = REDACTION_PAGE_LIMIT);
// Redaction threads that have not ended yet, late ones left to finish
// included: a process may wait for them before it exits.
[[nodiscard]] int redactions_running();

// Whether the page draws lines or filled shapes whose box meets one of the
// areas: outlined letters or a signature drawn as paths stay in the content
// under a box. Annotations included. One straight line or quadrilateral
// that runs on past both sides of an area (a rule, a cell's border) does not
// count: its hidden middle shows nothing its visible ends do not. Fails closed: when a path's box
// cannot be recorded (memory runs out, or more than box_limit of them), the
// answer is yes, so that the page is not written with its content.
[[nodiscard]] bool draws_paths_under(PdfDocument& document, int page, const std::vector<PageRect>& areas,
                                     size_t box_limit = std::numeric_limits<size_t>::max());

}  // namespace celanto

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

#include <map>
#include <memory>
#include <vector>

namespace celanto {

class PdfDocument;

// A copy of source in which every listed page (page index → areas in page
// space) has been redacted. Throws PdfError.
[[nodiscard]] std::unique_ptr<PdfDocument> redacted_copy(PdfDocument& source,
                                                         const std::map<int, std::vector<PageRect>>& pages);

// Whether the page draws lines or filled shapes whose box meets one of the
// areas: outlined letters or a signature drawn as paths stay in the content
// under a box. Annotations included.
[[nodiscard]] bool draws_paths_under(PdfDocument& document, int page, const std::vector<PageRect>& areas);

}  // namespace celanto

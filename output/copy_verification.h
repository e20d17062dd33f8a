#pragma once

// Verifying the copy before it counts as written: it is written as planned,
// opened again from its bytes and read as any tool would read it. Pages
// redacted in their content must show nothing of what their boxes hide;
// vector pages must give detection nothing the review did not leave visible;
// pictures of pages read from what they draw are recognised again. A page
// that fails becomes a picture with what was found covered, and the copy is
// written again, a few times at most.

#include "document/records.h"
#include "output/output_job.h"
#include "output/output_result.h"
#include "output/output_texts.h"
#include "output/page_drawing.h"
#include "output/page_plan.h"

#include <vector>

namespace celanto {

class PdfDocument;

// The checks of a page redacted in its own content, on the written copy:
// no character left under a box, none of the values hidden on the page in
// its text or in any string its content carries, and every pixel under a
// box black. areas are in the input page's space.
[[nodiscard]] bool redaction_holds(PdfDocument& copy, int page, const AnonymizationJob& job,
                                   const std::vector<PageRect>& areas);

// The copy written as plans say and verified, plans changed where a page
// had to become a picture, and what the verification did counted in result.
// redacted is the input's copy with the redacted pages' boxes taken out (or
// null when no page is redacted). Throws Error when the copy still fails
// its checks after the last attempt or the engine fails, FileError or
// PdfError when the copy cannot be made or read.
[[nodiscard]] WrittenPages write_verified_copy(const AnonymizationJob& job, std::vector<PagePlan>& plans,
                                               PdfDocument* redacted, AnonymizationResult& result,
                                               const WriteProgressCallback& progress);

}  // namespace celanto

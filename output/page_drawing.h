#pragma once

// Drawing the copy as planned: pictures of pages with their boxes burnt in,
// drawn and encoded on worker threads; pages shown from their own content or
// from the redacted copy of the input; black pages; and the whole copy
// written in page order.

#include "document/page_pictures.h"
#include "document/records.h"
#include "output/output_job.h"
#include "output/page_plan.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <map>
#include <vector>

namespace celanto {

class PdfDocument;

// The redacted page as a white int(W × r) × int(H × r) picture with the
// page rendered at r × fit in its centre, every pixel touched by an area
// painted black; r is the quality's pixels per point.
[[nodiscard]] QImage render_redacted_page(PdfDocument& document, int page, const std::vector<PageRect>& areas,
                                          OutputQuality quality = OutputQuality::Standard);

// JPEG at the quality's setting with optimised Huffman tables, one grey
// channel when the picture has no colour. Throws on failure.
[[nodiscard]] QByteArray encode_page_jpeg(const QImage& picture, OutputQuality quality = OutputQuality::Standard);

// --- Between the writer's parts ------------------------------------------------

struct WrittenPages {
    QByteArray pdf;
    int portrait = 0;
    int landscape = 0;
    int grayscale = 0;  // pictures in one grey channel
};

// Pictures already made, by page: a second writing after the re-read
// changes only pages that were vector content, and keeps these.
using MadePictures = std::map<int, EncodedPicture>;

// The copy's bytes, every page in the form its plan gives it. Pictures not
// in made are drawn and added to it; redacted pages are shown from redacted,
// the input's copy with their boxes taken out. before_page runs on this
// thread before each page. Throws FileError or PdfError.
[[nodiscard]] WrittenPages write_pages(const AnonymizationJob& job, const std::vector<PagePlan>& plans,
                                       MadePictures& made, PdfDocument* redacted,
                                       const std::function<void(int)>& before_page);

// An area of an output page, where the input page was shown scaled onto the
// layout's target, back in the input page's space.
[[nodiscard]] PageRect to_input_page(const PageRect& area, const PageRect& bounds, const OutputPageLayout& layout);

}  // namespace celanto

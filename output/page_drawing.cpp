/*
 * Writes the output PDF page by page in the form planned for each: shown from the input, shown
 * from the redacted document, drawn as a JPEG or filled with black. write_pages first queues the
 * pictures that are not yet in made, then builds the pages in order and takes each picture when
 * its page comes up. It needs a plan for every page, and a redacted document as soon as one plan
 * asks for that form. Pictures it draws stay in made, so a later call given the same map can reuse
 * them.
 */
#include "output/page_drawing.h"

#include "document/pdf_document.h"
#include "document/pdf_writer.h"

#include <optional>

namespace celanto {

namespace {

// What the PDF layer needs to draw a redacted page's picture.
PagePictureRequest picture_request(PdfDocument& document, int page, const std::vector<PageRect>& areas,
                                   OutputQuality quality)
{
    const PictureSettings settings = picture_settings(quality);
    const PageRect bounds = document.page_bounds(page);
    const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
    PagePictureRequest request;
    request.page = page;
    // The zoom includes the layout's fit but the canvas does not, since the layout is already in
    // output points. At 2 pixels per point and a fit of 0.5, the page is drawn at zoom 1 while a
    // layout 600 points wide gets a canvas of 1200 pixels.
    request.zoom = settings.pixels_per_point * layout.fit;
    request.canvas =
        QSize(int(layout.width * settings.pixels_per_point), int(layout.height * settings.pixels_per_point));
    request.black = areas;
    request.jpeg_quality = settings.jpeg_quality;
    request.dots_per_inch = settings.dots_per_inch();
    return request;
}

}  // namespace

QImage render_redacted_page(PdfDocument& document, int page, const std::vector<PageRect>& areas, OutputQuality quality)
{
    return draw_page_picture(document, picture_request(document, page, areas, quality));
}

QByteArray encode_page_jpeg(const QImage& picture, OutputQuality quality)
{
    const PictureSettings settings = picture_settings(quality);
    try {
        return encode_picture_jpeg(picture, settings.jpeg_quality, settings.dots_per_inch()).jpeg;
    } catch (const PdfError& error) {
        // The PDF layer's error is turned into a FileError, as write_pages does for its pictures,
        // so callers meet the same type from both.
        throw FileError(error.message());
    }
}

WrittenPages write_pages(const AnonymizationJob& job, const std::vector<PagePlan>& plans, MadePictures& made,
                         PdfDocument* redacted, const std::function<void(int)>& before_page)
{
    WrittenPages written;
    // The pictures are drawn and encoded on worker threads, in page order,
    // a few pages ahead of the loop below, which alone touches the output.
    std::vector<PagePictureRequest> requests;
    std::vector<int> request_pages;
    for (int page = 0; page < job.total_pages; ++page) {
        if (plans[size_t(page)].form == PageForm::Picture && !made.contains(page)) {
            requests.push_back(picture_request(job.document, page, plans[size_t(page)].areas, job.quality));
            request_pages.push_back(page);
        }
    }
    // The maker stays empty when every picture is already at hand, so no work is started for
    // nothing.
    std::optional<PagePictureMaker> maker;
    if (!requests.empty())
        maker.emplace(job.document, std::move(requests),
                      job.workers > 0 ? job.workers : PagePictureMaker::default_workers());
    // Requests were queued in page order with the same test on made as below, so the counter moves
    // only for a missing picture. With pictures on pages 1, 4 and 6 and page 4 already made,
    // request 0 is page 1 and request 1 is page 6.
    size_t next_request = 0;

    PdfWriter writer;
    for (int page = 0; page < job.total_pages; ++page) {
        // Called with the index from 0 before anything of the page is written; the function must
        // not be empty, since it is called without a test.
        before_page(page);
        const PagePlan& plan = plans[size_t(page)];
        const PageRect bounds = job.document.page_bounds(page);
        const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
        ++(layout.landscape ? written.landscape : written.portrait);
        const int out = writer.new_page(layout.width, layout.height);
        const PageRect whole{0, 0, layout.width, layout.height};
        switch (plan.form) {
        case PageForm::Vector:
            writer.show_pdf_page(out, layout.target, job.document, page);
            break;
        case PageForm::Redacted:
            writer.show_pdf_page(out, layout.target, *redacted, page);
            break;
        case PageForm::Picture: {
            auto found = made.find(page);
            if (found == made.end()) {
                EncodedPicture picture;
                try {
                    picture = maker->take(next_request++);
                } catch (const PdfError& error) {
                    throw FileError(QStringLiteral("Pagina %1: %2").arg(page + 1).arg(error.message()));
                }
                // Adding the current page does not disturb the count of requests, because later
                // pages are looked up by their own index.
                found = made.emplace(page, std::move(picture)).first;
            }
            writer.insert_jpeg(out, whole, found->second.jpeg);
            // Counted for reused pictures as well, so the total describes this copy and not just
            // what was drawn now.
            if (found->second.grayscale)
                ++written.grayscale;
            break;
        }
        case PageForm::Black: {
            // The picture is one colour and is stretched over the whole page, so a few pixels are
            // enough. Nothing of the input page but its size is used.
            QImage black(8, 8, QImage::Format_RGB888);
            black.fill(Qt::black);
            writer.insert_image(out, whole, black);
            break;
        }
        }
    }
    // The metadata are fixed texts; none is taken from the input document here.
    writer.set_metadata(PdfMetadata{
        QStringLiteral("Dariduv ed Avivizuvuzirida VED"),
        QStringLiteral("RERAduverozid"),
        QStringLiteral("Documento Anonimizzato"),
        QStringLiteral("Documento con dati personali oscurati"),
        QStringLiteral("anonimizzato, privacy, GDPR"),
    });
    PdfSaveOptions options;
    options.clean = true;
    options.drop_unused_resources = true;
    written.pdf = writer.save(options);
    return written;
}

// An area of an output page, where the input page was shown scaled onto the
// layout's target, back in the input page's space.
PageRect to_input_page(const PageRect& area, const PageRect& bounds, const OutputPageLayout& layout)
{
    // Undoes the shift and the scale of the layout. With a target starting at 20, a fit of 0.5 and
    // bounds starting at 10, an output x of 120 gives 10 + 100 / 0.5 = 210. The fit must not be
    // zero.
    const auto x = [&](double v) { return bounds.x0 + (v - layout.target.x0) / layout.fit; };
    const auto y = [&](double v) { return bounds.y0 + (v - layout.target.y0) / layout.fit; };
    return {x(area.x0), y(area.y0), x(area.x1), y(area.y1)};
}

}  // namespace celanto

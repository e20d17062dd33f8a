#include "document/page_redaction.h"

#include "document/mupdf_support.h"

namespace celanto {

using namespace mupdf;

namespace {

// The source as it was opened, written again without encryption, so that
// the copy opens without asking.
QByteArray document_bytes(PdfDocument& source)
{
    fz_context* ctx = context();
    std::lock_guard<std::mutex> lock(source.impl().mutex);
    pdf_document* pdf = pdf_document_from_fz_document(ctx, source.impl().doc.get());
    if (!pdf)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Il documento non è un PDF"));
    pdf_write_options options = pdf_default_write_options;
    options.do_encrypt = PDF_ENCRYPT_NONE;
    const pdf_write_options* o = &options;
    fz_buffer* raw_buffer = call(ctx, [&] { return fz_new_buffer(ctx, 64 * 1024); });
    BufferHandle buffer(raw_buffer);
    fz_output* raw_out = call(ctx, [&] { return fz_new_output_with_buffer(ctx, raw_buffer); });
    OutputHandle out(raw_out);
    call(ctx, [&] {
        pdf_write_document(ctx, pdf, raw_out, o);
        fz_close_output(ctx, raw_out);
    });
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, raw_buffer, &data);
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void redact_one_page(fz_context* ctx, pdf_document* doc, int number, const std::vector<PageRect>& areas)
{
    fz_page* raw_page = call(ctx, [&] { return fz_load_page(ctx, &doc->super, number); });
    PageHandle page(raw_page);
    pdf_page* pdf_page = pdf_page_from_fz_page(ctx, raw_page);
    if (!pdf_page)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Pagina %1 non PDF").arg(number + 1));
    for (const PageRect& area : areas) {
        const fz_rect rect{float(area.x0), float(area.y0), float(area.x1), float(area.y1)};
        call(ctx, [&] {
            pdf_annot* annot = pdf_create_annot(ctx, pdf_page, PDF_ANNOT_REDACT);
            pdf_set_annot_rect(ctx, annot, rect);
            pdf_update_annot(ctx, annot);
            pdf_drop_annot(ctx, annot);
        });
    }
    pdf_redact_options options{};
    options.black_boxes = 1;
    options.image_method = PDF_REDACT_IMAGE_PIXELS;
    pdf_redact_options* o = &options;
    call(ctx, [&] { pdf_redact_page(ctx, doc, pdf_page, o); });
}

// Collects the boxes of the paths a page fills or strokes.
struct PathBox {
    fz_rect box;
    bool filled = false;
};

struct PathBoxes {
    fz_device super;
    std::vector<PathBox>* boxes;
};

void add_box(PathBoxes* device, fz_rect box, bool filled)
{
    try {
        device->boxes->push_back({box, filled});
    } catch (...) {
    }
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*, const float*,
               float, fz_color_params)
{
    add_box(reinterpret_cast<PathBoxes*>(dev), fz_bound_path(ctx, path, nullptr, ctm), true);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params)
{
    add_box(reinterpret_cast<PathBoxes*>(dev), fz_bound_path(ctx, path, stroke, ctm), false);
}

}  // namespace

std::unique_ptr<PdfDocument> redacted_copy(PdfDocument& source, const std::map<int, std::vector<PageRect>>& pages)
{
    std::unique_ptr<PdfDocument> copy = PdfDocument::open_bytes(document_bytes(source), source.path());
    fz_context* ctx = context();
    std::lock_guard<std::mutex> lock(copy->impl().mutex);
    pdf_document* doc = pdf_document_from_fz_document(ctx, copy->impl().doc.get());
    if (!doc)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Il documento non è un PDF"));
    for (const auto& [page, areas] : pages)
        redact_one_page(ctx, doc, page, areas);
    return copy;
}

bool draws_paths_under(PdfDocument& document, int page, const std::vector<PageRect>& areas)
{
    fz_context* ctx = context();
    std::vector<PathBox> boxes;
    {
        std::lock_guard<std::mutex> lock(document.impl().mutex);
        fz_page* raw_page = call(ctx, [&] { return fz_load_page(ctx, document.impl().doc.get(), page); });
        PageHandle handle(raw_page);
        std::vector<PathBox>* collected = &boxes;
        fz_device* raw_device = call(ctx, [&] {
            auto* device = reinterpret_cast<PathBoxes*>(fz_new_device_of_size(ctx, sizeof(PathBoxes)));
            device->boxes = collected;
            device->super.fill_path = fill_path;
            device->super.stroke_path = stroke_path;
            return &device->super;
        });
        DeviceHandle device(raw_device);
        call(ctx, [&] {
            fz_run_page(ctx, raw_page, raw_device, fz_identity, nullptr);
            fz_close_device(ctx, raw_device);
        });
    }
    for (const auto& [box, filled] : boxes) {
        for (const PageRect& area : areas) {
            if (!(box.x0 < area.x1 && area.x0 < box.x1 && box.y0 < area.y1 && area.y0 < box.y1))
                continue;
            // A filled background far larger than the area, wholly around
            // it, cannot spell what the area hides; a line may.
            const bool around = box.x0 <= area.x0 && box.y0 <= area.y0 && box.x1 >= area.x1 && box.y1 >= area.y1;
            const double box_size = double(box.x1 - box.x0) * double(box.y1 - box.y0);
            if (filled && around && box_size > 4.0 * area.width() * area.height())
                continue;
            return true;
        }
    }
    return false;
}

}  // namespace celanto

/*
 * Draws PDF pages onto canvases of a requested size and encodes them as JPEG, in one channel when
 * the pixels are all grey. A page is first read into a display list under the document lock, then
 * drawn from that list without it, so several workers can draw at once. PagePictureMaker hands
 * requests to its threads in index order and lets them run only a limited distance ahead of the
 * caller, who collects the results through take. One mutex and one condition variable guard that
 * exchange, and an error raised in a worker reaches the caller from take.
 */
#include "document/page_pictures.h"

#include "base/workers.h"
#include "document/mupdf_support.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header wants FILE and size_t declared first.
extern "C" {
#include <jpeglib.h>
}

namespace celanto {

using namespace mupdf;

namespace {

// Rounding towards minus infinity, as the picture's placement needs it.
int floor_div(int a, int b)
{
    // A difference of -3 gives -2 here, where integer division would give -1.
    return int(std::floor(double(a) / double(b)));
}

// A worker's pixels, kept from page to page.
struct Scratch {
    // Sized for the current canvas by draw_into, so its contents hold only until the next page is
    // drawn.
    std::vector<unsigned char> rgb;   // the canvas, 3 bytes a pixel, rows packed
    std::vector<unsigned char> grey;  // the same in one channel, when the page is grey
    std::vector<unsigned char> jpeg;  // the encoder's output
};

// The pixels of the page picture an area touches, edges rounded outward and
// clipped to the picture; empty when it lies outside or is not a number.
bool touched_pixels(const PageRect& area, double zoom, const fz_irect& picture, fz_irect& out)
{
    const double x0 = std::floor(area.x0 * zoom) - picture.x0;
    const double y0 = std::floor(area.y0 * zoom) - picture.y0;
    const double x1 = std::ceil(area.x1 * zoom) - picture.x0;
    const double y1 = std::ceil(area.y1 * zoom) - picture.y0;
    // Has to come before the conversions to int below, which are undefined for NaN; an infinite
    // edge is refused as well.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    const double w = picture.x1 - picture.x0;
    const double h = picture.y1 - picture.y0;
    // The result counts from the picture's own first pixel. At zoom 2, with the picture starting
    // at 0, an area from 10.3 to 20.1 becomes 20.6 to 40.2 and so covers pixels 20 up to, not
    // including, 41.
    out.x0 = int(std::clamp(x0, 0.0, w));
    out.y0 = int(std::clamp(y0, 0.0, h));
    out.x1 = int(std::clamp(x1, 0.0, w));
    out.y1 = int(std::clamp(y1, 0.0, h));
    return out.x1 > out.x0 && out.y1 > out.y0;
}

// Draws the request into scratch.rgb (canvas size, packed rows).
void draw_into(PdfDocument& document, const PagePictureRequest& request, Scratch& scratch)
{
    const int cw = request.canvas.width();
    const int ch = request.canvas.height();
    // The product is taken in 64 bits because two large int sides could overflow before the
    // comparison.
    if (cw <= 0 || ch <= 0 || qint64(cw) * ch > MAX_RENDER_PIXELS)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Dimensioni dell'immagine di pagina non valide"));
    fz_context* ctx = context();

    // Only the reading of the page holds the document; drawing the list it
    // leaves does not touch the document.
    DisplayListHandle list;
    fz_rect bounds{};
    {
        std::lock_guard<std::mutex> lock(document.impl().mutex);
        fz_document* doc = document.impl().doc.get();
        const int number = request.page;
        fz_page* raw_page = call(ctx, [&] { return fz_load_page(ctx, doc, number); });
        // Declared after the lock, so the page is dropped while the document is still held. The
        // calls use the raw pointer, as their bodies may hold only plain values.
        PageHandle page(raw_page);
        bounds = call(ctx, [&] { return fz_bound_page(ctx, raw_page); });
        fz_display_list* raw_list = call(ctx, [&] { return fz_new_display_list_from_page(ctx, raw_page); });
        list.reset(raw_list);
    }

    const fz_matrix ctm = fz_scale(float(request.zoom), float(request.zoom));
    const fz_irect picture = fz_round_rect(fz_transform_rect(bounds, ctm));
    const int pw = picture.x1 - picture.x0;
    const int ph = picture.y1 - picture.y0;
    if (pw <= 0 || ph <= 0 || qint64(pw) * ph > MAX_RENDER_PIXELS)
        throw PageTooLargeError(request.page, qint64(std::max(pw, 0)) * std::max(ph, 0));
    // Runs before the canvas is allocated and drawn, so a page with an oversized glyph is refused
    // early.
    check_glyph_pictures(ctx, list.get(), ctm, request.page);
    // Centres the page on the canvas. A 1190 by 1684 picture at origin 0 on a 1200 by 1700 canvas
    // gives dx 5 and dy 8, and canvas_box runs from (-5, -8) to (1195, 1692).
    const int dx = floor_div(cw - pw, 2);
    const int dy = floor_div(ch - ph, 2);

    const size_t stride = size_t(cw) * 3;
    scratch.rgb.resize(stride * size_t(ch));
    // White paper and margins. The buffer is reused, so without this the previous page would show
    // through.
    std::memset(scratch.rgb.data(), 0xFF, scratch.rgb.size());

    // The canvas as a pixmap whose origin sits so that the page picture's
    // first pixel lands at (dx, dy); drawing is clipped to the page picture,
    // so nothing outside the page shows in the margin.
    const fz_irect canvas_box{picture.x0 - dx, picture.y0 - dy, picture.x0 - dx + cw, picture.y0 - dy + ch};
    unsigned char* samples = scratch.rgb.data();
    fz_display_list* raw_list = list.get();
    call(ctx, [&] {
        fz_pixmap* pix = nullptr;
        fz_device* dev = nullptr;
        // Both pointers change inside the try and are read after a possible longjmp; fz_var keeps
        // their values dependable for the drops in fz_always.
        fz_var(pix);
        fz_var(dev);
        fz_try(ctx)
        {
            pix = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), canvas_box, nullptr, 0, samples);
            dev = fz_new_draw_device_with_bbox(ctx, fz_identity, pix, &picture);
            fz_run_display_list(ctx, raw_list, dev, ctm, fz_infinite_rect, nullptr);
            // Closed inside the try because closing can raise an error too; dropping then happens
            // on either path.
            fz_close_device(ctx, dev);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, dev);
            fz_drop_pixmap(ctx, pix);
        }
        fz_catch(ctx)
        {
            // Passes the error to the outer try in run_guarded, which turns it into a PdfError
            // once the device and pixmap are gone.
            fz_rethrow(ctx);
        }
    });

    for (const PageRect& area : request.black) {
        fz_irect r{};
        if (!touched_pixels(area, request.zoom, picture, r))
            continue;
        for (int y = r.y0; y < r.y1; ++y) {
            unsigned char* row = samples + size_t(y + dy) * stride + size_t(r.x0 + dx) * 3;
            std::memset(row, 0, size_t(r.x1 - r.x0) * 3);
        }
    }
}

// True, with the grey channel in grey, when every pixel is grey.
bool to_grey(const unsigned char* rgb, size_t pixels, std::vector<unsigned char>& grey)
{
    grey.resize(pixels);
    unsigned char* out = grey.data();
    for (size_t i = 0; i < pixels; ++i, rgb += 3) {
        // Gives up at the first coloured pixel, leaving grey partly filled; encode then uses the
        // RGB samples instead.
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
            return false;
        out[i] = rgb[0];
    }
    return true;
}

// libjpeg reports errors through a function that must not return: it jumps
// back to the one frame below that set the jump and holds nothing to destroy.
struct JpegError {
    // Must stay the first member: jpeg_fail receives a pointer to the manager and casts it to the
    // whole JpegError.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jpeg_fail(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    // Lands at the setjmp in run_jpeg, which then takes its failure branch.
    std::longjmp(error->jump, 1);
}

// Writes into a growing byte vector that the worker keeps.
struct JpegSink {
    // First member for the same reason: the sink functions cast info->dest back to JpegSink.
    jpeg_destination_mgr manager{};
    std::vector<unsigned char>* out = nullptr;
};

constexpr size_t SINK_STEP = 64 * 1024;

void sink_init(j_compress_ptr info)
{
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    // Offers the whole vector, however large earlier pages left it. The minimum size also matters
    // to sink_grow, since doubling an empty buffer would give no room.
    if (sink->out->size() < SINK_STEP)
        sink->out->resize(SINK_STEP);
    sink->manager.next_output_byte = sink->out->data();
    sink->manager.free_in_buffer = sink->out->size();
}

boolean sink_grow(j_compress_ptr info)
{
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    // Called when the buffer is full, whatever free_in_buffer says.
    const size_t used = sink->out->size();
    // Resizing may move the bytes, so the write position is worked out afresh: a full 64 KB buffer
    // becomes 128 KB and writing resumes at offset 64 KB.
    sink->out->resize(used * 2);
    sink->manager.next_output_byte = sink->out->data() + used;
    sink->manager.free_in_buffer = sink->out->size() - used;
    // TRUE tells libjpeg to carry on; FALSE would suspend the compression.
    return TRUE;
}

// Nothing to flush, as the bytes are already in the vector; run_jpeg works out their length.
void sink_term(j_compress_ptr) {}

// The frame that holds the jump: plain values only. Returns the encoded
// length, or 0 with the message filled.
[[gnu::noinline]] size_t run_jpeg(const unsigned char* pixels, int width, int height, int components, int quality,
                                  int density, std::vector<unsigned char>& out, JpegError& error)
{
    jpeg_compress_struct info{};
    JpegSink sink;
    sink.out = &out;
    // The error handler must be in place before the first libjpeg call that can fail.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    if (setjmp(error.jump)) {
        // info starts zeroed, so this works even when jpeg_create_compress is what failed.
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    sink.manager.init_destination = sink_init;
    sink.manager.empty_output_buffer = sink_grow;
    sink.manager.term_destination = sink_term;
    // Set after jpeg_create_compress, which clears the structure apart from its error manager.
    info.dest = &sink.manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space already set, and resets the other parameters, so quality, coding and
    // density have to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Computes Huffman tables for this picture, trading an extra pass for a smaller result.
    info.optimize_coding = TRUE;
    info.density_unit = 1;  // dots per inch
    info.X_density = UINT16(density);
    info.Y_density = UINT16(density);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * size_t(components);
    // jpeg_write_scanlines advances next_scanline itself.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels + size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Read after jpeg_finish_compress has written its last bytes. The vector's size is capacity,
    // not length: 131072 bytes with 31072 free means 100000 encoded.
    const size_t length = out.size() - sink.manager.free_in_buffer;
    jpeg_destroy_compress(&info);
    return length;
}

EncodedPicture encode(Scratch& scratch, int width, int height, int quality, double dots_per_inch)
{
    const bool grey = to_grey(scratch.rgb.data(), size_t(width) * size_t(height), scratch.grey);
    JpegError error;
    // Held to what the 16-bit density fields can store; 0 becomes 1.
    const int density = std::clamp(int(std::lround(dots_per_inch)), 1, 65535);
    const size_t length = run_jpeg(grey ? scratch.grey.data() : scratch.rgb.data(), width, height, grey ? 1 : 3,
                                   std::clamp(quality, 1, 100), density, scratch.jpeg, error);
    if (length == 0)
        throw PdfError(FZ_ERROR_GENERIC,
                       QStringLiteral("Codifica JPEG non riuscita: ") + QString::fromLocal8Bit(error.message));
    EncodedPicture encoded;
    // Copies the bytes, so the worker can overwrite scratch.jpeg with its next page.
    encoded.jpeg = QByteArray(reinterpret_cast<const char*>(scratch.jpeg.data()), qsizetype(length));
    encoded.grayscale = grey;
    encoded.size = QSize(width, height);
    return encoded;
}

}  // namespace

QImage draw_page_picture(PdfDocument& document, const PagePictureRequest& request)
{
    Scratch scratch;
    draw_into(document, request, scratch);
    const int w = request.canvas.width();
    const int h = request.canvas.height();
    QImage image(w, h, QImage::Format_RGB888);
    // Copied row by row because QImage pads rows to four bytes: a width of 5 takes 15 bytes in
    // scratch but 16 in the image.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), scratch.rgb.data() + size_t(y) * size_t(w) * 3, size_t(w) * 3);
    // An inch is 0.0254 metres, so 144 dots per inch become 5669 per metre.
    const int dots_per_metre = int(std::lround(request.dots_per_inch / 0.0254));
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    return image;
}

bool is_grey_picture(const QImage& picture)
{
    // Fixes the layout at three bytes a pixel whatever the source format; a null picture has no
    // rows and counts as grey.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const unsigned char* p = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2])
                return false;
    }
    return true;
}

EncodedPicture encode_picture_jpeg(const QImage& picture, int quality, double dots_per_inch)
{
    if (picture.isNull())
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Immagine vuota"));
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    Scratch scratch;
    const size_t row = size_t(rgb.width()) * 3;
    // encode expects packed rows, so the padding of QImage's rows is left behind in the copy.
    scratch.rgb.resize(row * size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(scratch.rgb.data() + size_t(y) * row, rgb.constScanLine(y), row);
    return encode(scratch, rgb.width(), rgb.height(), quality, dots_per_inch);
}

int PagePictureMaker::default_workers()
{
    return pool_workers();
}

PagePictureMaker::PagePictureMaker(PdfDocument& document, std::vector<PagePictureRequest> requests, int workers,
                                   int ahead)
    : document_(document), requests_(std::move(requests)), done_(requests_.size()), failed_(requests_.size())
{
    // No more threads than requests, but at least one: 8 workers for 3 requests become 3, and with
    // ahead 0 the window is 6. With no requests the single thread returns at once.
    const int count = std::clamp(workers, 1, std::max(1, int(requests_.size())));
    ahead_ = size_t(ahead > 0 ? ahead : 2 * count);
    threads_.reserve(size_t(count));
    try {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] { run(); });
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        throw;
    }
}

PagePictureMaker::~PagePictureMaker()
{
    {
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up. A worker busy with a page finishes it before join returns.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void PagePictureMaker::run()
{
    Scratch scratch;
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Limits how many finished pictures wait in memory. With ahead_ 4 and nothing taken,
            // indices 0 to 3 are claimed; 4 waits until take(0) raises taken_ to 1.
            changed_.wait(lock, [this] { return stopping_ || next_ >= requests_.size() || next_ < taken_ + ahead_; });
            if (stopping_ || next_ >= requests_.size())
                return;
            index = next_++;
        }
        std::optional<EncodedPicture> made;
        std::exception_ptr failure;
        try {
            const PagePictureRequest& request = requests_[index];
            draw_into(document_, request, scratch);
            made = encode(scratch, request.canvas.width(), request.canvas.height(), request.jpeg_quality,
                          request.dots_per_inch);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is stored for
            // take and the worker goes on to the next request.
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[index] = std::move(made);
            failed_[index] = failure;
        }
        // Workers and the caller of take wait on the same variable for different conditions;
        // waking just one might wake the wrong one.
        changed_.notify_all();
    }
}

EncodedPicture PagePictureMaker::take(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // An index below taken_ has already been handed out or passed over, and its picture is not
    // kept for a second call.
    if (index >= requests_.size() || index < taken_)
        throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Immagine di pagina richiesta fuori ordine"));
    changed_.wait(lock, [&] { return done_[index].has_value() || failed_[index]; });
    // Moves on even when the page failed, so the window advances and the caller can still take the
    // next index.
    taken_ = index + 1;
    const std::exception_ptr failure = failed_[index];
    EncodedPicture picture = failure ? EncodedPicture{} : std::move(*done_[index]);
    // Moving the picture out leaves the optional engaged; reset empties it.
    done_[index].reset();
    lock.unlock();
    // Wakes workers held back by the window, which has just moved.
    changed_.notify_all();
    if (failure)
        std::rethrow_exception(failure);
    return picture;
}

}  // namespace celanto

#include "document/mupdf_support.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace celanto {

PdfError::PdfError(int code, const QString& message) : Error(message), code_(code) {}

PageTooLargeError::PageTooLargeError(int page, qint64 pixels)
    : PdfError(FZ_ERROR_GENERIC, QStringLiteral("Pagina %1 troppo grande da disegnare (%2 milioni di pixel)")
                                     .arg(page + 1)
                                     .arg(double(pixels) / 1e6, 0, 'f', 1))
    , pixels_(pixels)
{
}

namespace mupdf {

namespace {

// MuPDF's own lock table, shared by the base context and its clones.
std::mutex mupdf_locks[FZ_LOCK_MAX];

// The locks this thread holds. MuPDF never means to take a lock it holds:
// where it does (1.21 compares store keys holding FZ_LOCK_ALLOC, and
// comparing two equal dictionaries may grow a cross-reference table, which
// allocates), a plain mutex waits for itself forever, and a recursive one
// lets the nested step run, which in 1.21 corrupts the heap (the table's
// reallocation fails malloc's checks). Neither may happen: the process
// stops, having written nothing. The redaction keeps such dictionaries out of the
// store's comparisons (see page_redaction.cpp), so this is a last guard.
thread_local bool held_locks[FZ_LOCK_MAX] = {};

[[noreturn]] void lock_taken_twice(int lock)
{
    std::fprintf(stderr, "MuPDF: il blocco %d è richiesto due volte dallo stesso thread: il programma si ferma\n",
                 lock);
    std::abort();
}

void lock_mupdf(void*, int lock)
{
    if (held_locks[lock])
        lock_taken_twice(lock);
    mupdf_locks[lock].lock();
    held_locks[lock] = true;
}

void unlock_mupdf(void*, int lock)
{
    held_locks[lock] = false;
    mupdf_locks[lock].unlock();
}

// MuPDF calls these from inside its error handling: nothing may escape.
void log_mupdf_warning(void*, const char* message) noexcept
{
    try {
        qWarning().noquote() << QStringLiteral("MuPDF: %1").arg(QString::fromUtf8(message));
    } catch (...) {
    }
}

void log_mupdf_error(void*, const char* message) noexcept
{
    try {
        qInfo().noquote() << QStringLiteral("MuPDF: %1").arg(QString::fromUtf8(message));
    } catch (...) {
    }
}

void install_callbacks(fz_context* ctx)
{
    fz_set_warning_callback(ctx, log_mupdf_warning, nullptr);
    fz_set_error_callback(ctx, log_mupdf_error, nullptr);
}

// What MuPDF may keep of what it has decoded or loaded (page pictures,
// fonts), shared by every context. MuPDF's default is 256 MB, which a long
// document of scanned pages fills with pictures read once for OCR and never
// again; fonts and a few whole-page scans fit in this.
constexpr size_t STORE_BYTES = size_t(64) << 20;

// Created once and kept for the life of the process, so that the clones that
// thread-local storage drops at thread exit always outlive nothing they need.
fz_context* base_context()
{
    static fz_context* base = [] {
        static fz_locks_context locks{nullptr, lock_mupdf, unlock_mupdf};
        fz_context* ctx = fz_new_context(nullptr, &locks, STORE_BYTES);
        if (!ctx)
            throw PdfError(FZ_ERROR_MEMORY, QStringLiteral("Impossibile creare il contesto MuPDF"));
        install_callbacks(ctx);
        int failed = 0;
        fz_try(ctx)
        {
            fz_register_document_handlers(ctx);
        }
        fz_catch(ctx)
        {
            failed = 1;
        }
        if (failed)
            throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Impossibile registrare i formati MuPDF"));
        return ctx;
    }();
    return base;
}

struct ThreadContext {
    fz_context* ctx = nullptr;
    ThreadContext()
    {
        ctx = fz_clone_context(base_context());
        if (!ctx)
            throw PdfError(FZ_ERROR_MEMORY, QStringLiteral("Impossibile clonare il contesto MuPDF"));
        install_callbacks(ctx);
    }
    ~ThreadContext() { fz_drop_context(ctx); }
};

}  // namespace

fz_context* context()
{
    thread_local ThreadContext thread_context;
    return thread_context.ctx;
}

void throw_caught(int code, const char* message)
{
    throw PdfError(code, QString::fromUtf8(message ? message : "MuPDF error"));
}

namespace {

struct GlyphSizeDevice {
    fz_device super;
    double largest;
};

void measure_glyphs(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    auto* device = reinterpret_cast<GlyphSizeDevice*>(dev);
    for (const fz_text_span* span = text->head; span; span = span->next) {
        if (!fz_font_t3_procs(ctx, span->font))
            continue;  // outline glyphs too big for the cache are drawn clipped
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.gid < 0)
                continue;
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            const fz_rect box = fz_bound_glyph(ctx, span->font, item.gid, fz_concat(trm, ctm));
            if (fz_is_empty_rect(box))
                continue;
            const double pixels = double(box.x1 - box.x0) * double(box.y1 - box.y0);
            // NaN bounds count as huge.
            device->largest = std::max(device->largest, std::isnan(pixels) ? HUGE_VAL : pixels);
        }
    }
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*, float,
               fz_color_params)
{
    measure_glyphs(ctx, dev, text, ctm);
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params)
{
    measure_glyphs(ctx, dev, text, ctm);
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    measure_glyphs(ctx, dev, text, ctm);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                      fz_rect)
{
    measure_glyphs(ctx, dev, text, ctm);
}

// The pixels of the largest Type 3 glyph list draws through ctm.
double largest_type3_glyph_pixels(fz_context* ctx, fz_display_list* list, fz_matrix ctm)
{
    fz_device* raw = call(ctx, [&] {
        auto* device = fz_new_derived_device(ctx, GlyphSizeDevice);
        device->largest = 0;
        device->super.fill_text = fill_text;
        device->super.stroke_text = stroke_text;
        device->super.clip_text = clip_text;
        device->super.clip_stroke_text = clip_stroke_text;
        return &device->super;
    });
    DeviceHandle device(raw);
    call(ctx, [&] {
        fz_run_display_list(ctx, list, raw, ctm, fz_infinite_rect, nullptr);
        fz_close_device(ctx, raw);
    });
    return reinterpret_cast<GlyphSizeDevice*>(raw)->largest;
}

}  // namespace

void check_glyph_pictures(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int page)
{
    const double largest = largest_type3_glyph_pixels(ctx, list, ctm);
    if (!(largest <= double(MAX_RENDER_PIXELS)))
        throw PageTooLargeError(page, largest < 9e18 ? qint64(largest) : std::numeric_limits<qint64>::max());
}

}  // namespace mupdf
}  // namespace celanto

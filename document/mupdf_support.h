#pragma once

// Private to document/: the MuPDF contexts, the try/catch adapter and
// move-only handles for MuPDF objects. Nothing outside document/ includes it.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "document/drawn_ink.h"
#include "document/pdf_document.h"

#include <map>
#include <type_traits>
#include <utility>

namespace celanto::mupdf {

// This thread's context, cloned from the process-wide one on first use and
// dropped when the thread ends.
fz_context* context();

[[noreturn]] void throw_caught(int code, const char* message);

// Runs body inside fz_try and turns a MuPDF error into a PdfError. The body
// may hold only MuPDF calls and plain values: no objects with destructors, no
// locks, no new, no throw (fz_try is setjmp/longjmp). Keeping the try in this
// small frame keeps the caller's locals out of longjmp's reach.
namespace detail {

// The only frame that holds an fz_try: its locals are volatile or unchanged
// after setjmp, so longjmp cannot clobber anything the caller reads.
template <typename Body>
[[gnu::noinline]] void run_guarded(fz_context* ctx, Body& body)
{
    volatile int code = 0;
    const char* volatile message = nullptr;
    fz_try(ctx)
    {
        body();
    }
    fz_catch(ctx)
    {
        code = fz_caught(ctx);
        message = fz_caught_message(ctx);
    }
    if (message)
        throw_caught(code, message);
}

}  // namespace detail

template <typename Body>
auto call(fz_context* ctx, Body&& body) -> decltype(body())
{
    using Result = decltype(body());
    if constexpr (std::is_void_v<Result>) {
        detail::run_guarded(ctx, body);
    } else {
        static_assert(std::is_trivially_copyable_v<Result>);
        Result result{};
        auto store = [&] { result = body(); };
        detail::run_guarded(ctx, store);
        return result;
    }
}

// Owns one reference to a MuPDF object and drops it with this thread's
// context. Drop functions never throw.
template <typename T, void (*Drop)(fz_context*, T*)>
class Handle {
public:
    Handle() = default;
    explicit Handle(T* p) : p_(p) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Handle() { reset(); }

    void reset(T* p = nullptr)
    {
        if (p_)
            Drop(context(), p_);
        p_ = p;
    }
    T* get() const { return p_; }
    T* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

using DocumentHandle = Handle<fz_document, fz_drop_document>;
using PageHandle = Handle<fz_page, fz_drop_page>;
using StextHandle = Handle<fz_stext_page, fz_drop_stext_page>;
using PixmapHandle = Handle<fz_pixmap, fz_drop_pixmap>;
using BufferHandle = Handle<fz_buffer, fz_drop_buffer>;
using OutputHandle = Handle<fz_output, fz_drop_output>;
using ImageHandle = Handle<fz_image, fz_drop_image>;
using FontHandle = Handle<fz_font, fz_drop_font>;
using ObjHandle = Handle<pdf_obj, pdf_drop_obj>;
using GraftMapHandle = Handle<pdf_graft_map, pdf_drop_graft_map>;
using DeviceHandle = Handle<fz_device, fz_drop_device>;
using StreamHandle = Handle<fz_stream, fz_drop_stream>;
using DisplayListHandle = Handle<fz_display_list, fz_drop_display_list>;

// Throws PageTooLargeError when a Type 3 glyph of list would need a larger
// picture than a page may have; call it before drawing list through ctm.
// MuPDF draws such a glyph whole into a picture of its own, however little of
// it shows, so one blown up by a damaged /FontMatrix costs time and memory in
// proportion to its full size.
void check_glyph_pictures(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int page);

// A device that gathers what a page draws, and hands every call on to
// forward_to (drawn_ink.cpp); take_ink sorts what it gathered once the page
// has been run, bounds being the page's.
DeviceHandle new_ink_device(fz_context* ctx, fz_device* forward_to);
PageInk take_ink(fz_device* ink_device, const PageRect& bounds);

inline void drop_pdf_document(fz_context* ctx, pdf_document* doc)
{
    fz_drop_document(ctx, &doc->super);
}
using PdfDocumentHandle = Handle<pdf_document, drop_pdf_document>;

}  // namespace celanto::mupdf

namespace celanto {

struct PdfDocument::Impl {
    QByteArray bytes;  // what a document opened from memory reads: outlives doc
    mupdf::DocumentHandle doc;
    std::mutex mutex;  // the document lock: every operation on doc holds it

    // Reading texts handed over by the analysis for detection to take.
    std::mutex kept_mutex;
    std::map<int, StructuredText> kept_texts;
    qsizetype kept_bytes = 0;
};

}  // namespace celanto

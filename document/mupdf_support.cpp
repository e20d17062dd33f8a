#include "document/mupdf_support.h"

#include <QDebug>
#include <QString>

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

void lock_mupdf(void*, int lock)
{
    mupdf_locks[lock].lock();
}

void unlock_mupdf(void*, int lock)
{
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

}  // namespace mupdf
}  // namespace celanto

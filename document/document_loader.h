#pragma once

// Opening a PDF within the document limits. GUI-free: the window shows the
// refusal, the batch command prints it.

#include "document/pdf_document.h"

#include <QString>

#include <memory>
#include <optional>

namespace celanto {

struct LoadRefusal {
    QString title;
    QString message;
    bool log_as_failure = false;  // an unexpected failure: logged, not a plain refusal
    QString detail;               // the failure itself, for the log
};

struct LoadOutcome {
    std::unique_ptr<PdfDocument> document;  // set when the document was accepted
    int page_count = 0;
    std::optional<LoadRefusal> refusal;
    bool repaired = false;  // accepted, but MuPDF had to repair the file
};

// The notice for a document that MuPDF had to repair.
inline const QString REPAIRED_NOTICE =
    QStringLiteral("Il file era danneggiato ed è stato riparato: controlla che le pagine siano leggibili");

// Size, open, password, pages, objects, in that order. A refused document is
// closed before returning. An empty path gives neither a document nor a
// refusal.
[[nodiscard]] LoadOutcome open_checked_pdf(const QString& path);

}  // namespace celanto

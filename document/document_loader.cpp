/*
 * Turns a path into either an open document within the limits or a refusal with a text for the
 * user. Checks on the file itself run before MuPDF opens it, then the document is questioned. A
 * PdfError raised on the way is caught here and becomes a refusal or a cautious default. The
 * document stays in a local until the last check has passed, so an early return closes it.
 */
#include "document/document_loader.h"

#include "base/environment.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace celanto {

namespace {

constexpr double BYTES_PER_MB = 1048576.0;

LoadOutcome refuse(const QString& title, const QString& message, bool log_as_failure = false,
                   const QString& detail = QString())
{
    LoadOutcome outcome;
    outcome.refusal = LoadRefusal{title, message, log_as_failure, detail};
    return outcome;
}

LoadOutcome not_a_pdf()
{
    return refuse(QStringLiteral("Errore"), QStringLiteral("Il file non è un PDF valido o è corrotto."));
}

LoadOutcome open_failure(const QString& error)
{
    return refuse(QStringLiteral("Errore apertura PDF"), QStringLiteral("Impossibile aprire il PDF:\n%1").arg(error),
                  true, error);
}

}  // namespace

LoadOutcome open_checked_pdf(const QString& path)
{
    if (path.isEmpty())
        return {};

    const QFileInfo info(path);
    if (info.exists() && info.isFile()) {
        // In units of 1048576 bytes: a file of 1572864 bytes counts as 1.5 MB. A size equal to the
        // limit still passes.
        const double size_mb = double(info.size()) / BYTES_PER_MB;
        if (size_mb > MAX_FILE_MB) {
            return refuse(QStringLiteral("PDF troppo grande"),
                          QStringLiteral("Il file selezionato pesa %1 MB.\nLimite massimo: %2 MB.")
                              .arg(QString::number(size_mb, 'f', 1))
                              .arg(MAX_FILE_MB));
        }
    }

    // Failures of the file itself are told apart from files MuPDF rejects.
    if (!info.exists())
        return open_failure(QStringLiteral("File non trovato: %1").arg(path));
    if (info.isDir())
        return open_failure(QStringLiteral("Il percorso è una cartella: %1").arg(path));
    {
        // Opened just to get the system's own error text, such as a missing permission. The probe
        // closes at the end of this block, before MuPDF opens the file.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return open_failure(probe.errorString());
    }

    std::unique_ptr<PdfDocument> document;
    int page_count = 0;
    try {
        document = PdfDocument::open(path);
        if (!document->is_pdf())
            return not_a_pdf();
        // Nobody is asked for a password here, so a document that does not accept this attempt is
        // refused.
        if (document->needs_password() && !document->authenticate_password(QString())) {
            return refuse(QStringLiteral("PDF protetto"),
                          QStringLiteral("Il PDF è protetto da password e non può essere aperto."));
        }
        page_count = document->page_count();
    } catch (const PdfError&) {
        return not_a_pdf();
    }
    if (page_count > MAX_PAGES) {
        return refuse(
            QStringLiteral("Troppe pagine"),
            QStringLiteral("Il PDF contiene %1 pagine.\nLimite massimo: %2 pagine.").arg(page_count).arg(MAX_PAGES));
    }
    // A damaged file that MuPDF "repairs" into nothing has no page to show.
    if (page_count == 0)
        return not_a_pdf();
    // This has a try block of its own so that a failed count does not refuse the document, as an
    // error in the block above does.
    try {
        const int objects = document->xref_length();
        if (objects > MAX_XREF_OBJS) {
            return refuse(QStringLiteral("Documento sospetto"),
                          QStringLiteral("Il PDF contiene un numero eccessivo di oggetti interni.\n"
                                         "Operazione annullata per sicurezza."));
        }
    } catch (const PdfError&) {
        // Unknown length: the check is skipped.
    }

    LoadOutcome outcome;
    // Asked last, because MuPDF may also start a repair while pages and objects are being read.
    try {
        outcome.repaired = document->was_repaired();
    } catch (const PdfError&) {
        // When the state cannot be told, the document counts as repaired, so the user is warned
        // rather than left unaware.
        outcome.repaired = true;
    }
    if (outcome.repaired)
        qWarning().noquote() << QStringLiteral("Il PDF è stato riparato all'apertura");
    outcome.document = std::move(document);
    outcome.page_count = page_count;
    return outcome;
}

}  // namespace celanto

// Writing the anonymised PDF and its report.

#include "app/gui/reraduverozid.h"

#include "widgets/prompts.h"
#include "app/gui/recent_documents.h"
#include "document/gui/page_view_panel.h"
#include "output/anonymized_pdf_writer.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

namespace celanto {

namespace {
// The UNREAD and UNCOVERED texts below are button labels; the switches in
// generate_anonymized_pdf() read the answer by position, so reordering a list there means
// reordering its cases.
const QString SAVE_DIALOG_TITLE = QStringLiteral("Salva PDF Anonimizzato");
const QString SAVE_DIALOG_FILTER = QStringLiteral("PDF files (*.pdf);;All files (*.*)");
const QString SAVE_DIALOG_SUFFIX = QStringLiteral("pdf");
const QString UNREAD_ANALYSE = QStringLiteral("Analizza di nuovo");
const QString UNREAD_BLACK = QStringLiteral("Oscura per intero");
const QString UNREAD_CANCEL = QStringLiteral("Annulla");
const QString UNCOVERED_DRAW = QStringLiteral("Vai e disegna un riquadro");
const QString UNCOVERED_LINES = QStringLiteral("Oscura le righe");
const QString UNCOVERED_PAGES = QStringLiteral("Oscura le pagine intere");
const QString UNCOVERED_CANCEL = QStringLiteral("Annulla");

QString unread_pages_question(const std::map<int, UnreadReason>& unread)
{
    return QStringLiteral("%1.\n\nUna pagina non letta non viene mai scritta in chiaro: puoi analizzarla di nuovo "
                          "oppure scriverla come pagina interamente nera.")
        .arg(unread_pages_line(unread));
}
}  // namespace

// Runs a series of gates, each of which can return before anything is written: document present,
// no analysis running, unread pages settled, something to hide, uncovered occurrences settled,
// usable output path. Only then is the job built and written on this thread.
// confirm_discard_review() also calls this and learns the result from the saved mark, so that mark
// must be set on success alone.
void RERAduverozid::generate_anonymized_pdf()
{
    namespace texts = anonymization_texts;
    if (!pdf_document || !pdf_path) {
        prompts_.warning(this, QStringLiteral("Nessun documento"),
                         QStringLiteral("Apri un PDF e analizzalo prima di salvarne la copia anonimizzata."));
        return;
    }
    // The analysis workers are reading the document.
    if (analysis_running()) {
        prompts_.warning(this, QStringLiteral("Analisi in corso"),
                         QStringLiteral("Attendi la fine dell'analisi prima di salvare la copia anonimizzata."));
        return;
    }
    // A page that was not read may hold anything: it is analysed again or
    // written black, never copied in clear.
    const std::map<int, UnreadReason> unread = unread_pages(document, total_pages);
    // Stays false unless the user picks the black pages below; it is passed on to the job and also
    // satisfies the check that there is something to hide.
    bool black_out_unread = false;
    if (!unread.empty()) {
        switch (prompts_.choose(this, texts::WARNING_TITLE, unread_pages_question(unread),
                                {UNREAD_ANALYSE, UNREAD_BLACK, UNREAD_CANCEL})) {
        case 0: {
            std::vector<int> pages;
            for (const auto& [page, reason] : unread)
                pages.push_back(page);
            // This drops the stored texts of these pages and starts an analysis limited to them.
            // The save ends here, and the user has to ask for it again once the analysis is over.
            run_ocr_analysis_of(pages);
            return;
        }
        case 1:
            black_out_unread = true;
            break;
        default:
            return;
        }
    }
    // Blacking out unread pages is a redaction in itself, so with that choice made a copy can be
    // written even if nothing is ticked or drawn.
    if (!has_selected_redaction(document) && !black_out_unread) {
        prompts_.warning(this, texts::WARNING_TITLE, texts::NOTHING_SELECTED);
        return;
    }
    // A ticked occurrence that no planned box hides (it could not be
    // located, or shares another's box) would stay readable: the user
    // decides how it is hidden before anything is written.
    const double scale = display_scale(page_view_->render_scale(), page_view_->ui_zoom());
    // Remains Refuse when no gap is found, and is replaced only by an explicit choice of the user.
    UncoveredChoice uncovered = UncoveredChoice::Refuse;
    std::vector<CoverageGap> gaps;
    try {
        // If the check itself fails, nothing is known about what stays readable, so the save stops
        // instead of going on without an answer.
        gaps = uncovered_occurrences(*pdf_document, document, scale, total_pages);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Verifica della copertura non riuscita: %1").arg(text);
        prompts_.error(this, texts::ERROR_TITLE, texts::failure_message(text));
        return;
    }
    if (!gaps.empty()) {
        switch (prompts_.choose(this, texts::WARNING_TITLE, uncovered_question(gaps, document),
                                {UNCOVERED_DRAW, UNCOVERED_LINES, UNCOVERED_PAGES, UNCOVERED_CANCEL})) {
        case 0:
            // Where the user can cover it with a rectangle, the pen ready.
            page_view_->go_to_page(gaps.front().page);
            // The call is a toggle: made while the pen is already active, it would switch drawing
            // off.
            if (page_view_->drawing_mode() != DrawingMode::DRAW)
                toggle_drawing_mode();
            update_status(QStringLiteral("Disegna un rettangolo sull'occorrenza non coperta a pagina %1, poi salva "
                                         "di nuovo")
                              .arg(gaps.front().page + 1));
            return;
        case 1:
            uncovered = UncoveredChoice::BlackLines;
            break;
        case 2:
            uncovered = UncoveredChoice::BlackPages;
            break;
        default:
            return;
        }
    }

    // The dialog starts where the last copy went, or beside the original.
    QString folder = recent_->remembered_folder(QStringLiteral("save"));
    // Empty when no copy was saved before or that folder no longer exists.
    if (folder.isEmpty())
        folder = QFileInfo(*pdf_path).absolutePath();
    const QString output =
        prompts_.save_file(this, SAVE_DIALOG_TITLE, QDir(folder).filePath(proposed_output_name(*pdf_path, document)),
                           SAVE_DIALOG_FILTER, SAVE_DIALOG_SUFFIX);
    if (output.isEmpty())
        return;
    // Checked after the dialog because the user may have typed any name; a returned text is the
    // reason for the refusal, and the writer is not reached.
    if (const std::optional<QString> problem = output_path_problem(*pdf_path, output)) {
        prompts_.error(this, texts::ERROR_TITLE, *problem);
        return;
    }

    progress_->show();
    // Hides the bar on whichever path leaves the function, an exception included.
    auto hide_progress = qScopeGuard([this] { progress_->hide(); });
    // The work runs on this thread: let the status line and the bar repaint
    // between pages, without taking the user's clicks.
    const auto status = [this](const QString& text) {
        update_status(text);
        // User input is held back, not lost, and is delivered later. Timers and queued signals
        // still run here, so whatever they trigger can execute in the middle of the writing.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
        status(texts::STATUS_STARTED);
        const AnonymizationJob job = make_output_job(
            OutputSource{*pdf_document, total_pages, document, scale, *pdf_path, black_out_unread, uncovered},
            OutputTarget{output, ReportBranding::of(environment_), detection_.sources(), tesseract_settings_},
            output_settings(detection_.sources().options, OutputChoices{}));
        // The callback runs between the writing steps and is what keeps the window repainting;
        // without it the window would freeze until the end.
        const AnonymizationResult result =
            write_anonymized_pdf(job, [&status](const WriteProgress& step) { status(status_text(step)); });
        // The guard would act only when the function returns, after the closing message has been
        // dismissed, so the bar is hidden by hand before that message appears.
        hide_progress.dismiss();
        progress_->hide();
        // Reached only if the writer did not throw. From here review_unsaved() can report a clean
        // state, until a tick, an entity or a rectangle changes.
        recent_->mark_review_saved();
        recent_->remember_folder(QStringLiteral("save"), QFileInfo(output).absolutePath());
        update_status(texts::STATUS_DONE);
        prompts_.information(this, texts::DONE_TITLE, completion_message(result));
    } catch (const std::exception& error) {
        // A failure leaves the review marked as unsaved, so closing the window or opening another
        // file still asks about it.
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Errore nella generazione del PDF anonimizzato: %1").arg(text);
        prompts_.error(this, texts::ERROR_TITLE, texts::failure_message(text));
        update_status(texts::STATUS_FAILED);
    }
}

}  // namespace celanto

#include "document/gui/analysis_session.h"

#include "base/italian_text.h"

#include "widgets/prompts.h"
#include "document/gui/progress_dialog.h"

#include <QDebug>
#include <QLocale>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <system_error>

namespace celanto {

namespace {
constexpr int POLL_INTERVAL_MS = 100;
}  // namespace

AnalysisSession::AnalysisSession(QWidget* window, Prompts& prompts, AnalysisSessionHooks hooks)
    : QObject(window), window_(window), prompts_(prompts), hooks_(std::move(hooks))
{
}

AnalysisSession::~AnalysisSession()
{
    // The background work reads what the window owns: it ends before the
    // window goes on.
    if (background_.joinable())
        background_.join();
}

void AnalysisSession::start(PdfDocument& document, int total_pages, DocumentState& state, PipelineSettings settings)
{
    if (running())
        return;
    state_ = &state;
    total_pages_ = total_pages;
    work_done_ = false;
    const int pages_to_read = settings.pages.empty() ? total_pages : int(settings.pages.size());
    progress_dialog_ = new ProgressDialog(window_, pages_to_read, prompts_);
    // The callback runs on the workers; the dialog outlives them, since it is
    // closed only after every worker has ended.
    ProgressDialog* dialog = progress_dialog_;
    pipeline_ = std::make_unique<DocumentPipeline>(document, total_pages, state, std::move(settings),
                                                   [dialog](int, int) { dialog->increment_progress(); });
    hooks_.update_status(QStringLiteral("Analisi in corso..."));
    pipeline_->start();
    progress_dialog_->set_cancel_action([this] {
        // A confirmed cancel is what the run then tells, however far it got:
        // pages under way are given up, and what was read is kept. Detection
        // of the pages read always runs to its end.
        if (pipeline_)
            pipeline_->stop();
    });
    progress_dialog_->start();
    poll_analysis();
}

void AnalysisSession::poll_analysis()
{
    if (!pipeline_)
        return;
    if (!work_done_) {
        if (background_.joinable()) {
            if (background_done_) {
                background_.join();
                work_done_ = true;
            }
        } else if (pipeline_->collect() && !start_background_work()) {
            work_done_ = true;
        }
    }
    // The cancel question runs an event loop of its own, in which this poll
    // goes on; finishing there would delete the progress window, and the
    // question it owns, under the user's answer. The run ends once answered.
    if (!work_done_ || (progress_dialog_ && progress_dialog_->asking())) {
        QTimer::singleShot(POLL_INTERVAL_MS, this, &AnalysisSession::poll_analysis);
        return;
    }
    finish_analysis();
}

bool AnalysisSession::start_background_work()
{
    std::function<void()> work;
    try {
        if (hooks_.background_work)
            work = hooks_.background_work();
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Errore dopo l'analisi: %1").arg(QString::fromUtf8(error.what()));
    }
    if (!work)
        return false;
    background_done_ = false;
    background_failure_.clear();
    auto run = [this, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& error) {
            background_failure_ = QString::fromUtf8(error.what());
        }
        background_done_ = true;
    };
    try {
        background_ = std::thread(run);
    } catch (const std::system_error& error) {
        // Without a thread to be had, the work runs here, as it must run.
        qWarning().noquote()
            << QStringLiteral("Rilevamento senza thread dedicato: %1").arg(QString::fromUtf8(error.what()));
        run();
        return false;
    }
    return true;
}

void AnalysisSession::finish_analysis()
{
    // Whatever happens below, the progress window closes and the run ends,
    // so the main window is never left blocked behind it.
    const auto close_dialog = [this] {
        if (progress_dialog_) {
            progress_dialog_->finish();
            progress_dialog_->deleteLater();
            progress_dialog_ = nullptr;
        }
    };
    auto close_progress = qScopeGuard([this, close_dialog] {
        close_dialog();
        pipeline_.reset();
        if (hooks_.run_ended)
            hooks_.run_ended();
    });

    DetectionSummary found;
    if (!background_failure_.isEmpty())
        qCritical().noquote() << QStringLiteral("Errore dopo l'analisi: %1").arg(background_failure_);
    try {
        found = hooks_.after_analysis();
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Errore dopo l'analisi: %1").arg(QString::fromUtf8(error.what()));
        found = summarise_entities(*state_);
    }

    // Pages left unread are named: they cannot be saved in clear, and the
    // user should know before reviewing what was found elsewhere.
    const std::map<int, UnreadReason> unread = unread_pages(*state_, total_pages_);
    const bool cancelled = pipeline_->cancelled();
    // The summary is read over the window, not over a finished progress bar;
    // the status line already tells the outcome behind it.
    close_dialog();
    QString status = cancelled ? QStringLiteral("Analisi annullata — entità: %1 • occorrenze: %2")
                               : QStringLiteral("Analisi completata — entità: %1 • occorrenze: %2");
    status = status.arg(found.entities).arg(found.occurrences);
    if (!unread.empty())
        status += QStringLiteral(" • pagine non lette: %1").arg(unread.size());
    hooks_.update_status(status);
    if (hooks_.show_summary()) {
        const QLocale italian(QLocale::Italian, QLocale::Italy);
        QString text = cancelled ? QStringLiteral("Analisi annullata dopo %1 s\n\n")
                                 : QStringLiteral("Analisi completata in %1 s\n\n");
        text = text.arg(italian.toString(pipeline_->elapsed_seconds(), 'f', 2));
        text += QStringLiteral("Pagine analizzate: %1\n").arg(pipeline_->pages_read());
        if (!unread.empty())
            text += QStringLiteral("Pagine non lette: %1 di %2 — %3\n")
                        .arg(unread.size())
                        .arg(total_pages_)
                        .arg(unread_pages_text(unread));
        text += QStringLiteral("Entità uniche trovate: %1").arg(found.entities);
        if (hooks_.review_rows)
            text += QStringLiteral(" (%1 nell'elenco)")
                        .arg(count_text(hooks_.review_rows(), QStringLiteral("riga"), QStringLiteral("righe")));
        text += QStringLiteral("\nOccorrenze totali (tutte le entità): %1\nRettangoli automatici attivi: %2\n")
                    .arg(found.occurrences)
                    .arg(found.flagged);
        prompts_.information(window_, QStringLiteral("Resoconto analisi"), text);
    }
}

}  // namespace celanto

#include "document/gui/analysis_session.h"

#include "app/gui/prompts.h"
#include "document/gui/progress_dialog.h"

#include <QDebug>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

namespace celanto {

namespace {
constexpr int POLL_INTERVAL_MS = 100;
}  // namespace

AnalysisSession::AnalysisSession(QWidget* window, Prompts& prompts, AnalysisSessionHooks hooks)
    : QObject(window), window_(window), prompts_(prompts), hooks_(std::move(hooks))
{
}

AnalysisSession::~AnalysisSession() = default;

void AnalysisSession::start(PdfDocument& document, int total_pages, DocumentState& state, PipelineSettings settings)
{
    if (running())
        return;
    state_ = &state;
    progress_dialog_ = new ProgressDialog(window_, total_pages, prompts_);
    // The callback runs on the workers; the dialog outlives them, since it is
    // closed only after every worker has ended.
    ProgressDialog* dialog = progress_dialog_;
    pipeline_ = std::make_unique<DocumentPipeline>(document, total_pages, state, std::move(settings),
                                                   [dialog](int, int) { dialog->increment_progress(); });
    hooks_.update_status(QStringLiteral("Analisi OCR in corso..."));
    pipeline_->start();
    progress_dialog_->set_cancel_action([this] {
        if (pipeline_)
            pipeline_->stop();
    });
    progress_dialog_->start();
    _poll_analysis();
}

void AnalysisSession::_poll_analysis()
{
    if (!pipeline_)
        return;
    if (!pipeline_->collect()) {
        QTimer::singleShot(POLL_INTERVAL_MS, this, &AnalysisSession::_poll_analysis);
        return;
    }
    _finish_analysis();
}

void AnalysisSession::_finish_analysis()
{
    // Whatever happens below, the progress window closes and the run ends,
    // so the main window is never left blocked behind it.
    auto close_progress = qScopeGuard([this] {
        if (progress_dialog_) {
            progress_dialog_->finish();
            progress_dialog_->deleteLater();
            progress_dialog_ = nullptr;
        }
        pipeline_.reset();
    });

    DetectionSummary found;
    try {
        found = hooks_.after_analysis();
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Errore dopo l'analisi: %1").arg(QString::fromUtf8(error.what()));
        found = summarise_entities(*state_);
    }

    if (hooks_.show_summary()) {
        prompts_.information(window_, QStringLiteral("Resoconto analisi"),
                             QStringLiteral("Analisi completata in %1 s\n\nPagine analizzate: %2\n"
                                            "Entità uniche trovate: %3\nOccorrenze totali (tutte le entità): %4\n"
                                            "Rettangoli automatici attivi: %5\n")
                                 .arg(QString::number(pipeline_->elapsed_seconds(), 'f', 2))
                                 .arg(pipeline_->pages_collected())
                                 .arg(found.entities)
                                 .arg(found.occurrences)
                                 .arg(found.flagged));
    }
    hooks_.update_status(
        QStringLiteral("Analisi completata — entità: %1 • occorrenze: %2").arg(found.entities).arg(found.occurrences));
}

}  // namespace celanto

// The analysis run and the "Testo Estratto" tab.

#include "app/gui/reraduverozid.h"

#include "app/gui/prompts.h"
#include "detection/document_pipeline.h"
#include "document/extracted_text.h"
#include "document/gui/progress_dialog.h"

#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTimer>

namespace celanto {

namespace {
constexpr int POLL_INTERVAL_MS = 100;
}  // namespace

void RERAduverozid::run_ocr_analysis()
{
    if (analysis_running())
        return;
    document.page_texts.clear();
    if (!pdf_document) {
        prompts_.warning(this, QStringLiteral("Avviso"), QStringLiteral("Nessun PDF caricato."));
        return;
    }

    progress_dialog_ = new ProgressDialog(this, total_pages, prompts_);
    // The callback runs on the workers; the dialog outlives them, since it is
    // closed only after every worker has ended.
    ProgressDialog* dialog = progress_dialog_;
    PipelineSettings settings;
    settings.tesseract = tesseract_settings;
    settings.compact_ocr_storage = compact_ocr_storage;
    pipeline_ = std::make_unique<DocumentPipeline>(*pdf_document, total_pages, document, std::move(settings),
                                                   [dialog](int, int) { dialog->increment_progress(); });
    update_status(QStringLiteral("Analisi OCR in corso..."));
    pipeline_->start();
    progress_dialog_->set_cancel_action([this] {
        if (pipeline_)
            pipeline_->stop();
    });
    progress_dialog_->start();
    _poll_analysis();
}

void RERAduverozid::_poll_analysis()
{
    if (!pipeline_)
        return;
    if (!pipeline_->collect()) {
        QTimer::singleShot(POLL_INTERVAL_MS, this, &RERAduverozid::_poll_analysis);
        return;
    }
    _finish_analysis();
}

void RERAduverozid::_finish_analysis()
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
        _update_text_tab_from_page_texts();
        found = _post_analysis_update();
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Errore dopo l'analisi: %1").arg(QString::fromUtf8(error.what()));
        found = summarise_entities(document);
    }

    if (show_summary_on_complete) {
        prompts_.information(this, QStringLiteral("Resoconto analisi"),
                             QStringLiteral("Analisi completata in %1 s\n\nPagine analizzate: %2\n"
                                            "Entità uniche trovate: %3\nOccorrenze totali (tutte le entità): %4\n"
                                            "Rettangoli automatici attivi: %5\n")
                                 .arg(QString::number(pipeline_->elapsed_seconds(), 'f', 2))
                                 .arg(pipeline_->pages_collected())
                                 .arg(found.entities)
                                 .arg(found.occurrences)
                                 .arg(found.flagged));
    }
    update_status(
        QStringLiteral("Analisi completata — entità: %1 • occorrenze: %2").arg(found.entities).arg(found.occurrences));
}

DetectionSummary RERAduverozid::_post_analysis_update()
{
    const DetectionSummary found = identify_entities();
    update_entities_tree();
    display_page();
    return found;
}

DetectionSummary RERAduverozid::identify_entities()
{
    const DetectionOutcome outcome = run_detection(document, pdf_document.get(), detection_.sources());
    if (outcome.error) {
        // Pages after the failing one were not examined: the user must know
        // that their data may still be visible.
        qCritical().noquote() << detection_texts::failure_line(*outcome.error);
        prompts_.error(this, QStringLiteral("Errore"), detection_texts::failure_box(*outcome.error));
    }
    update_entities_tree();
    update_stats();
    return outcome.summary;
}

// ---------------------------------------------------------------------------
// "Testo Estratto"

void RERAduverozid::_update_text_tab_from_page_texts()
{
    if (!text_display)
        return;
    text_display->setExtraSelections({});
    text_display->setPlainText(extracted_text(document.page_texts));
}

void RERAduverozid::on_text_search_changed()
{
    const QString term = text_search_var->text().toLower();
    QList<QTextEdit::ExtraSelection> highlights;
    const auto found = find_highlights(text_display->toPlainText(), term);
    QTextCharFormat format;
    format.setBackground(QColor(Qt::yellow));
    format.setForeground(QColor(Qt::black));
    for (const auto& [start, length] : found) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(text_display->document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        selection.format = format;
        highlights << selection;
    }
    text_display->setExtraSelections(highlights);
    if (!found.empty()) {
        QTextCursor cursor(text_display->document());
        cursor.setPosition(found.front().first);
        text_display->setTextCursor(cursor);
        text_display->ensureCursorVisible();
    }
}

void RERAduverozid::clear_text_search()
{
    text_search_var->clear();
    text_display->setExtraSelections({});
}

}  // namespace celanto

// The analysis run and the "Testo Estratto" tab.

#include "app/gui/reraduverozid.h"

#include "app/gui/prompts.h"
#include "detection/entity_detector.h"
#include "document/analysis.h"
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
    analysis_run_ = std::make_unique<AnalysisRun>(
        *pdf_document, total_pages, [dialog](int) { dialog->increment_progress(); }, tesseract_settings);
    update_status(QStringLiteral("Analisi OCR in corso..."));
    analysis_run_->start();
    std::vector<OCRWorker*> workers;
    for (const auto& worker : analysis_run_->workers())
        workers.push_back(worker.get());
    progress_dialog_->set_workers(std::move(workers));
    progress_dialog_->start();
    _poll_analysis();
}

void RERAduverozid::_poll_analysis()
{
    if (!analysis_run_)
        return;
    analysis_run_->collect(document, compact_ocr_storage);
    if (analysis_run_->workers_running()) {
        QTimer::singleShot(POLL_INTERVAL_MS, this, &RERAduverozid::_poll_analysis);
        return;
    }
    // A worker may have queued its last page between the two looks.
    analysis_run_->collect(document, compact_ocr_storage);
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
        analysis_run_.reset();
    });

    try {
        _update_text_tab_from_page_texts();
        _post_analysis_update();
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Errore dopo l'analisi: %1").arg(QString::fromUtf8(error.what()));
    }

    try {
        const double elapsed = analysis_run_->elapsed_seconds();
        const int pages = analysis_run_->pages_collected();
        int unique = 0;
        int occurrences = 0;
        int active = 0;
        for (const auto& [key, entity] : document.found_entities) {
            if (entity.count() == 0)
                continue;
            ++unique;
            occurrences += entity.count();
            if (document.anonymization_flags.value(key, false))
                active += entity.count();
        }
        if (show_summary_on_complete) {
            prompts_.information(this, QStringLiteral("Resoconto analisi"),
                                 QStringLiteral("Analisi completata in %1 s\n\nPagine analizzate: %2\n"
                                                "Entità uniche trovate: %3\nOccorrenze totali (tutte le entità): %4\n"
                                                "Rettangoli automatici attivi: %5\n")
                                     .arg(QString::number(elapsed, 'f', 2))
                                     .arg(pages)
                                     .arg(unique)
                                     .arg(occurrences)
                                     .arg(active));
        }
        update_status(QStringLiteral("Analisi completata — entità: %1 • occorrenze: %2").arg(unique).arg(occurrences));
    } catch (...) {
        // The summary is a courtesy; the run itself is complete.
    }
}

void RERAduverozid::_post_analysis_update()
{
    identify_entities();
    update_entities_tree();
    display_page();
}

void RERAduverozid::identify_entities()
{
    const DetectionSources sources{patterns, *anonymization_options, *whitelist_manager, *blacklist_manager,
                                   *names_dictionary_manager};
    try {
        celanto::identify_entities(document, pdf_document.get(), sources);
    } catch (const std::exception& error) {
        // Pages after the failing one were not examined: the user must know
        // that their data may still be visible.
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Errore nel rilevamento delle entità: %1").arg(text);
        prompts_.error(this, QStringLiteral("Errore"),
                       QStringLiteral("Il rilevamento delle entità si è interrotto:\n%1\n\n"
                                      "Le pagine successive potrebbero contenere dati non rilevati.")
                           .arg(text));
    }
    update_entities_tree();
    update_stats();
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

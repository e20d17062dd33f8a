// The analysis run, which lives in its session, detection after it, and the
// "Testo Estratto" tab.

#include "app/gui/reraduverozid.h"

#include "widgets/prompts.h"
#include "detection/document_pipeline.h"
#include "document/extracted_text.h"
#include "document/gui/analysis_session.h"
#include "review/manual_entity.h"

#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <utility>

namespace celanto {

void RERAduverozid::run_ocr_analysis()
{
    if (analysis_running())
        return;
    document.page_texts.clear();
    if (!pdf_document) {
        prompts_.warning(this, QStringLiteral("Nessun documento"),
                         QStringLiteral("Apri prima il PDF da analizzare (Ctrl+O)."));
        return;
    }
    PipelineSettings settings;
    settings.tesseract = detection_.reading_settings(tesseract_settings_);
    settings.compact_ocr_storage = compact_ocr_storage;
    analysis_->start(*pdf_document, total_pages, document, std::move(settings));
    refresh_commands();
}

void RERAduverozid::run_ocr_analysis_of(const std::vector<int>& pages)
{
    if (analysis_running() || !pdf_document || pages.empty())
        return;
    for (const int page : pages)
        document.page_texts.erase(page);
    PipelineSettings settings;
    settings.tesseract = detection_.reading_settings(tesseract_settings_);
    settings.compact_ocr_storage = compact_ocr_storage;
    settings.pages = pages;
    analysis_->start(*pdf_document, total_pages, document, std::move(settings));
    refresh_commands();
}

bool RERAduverozid::analysis_running() const
{
    return analysis_->running();
}

DetectionSummary RERAduverozid::_post_analysis_update()
{
    const DetectionSummary found = identify_entities();
    update_entities_tree();
    display_page();
    return found;
}

// Detection over a copy of what it reads (page texts, OCR data, the ticks and
// the manual entities), so that it can run off the user-interface thread; the
// entities and ticks it makes replace the document's when it is taken.
struct ReviewDetection {
    DocumentState state;
    DetectionOutcome outcome;
    int manual_lost = 0;  // manual entities not found again
};

namespace {

std::shared_ptr<ReviewDetection> review_detection_of(const DocumentState& document)
{
    auto run = std::make_shared<ReviewDetection>();
    run->state.page_texts = document.page_texts;
    run->state.page_ocr_data = document.page_ocr_data;
    run->state.anonymization_flags = document.anonymization_flags;
    run->state.whitelist_flags = document.whitelist_flags;
    run->state.blacklist_flags = document.blacklist_flags;
    run->state.manual_entities = document.manual_entities;
    return run;
}

// Detection rebuilds the entities from the pages; the ones the user added by
// hand are looked for again in the new texts, with their ticks. Any thread.
void detect_for_review(ReviewDetection& run, PdfDocument* pdf_document, const DetectionSources& sources)
{
    DocumentState& state = run.state;
    const FlagMap flags_before = state.anonymization_flags;
    run.outcome = run_detection(state, pdf_document, sources);
    for (const ManualEntityRequest& request : state.manual_entities) {
        const QString key = entity_key(request.type, request.value);
        EntityData entity;
        try {
            entity =
                find_manual_entity(request.type, request.value, state.page_texts, state.page_ocr_data, pdf_document);
        } catch (const std::exception&) {
            ++run.manual_lost;
            continue;
        }
        if (entity.occurrences.empty()) {
            ++run.manual_lost;
            continue;
        }
        state.found_entities.insert_or_assign(key, std::move(entity));
        const bool* before = flags_before.find(key);
        state.anonymization_flags.insert_or_assign(key, before == nullptr || *before);
    }
    if (!state.manual_entities.empty())
        run.outcome.summary = summarise_entities(state);
}

}  // namespace

std::function<void()> RERAduverozid::detection_work()
{
    std::shared_ptr<ReviewDetection> run = review_detection_of(document);
    pending_detection_ = run;
    return [run, pdf = pdf_document.get(), sources = detection_.sources()] {
        try {
            detect_for_review(*run, pdf, sources);
        } catch (const std::exception& error) {
            // Taken as a detection that stopped early: the window says so
            // rather than showing an empty review as complete.
            run->outcome.error = QString::fromUtf8(error.what());
            throw;
        }
    };
}

DetectionSummary RERAduverozid::identify_entities()
{
    std::shared_ptr<ReviewDetection> run = std::exchange(pending_detection_, nullptr);
    if (!run) {
        run = review_detection_of(document);
        detect_for_review(*run, pdf_document.get(), detection_.sources());
    }
    document.found_entities = std::move(run->state.found_entities);
    document.anonymization_flags = std::move(run->state.anonymization_flags);
    document.whitelist_flags = std::move(run->state.whitelist_flags);
    document.blacklist_flags = std::move(run->state.blacklist_flags);
    if (run->manual_lost > 0)
        qWarning().noquote() << QStringLiteral("Entità manuali non ritrovate dopo l'analisi: %1").arg(run->manual_lost);
    const DetectionOutcome& outcome = run->outcome;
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
    if (!text_display_)
        return;
    text_display_->setExtraSelections({});
    text_display_->setPlainText(extracted_text(document.page_texts));
}

void RERAduverozid::on_text_search_changed()
{
    const QString term = text_search_var_->text().toLower();
    QList<QTextEdit::ExtraSelection> highlights;
    const auto found = find_highlights(text_display_->toPlainText(), term);
    QTextCharFormat format;
    format.setBackground(QColor(Qt::yellow));
    format.setForeground(QColor(Qt::black));
    for (const auto& [start, length] : found) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(text_display_->document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        selection.format = format;
        highlights << selection;
    }
    text_display_->setExtraSelections(highlights);
    if (!found.empty()) {
        QTextCursor cursor(text_display_->document());
        cursor.setPosition(found.front().first);
        text_display_->setTextCursor(cursor);
        text_display_->ensureCursorVisible();
    }
}

void RERAduverozid::clear_text_search()
{
    text_search_var_->clear();
    text_display_->setExtraSelections({});
}

}  // namespace celanto

#include "tools/batch_file.h"

#include "app/files.h"
#include "detection/document_pipeline.h"
#include "document/document_loader.h"
#include "document/ocr_words.h"
#include "review/anonymized_pdf_writer.h"
#include "tools/batch_console.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace celanto::batch {

namespace {

const QString STAGE_ANALYSIS = QStringLiteral("analisi");
const QString STAGE_OUTPUT = QStringLiteral("scrittura");

// A window's box as one line: its title, then its text without line breaks.
QString box_line(const QString& title, const QString& text)
{
    return title + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString counted(int count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// The reason an input may not be written as planned, or nothing.
std::optional<QString> target_problem(const BatchTarget& target, const QStringList& all_inputs)
{
    for (const QString& input : all_inputs) {
        // A missing input cannot be overwritten, and two missing files would
        // compare as the same file.
        if (!QFileInfo::exists(input))
            continue;
        if (!target.output.isEmpty()) {
            if (const std::optional<QString> problem = output_path_problem(input, target.output))
                return box_line(anonymization_texts::ERROR_TITLE, *problem);
        }
        if (!target.json.isEmpty() && target.json != STANDARD_OUTPUT && is_same_file(input, target.json)) {
            return box_line(anonymization_texts::ERROR_TITLE,
                            QStringLiteral("Il file JSON scelto è un documento originale, che verrebbe "
                                           "sovrascritto."));
        }
    }
    return std::nullopt;
}

int ocr_page_count(const DocumentState& state)
{
    int count = 0;
    for (const auto& [page, ocr] : state.page_ocr_data)
        count += ocr::_is_real_ocr_page(&ocr) ? 1 : 0;
    return count;
}

void warn_unlocated(const BatchFileResult& result, bool analyse_only, const QString& name, BatchConsole& console)
{
    const UnlocatedOccurrences unlocated = find_unlocated_occurrences(result.state, result.total_pages);
    if (unlocated.empty())
        return;
    const QString pages =
        (unlocated.pages.size() == 1 ? QStringLiteral("pagina ") : QStringLiteral("pagine ")) + unlocated.pages_str();
    console.message(QStringLiteral("%1: attenzione: %2 di %3 non localizzate (%4): %5")
                        .arg(name,
                             counted(unlocated.occurrences, QStringLiteral("occorrenza"), QStringLiteral("occorrenze")),
                             counted(unlocated.entities, QStringLiteral("entità selezionata"),
                                     QStringLiteral("entità selezionate")),
                             pages,
                             analyse_only ? QStringLiteral("resterebbero visibili nel PDF anonimizzato")
                                          : QStringLiteral("restano visibili nel PDF anonimizzato")));
}

void write_output(PdfDocument& document, const BatchTarget& target, const ReportBranding& branding,
                  BatchFileResult& result, BatchConsole& console)
{
    namespace texts = anonymization_texts;
    if (!has_selected_redaction(result.state)) {
        result.failure = box_line(texts::WARNING_TITLE, texts::NOTHING_SELECTED);
        return;
    }
    // Pages written so far: one fewer than the page about to be written, all
    // of them once the report is next.
    const auto progress = [&](const WriteProgress& step) {
        if (step.step == WriteProgress::Step::Page)
            console.stage_progress(STAGE_OUTPUT, step.page - 1, step.total_pages);
        else if (step.step == WriteProgress::Step::Report)
            console.stage_progress(STAGE_OUTPUT, step.total_pages, step.total_pages);
    };
    QElapsedTimer clock;
    clock.start();
    try {
        const AnonymizationResult written = write_anonymized_pdf(
            {document, result.total_pages, result.state, 1.0, target.input, target.output, branding}, progress);
        result.timings.output_s = double(clock.nsecsElapsed()) / 1e9;
        result.output = target.output;
        if (written.report_written)
            result.report = written.report_path;
        console.note(QStringLiteral("scritto %1%2 (%3 come immagine)")
                         .arg(QDir::toNativeSeparators(target.output),
                              result.report ? QStringLiteral(" con il report") : QStringLiteral(" senza report"),
                              counted(written.picture_pages, QStringLiteral("pagina"), QStringLiteral("pagine"))));
    } catch (const std::exception& error) {
        result.failure = box_line(texts::ERROR_TITLE, texts::failure_message(QString::fromUtf8(error.what())));
    }
}

}  // namespace

BatchFileResult process_file(const BatchTarget& target, const QStringList& all_inputs, const BatchContext& context,
                             BatchConsole& console)
{
    BatchFileResult result;
    result.input = target.input;
    const QString name = QFileInfo(target.input).fileName();
    try {
        if (const std::optional<QString> problem = target_problem(target, all_inputs)) {
            result.failure = *problem;
            return result;
        }

        LoadOutcome loaded = open_checked_pdf(target.input);
        if (loaded.refusal) {
            result.failure = box_line(loaded.refusal->title, loaded.refusal->message);
            return result;
        }
        if (!loaded.document) {
            result.failure = box_line(anonymization_texts::ERROR_TITLE, anonymization_texts::NO_DOCUMENT);
            return result;
        }
        PdfDocument& document = *loaded.document;
        result.total_pages = loaded.page_count;

        PipelineSettings settings;
        settings.workers = context.workers;
        DocumentPipeline pipeline(
            document, result.total_pages, result.state, settings,
            [&console](int read, int total) { console.stage_progress(STAGE_ANALYSIS, read, total); });
        console.stage_progress(STAGE_ANALYSIS, 0, result.total_pages);
        pipeline.start();
        pipeline.wait();
        result.timings.analysis_s = pipeline.elapsed_seconds();
        console.note(QStringLiteral("analisi completata in %1 s: %2, %3 lette con OCR")
                         .arg(QString::number(result.timings.analysis_s, 'f', 2),
                              counted(result.total_pages, QStringLiteral("pagina"), QStringLiteral("pagine")))
                         .arg(ocr_page_count(result.state)));

        QElapsedTimer clock;
        clock.start();
        const DetectionOutcome detection = pipeline.detect(context.detection.sources());
        if (detection.error) {
            // Part of the entities would be missing: neither a copy nor a
            // result is made from them.
            result.failure = detection_texts::failure_line(*detection.error);
            return result;
        }
        result.timings.detection_s = double(clock.nsecsElapsed()) / 1e9;
        console.note(QStringLiteral("rilevamento completato: %1, %2")
                         .arg(counted(detection.summary.entities, QStringLiteral("entità"), QStringLiteral("entità")),
                              counted(detection.summary.occurrences, QStringLiteral("occorrenza"),
                                      QStringLiteral("occorrenze"))));
        result.detected = true;
        warn_unlocated(result, context.analyse_only, name, console);

        if (!context.analyse_only)
            write_output(document, target, context.branding, result, console);
    } catch (const std::exception& error) {
        result.failure = QStringLiteral("Errore: %1").arg(QString::fromUtf8(error.what()));
    }
    return result;
}

}  // namespace celanto::batch

#include "tools/batch_file.h"

#include "app/environment.h"
#include "document/analysis.h"
#include "document/document_loader.h"
#include "document/ocr_words.h"
#include "review/anonymized_pdf_writer.h"
#include "review/output_files.h"
#include "tools/batch_console.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSemaphore>

#include <atomic>

namespace celanto::batch {

namespace {

const QString STAGE_ANALYSIS = QStringLiteral("analisi");
const QString STAGE_OUTPUT = QStringLiteral("scrittura");
// Without a page finished, the wait still looks at the workers this often.
constexpr int WORKER_CHECK_MS = 100;

QString whitelist_path(const QString& data_dir)
{
    return ensure_user_whitelist(
        data_dir, resource_path(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("whitelist.dat")));
}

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

void analyse(PdfDocument& document, int workers, BatchFileResult& result, BatchConsole& console)
{
    // Declared before the run, so that they outlive its workers.
    std::atomic<int> pages_done{0};
    QSemaphore page_finished;
    AnalysisRun run(
        document, result.total_pages,
        [&](int) {
            pages_done.fetch_add(1);
            page_finished.release();
        },
        TesseractSettings{}, workers);
    console.stage_progress(STAGE_ANALYSIS, 0, result.total_pages);
    run.start();
    while (pages_done.load() < result.total_pages && run.workers_running()) {
        page_finished.tryAcquire(1, WORKER_CHECK_MS);
        run.collect(result.state, false);
        console.stage_progress(STAGE_ANALYSIS, pages_done.load(), result.total_pages);
    }
    // Every page is queued before it is counted: this takes the last ones.
    run.collect(result.state, false);
    result.timings.analysis_s = run.elapsed_seconds();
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

void write_output(PdfDocument& document, const BatchTarget& target, BatchFileResult& result, BatchConsole& console)
{
    namespace texts = anonymization_texts;
    if (!has_selected_redaction(result.state)) {
        result.failure = box_line(texts::WARNING_TITLE, texts::NOTHING_SELECTED);
        return;
    }
    int pages_written = 0;
    const auto status = [&](const QString& text) {
        if (pages_written < result.total_pages && text == texts::page_status(pages_written + 1, result.total_pages)) {
            console.stage_progress(STAGE_OUTPUT, pages_written, result.total_pages);
            ++pages_written;
        } else if (text == texts::STATUS_REPORT) {
            console.stage_progress(STAGE_OUTPUT, pages_written, result.total_pages);
        }
    };
    QElapsedTimer clock;
    clock.start();
    try {
        const AnonymizationResult written = write_anonymized_pdf(
            {document, result.total_pages, result.state, 1.0, target.input, target.output}, status);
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

BatchSources::BatchSources(const QString& data_dir)
    : options_(QDir(data_dir).filePath(ANONYMIZATION_PREFS_FILE))
    , whitelist_(whitelist_path(data_dir))
    , blacklist_(QDir(data_dir).filePath(QStringLiteral("blacklist.dat")))
{
    options_.load_anonymization_prefs();
}

BatchFileResult process_file(const BatchTarget& target, const QStringList& all_inputs, const BatchSources& sources,
                             int workers, bool analyse_only, BatchConsole& console)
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

        analyse(document, workers, result, console);
        console.note(QStringLiteral("analisi completata in %1 s: %2, %3 lette con OCR")
                         .arg(QString::number(result.timings.analysis_s, 'f', 2),
                              counted(result.total_pages, QStringLiteral("pagina"), QStringLiteral("pagine")))
                         .arg(ocr_page_count(result.state)));

        QElapsedTimer clock;
        clock.start();
        try {
            const DetectionSummary summary = identify_entities(result.state, &document, sources.detection());
            result.timings.detection_s = double(clock.nsecsElapsed()) / 1e9;
            console.note(
                QStringLiteral("rilevamento completato: %1, %2")
                    .arg(counted(summary.entities, QStringLiteral("entità"), QStringLiteral("entità")),
                         counted(summary.occurrences, QStringLiteral("occorrenza"), QStringLiteral("occorrenze"))));
        } catch (const std::exception& error) {
            // Part of the entities would be missing: neither a copy nor a
            // result is made from them.
            result.failure =
                QStringLiteral("Errore nel rilevamento delle entità: %1").arg(QString::fromUtf8(error.what()));
            return result;
        }
        result.detected = true;
        warn_unlocated(result, analyse_only, name, console);

        if (!analyse_only)
            write_output(document, target, result, console);
    } catch (const std::exception& error) {
        result.failure = QStringLiteral("Errore: %1").arg(QString::fromUtf8(error.what()));
    }
    return result;
}

}  // namespace celanto::batch

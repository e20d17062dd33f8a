/*
 * Takes one input from its path to a finished result: it checks the paths, opens the PDF, reads
 * its pages, detects what is to be hidden and builds the copy with its report. The outcome, good
 * or bad, travels in a BatchFileResult, whose failure text is empty as long as nothing went wrong.
 * Putting the copy, the report and the JSON on disk is a separate step, write_results, to be
 * called afterwards with the same target. The set of claimed output paths is carried from input to
 * input, so that two inputs do not end up with the same derived name. With a time limit the work
 * runs on a thread of its own, which is left behind when the time is over.
 */
#include "tools/batch_file.h"

#include "base/files.h"
#include "detection/document_pipeline.h"
#include "document/document_loader.h"
#include "document/ocr_words.h"
#include "output/anonymized_pdf_writer.h"
#include "tools/batch_console.h"
#include "tools/batch_json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace celanto::batch {

namespace {

// The console tells stages apart by these texts, so they must differ: otherwise the first count of
// the writing would be dropped as lower than the last one of the analysis.
const QString STAGE_ANALYSIS = QStringLiteral("analisi");
const QString STAGE_OUTPUT = QStringLiteral("scrittura");

// A window's box as one line: its title, then its text without line breaks.
QString box_line(const QString& title, const QString& text)
{
    // Works on a copy of text, since replace changes the string it is called on. "Errore" and
    // "a\nb" give "Errore: a b".
    return title + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Only 1 takes the singular; 0 takes the plural, as in "0 pagine".
QString counted(int count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// The reason an input may not be written as planned, or nothing.
std::optional<QString> target_problem(const BatchTarget& target, const QStringList& all_inputs)
{
    // Every input is compared, not just the target's own: this copy must not overwrite a document
    // whose turn comes later in the run.
    for (const QString& input : all_inputs) {
        // A missing input cannot be overwritten, and two missing files would
        // compare as the same file.
        if (!QFileInfo::exists(input))
            continue;
        if (!target.output.isEmpty()) {
            if (const std::optional<QString> problem = output_path_problem(input, target.output))
                return box_line(anonymization_texts::ERROR_TITLE, *problem);
        }
        // Standard output is not a path, so there is no file to compare with the input.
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
    return int(std::count_if(state.read_pages.begin(), state.read_pages.end(),
                             [](const auto& read) { return read.second == PageSource::Ocr; }));
}

// Ticked occurrences that no box would hide: the input is refused for them,
// unless their lines are to be blacked out.
void warn_uncovered(PdfDocument& document, const BatchFileResult& result, const BatchContext& context,
                    const QString& name, BatchConsole& console)
{
    std::vector<CoverageGap> gaps;
    try {
        // Run before the output is made, so that the user learns of the gaps even when only
        // analysing.
        gaps = uncovered_occurrences(document, result.state, 1.0, result.total_pages);
    } catch (const std::exception&) {
        // Writing checks again, and fails the input then.
        return;
    }
    if (gaps.empty())
        return;
    // Analysis alone is tested first: no copy is made then, so the text speaks of what would
    // happen.
    QString consequence;
    if (context.analyse_only)
        consequence = QStringLiteral("resterebbero leggibili senza --black-unlocated");
    else if (context.black_out_uncovered_lines)
        consequence = QStringLiteral("le righe che le contengono vengono oscurate");
    else
        consequence = QStringLiteral("il documento non viene scritto (--black-unlocated oscura le righe che le "
                                     "contengono)");
    console.message(QStringLiteral("%1: attenzione: %2: %3").arg(name, uncovered_line(gaps), consequence));
}

// The output path once the values in the input's name are known: those are
// left out of a name made from it, and a name another input already took
// gets a number.
QString output_path_for(const BatchTarget& target, const DocumentState& state, const QStringList& all_inputs,
                        const QSet<QString>& claimed)
{
    // A path that was not made from the input's name is kept exactly as given.
    if (!target.output_named_after_input)
        return target.output;
    const QDir folder = QFileInfo(target.output).dir();
    const QString name = proposed_output_name(target.input, state);
    // When the proposed name is the planned one, the planned path stands and no free name is
    // searched for.
    if (name == QFileInfo(target.output).fileName())
        return target.output;
    const QString stem = QFileInfo(name).completeBaseName();
    // Tries "atto.pdf", then "atto (2).pdf", "atto (3).pdf" and so on until a path is free. Each
    // path is cleaned, as are those put into claimed_outputs, because the set compares them as
    // plain strings.
    for (int n = 1;; ++n) {
        const QString path =
            QDir::cleanPath(folder.absoluteFilePath(n == 1 ? name : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n)));
        // Taken means claimed by an earlier input of this run, or in conflict with an input that
        // exists.
        const bool taken =
            claimed.contains(path) || std::any_of(all_inputs.begin(), all_inputs.end(), [&](const QString& input) {
                return QFileInfo::exists(input) && output_path_problem(input, path);
            });
        if (!taken)
            return path;
    }
}

// Builds the copy and the report and keeps them in result.made for write_results. An exception
// ends up as the failure text, with made, output and report still unset, so a caller can tell
// success by result.made.
void make_output(PdfDocument& document, const BatchTarget& target, const QStringList& all_inputs,
                 const BatchContext& context, BatchFileResult& result, BatchConsole& console,
                 QSet<QString>& claimed_outputs)
{
    namespace texts = anonymization_texts;
    // Nothing to hide is a result too: the copy is the document with its
    // structure rebuilt, and its report says that nothing was found.
    result.nothing_found = !has_selected_redaction(result.state);
    // Pages written so far: one fewer than the page about to be written, all
    // of them once the report is next.
    const auto progress = [&](const WriteProgress& step) {
        // While page 3 of 10 is being written the bar shows 2/10; it reaches 10/10 when the report
        // begins.
        if (step.step == WriteProgress::Step::Page)
            console.stage_progress(STAGE_OUTPUT, step.page - 1, step.total_pages);
        else if (step.step == WriteProgress::Step::Report)
            console.stage_progress(STAGE_OUTPUT, step.total_pages, step.total_pages);
    };
    const QString output = output_path_for(target, result.state, all_inputs, claimed_outputs);
    QElapsedTimer clock;
    clock.start();
    try {
        const UncoveredChoice uncovered =
            context.black_out_uncovered_lines ? UncoveredChoice::BlackLines : UncoveredChoice::Refuse;
        const AnonymizationJob job =
            make_output_job(OutputSource{document, result.total_pages, result.state, 1.0, target.input,
                                         context.black_out_unread, uncovered},
                            OutputTarget{output, context.branding, context.detection.sources(), context.tesseract},
                            output_settings(context.detection.sources().options, context.output));
        AnonymizedOutput made = make_anonymized_output(job, progress);
        result.timings.output_s = double(clock.nsecsElapsed()) / 1e9;
        result.output = output;
        result.report = made.result.report_path;
        result.black_pages = made.result.black_pages;
        // Claimed only once the copy has been made, so an input that failed before this point
        // leaves its name free for another.
        claimed_outputs.insert(QDir::cleanPath(output));
        // Moved last, because the report path and the black pages above are still read from made.
        result.made = std::move(made);
    } catch (const std::exception& error) {
        result.failure = box_line(texts::ERROR_TITLE, texts::failure_message(QString::fromUtf8(error.what())));
    }
}

}  // namespace

// Runs the steps in a fixed order, each needing the one before, and turns a std::exception into
// failure text, so one bad input does not end the run. A result may carry both a failure and
// detected = true: there is then no copy, but the detection is complete and can still be given as
// JSON.
BatchFileResult process_file(const BatchTarget& target, const QStringList& all_inputs, const BatchContext& context,
                             BatchConsole& console, QSet<QString>& claimed_outputs)
{
    BatchFileResult result;
    result.input = target.input;
    const QString name = QFileInfo(target.input).fileName();
    try {
        // Checked before the document is opened, so that an input with a bad target costs no
        // analysis.
        if (const std::optional<QString> problem = target_problem(target, all_inputs)) {
            result.failure = *problem;
            return result;
        }

        LoadOutcome loaded = open_checked_pdf(target.input);
        if (loaded.refusal) {
            result.failure = box_line(loaded.refusal->title, loaded.refusal->message);
            return result;
        }
        // No document and no refusal either: the general text stands in for a reason.
        if (!loaded.document) {
            result.failure = box_line(anonymization_texts::ERROR_TITLE, anonymization_texts::NO_DOCUMENT);
            return result;
        }
        PdfDocument& document = *loaded.document;
        result.total_pages = loaded.page_count;
        if (loaded.repaired)
            console.message(QStringLiteral("%1: attenzione: %2").arg(name, REPAIRED_NOTICE));

        PipelineSettings settings;
        settings.workers = context.workers;
        settings.tesseract = context.detection.reading_settings(context.tesseract);
        // Declared after the document it works on, so it is destroyed first, also when an
        // exception leaves this block.
        DocumentPipeline pipeline(
            document, result.total_pages, result.state, settings,
            [&console](int read, int total) { console.stage_progress(STAGE_ANALYSIS, read, total); });
        // Shown before start, while no worker can have reported: after a worker's count, a 0 would
        // be dropped as going back.
        console.stage_progress(STAGE_ANALYSIS, 0, result.total_pages);
        pipeline.start();
        // The page sources in result.state are read only after this, when the analysis has ended.
        pipeline.wait();
        result.timings.analysis_s = pipeline.elapsed_seconds();
        console.note(QStringLiteral("analisi completata in %1 s: %2, %3 lette con OCR")
                         .arg(QString::number(result.timings.analysis_s, 'f', 2),
                              counted(result.total_pages, QStringLiteral("pagina"), QStringLiteral("pagine")))
                         .arg(ocr_page_count(result.state)));
        // A page that was not read may hold anything: the input fails, unless
        // the user asked for such pages to be written black.
        const std::map<int, UnreadReason> unread = unread_pages(result.state, result.total_pages);
        // The failure does not return here. Detection still runs on the pages that were read, so
        // the JSON can be written, and the test before make_output then keeps a copy from being
        // made. With pages to be written black, or when only analysing, the same pages are just a
        // message.
        if (!unread.empty() && !context.black_out_unread && !context.analyse_only)
            result.failure = unread_pages_line(unread) +
                             QStringLiteral(": nessun file scritto (--black-unread le scrive come pagine nere)");
        else if (!unread.empty())
            console.message(QStringLiteral("%1: %2").arg(name, unread_pages_line(unread)));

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
        // Set only after detection has succeeded: write_results gives out no JSON without it.
        result.detected = true;
        warn_uncovered(document, result, context, name, console);

        // Catches the failure set above for unread pages as well as the choice to analyse only.
        if (!context.analyse_only && result.failure.isEmpty())
            make_output(document, target, all_inputs, context, result, console, claimed_outputs);
    } catch (const std::exception& error) {
        result.failure = QStringLiteral("Errore: %1").arg(QString::fromUtf8(error.what()));
    }
    return result;
}

namespace {

// What an input's thread shares with the thread waiting for it.
struct FileRun {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    BatchFileResult result;
    QSet<QString> claimed;
};

}  // namespace

// Does the work of process_file, but waits no longer than limit. A limit of zero or less means no
// limit, and the work then runs on the calling thread. given_up is set to true when time runs out
// and is otherwise left as it was, so the caller must give it a starting value.
BatchFileResult process_file_in_time(const BatchTarget& target, const QStringList& all_inputs,
                                     const BatchContext& context, BatchConsole& console, QSet<QString>& claimed_outputs,
                                     std::chrono::seconds limit, bool& given_up)
{
    if (limit.count() <= 0)
        return process_file(target, all_inputs, context, console, claimed_outputs);
    auto run = std::make_shared<FileRun>();
    // Filled before the thread starts, so the worker can read it without the lock.
    run->claimed = claimed_outputs;
    auto file_console = std::make_shared<BatchConsole>(&console);
    // The thread keeps what it reads: the target, the inputs and the
    // claimed outputs are its own copies; context lives as long as the process.
    std::thread worker([run, file_console, target, all_inputs, &context] {
        QSet<QString> claimed = run->claimed;
        BatchFileResult result = process_file(target, all_inputs, context, *file_console, claimed);
        {
            // All three change under one lock, so a waiter that sees done also finds the result
            // and the claimed paths complete.
            std::lock_guard<std::mutex> lock(run->mutex);
            run->result = std::move(result);
            run->claimed = std::move(claimed);
            run->done = true;
        }
        run->ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(run->mutex);
    // The condition is tested before waiting too, so a worker that ended early is not missed, and
    // a wakeup without done does not count as the end.
    if (run->ended.wait_for(lock, limit, [&] { return run->done; })) {
        lock.unlock();
        // Short, since the worker has nothing left to do but notify.
        worker.join();
        // The worker's set began as a copy of this one, so replacing it loses no earlier claim.
        claimed_outputs = std::move(run->claimed);
        return std::move(run->result);
    }
    // Released so that the worker can still store its late result and end. That result is never
    // read, so it does not reach write_results.
    lock.unlock();
    file_console->cut_off();
    // A std::thread destroyed while neither joined nor detached ends the whole process. Joining
    // would wait for the very work that ran out of time.
    worker.detach();
    given_up = true;
    BatchFileResult result;
    result.input = target.input;
    result.failure = QStringLiteral("Tempo massimo superato (%1 s): nessun file scritto").arg(limit.count());
    return result;
}

// Writes what process_file left in result, and changes result when that fails. It may be called
// for a failed input as well: without made there is no copy to write, and without detected no
// JSON.
void write_results(const BatchTarget& target, BatchFileResult& result, BatchConsole& console)
{
    const bool json_file = !target.json.isEmpty() && target.json != STANDARD_OUTPUT;
    const bool json_out = target.json == STANDARD_OUTPUT;
    // After a failed write the result must no longer name a copy and a report as if they had been
    // delivered.
    const auto forget_output = [&] {
        result.output.reset();
        result.report.reset();
        result.made.reset();
    };
    // The copy, the report and the JSON are all staged before the one commit, so an error while
    // staging any of them stops the commit for all.
    OutputFiles files;
    try {
        if (target.mirrored) {
            // Folders are made only for files that will be written, so a failed input leaves no
            // empty ones behind.
            if (result.made)
                make_parent_folder(*result.output);
            if (json_file && result.detected)
                make_parent_folder(target.json);
        }
        if (result.made) {
            files.stage(*result.output, result.made->pdf);
            files.stage(*result.report, result.made->report);
        }
        if (json_file && result.detected)
            files.stage(target.json, result_json(result, true) + '\n');
        files.commit();
        // Comes after the commit because it checks the copy at its final path. A failed check is
        // handled like a failed write.
        if (result.made)
            check_written_output(*result.made, *result.output);
    } catch (const std::exception& error) {
        files.discard();
        // Noted before forget_output clears made, since the choice of text below depends on it.
        const bool had_output = result.made.has_value();
        forget_output();
        const QString reason = QString::fromUtf8(error.what());
        // An earlier failure is kept: if unread pages already failed the input, a JSON error does
        // not replace that reason.
        if (result.failure.isEmpty())
            result.failure =
                had_output ? box_line(anonymization_texts::ERROR_TITLE, anonymization_texts::failure_message(reason))
                           : QStringLiteral("Errore: JSON non scritto: %1").arg(reason);
        return;
    }
    if (result.made) {
        // The texts go in through a single arg call, so a "%2" within the path is left as it is.
        console.note(
            QStringLiteral("scritto %1 con il report (%2 come immagine%3)")
                .arg(QDir::toNativeSeparators(*result.output),
                     counted(result.made->result.picture_pages, QStringLiteral("pagina"), QStringLiteral("pagine")),
                     result.black_pages.empty() ? QString()
                                                : QStringLiteral(", %1 nere").arg(result.black_pages.size())));
    }
    if (json_out && result.detected) {
        // One line per input, so that several results can be read one by one.
        const QByteArray line = result_json(result, false) + '\n';
        // The flush is tested too, because buffered output may fail only when it is flushed, for
        // instance on a full disk. The copy and report already written stay in the result.
        if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) ||
            std::fflush(stdout) != 0) {
            if (result.failure.isEmpty())
                result.failure = QStringLiteral("Errore: impossibile scrivere il JSON sullo standard output");
        }
    }
}

}  // namespace celanto::batch

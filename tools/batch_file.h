#pragma once

// One input of celanto-batch through the window's pipeline: the loading
// checks, the analysis run, detection with every entity flagged, and the
// anonymised PDF with its report.

#include "detection/detection_setup.h"
#include "document/records.h"
#include "output/anonymized_pdf_writer.h"
#include "output/report_writer.h"
#include "tools/batch_options.h"

#include <QString>
#include <QStringList>

#include <QSet>

#include <chrono>
#include <optional>
#include <set>

namespace celanto::batch {

class BatchConsole;

struct StageTimings {
    double analysis_s = 0;
    double detection_s = 0;
    std::optional<double> output_s;  // absent when no PDF was written
};

struct BatchFileResult {
    QString input;  // absolute path
    int total_pages = 0;
    DocumentState state;
    bool detected = false;  // analysis and detection complete: the results can be reported
    std::optional<QString> output;
    std::optional<QString> report;
    std::set<int> black_pages;  // unread pages written black
    // The PDF and report made, not yet written: they go to disk together
    // with the JSON, or not at all.
    std::optional<AnonymizedOutput> made;
    StageTimings timings;
    QString failure;             // the reason, as the window would give it; empty on success
    bool nothing_found = false;  // nothing to hide: the copy is the document, cleaned
};

// What every input shares: the detection sources, loaded once, and the
// report's branding.
struct BatchContext {
    const DetectionSetup& detection;
    ReportBranding branding;
    int workers = 1;
    bool analyse_only = false;
    bool black_out_unread = false;
    // --quality and --keep-text, over the stored options.
    OutputChoices output = {};
    bool black_out_uncovered_lines = false;
    // The engine that reads the pages and the copy's pictures.
    TesseractSettings tesseract = {};
};

// Runs one input. all_inputs are every input of the command, none of which
// may be overwritten. Never throws: a failure ends up in the result.
// claimed_outputs holds the outputs of the inputs before; an output named
// after its input may need another name once values are left out of it.
[[nodiscard]] BatchFileResult process_file(const BatchTarget& target, const QStringList& all_inputs,
                                           const BatchContext& context, BatchConsole& console,
                                           QSet<QString>& claimed_outputs);

// process_file on a thread of its own, given up once it has run for limit
// (zero: never). An input given up fails, saying so, and given_up is set:
// its thread cannot be stopped and goes on until it ends, but it writes
// nothing (process_file makes the files in memory only) and says nothing
// more on console.
[[nodiscard]] BatchFileResult process_file_in_time(const BatchTarget& target, const QStringList& all_inputs,
                                                   const BatchContext& context, BatchConsole& console,
                                                   QSet<QString>& claimed_outputs, std::chrono::seconds limit,
                                                   bool& given_up);

// Writes what process_file made (the PDF and its report) and the JSON, when
// the target asks for one, as one set: all of them end up on disk, checked,
// or none does and result.failure says why. JSON on standard output is
// printed once the files are in place.
void write_results(const BatchTarget& target, BatchFileResult& result, BatchConsole& console);

}  // namespace celanto::batch

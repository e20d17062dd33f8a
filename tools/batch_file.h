#pragma once

// One input of celanto-batch through the window's pipeline: the loading
// checks, the analysis run, detection with every entity flagged, and the
// anonymised PDF with its report.

#include "detection/detection_setup.h"
#include "document/records.h"
#include "review/report_writer.h"
#include "tools/batch_options.h"

#include <QString>
#include <QStringList>

#include <optional>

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
    StageTimings timings;
    QString failure;  // the reason, as the window would give it; empty on success
};

// What every input shares: the detection sources, loaded once, and the
// report's branding.
struct BatchContext {
    const DetectionSetup& detection;
    ReportBranding branding;
    int workers = 1;
    bool analyse_only = false;
};

// Runs one input. all_inputs are every input of the command, none of which
// may be overwritten. Never throws: a failure ends up in the result.
[[nodiscard]] BatchFileResult process_file(const BatchTarget& target, const QStringList& all_inputs,
                                           const BatchContext& context, BatchConsole& console);

}  // namespace celanto::batch

#pragma once

// One input of celanto-batch through the window's pipeline: the loading
// checks, the analysis run, detection with every entity flagged, and the
// anonymised PDF with its report.

#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/entity_detector.h"
#include "detection/entity_patterns.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/records.h"
#include "tools/batch_options.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace celanto::batch {

class BatchConsole;

// The word lists, dictionaries, options and patterns detection reads, loaded
// once for every input.
class BatchSources {
public:
    // data_dir holds whitelist.dat (seeded from the shipped list when it is
    // missing, as at the window's start), blacklist.dat and
    // anonymization_prefs.json.
    explicit BatchSources(const QString& data_dir);

    DetectionSources detection() const { return {patterns_, options_, whitelist_, blacklist_, dictionaries_}; }

private:
    EntityPatterns patterns_;
    AnonymizationOptions options_;
    WhitelistManager whitelist_;
    BlacklistManager blacklist_;
    NamesDictionaryManager dictionaries_;
};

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

// Runs one input. all_inputs are every input of the command, none of which
// may be overwritten. Never throws: a failure ends up in the result.
BatchFileResult process_file(const BatchTarget& target, const QStringList& all_inputs, const BatchSources& sources,
                             int workers, bool analyse_only, BatchConsole& console);

}  // namespace celanto::batch

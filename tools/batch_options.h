#pragma once

// The command line of celanto-batch and the files each input leads to.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace celanto::batch {

// The JSON destination that means standard output.
inline const QString STANDARD_OUTPUT = QStringLiteral("-");

struct BatchOptions {
    QStringList inputs;
    QString output;  // -o: the output file (one input) or an existing folder; empty: beside each input
    QString json;    // --json: a file, a folder (several inputs) or STANDARD_OUTPUT; empty: no JSON
    bool analyse_only = false;
    bool black_unread = false;  // --black-unread: write unread pages black instead of failing the input
    QString data_dir;           // empty: the user data folder
    int jobs = 0;               // analysis workers; 0: as many as the window starts
    // --quality standard|high and --keep-text; unset: as the stored options say.
    std::optional<bool> high_quality;
    std::optional<bool> keep_text;
    bool quiet = false;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    BatchOptions options;
    QString error;      // for UsageError
    QString help_text;  // for Help and UsageError
};

// arguments as main receives them, the program name first.
[[nodiscard]] ParsedCommandLine parse_command_line(const QStringList& arguments);

// Where one input's results go. Paths are absolute; output and report are
// empty with --analyse-only, json is empty without --json.
struct BatchTarget {
    QString input;
    QString output;
    QString report;
    QString json;
    // The output takes its name from the input's: values found in that name
    // are left out of it once they are known.
    bool output_named_after_input = false;
};

struct TargetPlan {
    std::vector<BatchTarget> targets;  // every input's, in input order
    // Why the options name no usable destination (-o or --json not an
    // existing folder with several inputs, or two inputs leading to the same
    // file); empty when the plan holds.
    QString error;
};
[[nodiscard]] TargetPlan plan_targets(const BatchOptions& options);

}  // namespace celanto::batch

#pragma once

// The command line of celanto-batch and the files each input leads to.

#include "output/output_job.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace celanto::batch {

// The JSON destination that means standard output.
inline const QString STANDARD_OUTPUT = QStringLiteral("-");
// The input list that means standard input.
inline const QString STANDARD_INPUT = QStringLiteral("-");

// How long one input may take, from its loading to its copy made in memory.
inline constexpr std::chrono::seconds DEFAULT_FILE_TIMEOUT{3600};

// --shard K/N: the inputs at positions K, K + N, K + 2N... of the whole list,
// counted from 0, so that N commands given K = 0..N-1 share it out exactly.
struct Shard {
    int index = 0;
    int count = 1;
};

struct BatchOptions {
    QStringList inputs;  // the command line's, then --files-from's (see read_input_list)
    QString files_from;  // --files-from: a list of inputs, or STANDARD_INPUT; empty: none
    std::optional<Shard> shard;
    QString log;             // --log: the run log, one JSON line per input appended; empty: none
    bool skip_done = false;  // --skip-done: an input whose copy and report are in place is left alone
    QString output;          // -o: the output file (one input) or an existing folder; empty: beside each input
    QString json;            // --json: a file, a folder (several inputs) or STANDARD_OUTPUT; empty: no JSON
    bool analyse_only = false;
    bool black_unread = false;  // --black-unread: write unread pages black instead of failing the input
    // --black-unlocated: black out the lines of a ticked occurrence no box
    // covers instead of failing the input
    bool black_unlocated = false;
    QString data_dir;  // empty: the user data folder
    QString tesseract;  // --tesseract: the OCR engine to run; empty: the one found at start
    int jobs = 0;      // analysis workers; 0: as many as the window starts
    // --quality standard|high and --keep-text; unset: as the stored options say.
    std::optional<bool> high_quality;
    std::optional<bool> keep_text;
    // --file-timeout: past it, an input fails and the list goes on; zero: no limit.
    std::chrono::seconds file_timeout = DEFAULT_FILE_TIMEOUT;
    bool quiet = false;
};

// --quality and --keep-text as the choices over the stored options that the
// output factory takes, the same way the window's none are.
[[nodiscard]] OutputChoices output_choices(const BatchOptions& options);

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    BatchOptions options;
    QString error;      // for UsageError
    QString help_text;  // for Help and UsageError
};

// arguments as main receives them, the program name first.
[[nodiscard]] ParsedCommandLine parse_command_line(const QStringList& arguments);

// Appends the inputs that --files-from lists to options.inputs: one path a
// line, UTF-8, blank lines ignored. Returns why the list cannot be used, or
// an empty text.
[[nodiscard]] QString read_input_list(BatchOptions& options);

// Where one input's results go. Paths are absolute; output and report are
// empty with --analyse-only, json is empty without --json.
struct BatchTarget {
    QString given;  // as the command line or the list spelled it, for messages
    QString input;
    QString output;
    QString report;
    QString json;
    // The output takes its name from the input's: values found in that name
    // are left out of it once they are known.
    bool output_named_after_input = false;
    // The output and JSON lie in folders under the chosen ones that mirror
    // the inputs' folders: those are made when missing.
    bool mirrored = false;
};

struct TargetPlan {
    std::vector<BatchTarget> targets;  // every input's, in input order; only the shard's with --shard
    // Why the options name no usable destination (-o or --json not an
    // existing folder with several inputs, or two inputs leading to the same
    // file); empty when the plan holds.
    QString error;
};
// The places are planned over the whole input list before --shard picks its
// part, so that every shard of a list names its files the same way.
// With an output or JSON folder and inputs from several folders, each input's
// files go to the same place under that folder as the input has under the
// deepest folder holding them all, so that equal names never meet.
[[nodiscard]] TargetPlan plan_targets(const BatchOptions& options);

}  // namespace celanto::batch

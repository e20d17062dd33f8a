// The batch command's command line: the options, the --files-from list and
// the files each input leads to. An input is the arguments, one a line;
// after a NUL byte comes the content of the list that --files-from reads
// (whatever place the arguments name, standard input included).

#include "fuzz/fuzz_support.h"

#include "tools/batch_options.h"

#include <QDir>
#include <QSet>

using namespace celanto;
using namespace celanto::batch;
using celanto::fuzz::check;

namespace {

// A plan is all or nothing: an error leaves no targets, and without one the number of targets is
// known beforehand.
void check_plan(const BatchOptions& options, const TargetPlan& plan)
{
    if (!plan.error.isEmpty()) {
        check(plan.targets.empty(), "targets planned beside an error");
        return;
    }
    const qsizetype all = options.inputs.size();
    qsizetype expected = all;
    // Counts every count-th input from index on: 10 inputs with index 1 and count 3 give (10 - 1 -
    // 1) / 3 + 1 = 3, for inputs 1, 4 and 7. The test against all comes first because an index
    // equal to it would count one target, -1 / 3 being 0 in C++.
    if (options.shard)
        expected = options.shard->index < all ? (all - options.shard->index - 1) / options.shard->count + 1 : 0;
    check(qsizetype(plan.targets.size()) == expected, "targets lost or made up");

    QSet<QString> written;
    for (const BatchTarget& target : plan.targets) {
        check(QDir::isAbsolutePath(target.input), "an input path not absolute");
        // == binds tighter than &&: output is empty exactly under --analyse-only, and report is
        // empty exactly when output is.
        check(options.analyse_only == target.output.isEmpty() && target.output.isEmpty() == target.report.isEmpty(),
              "an output without its report, or with --analyse-only");
        check(options.json.isEmpty() == target.json.isEmpty(), "a JSON destination not asked for, or lost");
        for (const QString& file : {target.output, target.report, target.json}) {
            // Several results may share standard output, so it is held to neither an absolute path
            // nor uniqueness.
            if (file.isEmpty() || file == STANDARD_OUTPUT)
                continue;
            check(QDir::isAbsolutePath(file), "a result path not absolute");
            // The set spans all targets and all three kinds of result, so one target's report may
            // not meet another's JSON either.
            check(!written.contains(file), "two results planned into the same file");
            written.insert(file);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString list = fuzz::scratch_folder() + QStringLiteral("/inputs.txt");
    // Only the first NUL cuts; later ones stay in the list's content.
    const QList<QByteArrayView> parts = fuzz::split(QByteArrayView(data, qsizetype(size)), '\0', 2);

    QStringList arguments{QStringLiteral("celanto-batch")};
    for (const QByteArrayView line : fuzz::split(parts[0], '\n', 200))
        arguments << QString::fromUtf8(line);
    ParsedCommandLine parsed = parse_command_line(arguments);
    switch (parsed.action) {
    case ParsedCommandLine::Action::UsageError:
        check(!parsed.error.isEmpty(), "a usage error without its reason");
        return 0;
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        return 0;
    case ParsedCommandLine::Action::Run:
        break;
    }
    BatchOptions& options = parsed.options;
    check(!options.inputs.isEmpty() || !options.files_from.isEmpty(), "a run without inputs");
    check(options.jobs >= 0 && options.jobs <= 64, "a worker count outside its range");
    // check_plan divides by count, so the shard's range has to hold before it is called.
    check(!options.shard ||
              (options.shard->count >= 1 && options.shard->index >= 0 && options.shard->index < options.shard->count),
          "a shard outside its list");

    if (!options.files_from.isEmpty()) {
        // Without a NUL the list is written empty, which also clears what the previous input left
        // in this file.
        fuzz::write_file(list, parts.size() > 1 ? parts[1] : QByteArrayView());
        options.files_from = list;
        if (!read_input_list(options).isEmpty())
            return 0;
        check(!options.inputs.isEmpty(), "a list read without inputs");
    }
    check_plan(options, plan_targets(options));
    return 0;
}

// celanto-batch: anonymises documents without the window, with the window's
// pipeline, and writes machine-readable results.
//
// Exit status: 0 when every document succeeded (or was done before, with
// --skip-done), 1 when any failed (one past --file-timeout among them) or its
// run log line could not be written, 2 for a usage error.

#include "base/environment.h"
#include "base/files.h"
#include "detection/detection_setup.h"
#include "document/analysis.h"
#include "document/tesseract_setup.h"
#include "tools/batch_console.h"
#include "tools/batch_done.h"
#include "tools/batch_file.h"
#include "tools/batch_json.h"
#include "tools/batch_log.h"
#include "tools/batch_options.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace celanto;
using namespace celanto::batch;

namespace {

enum ExitStatus { EXIT_ALL_DONE = 0, EXIT_SOME_FAILED = 1, EXIT_USAGE = 2 };

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usage_error(const QString& error)
{
    print(stderr, QStringLiteral("celanto-batch: %1\nUsa --help per l'elenco delle opzioni.\n").arg(error));
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("celanto-batch"));
    QCoreApplication::setApplicationVersion(VERSION_NUMBER);

    const ParsedCommandLine parsed = parse_command_line(QCoreApplication::arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        print(stdout, parsed.help_text);
        return EXIT_ALL_DONE;
    case ParsedCommandLine::Action::Version:
        print(stdout, VERSION_TEXT);
        return EXIT_ALL_DONE;
    case ParsedCommandLine::Action::UsageError:
        return usage_error(parsed.error);
    case ParsedCommandLine::Action::Run:
        break;
    }
    BatchOptions options = parsed.options;
    if (const QString error = read_input_list(options); !error.isEmpty())
        return usage_error(error);
    const TargetPlan plan = plan_targets(options);
    if (!plan.error.isEmpty())
        return usage_error(plan.error);
    const std::vector<BatchTarget>& targets = plan.targets;
    RunLog run_log;
    if (!options.log.isEmpty()) {
        if (const QString error = run_log.open(options.log); !error.isEmpty())
            return usage_error(QStringLiteral("--log: %1").arg(error));
    }

    BatchConsole console(options.quiet, BatchConsole::standard_error_is_terminal());
    console.install_as_log();

    // The installed copy is built from this file with its resource folder's
    // path from bin/; the one in the build folder reads the source tree.
#ifdef CELANTO_RESOURCES_FROM_EXECUTABLE
    const ResourceLayout layout = ResourceLayout::beside_executable(QStringLiteral(CELANTO_RESOURCES_FROM_EXECUTABLE));
#else
    const ResourceLayout layout = ResourceLayout::source_tree();
#endif
    const Environment environment = Environment::from_process(options.data_dir, layout);
    // Without its word lists detection would find less and say nothing.
    if (const QStringList missing = missing_detection_data(environment); !missing.isEmpty()) {
        console.message(QStringLiteral("celanto-batch: ") + missing_detection_data_message(environment, missing));
        return 2;
    }
    const DetectionSetup detection(environment);
    // Standard output may carry the JSON: the notice goes to the log.
    if (!detection.whitelist_seeding().notice.isEmpty())
        qInfo().noquote() << detection.whitelist_seeding().notice;
    // The engine the caller names, or the one the window would find: the
    // same start-up discovery, which also sets its language data.
    TesseractSettings engine;
    if (!options.tesseract.isEmpty()) {
        engine.program = options.tesseract;
    } else {
        SystemEngineHost engine_host;
        engine.program = discover_engine_program(environment.current_os, environment.resource_dir, engine_host);
    }
    const BatchContext context{detection,
                               ReportBranding::of(environment),
                               options.jobs > 0 ? options.jobs : analysis_worker_count(),
                               options.analyse_only,
                               options.black_unread,
                               output_choices(options),
                               options.black_unlocated,
                               engine};
    QSet<QString> claimed_outputs;

    int failed = 0;
    int skipped = 0;
    bool given_up = false;  // an input's thread may still be running
    bool log_incomplete = false;
    const int count = int(targets.size());
    for (int i = 0; i < count; ++i) {
        const BatchTarget& target = targets[size_t(i)];
        const QDateTime started = QDateTime::currentDateTimeUtc();
        QElapsedTimer clock;
        clock.start();
        console.begin_file(i + 1, count, QFileInfo(target.given).fileName());
        BatchFileResult result;
        FileStatus status = FileStatus::Done;
        if (options.skip_done && done_before(target)) {
            result.input = target.input;
            result.output = target.output;
            result.report = target.report;
            claimed_outputs.insert(target.output);
            status = FileStatus::Skipped;
            ++skipped;
            console.note(QStringLiteral("già fatto: PDF anonimizzato e report presenti, saltato"));
        } else {
            result = process_file_in_time(target, options.inputs, context, console, claimed_outputs,
                                          options.file_timeout, given_up);
            write_results(target, result, console);
            if (!result.failure.isEmpty()) {
                status = FileStatus::Failed;
                ++failed;
                console.message(QStringLiteral("%1: %2").arg(target.given, result.failure));
            }
        }
        if (run_log.is_open()) {
            const QString error = run_log.append(log_line(result, status, started, double(clock.nsecsElapsed()) / 1e9));
            if (!error.isEmpty()) {
                log_incomplete = true;
                console.message(QStringLiteral("%1: %2").arg(target.given, error));
            }
        }
    }

    if (!options.quiet || failed > 0) {
        console.message(failed == 0 ? QStringLiteral("Documenti completati: %1 su %1.").arg(count)
                                    : QStringLiteral("Documenti completati: %1 su %2, non riusciti: %3.")
                                          .arg(count - failed)
                                          .arg(count)
                                          .arg(failed));
        if (skipped > 0)
            console.message(QStringLiteral("Già fatti in precedenza, saltati: %1.").arg(skipped));
    }
    const int status = log_incomplete || failed > 0 ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
    if (given_up) {
        // A thread still working on an input given up must not meet the
        // objects that leaving main destroys: every file is written and
        // closed, so the process ends here.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

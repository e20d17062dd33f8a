// celanto-batch: anonymises documents without the window, with the window's
// pipeline, and writes machine-readable results.
//
// Exit status: 0 when every document succeeded, 1 when any failed, 2 for a
// usage error.

#include "app/environment.h"
#include "app/files.h"
#include "detection/anonymization_options.h"
#include "detection/detection_setup.h"
#include "document/analysis.h"
#include "tools/batch_console.h"
#include "tools/batch_file.h"
#include "tools/batch_json.h"
#include "tools/batch_options.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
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
        print(stdout, VERSION_STRING + QLatin1Char('\n'));
        return EXIT_ALL_DONE;
    case ParsedCommandLine::Action::UsageError:
        return usage_error(parsed.error);
    case ParsedCommandLine::Action::Run:
        break;
    }
    const BatchOptions& options = parsed.options;
    const TargetPlan plan = plan_targets(options);
    if (!plan.error.isEmpty())
        return usage_error(plan.error);
    const std::vector<BatchTarget>& targets = plan.targets;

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
    const DetectionSetup detection(environment);
    // Standard output may carry the JSON: the notice goes to the log.
    if (!detection.whitelist_seeding().notice.isEmpty())
        qInfo().noquote() << detection.whitelist_seeding().notice;
    const AnonymizationOptions& stored = detection.sources().options;
    const BatchContext context{detection,
                               ReportBranding::of(environment),
                               options.jobs > 0 ? options.jobs : analysis_worker_count(),
                               options.analyse_only,
                               options.black_unread,
                               options.high_quality.value_or(stored.high_quality_output()) ? OutputQuality::High
                                                                                           : OutputQuality::Standard,
                               options.keep_text.value_or(stored.keep_text_selectable())};
    QSet<QString> claimed_outputs;

    int failed = 0;
    const int count = int(targets.size());
    for (int i = 0; i < count; ++i) {
        const BatchTarget& target = targets[size_t(i)];
        const QString& given = options.inputs.at(i);
        console.begin_file(i + 1, count, QFileInfo(given).fileName());
        BatchFileResult result = process_file(target, options.inputs, context, console, claimed_outputs);
        write_results(target, result, console);
        if (!result.failure.isEmpty()) {
            ++failed;
            console.message(QStringLiteral("%1: %2").arg(given, result.failure));
        }
    }

    if (!options.quiet || failed > 0) {
        console.message(failed == 0 ? QStringLiteral("Documenti completati: %1 su %1.").arg(count)
                                    : QStringLiteral("Documenti completati: %1 su %2, non riusciti: %3.")
                                          .arg(count - failed)
                                          .arg(count)
                                          .arg(failed));
    }
    return failed == 0 ? EXIT_ALL_DONE : EXIT_SOME_FAILED;
}

// Detection and locating of a text-layer document against its analysis, in
// one run: prints detection / analysis (target: at most 1), and detection
// with the extended layer against detection without it (target: at most
// 1.5). Also times the passes with no PDF to locate in, to show what
// locating costs.
//   build/bench/bench_detection [pages, default 1000] [benchmark flags]

#include "bench/detection_bench_pages.h"
#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/entity_detector.h"
#include "detection/entity_patterns.h"
#include "detection/extended_detection.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/analysis.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace celanto;

namespace {

// Built once in main and read by the benchmarks through the pointer below, since the library
// passes them nothing but their state. The folder comes before the managers given paths in it, so
// it is removed after they are gone.
struct Setup {
    int pages = 0;
    QTemporaryDir dir;
    std::unique_ptr<PdfDocument> doc;
    // Analysed once by main and used by detection_without_pdf alone; the other benchmarks analyse
    // into a state of their own in each iteration.
    DocumentState analysed;
    EntityPatterns patterns;
    std::unique_ptr<AnonymizationOptions> options;       // defaults: the extended layer on
    std::unique_ptr<AnonymizationOptions> base_options;  // the extended layer off
    std::unique_ptr<WhitelistManager> whitelist;
    std::unique_ptr<BlacklistManager> blacklist;
    std::unique_ptr<NamesDictionaryManager> dictionaries;
};
Setup* setup = nullptr;

// Runs a whole analysis of the shared document and returns when its workers have stopped. It reads
// the document and page count from setup, so both must be set first.
void analyse(DocumentState& state)
{
    AnalysisRun run(*setup->doc, setup->pages, {});
    run.start();
    while (run.workers_running()) {
        run.collect(state, false);
        // The short sleep keeps this thread from spinning on a core that the workers could use.
        QThread::msleep(5);
    }
    // Workers can deliver pages between the last collect in the loop and the moment they stop;
    // without this call those pages would be lost.
    run.collect(state, false);
}

void analysis(benchmark::State& state)
{
    for (auto _ : state) {
        // A new state for each iteration, so that no pages of the previous one are already there.
        DocumentState document;
        analyse(document);
        // Makes the result count as used, so the compiler cannot drop work whose outcome nobody
        // reads.
        benchmark::DoNotOptimize(document.page_texts.size());
    }
}

// The null document leaves the passes nothing to locate in, so the gap between this time and that
// of the detection benchmark is the price of locating.
void detection_without_pdf(benchmark::State& state)
{
    const DetectionSources sources{setup->patterns, *setup->options, *setup->whitelist, *setup->blacklist,
                                   *setup->dictionaries};
    for (auto _ : state)
        identify_entities(setup->analysed, nullptr, sources);
}

// Shared body of detection and detection_base: the options are the only difference, which lets
// their ratio be read as the cost of the extended layer.
void detect(benchmark::State& state, const AnonymizationOptions& options)
{
    const DetectionSources sources{setup->patterns, options, *setup->whitelist, *setup->blacklist,
                                   *setup->dictionaries};
    DetectionSummary summary;
    for (auto _ : state) {
        // Detection follows an analysis, as in the window: the analysis is
        // not timed here, only what comes after it.
        state.PauseTiming();
        DocumentState analysed;
        analyse(analysed);
        state.ResumeTiming();
        summary = identify_entities(analysed, setup->doc.get(), sources);
    }
    // Taken from the last iteration; each one analyses the same document afresh.
    state.counters["entities"] = summary.entities;
    state.counters["occurrences"] = summary.occurrences;
    state.counters["located"] = summary.located;
}

void detection(benchmark::State& state)
{
    detect(state, *setup->options);
}

void detection_base(benchmark::State& state)
{
    detect(state, *setup->base_options);
}

// Collects the times, and the occurrence count, that main needs for its two closing lines, while
// the usual console table is still printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
            // The analysis and detection_without_pdf set no such counter, hence the lookup. The
            // last run that has one wins: with the order of registration in main that is
            // detection, after detection_base.
            const auto found = run.counters.find("occurrences");
            if (found != run.counters.end())
                occurrences = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    double occurrences = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must precede the reading of argv[1], because it removes the library's flags and moves the
    // remaining arguments up.
    benchmark::Initialize(&argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false\ndefault.warning=false"));

    Setup s;
    setup = &s;
    s.pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString path =
        test::write_temp_file(QStringLiteral("bench_detection.pdf"), test::build_pdf(bench::court_pages(s.pages)));
    s.doc = PdfDocument::open(path);
    const QDir data(s.dir.path());
    s.options = std::make_unique<AnonymizationOptions>(data.filePath(ANONYMIZATION_PREFS_FILE));
    // A preferences file of its own keeps the switch on the next line apart from the options that
    // leave the extended layer on.
    s.base_options = std::make_unique<AnonymizationOptions>(data.filePath(QStringLiteral("base_prefs.json")));
    s.base_options->set_extended_detection(false);
    s.whitelist = std::make_unique<WhitelistManager>(data.filePath(QStringLiteral("whitelist.dat")));
    s.blacklist = std::make_unique<BlacklistManager>(data.filePath(QStringLiteral("blacklist.dat")));
    // Uses the dictionaries of the source tree, whose path the build supplies as a string literal.
    s.dictionaries = std::make_unique<NamesDictionaryManager>(QStringLiteral(CELANTO_SOURCE_DIR));
    // Needs the document and the page count set above; it runs before the benchmarks and is not
    // timed.
    analyse(s.analysed);

    // The count is fixed at three here and below. Left to itself the library adds iterations until
    // the timed part is long enough, and in detect each of them also costs an untimed analysis.
    benchmark::RegisterBenchmark("analysis", analysis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("detection_without_pdf", detection_without_pdf)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("detection_base", detection_base)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("detection", detection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Both times must be there before dividing, as a filter may have skipped one. The occurrences
    // are divided by the page count: 12,000 on 1,000 pages print as 12.
    if (reporter.seconds.count("analysis") && reporter.seconds.count("detection")) {
        const double ratio = reporter.seconds["detection"] / reporter.seconds["analysis"];
        std::printf("%d text-layer pages, %.0f occurrences a page: analysis %.3f s, detection and locating %.3f s "
                    "(passes without locating %.3f s), ratio %.2f (target <= 1)\n",
                    s.pages, reporter.occurrences / s.pages, reporter.seconds["analysis"],
                    reporter.seconds["detection"], reporter.seconds["detection_without_pdf"], ratio);
    }
    // Checked apart from the first ratio: a filter of "detection" matches the three detection
    // benchmarks but not the analysis, and then only this line is printed.
    if (reporter.seconds.count("detection_base") && reporter.seconds.count("detection")) {
        std::printf("detection with the extended layer %.3f s, without it %.3f s, ratio %.2f (target <= 1.5)\n",
                    reporter.seconds["detection"], reporter.seconds["detection_base"],
                    reporter.seconds["detection"] / reporter.seconds["detection_base"]);
    }
    return 0;
}

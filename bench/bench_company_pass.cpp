// The company pass with the 56-entry sample dictionary and with a
// 10,000-entry dictionary, on the same text-layer pages and in one run:
// prints large / sample (target: at most 1.5). Only the company mechanism is
// on, so the time is the company pass with the locating of its hits.
//   build/bench/bench_company_pass [pages, default 200] [benchmark flags]

#include "bench/detection_bench_pages.h"
#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/entity_detector.h"
#include "detection/entity_patterns.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/ocr_words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace celanto;

namespace {

// Company-like names that the pages do not hold, after the sample's entries.
QStringList large_dictionary(const NamesDictionaryManager& sample, int size)
{
    // Twelve kinds and the 168,400 roots of two to four syllables already make over two million
    // names, so the loop below finds enough new ones for 10,000 entries.
    static const QStringList kinds = {"Costruzioni", "Officine", "Trasporti",    "Immobiliare", "Studio",    "Gruppo",
                                      "Impresa",     "Agricola", "Farmaceutica", "Tessile",     "Logistica", "Servizi"};
    static const QStringList syllables = {"ar", "be", "ci", "do", "fu", "ga", "le", "mo", "nu", "pi",
                                          "ra", "so", "tu", "va", "ze", "lo", "mi", "ne", "ro", "sa"};
    static const QStringList forms = {"S.r.l.", "S.p.A.", "S.n.c.", "S.a.s.", ""};
    QStringList entries(sample.companies().cbegin(), sample.companies().cend());
    // The fixed seed draws the same sequence in every run, which keeps results of separate runs
    // comparable.
    QRandomGenerator random(56);
    QSet<QString> seen(entries.cbegin(), entries.cend());
    // Counts accepted entries, so a duplicate only costs another draw. A sample that already has
    // the requested size comes back unchanged.
    while (entries.size() < size) {
        QString root;
        // The length is drawn once, in the initialiser: 2 plus 0 to 2 gives two to four syllables,
        // for example "ar" and "be" for "Arbe".
        for (int i = 0, n = 2 + random.bounded(3); i < n; ++i)
            root += syllables.at(random.bounded(int(syllables.size())));
        root[0] = root[0].toUpper();
        const QString built = kinds.at(random.bounded(int(kinds.size()))) + u' ' + root + u' ' +
                              forms.at(random.bounded(int(forms.size())));
        const QString entry = built.trimmed();
        if (!seen.contains(entry.toLower())) {
            seen.insert(entry.toLower());
            entries << entry;
        }
    }
    return entries;
}

// What main prepares once and both benchmarks share, so that they differ in the dictionary alone.
// The temporary folder is declared before the managers that get paths inside it and is therefore
// destroyed after them.
struct Setup {
    int pages = 0;
    QTemporaryDir dir;
    std::unique_ptr<PdfDocument> doc;
    DocumentState analysed;
    EntityPatterns patterns;
    std::unique_ptr<AnonymizationOptions> options;
    std::unique_ptr<WhitelistManager> whitelist;
    std::unique_ptr<BlacklistManager> blacklist;
    std::unique_ptr<NamesDictionaryManager> sample;
    std::unique_ptr<NamesDictionaryManager> large;
};
// Points to a local of main, set before the benchmarks run and valid until main returns.
Setup* setup = nullptr;

// Registered twice, once with each dictionary. The loop repeats the detection on the same prepared
// pages.
void company_pass(benchmark::State& state, const NamesDictionaryManager* dictionaries)
{
    const DetectionSources sources{setup->patterns, *setup->options, *setup->whitelist, *setup->blacklist,
                                   *dictionaries};
    DetectionSummary summary;
    for (auto _ : state)
        summary = identify_entities(setup->analysed, setup->doc.get(), sources);
    // Set after the loop and so outside the timing; the summary is that of the last iteration. The
    // entry count shows what the manager really loaded.
    state.counters["entries"] = double(dictionaries->companies().size());
    state.counters["occurrences"] = summary.occurrences;
    state.counters["located"] = summary.located;
}

// Keeps the time of each benchmark on its way to the console, so that main can compute the ratio
// once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // function_name is the bare registered name, without the suffixes that the minimum time
        // and real time settings add to the printed one; main looks it up as "sample" and "large".
        // The division holds only while both are registered in milliseconds: 250 becomes 0.25 s.
        for (const Run& run : runs)
            seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so it must come before the page count is read
    // from argv[1].
    benchmark::Initialize(&argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false\ndefault.warning=false"));

    Setup s;
    setup = &s;
    s.pages = argc > 1 ? std::atoi(argv[1]) : 200;
    const QString path =
        test::write_temp_file(QStringLiteral("bench_company_pass.pdf"), test::build_pdf(bench::court_pages(s.pages)));
    s.doc = PdfDocument::open(path);
    // Fills the state straight from the text layer, with no analysis run. Text and word table of a
    // page come from the same words and are stored under the same page number, counted from 0.
    for (int page = 0; page < s.pages; ++page) {
        const OcrWordTable table = ocr::table_from_words(s.doc->words(page));
        s.analysed.page_texts[page] = ocr::_build_page_text_from_ocr(table);
        s.analysed.page_ocr_data[page] = table;
    }

    const QDir root(s.dir.path());
    s.options = std::make_unique<AnonymizationOptions>(root.filePath(ANONYMIZATION_PREFS_FILE));
    // Work common to both runs would pull the ratio towards 1: passes of 0.2 and 0.4 s give 2.0,
    // but with 0.6 s more on each side only 1.25.
    for (const QString& type : detection_types())
        s.options->set_option(type, type == TYPE_AZIENDA_DIZIONARIO);
    s.whitelist = std::make_unique<WhitelistManager>(root.filePath(QStringLiteral("whitelist.dat")));
    s.blacklist = std::make_unique<BlacklistManager>(root.filePath(QStringLiteral("blacklist.dat")));
    // A resource folder without dictionaries gets the sample files.
    s.sample = std::make_unique<NamesDictionaryManager>(root.filePath(QStringLiteral("sample")));
    // The manager below gets the folder "large"; its dictionary goes into assets/data under it.
    const QString large_data = root.filePath(QStringLiteral("large/assets/data"));
    QDir().mkpath(large_data);
    QFile file(QDir(large_data).filePath(QStringLiteral("aziende.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // One entry a line in UTF-8. The sample manager must exist by now, as its entries open the
    // list: with 56 of them, 9,944 are generated.
    file.write(large_dictionary(*s.sample, 10000).join(u'\n').toUtf8() + '\n');
    // Closing flushes the file, which has to be complete before the manager is given its folder.
    file.close();
    s.large = std::make_unique<NamesDictionaryManager>(root.filePath(QStringLiteral("large")));

    // The time is wall time, and the library repeats the pass until about a second has been
    // measured, which steadies the mean of a short pass.
    benchmark::RegisterBenchmark("sample", company_pass, s.sample.get())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("large", company_pass, s.large.get())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A benchmark filter on the command line can leave one of the two out; without this check
    // operator[] would insert a zero for it and the ratio would mean nothing.
    if (reporter.seconds.count("sample") && reporter.seconds.count("large")) {
        std::printf("company pass on %d pages: %lld entries %.3f s, %lld entries %.3f s, ratio %.2f (target <= 1.5)\n",
                    s.pages, qlonglong(s.sample->companies().size()), reporter.seconds["sample"],
                    qlonglong(s.large->companies().size()), reporter.seconds["large"],
                    reporter.seconds["large"] / reporter.seconds["sample"]);
    }
    return 0;
}

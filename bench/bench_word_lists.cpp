// Loading the shipped word lists and dictionaries, and the look-ups that
// detection makes for every word of every page.

#include "base/environment.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"

#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>

#include <benchmark/benchmark.h>

using namespace celanto;

namespace {

QString shipped_whitelist()
{
    return resource_path(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("whitelist.dat"));
}

// Words as a court paper's page gives them: list terms in several cases,
// names, surnames and ordinary words that are in no list.
const QStringList& page_words()
{
    // Built on the first call and kept, so the conversion from UTF-8, which the accented words
    // need, happens before the timed loops and not within them.
    static const QStringList words = [] {
        QStringList list;
        for (const char* word :
             {"Tribunale",  "TRIBUNALE", "tribunale", "Sentenza",  "Mario",    "ROSSI",     "Giulia",     "Esposito",
              "ricorrente", "Società",   "SOCIETÀ",   "contratto", "Milano",   "Francesco", "Bianchi",    "convenuto",
              "Pertanto",   "udienza",   "Nicolò",    "D'Angelo",  "deposito", "Agosto",    "Cassazione", "Lorenzo"})
            list << QString::fromUtf8(word);
        return list;
    }();
    return words;
}

// The manager is constructed inside the loop, so each iteration loads the list again and also pays
// for destroying it; only the path is worked out beforehand.
void BM_LoadShippedWhitelist(benchmark::State& state)
{
    const QString path = shipped_whitelist();
    for (auto _ : state) {
        WhitelistManager whitelist(path);
        benchmark::DoNotOptimize(whitelist.whitelist().size());
    }
}
BENCHMARK(BM_LoadShippedWhitelist)->Unit(benchmark::kMillisecond);

// Here base_dir() is called within the loop as well, so its cost is counted together with the
// load.
void BM_LoadShippedDictionaries(benchmark::State& state)
{
    for (auto _ : state) {
        NamesDictionaryManager dictionaries(base_dir());
        benchmark::DoNotOptimize(dictionaries.names().size());
    }
}
BENCHMARK(BM_LoadShippedDictionaries)->Unit(benchmark::kMillisecond);

// Loading happens before the loop, which leaves the look-up, the list access and the index step in
// the measure. The result is an average over words that are found and words that are not.
void BM_WhitelistContains(benchmark::State& state)
{
    const WhitelistManager whitelist(shipped_whitelist());
    const QStringList& words = page_words();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(whitelist.contains(words.at(i)));
        // Wraps round after the last of the 24 words: 23 is followed by 0, so the index stays
        // valid for however many iterations the library chooses.
        i = (i + 1) % words.size();
    }
    // One look-up per iteration, so the items per second reported are look-ups per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WhitelistContains);

void BM_IsName(benchmark::State& state)
{
    const NamesDictionaryManager dictionaries(base_dir());
    const QStringList& words = page_words();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionaries.is_name(words.at(i)));
        i = (i + 1) % words.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsName);

// Discards messages of every type, warnings included, so a load that fails would leave no trace in
// the output.
void drop_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv)
{
    // The managers log every load; the measurements would drown in it.
    qInstallMessageHandler(drop_messages);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over is reported and ends the
    // run before a measurement starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Rebuilding the entities tree, which happens on every key typed into its
// search field: 5,000 entities with 20,000 occurrences, grouped into rows
// (core only), and the whole window rebuild offscreen, without and with a
// search text and with a sort to re-apply.
//   build/bench/bench_entities_tree --benchmark_min_time=0.5

#include "base/environment.h"
#include "app/gui/reraduverozid.h"
#include "review/entity_tree_rows.h"
#include "review/gui/entities_tree_panel.h"
#include "tests/support/gui/fake_prompts.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace celanto;

namespace {

constexpr int ENTITIES = 5000;
constexpr int OCCURRENCES_EACH = 4;

// One entity in five repeats the value of the one before in capitals under
// another type, so that rows group two entities; four occurrences each,
// spread over 50 pages, with a duplicated place in every tenth entity.
void fill(DocumentState& state)
{
    static const QString types[] = {QStringLiteral("nome_proprio"), QStringLiteral("cognome_dizionario"),
                                    QStringLiteral("codice_fiscale"), QStringLiteral("email"), QStringLiteral("cap")};
    QString previous;
    for (int i = 0; i < ENTITIES; ++i) {
        const bool repeat = i % 5 == 4;
        const QString value = repeat ? previous.toUpper() : QStringLiteral("Valore%1 Cognome%2").arg(i).arg(i % 97);
        const QString& type = types[repeat ? 1 : i % 5];
        EntityData entity{type, value, {}};
        for (int k = 0; k < OCCURRENCES_EACH; ++k) {
            const int page = (i + k * 13) % 50;
            const double y = 40 + (i % 60) * 12 + (i % 10 == 0 ? 0 : k);
            entity.occurrences.push_back(
                {page, i, i + int(value.size()), PageRect{72.0 + k * 5, y, 160.0 + k * 5, y + 10}});
        }
        const QString key = entity_key(type, value);
        state.found_entities.insert_or_assign(key, std::move(entity));
        state.anonymization_flags.insert_or_assign(key, i % 3 != 0);
        previous = value;
    }
}

void group_rows(benchmark::State& run)
{
    DocumentState state;
    fill(state);
    for (auto _ : run) {
        benchmark::DoNotOptimize(_group_entities_for_tree(state.found_entities, state.anonymization_flags,
                                                          state.whitelist_flags, state.blacklist_flags));
    }
}

// 0: no search; 1: a search text that keeps about a tenth of the rows;
// 2: no search, rows sorted by their page column afterwards.
void window_rebuild(benchmark::State& run)
{
    test::FakePrompts prompts;
    test::FakeDesktop desktop;
    // The window creates its word lists in the data folder: keep them out of
    // the user's.
    QTemporaryDir data;
    RERAduverozid window(prompts, desktop, Environment::from_process(data.path()));
    fill(window.document);
    if (run.range(0) == 1)
        window.findChild<QLineEdit*>("search_var")->setText(QStringLiteral("valore1"));
    if (run.range(0) == 2)
        window.sort_entities_tree(QStringLiteral("Pagine"));
    for (auto _ : run)
        window.update_entities_tree();
    run.counters["rows"] = double(window.entities_panel().rows().size());
}

}  // namespace

BENCHMARK(group_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(window_rebuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

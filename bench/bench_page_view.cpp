// First display of an A4 page (render at 144 dpi, then compose at the
// default zoom) and redraws from the cache at zoom 1.0 and 2.0.
//   build/bench/bench_page_view

#include "document/page_view.h"
#include "document/pdf_document.h"
#include "tests/support/pdf_fixtures.h"

#include <benchmark/benchmark.h>

using namespace celanto;

namespace {

// The PDF is built and written once per process, because the path is a static local; later calls
// only open it again, and each caller owns its own document.
std::unique_ptr<PdfDocument> a4_document()
{
    test::FixturePage page;
    for (int line = 0; line < 45; ++line)
        page.content +=
            test::text_at(56, 60 + line * 16, 11,
                          QStringLiteral("Il sig. Mario Rossi, nato a Milano il 5 marzo 1970, residente in via Roma"));
    static const QString path = test::write_temp_file(QStringLiteral("bench_a4.pdf"), test::build_pdf({page}));
    return PdfDocument::open(path);
}

// Fills flags through the reference under the same key as the entity, since the two maps are
// matched by key. The 45 boxes step by 16 like the text lines: the first spans 50 to 63, around
// the line placed at 60.
EntityMap one_entity(FlagMap& flags)
{
    EntityMap entities;
    const QString key = entity_key(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"));
    EntityData data{QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"), {}};
    for (int line = 0; line < 45; ++line)
        data.occurrences.push_back({0, 0, 0, PageRect{110, 50.0 + line * 16, 140, 63.0 + line * 16}});
    entities[key] = data;
    flags[key] = true;
    return entities;
}

void first_display(benchmark::State& state)
{
    auto doc = a4_document();
    FlagMap flags;
    const EntityMap entities = one_entity(flags);
    for (auto _ : state) {
        // Rendering stays inside the loop, so its cost is part of each iteration; cached_redraw
        // renders once before its loop.
        const QImage cached = doc->render(0, 2.0);
        benchmark::DoNotOptimize(compose_page(cached, 0.5, 1.0, 0, {}, entities, flags));
    }
}

void cached_redraw(benchmark::State& state)
{
    // The benchmark argument is an integer, so it carries tenths: 5 gives 0.5 and passes 0.5 and
    // 1.0 to compose_page, the same pair as first_display.
    const double zoom = double(state.range(0)) / 10.0;
    auto doc = a4_document();
    const QImage cached = doc->render(0, 2.0);
    FlagMap flags;
    const EntityMap entities = one_entity(flags);
    const std::vector<Rectangle> manual{{100, 100, 300, 160, 0}};
    for (auto _ : state)
        benchmark::DoNotOptimize(compose_page(cached, zoom, 2.0 * zoom, 0, manual, entities, flags));
}

}  // namespace

BENCHMARK(first_display)->Unit(benchmark::kMillisecond);
BENCHMARK(cached_redraw)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Writing the anonymised PDF of a 100-page text document: wall time, peak
// memory and the cost of one vector page and of one picture page.
//   build/bench/bench_anonymized_pdf
// Cases run in this order: no picture page, 30 of 100, all 100, all 300. The
// page pictures are made and dropped one at a time, so the peak grows only by
// the encoded JPEG bytes the output document keeps until it is saved.

#include "app/files.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "review/anonymized_pdf_writer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace celanto;

namespace {

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A document of text pages: 40 lines each, with a name and a tax code in
// every line, the kind of page a court paper has.
struct Fixture {
    QTemporaryDir dir;
    QString input;
    std::unique_ptr<PdfDocument> document;
    int pages = 0;

    explicit Fixture(int page_count) : pages(page_count)
    {
        PdfWriter writer;
        for (int p = 0; p < page_count; ++p) {
            const int page = writer.new_page(595.276, 841.89);
            for (int line = 0; line < 40; ++line)
                writer.insert_text(page, QPointF(56, 60 + line * 18),
                                   QStringLiteral("Pagina %1 riga %2: il sig. Mario Rossi, C.F. RSSMRA70C05F205X, "
                                                  "via Roma 12, Milano")
                                       .arg(p + 1)
                                       .arg(line),
                                   11, Qt::black);
        }
        input = QDir(dir.path()).filePath(QStringLiteral("input_%1.pdf").arg(page_count));
        write_file_atomically(input, writer.save());
        document = PdfDocument::open(input);
    }

    // The name flagged, located on the first `redacted` pages spread evenly.
    DocumentState state_with_redacted_pages(int redacted)
    {
        DocumentState state;
        EntityData name{QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {}};
        for (int i = 0; i < redacted; ++i) {
            const int page = redacted >= pages ? i : i * pages / redacted;
            for (const SearchHit& hit : document->search(page, name.value))
                name.occurrences.push_back(EntityOccurrence{page, 0, 0, hit.front()});
        }
        if (!name.occurrences.empty()) {
            state.found_entities.insert_or_assign(entity_key(name.type, name.value), name);
            state.anonymization_flags.insert_or_assign(entity_key(name.type, name.value), true);
        }
        return state;
    }
};

Fixture& fixture(int pages)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[pages];
    if (!slot)
        slot = std::make_unique<Fixture>(pages);
    return *slot;
}

// Seconds per run, by (pages, picture pages), for the summary.
std::map<std::pair<int, int>, double> seconds_per_run;

void BM_anonymized_pdf(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const int redacted = int(state.range(1));
    Fixture& f = fixture(pages);
    const DocumentState document_state = f.state_with_redacted_pages(redacted);
    const QString output = QDir(f.dir.path()).filePath(QStringLiteral("output.pdf"));

    AnonymizationResult result;
    QElapsedTimer clock;
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        clock.start();
        result = write_anonymized_pdf(AnonymizationJob{*f.document, pages, document_state, 1.0, f.input, output, {}});
        nanoseconds += clock.nsecsElapsed();
    }
    const double seconds = double(nanoseconds) / 1e9 / double(state.iterations());
    seconds_per_run[{pages, redacted}] = seconds;
    state.counters["picture_pages"] = result.picture_pages;
    state.counters["vector_pages"] = result.vector_pages;
    state.counters["ms_per_page"] = seconds * 1000.0 / pages;
    state.counters["output_MB"] = result.report.output_size_mb;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_anonymized_pdf)
    ->ArgNames({"pages", "pictures"})
    ->Args({100, 0})
    ->Args({100, 30})
    ->Args({100, 100})
    ->Args({300, 300})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double rss_before = peak_rss_mb();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Per-page costs, each from a run made only of that kind of page.
    if (seconds_per_run.contains({100, 0}) && seconds_per_run.contains({100, 100})) {
        const double vector_ms = seconds_per_run[{100, 0}] * 1000.0 / 100;
        const double picture_ms = seconds_per_run[{100, 100}] * 1000.0 / 100;
        std::printf("\nper vector page:  %.2f ms\nper picture page: %.2f ms\n", vector_ms, picture_ms);
        if (seconds_per_run.contains({100, 30}))
            std::printf("100 pages, 30 pictures: %.0f ms wall (70 x vector + 30 x picture = %.0f ms)\n",
                        seconds_per_run[{100, 30}] * 1000.0, 70 * vector_ms + 30 * picture_ms);
    }
    std::printf("peak RSS: %.1f MB before the runs, %.1f MB after all of them\n", rss_before, peak_rss_mb());
    return 0;
}

// Writing the anonymised PDF of a 100-page text document: wall time, peak
// memory and the cost of one vector page and of one picture page; and, for
// 300 pages, what the re-read of the written copy adds to a save. Last, the
// save of 300 picture pages against the render floor measured in the same
// run: `mutool draw` of the same pages at the pictures' resolution, alone and
// with a single-threaded JPEG encode of the same pictures; with the CPU time
// of the save against its wall time, which shows how many cores it kept busy.
//   build/bench/bench_anonymized_pdf
// Cases run in this order: no picture page, 30 of 100, all 100, then 300
// pages with none, 90 and all as pictures. The page pictures are made and
// dropped one at a time, so the peak grows only by the encoded JPEG bytes the
// output document keeps until it is saved.

#include "base/files.h"
#include "document/ocr_words.h"
#include "document/page_pictures.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "output/anonymized_pdf_writer.h"
#include "output/output_verification.h"
#include "tests/support/detection_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

using namespace celanto;

namespace {

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A surname of its own for every page: "Rossab", "Rossac"…
QString page_surname(int page)
{
    return QStringLiteral("Ross") + QChar(u'a' + page / 26 % 26) + QChar(u'a' + page % 26);
}

// A document of text pages: 40 lines each, with a name and a tax code in
// every line, the kind of page a court paper has. Each page names its own
// person, so that the review can hide some pages' people and leave others.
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
                                   QStringLiteral("Pagina %1 riga %2: il sig. Mario %3, C.F. RSSMRA70C05F205X, "
                                                  "via Roma 12, Milano")
                                       .arg(p + 1)
                                       .arg(line)
                                       .arg(page_surname(p)),
                                   11, Qt::black);
        }
        input = QDir(dir.path()).filePath(QStringLiteral("input_%1.pdf").arg(page_count));
        write_file_atomically(input, writer.save());
        document = PdfDocument::open(input);
        for (int p = 0; p < page_count; ++p) {
            test::add_text_layer_page(detected, *document, p);
            detected.read_pages[p] = PageSource::TextLayer;
        }
        detection.run(detected, document.get());
    }

    // What detection found, as a review leaves it when `redacted` pages,
    // spread evenly, are to be hidden: an entity stays ticked only when every
    // place it was found is on those pages; the others were unticked.
    DocumentState state_with_redacted_pages(int redacted)
    {
        std::set<int> hidden;
        for (int i = 0; i < redacted; ++i)
            hidden.insert(redacted >= pages ? i : i * pages / redacted);
        DocumentState state = detected;
        for (const auto& [key, entity] : state.found_entities) {
            const std::set<int> on = entity.pages();
            const bool all_hidden = std::includes(hidden.begin(), hidden.end(), on.begin(), on.end());
            state.anonymization_flags.insert_or_assign(key, all_hidden);
        }
        return state;
    }

    test::DetectionFixture detection{{}};
    DocumentState detected;
};

// Built once per size; dropped at the end of main, while the application
// and the PDF layer they use still exist.
std::map<int, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(int pages)
{
    auto& slot = fixtures[pages];
    if (!slot)
        slot = std::make_unique<Fixture>(pages);
    return *slot;
}

// Seconds per run, by (pages, picture pages), for the summary, and of the
// re-read alone within it.
std::map<std::pair<int, int>, double> seconds_per_run;
std::map<std::pair<int, int>, double> verify_seconds;
// And of the coverage check (every ticked occurrence under a box) within it.
std::map<std::pair<int, int>, double> coverage_seconds;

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
        result = write_anonymized_pdf(
            AnonymizationJob{*f.document, pages, document_state, 1.0, f.input, output, {}, f.detection.sources()});
        nanoseconds += clock.nsecsElapsed();
    }
    const double seconds = double(nanoseconds) / 1e9 / double(state.iterations());
    seconds_per_run[{pages, redacted}] = seconds;

    // The re-read again on its own, over the vector pages of the copy just
    // written: its share of the save.
    {
        const QByteArray copy_pdf = [&] {
            QFile file(output);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        auto copy = PdfDocument::open_bytes(copy_pdf, output);
        std::vector<int> vector_pages;
        for (int p = 0; p < pages; ++p) {
            if (!copy->plain_text(p).trimmed().isEmpty())
                vector_pages.push_back(p);
        }
        clock.start();
        const VerificationFindings leftovers =
            find_leftovers(copy_pdf, output, vector_pages, document_state, f.detection.sources());
        verify_seconds[{pages, redacted}] = double(clock.nsecsElapsed()) / 1e9;
        state.counters["leftover_pages"] = double(leftovers.size());
    }
    {
        clock.start();
        const std::vector<CoverageGap> gaps = uncovered_occurrences(*f.document, document_state, 1.0, pages);
        coverage_seconds[{pages, redacted}] = double(clock.nsecsElapsed()) / 1e9;
        state.counters["uncovered"] = double(gaps.size());
    }
    state.counters["picture_pages"] = result.picture_pages;
    state.counters["vector_pages"] = result.vector_pages;
    state.counters["ms_per_page"] = seconds * 1000.0 / pages;
    state.counters["output_MB"] = result.report.output_size_mb;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

}  // namespace

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds of `mutool draw` over every page of the input at the pictures'
// resolution into PNM files, and of encoding those pictures as JPEG one
// after the other on one thread; negative when mutool is missing.
struct RenderFloor {
    double draw = -1;
    double encode = 0;
};

RenderFloor measure_render_floor(Fixture& f, OutputQuality quality)
{
    RenderFloor floor;
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (mutool.isEmpty())
        return floor;
    const double dpi = picture_settings(quality).pixels_per_point * output_page_layout(595.276, 841.89).fit * 72.0;
    QTemporaryDir pictures;
    QProcess draw;
    QElapsedTimer clock;
    clock.start();
    draw.start(mutool, {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                        QStringLiteral("-F"), QStringLiteral("pnm"), QStringLiteral("-o"),
                        QDir(pictures.path()).filePath(QStringLiteral("p%d.pnm")), f.input});
    if (!draw.waitForFinished(600000) || draw.exitCode() != 0)
        return floor;
    floor.draw = double(clock.nsecsElapsed()) / 1e9;
    const int jpeg_quality = picture_settings(quality).jpeg_quality;
    qint64 encoding = 0;
    for (int p = 1; p <= f.pages; ++p) {
        const QImage picture = QImage(QDir(pictures.path()).filePath(QStringLiteral("p%1.pnm").arg(p)))
                                   .convertToFormat(QImage::Format_RGB888);
        clock.start();
        benchmark::DoNotOptimize(encode_picture_jpeg(picture, jpeg_quality, 72.0));
        encoding += clock.nsecsElapsed();
    }
    floor.encode = double(encoding) / 1e9;
    return floor;
}

struct FloorRun {
    double save = 0;
    double cpu = 0;
    RenderFloor floor;
    double output_mb = 0;
    int grey_pages = 0;
};
std::map<OutputQuality, FloorRun> floor_runs;

// The whole save of 300 picture pages (what the command waits for: pages,
// re-read, report, both files written and checked) beside the render floor.
void BM_output_against_render_floor(benchmark::State& state)
{
    const auto quality = OutputQuality(state.range(0));
    Fixture& f = fixture(300);
    const DocumentState document_state = f.state_with_redacted_pages(300);
    const QString output = QDir(f.dir.path()).filePath(QStringLiteral("floor.pdf"));
    FloorRun& run = floor_runs[quality];
    AnonymizationResult result;
    QElapsedTimer clock;
    qint64 nanoseconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        AnonymizationJob job{*f.document, 300, document_state, 1.0, f.input, output, {}, f.detection.sources()};
        job.quality = quality;
        const double cpu_before = cpu_seconds();
        clock.start();
        result = write_anonymized_pdf(job);
        nanoseconds += clock.nsecsElapsed();
        cpu += cpu_seconds() - cpu_before;
    }
    run.save = double(nanoseconds) / 1e9 / double(state.iterations());
    run.cpu = cpu / double(state.iterations());
    run.output_mb = result.report.output_size_mb;
    run.grey_pages = result.grayscale_pages;
    run.floor = measure_render_floor(f, quality);
    state.counters["output_MB"] = run.output_mb;
    state.counters["grey_pages"] = run.grey_pages;
}

BENCHMARK(BM_output_against_render_floor)
    ->ArgName("high_quality")
    ->Arg(int(OutputQuality::Standard))
    ->Arg(int(OutputQuality::High))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_anonymized_pdf)
    ->ArgNames({"pages", "pictures"})
    ->Args({100, 0})
    ->Args({100, 30})
    ->Args({100, 100})
    ->Args({300, 0})
    ->Args({300, 90})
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
    // The re-read against the rest of the save it belongs to, measured in
    // the same run: the target is at most 1.20.
    for (const int redacted : {0, 90, 300}) {
        if (!seconds_per_run.contains({300, redacted}))
            continue;
        const double total = seconds_per_run[{300, redacted}];
        const double verify = verify_seconds[{300, redacted}];
        const double coverage = coverage_seconds[{300, redacted}];
        std::printf("300 pages, %d pictures: save %.0f ms, of which re-read %.0f ms; "
                    "save / save without re-read = %.2f; coverage check %.0f ms, "
                    "save / save without it = %.3f (target <= 1.05)\n",
                    redacted, total * 1000.0, verify * 1000.0, total / std::max(1e-9, total - verify),
                    coverage * 1000.0, total / std::max(1e-9, total - coverage));
    }
    // The target: the save at most 3 × the floor of drawing and encoding.
    for (const auto& [quality, run] : floor_runs) {
        const char* name = quality == OutputQuality::High ? "high" : "standard";
        if (run.floor.draw < 0) {
            std::printf("%s quality: mutool not found, no render floor\n", name);
            continue;
        }
        const double floor = run.floor.draw + run.floor.encode;
        std::printf("300 pictures, %s quality: save %.0f ms (CPU %.0f ms, %.2f cores busy), %.1f MB, %d grey; "
                    "floor: mutool draw %.0f ms + JPEG encode %.0f ms = %.0f ms; "
                    "save / floor = %.2f (target <= 3.00); save / mutool draw alone = %.2f\n",
                    name, run.save * 1000.0, run.cpu * 1000.0, run.cpu / std::max(1e-9, run.save), run.output_mb,
                    run.grey_pages, run.floor.draw * 1000.0, run.floor.encode * 1000.0, floor * 1000.0,
                    run.save / std::max(1e-9, floor), run.save / std::max(1e-9, run.floor.draw));
    }
    std::printf("peak RSS: %.1f MB before the runs, %.1f MB after all of them\n", rss_before, peak_rss_mb());
    std::fflush(stdout);
    fixtures.clear();
    return 0;
}

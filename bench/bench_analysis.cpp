// Analysis speed, as ratios measured in one run:
//  1. a 300-page text-layer document: the whole analysis against MuPDF's own
//     structured-text extraction of the file (mutool draw -F stext);
//  2. an 8-page scanned document: the analysis against the sum of the
//     single-page Tesseract times divided by the number of workers, at the
//     base resolution and at the one extended detection reads at, and the
//     cost of the higher resolution against the base one. The same engine
//     runs made directly, as many at a time as there are workers, show what
//     the cores give when the engines share them.
//   build/bench/bench_analysis [text_pages] [scanned_pages]

#include "detection/detection_setup.h"
#include "document/analysis.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

using namespace celanto;

namespace {

test::FixturePage text_page(int number)
{
    test::FixturePage page;
    for (int line = 0; line < 40; ++line)
        page.content += test::text_at(
            56, 60 + line * 18, 11,
            QStringLiteral("Pagina %1 riga %2: il sig. Mario Rossi, C.F. RSSMRA70C05F205X, via Roma 12, Milano")
                .arg(number)
                .arg(line));
    return page;
}

double run_analysis(PdfDocument& doc, int pages, const TesseractSettings& settings = {})
{
    QElapsedTimer clock;
    clock.start();
    AnalysisRun run(doc, pages, {}, settings);
    DocumentState state;
    run.start();
    while (run.workers_running()) {
        run.collect(state, false);
        QThread::msleep(5);
    }
    run.collect(state, false);
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int text_pages = argc > 1 ? std::atoi(argv[1]) : 300;
    const int scanned_pages = argc > 2 ? std::atoi(argv[2]) : 8;

    // 1. Text layer.
    std::vector<test::FixturePage> pages;
    for (int i = 0; i < text_pages; ++i)
        pages.push_back(text_page(i + 1));
    const QString text_path = test::write_temp_file(QStringLiteral("bench_text.pdf"), test::build_pdf(pages));
    auto text_doc = PdfDocument::open(text_path);
    const double analysis = run_analysis(*text_doc, text_pages);

    QElapsedTimer clock;
    clock.start();
    const int status = QProcess::execute(QStringLiteral("mutool"),
                                         {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("stext"),
                                          QStringLiteral("-o"), QStringLiteral("/dev/null"), text_path});
    const double mutool = double(clock.nsecsElapsed()) / 1e9;
    std::printf("text layer, %d pages: analysis %.3f s, mutool stext %.3f s%s, ratio %.2f (target <= 1.5)\n",
                text_pages, analysis, mutool, status == 0 ? "" : " (mutool failed)", analysis / mutool);

    // 2. Scanned pages: each text page rendered at scale 2 and put back as a picture.
    PdfWriter writer;
    for (int i = 0; i < scanned_pages; ++i) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        text_doc->render(i, 2.0).save(&buffer, "JPEG", 90);
        writer.insert_jpeg(writer.new_page(595, 842), {0, 0, 595, 842}, jpeg);
    }
    auto scanned = PdfDocument::open(test::write_temp_file(QStringLiteral("bench_scanned.pdf"), writer.save()));
    const int workers = analysis_worker_count();
    double base_time = 0;
    for (const bool extended : {false, true}) {
        const TesseractSettings settings = extended ? extended_reading_settings({}) : TesseractSettings{};
        const TesseractRunner tesseract(settings);
        double single_sum = 0;
        std::vector<std::pair<QImage, double>> pictures;
        for (int i = 0; i < scanned_pages; ++i) {
            const double scale =
                scale_within_budget(scanned->page_bounds(i), settings.pixels_per_point, OCR_PIXEL_BUDGET);
            const QImage picture = scanned->render(i, scale);
            clock.restart();
            const OcrWordTable words = tesseract.recognise(picture, scale);
            Q_UNUSED(words);
            single_sum += double(clock.nsecsElapsed()) / 1e9;
            pictures.emplace_back(picture, scale);
        }
        // The same engine runs, as many at a time as the analysis has
        // workers: what the machine gives when the engines share its cores.
        const int at_once = std::min(workers, scanned_pages);
        clock.restart();
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < at_once; ++t)
                threads.emplace_back([&, t] {
                    for (size_t i = size_t(t); i < pictures.size(); i += size_t(at_once)) {
                        const OcrWordTable words = tesseract.recognise(pictures[i].first, pictures[i].second);
                        Q_UNUSED(words);
                    }
                });
            for (std::thread& thread : threads)
                thread.join();
        }
        const double direct_parallel = double(clock.nsecsElapsed()) / 1e9;
        const double scanned_time = run_analysis(*scanned, scanned_pages, settings);
        const double ideal = single_sum / at_once;
        std::printf(
            "scanned at %.0f dpi, %d pages on %d workers: analysis %.3f s, single-page sum %.3f s / %d = %.3f s, "
            "ratio %.2f (target <= 1.15)\n",
            72.0 * settings.pixels_per_point, scanned_pages, workers, scanned_time, single_sum, at_once, ideal,
            scanned_time / ideal);
        std::printf("  the same engine runs made directly, %d at a time: %.3f s (%.2f x the single-page sum / %d); "
                    "analysis / direct runs %.2f\n",
                    at_once, direct_parallel, direct_parallel / ideal, at_once, scanned_time / direct_parallel);
        if (extended)
            std::printf("extended detection's resolution costs %.2f x the base one's analysis time\n",
                        scanned_time / base_time);
        base_time = scanned_time;
    }
    return 0;
}

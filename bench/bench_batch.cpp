// The batch command end to end: pages per second for a text-layer and for a
// scanned document, and the share of the wall time each stage takes according
// to the command's own JSON "timings". "other" is the rest: process start,
// word lists and dictionaries, loading the document, the JSON itself.
//   build/bench/bench_batch [text_pages] [scanned_pages] [jobs]

#include "bench/detection_bench_pages.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace celanto;

namespace {

// The build has to define the macro as a string literal, since QStringLiteral accepts nothing
// else.
const QString BATCH = QStringLiteral(CELANTO_BATCH_EXECUTABLE);

// True only if the file opens and every byte is accepted; a short write, or the -1 of a failed
// one, does not match the size. An empty array counts as written.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each court page rendered at 144 dpi and put back as a JPEG picture.
QByteArray scanned_copy(PdfDocument& text, int pages)
{
    // The caller must pass a document with at least as many pages as asked for; main builds its
    // page list long enough for both documents.
    PdfWriter writer;
    for (int i = 0; i < pages; ++i) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Scale 2.0 gives two pixels a point, so a page of 595 by 842 points becomes about 1190 by
        // 1684 pixels. The 90 is the JPEG quality on Qt's scale up to 100.
        text.render(i, 2.0).save(&buffer, "JPEG", 90);
        // The picture fills the page and no text is added beside it, so the words exist only as
        // pixels.
        writer.insert_jpeg(writer.new_page(595, 842), {0, 0, 595, 842}, jpeg);
    }
    return writer.save();
}

// Runs the command once on one document and prints one table row. A failed run prints its error
// output instead, and main goes on with the next document.
void measure(const QString& label, const QString& input, const QStringList& options, const QString& output_dir)
{
    QProcess process;
    QElapsedTimer clock;
    // Started before the process, so that start-up counts in the wall time and ends up in "other".
    clock.start();
    process.start(
        BATCH,
        options +
            QStringList{
                QStringLiteral("--quiet"), QStringLiteral("-o"),
                QDir(output_dir).filePath(QFileInfo(input).completeBaseName() + QStringLiteral("_anonimizzato.pdf")),
                QStringLiteral("--json"), QStringLiteral("-"), input});
    // A timeout of -1 waits without limit; a long scanned run is not cut off.
    process.waitForFinished(-1);
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("%-11s celanto-batch failed (exit %d): %s\n", qPrintable(label), process.exitCode(),
                    process.readAllStandardError().constData());
        return;
    }
    // The "-" after --json sends the report to standard output, where it is parsed as one whole.
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const int pages = result.value(QStringLiteral("pages")).toInt();
    const QJsonObject timings = result.value(QStringLiteral("timings")).toObject();
    const double analysis = timings.value(QStringLiteral("analysis_s")).toDouble();
    const double detection = timings.value(QStringLiteral("detection_s")).toDouble();
    const double output = timings.value(QStringLiteral("output_s")).toDouble();
    // With a wall time of 4.0 s and stages of 2.0, 1.0 and 0.5 s, 0.5 s is left over, printed as
    // 12.5%.
    const double other = wall - analysis - detection - output;
    const auto share = [wall](double seconds) { return wall > 0 ? 100.0 * seconds / wall : 0.0; };
    std::printf("%-11s %6d %9.3f %9.2f %9.1f%% %10.1f%% %7.1f%% %9.1f%%\n", qPrintable(label), pages, wall,
                wall > 0 ? pages / wall : 0.0, share(analysis), share(detection), share(output), share(other));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int text_pages = argc > 1 ? std::atoi(argv[1]) : 100;
    const int scanned_pages = argc > 2 ? std::atoi(argv[2]) : 8;
    QStringList options;
    if (argc > 3)
        options << QStringLiteral("--jobs") << QString::fromLocal8Bit(argv[3]);

    QTemporaryDir work;
    // Both runs get this fresh data folder through --data-dir, and everything under the temporary
    // folder goes when main returns.
    const QString data_dir = QDir(work.path()).filePath(QStringLiteral("data"));
    const QString output_dir = QDir(work.path()).filePath(QStringLiteral("out"));
    if (!work.isValid() || !QDir().mkpath(data_dir) || !QDir().mkpath(output_dir))
        return 1;
    options << QStringLiteral("--data-dir") << data_dir;

    std::vector<test::FixturePage> pages;
    // The longer of the two documents decides: 100 and 8 give 100 pages; 4 and 8 give 8, and the
    // text document is cut back to 4 further down.
    for (int i = 0; i < std::max(text_pages, scanned_pages); ++i)
        pages.push_back(bench::court_page(i));
    const QString text_path = QDir(work.path()).filePath(QStringLiteral("text_layer.pdf"));
    const QString scanned_path = QDir(work.path()).filePath(QStringLiteral("scanned.pdf"));
    if (!write_file(text_path, test::build_pdf(pages)))
        return 1;
    {
        // The text document serves as the source of the scanned one. The inner block closes it
        // before the same path may be written again below.
        auto text = PdfDocument::open(text_path);
        if (!write_file(scanned_path, scanned_copy(*text, scanned_pages)))
            return 1;
    }
    if (text_pages < int(pages.size())) {
        pages.resize(size_t(text_pages));
        if (!write_file(text_path, test::build_pdf(pages)))
            return 1;
    }

    std::printf("celanto-batch end to end (process start-up included), shares of the wall time\n");
    // The widths match the rows of measure, where the percent sign takes one column: %9.1f%% there
    // fills %10s here.
    std::printf("%-11s %6s %9s %9s %10s %11s %8s %10s\n", "document", "pages", "wall s", "pages/s", "analysis",
                "detection", "output", "other");
    measure(QStringLiteral("text layer"), text_path, options, output_dir);
    measure(QStringLiteral("scanned"), scanned_path, options, output_dir);
    return 0;
}

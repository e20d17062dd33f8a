// Memory under load: the peak resident size of celanto-batch on big inputs
// next to the same work on a tenth of them, measured in the same run, so that
// the ratio shows whether memory grows with the input:
//  1. a document of small scanned-looking pages, every one read by OCR;
//  2. a text-layer document with fifty values a page (names, tax codes,
//     IBANs, phones), every one a new entity to find, locate and cover;
//  3. many small documents in one batch run.
// Each run is its own process. "own" is the command's own high-water mark
// (VmHWM, sampled every few milliseconds until it ends); "tree" is what the
// kernel reports for it and the OCR engine runs it waited for (wait4's
// ru_maxrss, as /usr/bin/time -v prints it).
//   build/bench/bench_memory [scanned_pages] [text_pages] [files]

#include "bench/quality/quality_values.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace celanto;

namespace {

const QString BATCH = QStringLiteral(CELANTO_BATCH_EXECUTABLE);

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// --- The inputs ---------------------------------------------------------------

// A strip of paper 3 by 1 inches with one line on it, drawn at 144 dpi and
// stored as a JPEG picture with no text layer: the engine runs on every page,
// but on little.
QByteArray small_scanned_pages(int pages, quality::ValueFactory& values)
{
    constexpr double WIDTH = 216;
    constexpr double HEIGHT = 72;
    std::vector<test::FixturePage> lines;
    for (int i = 0; i < pages; ++i) {
        const quality::Person person = values.person();
        test::FixturePage page;
        page.width = WIDTH;
        page.height = HEIGHT;
        page.content = test::text_at(12, 30, 11, QStringLiteral("Sig. %1").arg(values.full_name(person).text), HEIGHT) +
                       test::text_at(12, 52, 11, QStringLiteral("tel. %1").arg(values.mobile().text), HEIGHT);
        lines.push_back(page);
    }
    auto text = PdfDocument::open_bytes(test::build_pdf(lines), QStringLiteral("strisce.pdf"));
    PdfWriter writer;
    for (int i = 0; i < pages; ++i) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        text->render(i, 2.0).save(&buffer, "JPEG", 85);
        writer.insert_jpeg(writer.new_page(WIDTH, HEIGHT), {0, 0, WIDTH, HEIGHT}, jpeg);
    }
    return writer.save();
}

// Twenty-five lines a page, each with two values: a person and the tax code,
// or an IBAN and a phone.
std::vector<test::FixturePage> entity_pages(int pages, quality::ValueFactory& values)
{
    std::vector<test::FixturePage> result;
    for (int i = 0; i < pages; ++i) {
        test::FixturePage page;
        for (int line = 0; line < 25; ++line) {
            QString text;
            if (line % 2 == 0) {
                const quality::Person person = values.person();
                text = QStringLiteral("%1, codice fiscale %2, nato a %3,")
                           .arg(values.full_name(person).text, values.codice_fiscale(person).text, person.birth_town);
            } else {
                text = QStringLiteral("accredito su IBAN %1, recapito telefonico %2;")
                           .arg(values.iban(true).text, values.phone().text);
            }
            page.content += test::text_at(56, 60 + line * 29, 10, text);
        }
        result.push_back(page);
    }
    return result;
}

// --- One measured run -----------------------------------------------------------

struct Measured {
    bool ok = false;
    double wall_s = 0;
    long own_peak_kb = 0;   // VmHWM of the command itself
    long tree_peak_kb = 0;  // ru_maxrss from wait4: the command or an engine run it waited for
    QString failure;
};

long vm_hwm_kb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs celanto-batch with arguments (no shell), its output and messages
// going to log_path, and watches its memory until it ends.
Measured run_batch(const QStringList& arguments, const QString& log_path)
{
    Measured measured;
    std::vector<QByteArray> owned{QFile::encodeName(BATCH)};
    for (const QString& argument : arguments)
        owned.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(log_path);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        measured.failure =
            QStringLiteral("celanto-batch not started: %1").arg(QString::fromLocal8Bit(strerror(spawned)));
        return measured;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR) {
            measured.failure = QStringLiteral("wait4 failed");
            return measured;
        }
        measured.own_peak_kb = std::max(measured.own_peak_kb, vm_hwm_kb(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    measured.wall_s = double(clock.nsecsElapsed()) / 1e9;
    measured.tree_peak_kb = usage.ru_maxrss;
    measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!measured.ok) {
        QFile messages(log_path);
        messages.open(QIODevice::ReadOnly);
        measured.failure = QStringLiteral("celanto-batch ended with %1: %2")
                               .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status))
                               .arg(QString::fromUtf8(messages.readAll().right(600)));
    }
    return measured;
}

// Pages, pages read by OCR and flagged entities over the run log's lines.
struct LogCounts {
    int documents = 0;
    int pages = 0;
    int ocr_pages = 0;
    int entities = 0;  // flagged ones
    int occurrences = 0;
};

LogCounts read_log(const QString& path)
{
    LogCounts counts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        if (result.isEmpty())
            continue;
        ++counts.documents;
        counts.pages += result.value(QStringLiteral("pages")).toInt();
        counts.ocr_pages += int(result.value(QStringLiteral("ocr_pages")).toArray().size());
        const QJsonObject stats = result.value(QStringLiteral("entity_type_stats")).toObject();
        for (auto it = stats.begin(); it != stats.end(); ++it) {
            counts.entities += it.value().toObject().value(QStringLiteral("entities")).toInt();
            counts.occurrences += it.value().toObject().value(QStringLiteral("occurrences")).toInt();
        }
    }
    return counts;
}

class Bench {
public:
    explicit Bench(QString work) : work_(std::move(work))
    {
        std::printf("%-22s %5s %6s %7s %9s %9s %8s %8s %8s\n", "input", "docs", "pages", "by OCR", "entities",
                    "occurr.", "wall s", "own MB", "tree MB");
    }

    // Runs the command on inputs; returns the measure, printed as one row.
    Measured measure(const QString& label, const QStringList& inputs, const QString& output_folder)
    {
        const QString list = QDir(work_).filePath(QStringLiteral("inputs.txt"));
        const QString run_log = QDir(work_).filePath(QStringLiteral("run_log.jsonl"));
        QFile::remove(run_log);
        if (!write_file(list, inputs.join(QLatin1Char('\n')).toUtf8() + '\n') || !QDir().mkpath(output_folder)) {
            std::printf("%-22s could not write its input list\n", qPrintable(label));
            return {};
        }
        QStringList arguments{QStringLiteral("--quiet"),
                              QStringLiteral("--data-dir"),
                              QDir(work_).filePath(QStringLiteral("dati")),
                              QStringLiteral("--log"),
                              run_log,
                              QStringLiteral("--files-from"),
                              list};
        // One document: the output file; several: the folder.
        arguments << QStringLiteral("-o")
                  << (inputs.size() == 1 ? QDir(output_folder).filePath(QStringLiteral("anonimizzato.pdf"))
                                         : output_folder);
        const Measured measured = run_batch(arguments, QDir(work_).filePath(QStringLiteral("messages.txt")));
        if (!measured.ok) {
            std::printf("%-22s %s\n", qPrintable(label), qPrintable(measured.failure));
            return measured;
        }
        const LogCounts counts = read_log(run_log);
        std::printf("%-22s %5d %6d %7d %9d %9d %8.1f %8.1f %8.1f\n", qPrintable(label), counts.documents, counts.pages,
                    counts.ocr_pages, counts.entities, counts.occurrences, measured.wall_s,
                    measured.own_peak_kb / 1024.0, measured.tree_peak_kb / 1024.0);
        std::fflush(stdout);
        // The copies are not looked at: the next run needs the room.
        QDir(output_folder).removeRecursively();
        return measured;
    }

private:
    QString work_;
};

void print_ratio(const char* what, const Measured& small, const Measured& big, double input_factor)
{
    if (!small.ok || !big.ok || small.own_peak_kb == 0 || small.tree_peak_kb == 0)
        return;
    std::printf("  %s: input x%.0f, peak own x%.2f (+%.1f MB), tree x%.2f\n", what, input_factor,
                double(big.own_peak_kb) / double(small.own_peak_kb),
                double(big.own_peak_kb - small.own_peak_kb) / 1024.0,
                double(big.tree_peak_kb) / double(small.tree_peak_kb));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int scanned_pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int text_pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int files = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
    const auto baseline = [](int n) { return std::max(1, n / 10); };

    QTemporaryDir work;
    if (!work.isValid() || !QDir().mkpath(QDir(work.path()).filePath(QStringLiteral("dati"))))
        return 1;
    const auto in_work = [&work](const QString& name) { return QDir(work.path()).filePath(name); };
    quality::ValueFactory values(20240611);

    // The inputs, written before any run.
    std::printf("writing the inputs...\n");
    std::fflush(stdout);
    for (const int pages : {baseline(scanned_pages), scanned_pages}) {
        if (!write_file(in_work(QStringLiteral("strisce_%1.pdf").arg(pages)), small_scanned_pages(pages, values)))
            return 1;
    }
    for (const int pages : {baseline(text_pages), text_pages}) {
        if (!write_file(in_work(QStringLiteral("atti_%1.pdf").arg(pages)),
                        test::build_pdf(entity_pages(pages, values))))
            return 1;
    }
    // Small documents: two text pages and a strip read by OCR each.
    const QString folder = in_work(QStringLiteral("fascicolo"));
    QDir().mkpath(folder);
    QStringList documents;
    for (int i = 0; i < files; ++i) {
        const QString name = QDir(folder).filePath(QStringLiteral("documento_%1.pdf").arg(i + 1, 3, 10, QChar(u'0')));
        auto pages = entity_pages(2, values);
        auto strip = PdfDocument::open_bytes(small_scanned_pages(1, values), QStringLiteral("striscia.pdf"));
        PdfWriter writer;
        auto text = PdfDocument::open_bytes(test::build_pdf(pages), QStringLiteral("testo.pdf"));
        for (int page = 0; page < 2; ++page)
            writer.show_pdf_page(writer.new_page(595, 842), {0, 0, 595, 842}, *text, page);
        writer.show_pdf_page(writer.new_page(216, 72), {0, 0, 216, 72}, *strip, 0);
        if (!write_file(name, writer.save()))
            return 1;
        documents << name;
    }

    std::printf("celanto-batch, peak resident size: own (VmHWM) and with the OCR engine runs (ru_maxrss)\n");
    Bench bench(work.path());
    const QString out = in_work(QStringLiteral("uscita"));
    const auto document = [&](const QString& stem, int pages) {
        return QStringList{in_work(QStringLiteral("%1_%2.pdf").arg(stem).arg(pages))};
    };
    const Measured scanned_small =
        bench.measure(QStringLiteral("small scans"), document(QStringLiteral("strisce"), baseline(scanned_pages)), out);
    const Measured scanned_big =
        bench.measure(QStringLiteral("small scans"), document(QStringLiteral("strisce"), scanned_pages), out);
    const Measured text_small = bench.measure(QStringLiteral("text, 50 values/page"),
                                              document(QStringLiteral("atti"), baseline(text_pages)), out);
    const Measured text_big =
        bench.measure(QStringLiteral("text, 50 values/page"), document(QStringLiteral("atti"), text_pages), out);
    const Measured batch_small =
        bench.measure(QStringLiteral("batch of 3-page docs"), documents.mid(0, baseline(files)), out);
    const Measured batch_big = bench.measure(QStringLiteral("batch of 3-page docs"), documents, out);

    std::printf("peak against the baseline (a tenth of the input):\n");
    print_ratio("small scans", scanned_small, scanned_big, double(scanned_pages) / baseline(scanned_pages));
    print_ratio("text with values", text_small, text_big, double(text_pages) / baseline(text_pages));
    print_ratio("batch", batch_small, batch_big, double(files) / baseline(files));
    return 0;
}

// What a run takes, it gives back. A document analysed, detected and written
// again and again in one process, through the pipeline both front ends use,
// and batches of files through the batch command's own steps, leave the
// process with as many open descriptors and threads as before, and no OCR
// engine process behind: on success and on every way of failing (a page that
// cannot be read, a missing engine, a cancelled or abandoned run, a damaged
// file, a copy refused).

#include "base/environment.h"
#include "detection/detection_setup.h"
#include "detection/document_pipeline.h"
#include "document/document_loader.h"
#include "document/pdf_document.h"
#include "output/anonymized_pdf_writer.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"
#include "tests/support/test_env.h"
#include "tools/batch_console.h"
#include "tools/batch_file.h"
#include "tools/batch_options.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace celanto;
using namespace celanto::test;

namespace {

// Entries of a folder of /proc, "." and ".." left out. The folder's own
// descriptor, open while it is read, is counted each time alike.
int proc_entries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

// Processes whose parent is this one, zombies included: an engine run that
// was started and never waited for shows here.
int child_processes()
{
    const QByteArray own = QByteArray::number(qint64(getpid()));
    int children = 0;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        if (pid.toLongLong() <= 0)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        children += fields.size() > 1 && fields[1] == own ? 1 : 0;
    }
    return children;
}

struct Held {
    int descriptors = 0;
    int threads = 0;
};

Held held_now()
{
    return {proc_entries("/proc/self/fd"), proc_entries("/proc/self/task")};
}

const QString CODE = QStringLiteral("RSSMRA80A01H501U");

FixturePage deed_page(const QString& first, const QString& second)
{
    FixturePage page;
    page.content = text_at(72, 120, 16, first) + text_at(72, 160, 16, second);
    return page;
}

// One page whose content nests a form in a form three hundred deep: MuPDF
// gives up on it ("exception stack overflow"), so the page is never read.
// A plain page with personal data follows it.
QByteArray unreadable_page_pdf()
{
    constexpr int DEPTH = 300;
    OnePage page;
    page.content = "/X Do";
    page.resources = "/XObject << /X 6 0 R >>";
    for (int level = 0; level < DEPTH; ++level) {
        const int next = 6 + level + 1;
        page.extra.push_back(
            level + 1 < DEPTH
                ? stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /X " +
                             QByteArray::number(next) + " 0 R >> >>",
                         "/X Do")
                : stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>",
                         show(72, 700, "Mario Rossi RSSMRA80A01H501U")));
    }
    page.further_pages = {show(72, 700, "Il ricorrente Mario Rossi, codice fiscale RSSMRA80A01H501U, chiede.", 14)};
    return build(page);
}

}  // namespace

class TestResourceRelease : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    DetectionFixture detection_{{{}, {}, {QStringLiteral("Mario")}, {QStringLiteral("Rossi")}, {}}};
    QString mixed_;       // a text page and a scanned page
    QString unreadable_;  // a page MuPDF cannot run, then a plain one
    QString damaged_;     // not a PDF any more

    QString write_input(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        write_all(path, bytes);
        return path;
    }

    // Reads, detects and, when asked, writes the copy; returns how the
    // document ended up (which pages unread, whether written, the failure).
    struct Outcome {
        bool opened = false;
        std::map<int, UnreadReason> unread;
        bool written = false;
        QString failure;
    };
    Outcome analyse_and_write(const QString& input, const TesseractSettings& tesseract, bool black_out_unread,
                              bool cancel)
    {
        Outcome outcome;
        LoadOutcome loaded = open_checked_pdf(input);
        if (!loaded.document) {
            outcome.failure = loaded.refusal ? loaded.refusal->message : QStringLiteral("nessun documento");
            return outcome;
        }
        outcome.opened = true;
        PdfDocument& document = *loaded.document;
        DocumentState state;
        PipelineSettings settings;
        settings.tesseract = tesseract;
        settings.workers = 2;
        {
            DocumentPipeline pipeline(document, loaded.page_count, state, settings);
            pipeline.start();
            if (cancel)
                pipeline.stop();
            pipeline.wait();
            const DetectionOutcome detected = pipeline.detect(detection_.sources());
            if (detected.error)
                outcome.failure = *detected.error;
        }
        outcome.unread = unread_pages(state, loaded.page_count);
        const QString output = dir_.filePath(QStringLiteral("copia.pdf"));
        try {
            AnonymizationJob job{document, loaded.page_count,    state,           1.0, input, output,
                                 {},       detection_.sources(), black_out_unread};
            job.tesseract = tesseract;
            (void)write_anonymized_pdf(job);
            outcome.written = true;
        } catch (const std::exception& error) {
            outcome.failure = QString::fromUtf8(error.what());
        }
        QFile::remove(output);
        QFile::remove(report_path_for(output));
        return outcome;
    }

    // Runs work once so that what is made once per process is made, then
    // twice more: each time the process must hold what it held after
    // the first. A thread that was joined may linger in /proc a moment.
    void check_gives_back(const std::function<void()>& work)
    {
        work();
        if (QTest::currentTestFailed())
            return;
        const Held before = held_now();
        for (int round = 0; round < 2; ++round) {
            work();
            if (QTest::currentTestFailed())
                return;
            QTRY_COMPARE(held_now().threads, before.threads);
            QCOMPARE(held_now().descriptors, before.descriptors);
            QTRY_COMPARE(child_processes(), 0);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        mixed_ = scanned_pdf(QStringLiteral("atto_misto"),
                             {deed_page(QStringLiteral("Il sig. Mario Rossi, codice fiscale"),
                                        QStringLiteral("RSSMRA80A01H501U, chiede quanto segue.")),
                              deed_page(QStringLiteral("Tribunale Ordinario di Milano"),
                                        QStringLiteral("Sentenza nella causa di Mario Rossi"))},
                             {1});
        unreadable_ = write_input(QStringLiteral("pagina_illeggibile.pdf"), unreadable_page_pdf());
        // A document cut short in its first object.
        damaged_ = write_input(QStringLiteral("danneggiato.pdf"), read_all(mixed_).left(60));
        QCOMPARE(child_processes(), 0);
    }

    void one_document_again_and_again_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("engine");  // empty: the real one
        QTest::addColumn<bool>("black_out_unread");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("unread");  // pages left unread; -1: any number
        QTest::addColumn<bool>("written");

        QTest::newRow("text and scanned page, written") << mixed_ << QString() << false << false << true << 0 << true;
        QTest::newRow("page MuPDF gives up on, written black")
            << unreadable_ << QString() << true << false << true << 1 << true;
        QTest::newRow("page MuPDF gives up on, copy refused")
            << unreadable_ << QString() << false << false << true << 1 << false;
        QTest::newRow("engine missing, copy refused")
            << mixed_ << dir_.filePath(QStringLiteral("nessun_motore/tesseract")) << false << false << true << 1
            << false;
        QTest::newRow("cancelled at once, written") << mixed_ << QString() << true << true << true << -1 << true;
        QTest::newRow("damaged file") << damaged_ << QString() << false << false << false << -1 << false;
    }

    void one_document_again_and_again()
    {
        QFETCH(QString, input);
        QFETCH(QString, engine);
        QFETCH(bool, black_out_unread);
        QFETCH(bool, cancel);
        QFETCH(bool, opens);
        QFETCH(int, unread);
        QFETCH(bool, written);
        TesseractSettings tesseract;
        if (!engine.isEmpty())
            tesseract.program = engine;
        check_gives_back([&] {
            const Outcome outcome = analyse_and_write(input, tesseract, black_out_unread, cancel);
            // The run went the way the row says, or it proves nothing.
            QVERIFY2(outcome.opened == opens, qPrintable(outcome.failure));
            if (unread >= 0)
                QVERIFY2(int(outcome.unread.size()) == unread, qPrintable(outcome.failure));
            QVERIFY2(outcome.written == written, qPrintable(outcome.failure));
        });
    }

    // The pipeline dropped while its workers read: they stop after their
    // page and are waited for.
    void run_abandoned_while_reading()
    {
        check_gives_back([&] {
            auto document = PdfDocument::open(mixed_);
            DocumentState state;
            DocumentPipeline pipeline(*document, document->page_count(), state, PipelineSettings{});
            pipeline.start();
        });
    }

    // The batch command's steps for each file, as its main loop takes them:
    // good files, a damaged one and one with a page that cannot be read.
    void batch_of_files()
    {
        const QString data = dir_.filePath(QStringLiteral("dati"));
        QVERIFY(QDir().mkpath(data));
        const QString out = dir_.filePath(QStringLiteral("uscite"));
        QVERIFY(QDir().mkpath(out));
        batch::BatchOptions options;
        for (int i = 0; i < 3; ++i) {
            const QString copy = dir_.filePath(QStringLiteral("lotto_%1.pdf").arg(i + 1));
            QFile::remove(copy);
            QVERIFY(QFile::copy(mixed_, copy));
            options.inputs << copy;
        }
        options.inputs << damaged_ << unreadable_;
        options.output = out;
        options.json = out;
        options.data_dir = data;
        options.black_unread = true;
        const batch::TargetPlan plan = batch::plan_targets(options);
        QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));

        const Environment environment = Environment::from_process(data);
        const DetectionSetup detection(environment);
        const batch::BatchContext context{detection, ReportBranding::of(environment), 2, false, true};
        batch::BatchConsole console(true, false);
        check_gives_back([&] {
            QSet<QString> claimed;
            int failed = 0;
            for (const batch::BatchTarget& target : plan.targets) {
                batch::BatchFileResult result = batch::process_file(target, options.inputs, context, console, claimed);
                batch::write_results(target, result, console);
                failed += result.failure.isEmpty() ? 0 : 1;
            }
            QCOMPARE(failed, 1);  // the damaged file
            QVERIFY(QDir(out).removeRecursively());
            QVERIFY(QDir().mkpath(out));
        });
    }
};

QTEST_GUILESS_MAIN(TestResourceRelease)
#include "test_resource_release.moc"

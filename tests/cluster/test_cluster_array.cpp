// celanto-batch as a Slurm job array on a real single-node cluster on this
// machine (tools/cluster/local-cluster.sh): tools/cluster/celanto-array.sbatch
// itself, submitted with sbatch over one shared list of documents in several
// folders. Every file is done exactly once, by the task of its shard, with its
// copy and report in the mirrored place and one run log line; the summary
// adds them up. A task cancelled in the middle of its shard leaves complete
// files and missing ones, never half a file, and the same array submitted
// again does only the missing ones.
//
// Needs root, slurm-wlm, munge and jq. Without them the test is skipped
// (CTest's SKIP_RETURN_CODE), unless CELANTO_REQUIRE_CLUSTER=1 asks that it
// fail.

#include "base/files.h"
#include "document/pdf_document.h"
#include "output/anonymized_pdf_writer.h"
#include "tests/support/test_env.h"
#include "tests/tools/batch_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace celanto;
using namespace celanto::test;

namespace {

const QString CLUSTER_SCRIPT = QStringLiteral(CELANTO_CLUSTER_TOOLS "/local-cluster.sh");
const QString ARRAY_RECIPE = QStringLiteral(CELANTO_CLUSTER_TOOLS "/celanto-array.sbatch");
const QString LOG_SUMMARY = QStringLiteral(CELANTO_CLUSTER_TOOLS "/summary.sh");
const QString BATCH = QStringLiteral(CELANTO_BATCH_EXECUTABLE);
// What a first run copies into the data folder.
const QString SEED_WHITELIST = QStringLiteral(CELANTO_SOURCE_DIR "/assets/data/whitelist.dat");

// CTest's code for a skipped test (SKIP_RETURN_CODE in CMakeLists.txt).
constexpr int SKIPPED = 77;
constexpr int TASKS = 3;
// Guards against a hung cluster or engine, not measures of speed; together
// they stay under the CTest time-out, so that the daemons are always stopped
// by the test itself.
constexpr int COMMAND_BOUND_MS = 120000;
constexpr int ARRAY_BOUND_MS = CELANTO_ARRAY_BOUND_MS;

struct Command {
    int exit_code = -1;  // -1 when the program crashed, hung or did not start
    QByteArray out;
    QByteArray err;
};

Command run_command(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Command command;
    if (!process.waitForFinished(COMMAND_BOUND_MS)) {
        process.kill();
        process.waitForFinished();
        command.err = process.readAllStandardError() + "\n(no end in time)";
        return command;
    }
    command.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    command.out = process.readAllStandardOutput();
    command.err = process.readAllStandardError();
    return command;
}

// Why this machine cannot run the cluster, or nothing.
QString cluster_unavailable()
{
    const Command check = run_command(CLUSTER_SCRIPT, {QStringLiteral("check")});
    if (check.exit_code != 0) {
        const QString reason = QString::fromUtf8(check.out + check.err).trimmed();
        return reason.isEmpty() ? QStringLiteral("%1 check failed (exit %2)").arg(CLUSTER_SCRIPT).arg(check.exit_code)
                                : reason;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
        return QStringLiteral("jq is missing (tools/cluster/summary.sh needs it)");
    return {};
}

// The cluster of local-cluster.sh in a folder of its own, stopped when the
// object goes, whatever the test did; a watcher started with it stops it
// when this process is killed outright.
class LocalCluster {
public:
    LocalCluster() = default;
    ~LocalCluster() { stop(); }
    LocalCluster(const LocalCluster&) = delete;
    LocalCluster& operator=(const LocalCluster&) = delete;

    // Empty on success, else what went wrong with the daemons' logs.
    QString start()
    {
        if (!folder_.isValid())
            return QStringLiteral("no temporary folder");
        const Command started = run_command(
            CLUSTER_SCRIPT, {QStringLiteral("start"), folder_.path(), QStringLiteral("--cpus"), QStringLiteral("2"),
                             QStringLiteral("--owner"), QString::number(QCoreApplication::applicationPid())});
        started_ = true;
        for (const QString& name : {QStringLiteral("munged"), QStringLiteral("slurmctld"), QStringLiteral("slurmd")})
            daemons_ << name;
        if (started.exit_code != 0)
            return QString::fromUtf8(started.err);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("SLURM_CONF"), QDir(folder_.path()).filePath(QStringLiteral("slurm.conf")));
        for (const QString& name : daemons_) {
            const QByteArray pid = read_all(QDir(folder_.path()).filePath(QStringLiteral("run/%1.pid").arg(name)));
            pids_ << pid.trimmed().toLongLong();
        }
        return {};
    }

    // True when none of the daemons it started is left running.
    bool stop()
    {
        if (!started_)
            return true;
        started_ = false;
        const Command stopped = run_command(CLUSTER_SCRIPT, {QStringLiteral("stop"), folder_.path()});
        if (stopped.exit_code != 0)
            std::fprintf(stderr, "local-cluster.sh stop: %s\n", stopped.err.constData());
        bool none_left = stopped.exit_code == 0;
        for (int i = 0; i < int(pids_.size()); ++i) {
            // A number taken again by another program is no daemon of ours.
            const QByteArray name = read_all(QStringLiteral("/proc/%1/comm").arg(pids_[i])).trimmed();
            if (pids_[i] > 0 && name == daemons_[i].toUtf8()) {
                std::fprintf(stderr, "%s (%lld) still running\n", name.constData(), pids_[i]);
                none_left = false;
            }
        }
        return none_left;
    }

    // A Slurm client command (sbatch, squeue, ...) against this cluster, with
    // extra variables for the jobs it submits.
    Command client(const QString& program, const QStringList& arguments,
                   const QMap<QString, QString>& variables = {}) const
    {
        QProcessEnvironment environment = environment_;
        for (auto it = variables.begin(); it != variables.end(); ++it)
            environment.insert(it.key(), it.value());
        return run_command(program, arguments, environment);
    }

    bool all_daemons_known() const
    {
        return std::all_of(pids_.begin(), pids_.end(), [](qint64 pid) { return pid > 0; });
    }

private:
    QTemporaryDir folder_;
    bool started_ = false;
    QStringList daemons_;
    QList<qint64> pids_;
    QProcessEnvironment environment_;
};

// A document of the archive: where it sits under the work folder, the lines
// of each page, and the pages that are scanned pictures (read by Tesseract).
struct ArchiveDocument {
    QString path;
    std::vector<QStringList> pages;
    std::set<int> scanned;
};

// Fake personal data, planted in the documents; none of it may reach a log.
const QStringList PLANTED_VALUES{QStringLiteral("Mario Rossi"),
                                 QStringLiteral("RSSMRA80A01H501U"),
                                 QStringLiteral("333 1234567"),
                                 QStringLiteral("Laura Bianchi"),
                                 QStringLiteral("BNCLRA85M41F205Z"),
                                 QStringLiteral("Giuseppe Bianchi"),
                                 QStringLiteral("IT60X0542811101000000123456"),
                                 QStringLiteral("mario.rossi@example.it"),
                                 QStringLiteral("Luigi Verdi")};

// Twelve documents in three folders, one with a space in its name, two
// documents of the same name. With three shards, shard 1 holds positions 1,
// 4, 7 and 10: a two-page text document, then the two documents with a
// scanned page, so that a task cancelled right after its first file is
// cancelled while Tesseract reads.
std::vector<ArchiveDocument> archive()
{
    const QStringList rossi{QStringLiteral("Il sig. Mario Rossi, codice fiscale RSSMRA80A01H501U,"),
                            QStringLiteral("abita a Milano e risponde al telefono 333 1234567.")};
    const QStringList bianchi{QStringLiteral("La sig.ra Laura Bianchi, codice fiscale BNCLRA85M41F205Z,"),
                              QStringLiteral("nata a Milano, scrive a mario.rossi@example.it.")};
    const QStringList payment{QStringLiteral("Bonifico disposto da Mario Rossi sul conto"),
                              QStringLiteral("IBAN IT60X0542811101000000123456 presso la filiale di Torino.")};
    const QStringList scanned{QStringLiteral("Contratto di fornitura firmato a Torino"),
                              QStringLiteral("dal sig. Giuseppe Bianchi, legale rappresentante.")};
    const QStringList verdi{QStringLiteral("Il sig. Luigi Verdi abita a Roma."),
                            QStringLiteral("Telefono: 333 1234567.")};
    return {
        {QStringLiteral("archivio/2023/contratto.pdf"), {rossi}, {}},
        {QStringLiteral("archivio/2023/delega.pdf"), {bianchi, rossi}, {}},
        {QStringLiteral("archivio/2023/verbale.pdf"), {verdi}, {}},
        {QStringLiteral("archivio/2024/atto.pdf"), {bianchi}, {}},
        {QStringLiteral("archivio/2024/perizia.pdf"), {rossi, scanned}, {1}},
        {QStringLiteral("archivio/2024/lettera.pdf"), {verdi, bianchi}, {}},
        {QStringLiteral("archivio/2024/ricorsi e memorie/ricorso.pdf"), {rossi, verdi, payment}, {}},
        {QStringLiteral("archivio/2024/ricorsi e memorie/memoria.pdf"), {bianchi, scanned}, {1}},
        {QStringLiteral("archivio/2024/ricorsi e memorie/istanza.pdf"), {payment}, {}},
        {QStringLiteral("archivio/2024/contratto.pdf"), {verdi}, {}},
        {QStringLiteral("archivio/2023/bonifico.pdf"), {payment, rossi}, {}},
        {QStringLiteral("archivio/2024/ricorsi e memorie/procura.pdf"), {bianchi, verdi}, {}},
    };
}

// A task of a job array as the controller knows it.
struct TaskState {
    QString state;      // COMPLETED, CANCELLED, ...
    QString exit_code;  // "0:0"
};

QMap<int, TaskState> task_states(const LocalCluster& cluster, const QString& job)
{
    const Command shown = cluster.client(
        QStringLiteral("scontrol"), {QStringLiteral("--oneliner"), QStringLiteral("show"), QStringLiteral("job"), job});
    static const QRegularExpression task(QStringLiteral("\\bArrayTaskId=(\\d+)\\b"));
    static const QRegularExpression state(QStringLiteral("\\bJobState=(\\S+)"));
    static const QRegularExpression exit_code(QStringLiteral("\\bExitCode=(\\S+)"));
    QMap<int, TaskState> states;
    for (const QString& line : QString::fromUtf8(shown.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch id = task.match(line);
        if (id.hasMatch())
            states[id.captured(1).toInt()] = {state.match(line).captured(1), exit_code.match(line).captured(1)};
    }
    return states;
}

QString describe(const QMap<int, TaskState>& states)
{
    QStringList parts;
    for (auto it = states.begin(); it != states.end(); ++it)
        parts << QStringLiteral("%1: %2 %3").arg(it.key()).arg(it.value().state, it.value().exit_code);
    return parts.join(QStringLiteral(", "));
}

// Every file under folder, hidden ones included, relative to it and sorted.
QStringList files_under(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

}  // namespace

class TestClusterArray : public QObject {
    Q_OBJECT

    std::unique_ptr<BatchWorkspace> work;
    LocalCluster cluster;
    std::vector<ArchiveDocument> documents;
    QString list;
    // The tasks' data folder, empty until the first tasks start together.
    QString data_dir;

    QString input_of(int i) const { return work->in_work(documents[size_t(i)].path); }
    // Where the copy of document i goes under an output folder: its place
    // under archivio/, the deepest folder holding every input.
    QString output_of(const QString& output, int i) const
    {
        const QString place = QFileInfo(documents[size_t(i)].path).path().mid(QStringLiteral("archivio/").size());
        return QDir(output).filePath(place + QLatin1Char('/') +
                                     QFileInfo(documents[size_t(i)].path).completeBaseName() +
                                     QStringLiteral("_anonimizzato.pdf"));
    }
    QString report_of(const QString& output, int i) const { return report_path_for(output_of(output, i)); }
    static QString shard_log(const QString& output, int shard)
    {
        return QDir(output).filePath(QStringLiteral("log/shard-%1-of-%2.jsonl").arg(shard).arg(TASKS));
    }
    bool is_complete(const QString& output, int i) const
    {
        return QFileInfo::exists(output_of(output, i)) && QFileInfo::exists(report_of(output, i));
    }

    // sbatch of the recipe over the list, as a cluster user types it, from
    // the work folder; returns the array's job ID, empty on failure.
    QString submit(const QString& output, const QStringList& sbatch_options)
    {
        const Command submitted = cluster.client(
            QStringLiteral("sbatch"),
            QStringList{QStringLiteral("--parsable"), QStringLiteral("--array=0-%1").arg(TASKS - 1),
                        QStringLiteral("--chdir=") + work->path()} +
                sbatch_options + QStringList{ARRAY_RECIPE, list, output, QStringLiteral("--data-dir"), data_dir},
            {{QStringLiteral("CELANTO_BATCH"), BATCH}});
        if (submitted.exit_code != 0) {
            qWarning("sbatch: %s", submitted.err.constData());
            return {};
        }
        return QString::fromUtf8(submitted.out).trimmed().section(QLatin1Char(';'), 0, 0);
    }

    bool finished(const QString& job) const
    {
        const Command queued =
            cluster.client(QStringLiteral("squeue"), {QStringLiteral("--noheader"), QStringLiteral("--array"),
                                                      QStringLiteral("--jobs=") + job, QStringLiteral("--format=%i")});
        // A job the controller has forgotten is an error here, and finished.
        return queued.exit_code == 0 ? queued.out.trimmed().isEmpty() : queued.exit_code > 0;
    }

    // The run log of a shard: the lines the test has not read yet.
    static QList<QJsonObject> log_lines(const QString& output, int shard, qsizetype* read_so_far = nullptr)
    {
        QByteArray bytes = read_all(shard_log(output, shard));
        if (read_so_far) {
            const qsizetype before = *read_so_far;
            *read_so_far = bytes.size();
            bytes = bytes.mid(before);
        }
        return json_lines(bytes);
    }

    // Copies, reports and nothing else under the output folder but the logs;
    // each copy has the input's pages and none of its values as text, each
    // report the digests of both.
    void check_outputs(const QString& output) const
    {
        QStringList expected;
        for (int i = 0; i < int(documents.size()); ++i) {
            expected << QDir(output).relativeFilePath(output_of(output, i))
                     << QDir(output).relativeFilePath(report_of(output, i));
        }
        for (int shard = 0; shard < TASKS; ++shard)
            expected << QDir(output).relativeFilePath(shard_log(output, shard));
        expected.sort();
        QCOMPARE(files_under(output), expected);

        for (int i = 0; i < int(documents.size()); ++i) {
            const QString copy = output_of(output, i);
            const std::unique_ptr<PdfDocument> pdf = PdfDocument::open(copy);
            QCOMPARE(pdf->page_count(), int(documents[size_t(i)].pages.size()));
            for (int page = 0; page < pdf->page_count(); ++page) {
                const QString text = pdf->plain_text(page);
                for (const QString& value : PLANTED_VALUES)
                    QVERIFY2(!text.contains(value), qPrintable(copy + QStringLiteral(": ") + value));
            }
            const QString report = document_text(report_of(output, i));
            QVERIFY2(report.contains(sha256_file(input_of(i))), qPrintable(report_of(output, i)));
            QVERIFY2(report.contains(sha256_file(copy)), qPrintable(report_of(output, i)));
        }
    }

    // A line of a run log for document i, done: its pages, the pages read by
    // OCR, nothing unread or black, counts by type and the mirrored paths.
    void check_done_line(const QJsonObject& line, const QString& output, int i) const
    {
        const ArchiveDocument& document = documents[size_t(i)];
        QCOMPARE(line.value(QStringLiteral("file")).toString(), input_of(i));
        QCOMPARE(line.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        QCOMPARE(line.value(QStringLiteral("pages")).toInt(), int(document.pages.size()));
        QJsonArray ocr_pages;
        for (const int page : document.scanned)
            ocr_pages << page;
        QCOMPARE(line.value(QStringLiteral("ocr_pages")).toArray(), ocr_pages);
        QCOMPARE(line.value(QStringLiteral("unread_pages")).toArray(), QJsonArray());
        QCOMPARE(line.value(QStringLiteral("black_pages")).toArray(), QJsonArray());
        QVERIFY(!line.value(QStringLiteral("entity_type_stats")).toObject().isEmpty());
        QCOMPARE(line.value(QStringLiteral("output")).toString(), output_of(output, i));
        QCOMPARE(line.value(QStringLiteral("report")).toString(), report_of(output, i));
        QCOMPARE(line.value(QStringLiteral("host")).toString(), QSysInfo::machineHostName());
    }

    // summary.sh over the logs: every file done, the pages of the archive.
    void check_summary(const QString& output) const
    {
        const Command summary = run_command(LOG_SUMMARY, {QDir(output).filePath(QStringLiteral("log"))});
        QVERIFY2(summary.exit_code == 0, summary.err.constData());
        QVERIFY2(summary.out.isEmpty(), summary.out.constData());
        int pages = 0;
        for (const ArchiveDocument& document : documents)
            pages += int(document.pages.size());
        const QByteArray totals = QStringLiteral("File: %1, fatti: %1, non riusciti: 0\nPagine: %2, non lette: 0, "
                                                 "scritte nere: 0\n")
                                      .arg(documents.size())
                                      .arg(pages)
                                      .toUtf8();
        QCOMPARE(summary.err, totals);
    }

    // What Slurm kept of a task's standard output and error: the progress
    // and counts, never a value.
    QByteArray task_output(const QString& job, int task) const
    {
        return read_all(work->in_work(QStringLiteral("celanto-%1_%2.out").arg(job).arg(task)));
    }
    void check_no_values(const QByteArray& text, const QString& where) const
    {
        for (const QString& value : PLANTED_VALUES)
            QVERIFY2(!text.contains(value.toUtf8()), qPrintable(where + QStringLiteral(": ") + value));
    }

private slots:
    void initTestCase()
    {
        work = std::make_unique<BatchWorkspace>();
        QVERIFY(work->is_valid());
        documents = archive();
        QByteArray paths;
        for (const ArchiveDocument& document : documents) {
            const QString folder = work->in_work(QFileInfo(document.path).path());
            QVERIFY(QDir().mkpath(folder));
            std::vector<FixturePage> pages;
            for (const QStringList& lines : document.pages)
                pages.push_back(text_page(lines, document.scanned.empty() ? 12 : 16));
            QVERIFY(!make_document(folder, QFileInfo(document.path).fileName(), pages, document.scanned).isEmpty());
            paths += work->in_work(document.path).toUtf8() + '\n';
        }
        // One list for every task, as on a shared file system.
        list = work->in_work(QStringLiteral("elenco.txt"));
        write_all(list, paths);
        data_dir = work->in_work(QStringLiteral("dati del gruppo"));
        QVERIFY(QDir().mkpath(data_dir));

        const QString error = cluster.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(cluster.all_daemons_known());
    }

    // Three tasks of one processor each, two at a time on the node: every
    // file once, by its shard, in the list's order. The first two start
    // together on an empty data folder and both fill it: it ends up whole.
    void array_does_every_file_once()
    {
        const QString output = work->in_work(QStringLiteral("anonimizzati"));
        const QString job = submit(output, {QStringLiteral("--cpus-per-task=1")});
        QVERIFY(!job.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(finished(job), ARRAY_BOUND_MS);
        const QMap<int, TaskState> states = task_states(cluster, job);
        QCOMPARE(states.size(), TASKS);
        for (const TaskState& task : states)
            QVERIFY2(task.state == QLatin1String("COMPLETED") && task.exit_code == QLatin1String("0:0"),
                     qPrintable(describe(states)));

        check_outputs(output);
        for (int shard = 0; shard < TASKS; ++shard) {
            const QList<QJsonObject> lines = log_lines(output, shard);
            QList<int> expected;
            for (int i = shard; i < int(documents.size()); i += TASKS)
                expected << i;
            QCOMPARE(lines.size(), expected.size());
            for (int n = 0; n < int(lines.size()); ++n)
                check_done_line(lines[n], output, expected[n]);
            const QByteArray said = task_output(job, shard);
            QVERIFY2(said.contains(QByteArray("Documenti completati: 4 su 4.")), said.constData());
            check_no_values(said, QStringLiteral("task %1").arg(shard));
            check_no_values(read_all(shard_log(output, shard)), shard_log(output, shard));
        }
        check_summary(output);
        QCOMPARE(read_all(QDir(data_dir).filePath(QStringLiteral("whitelist.dat"))), read_all(SEED_WHITELIST));
        QVERIFY(QFileInfo::exists(QDir(data_dir).filePath(QStringLiteral("blacklist.dat"))));
    }

    // The recipe's own two processors a task: one task at a time. Shard 1 is
    // cancelled once its first file is logged; its other files are missing,
    // not half written. The same array again does those and skips the rest.
    void cancelled_task_is_finished_by_a_second_submission()
    {
        const QString output = work->in_work(QStringLiteral("ripresa"));
        const QString job = submit(output, {});
        QVERIFY(!job.isEmpty());
        constexpr int CANCELLED = 1;
        QTRY_VERIFY_WITH_TIMEOUT(!log_lines(output, CANCELLED).isEmpty() || finished(job), ARRAY_BOUND_MS);
        const Command cancel =
            cluster.client(QStringLiteral("scancel"), {QStringLiteral("%1_%2").arg(job).arg(CANCELLED)});
        QVERIFY2(cancel.exit_code == 0, cancel.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(finished(job), ARRAY_BOUND_MS);
        const QMap<int, TaskState> states = task_states(cluster, job);
        QCOMPARE(states.size(), TASKS);
        for (auto it = states.begin(); it != states.end(); ++it) {
            const QString expected = it.key() == CANCELLED ? QStringLiteral("CANCELLED") : QStringLiteral("COMPLETED");
            QVERIFY2(it.value().state == expected, qPrintable(describe(states)));
        }

        // The shard's files up to the cancel are whole, the later ones absent:
        // no copy without its report, no temporary file.
        QList<int> missing;
        QStringList expected_files;
        for (int i = 0; i < int(documents.size()); ++i) {
            if (i % TASKS == CANCELLED && (!missing.isEmpty() || !is_complete(output, i))) {
                missing << i;
                continue;
            }
            expected_files << QDir(output).relativeFilePath(output_of(output, i))
                           << QDir(output).relativeFilePath(report_of(output, i));
        }
        for (int shard = 0; shard < TASKS; ++shard)
            expected_files << QDir(output).relativeFilePath(shard_log(output, shard));
        expected_files.sort();
        QVERIFY2(!missing.isEmpty() && missing.front() != CANCELLED,
                 "the task was not cancelled in the middle of its shard");
        QCOMPARE(files_under(output), expected_files);
        std::vector<qsizetype> read_so_far(TASKS, 0);
        for (int shard = 0; shard < TASKS; ++shard)
            log_lines(output, shard, &read_so_far[size_t(shard)]);

        const QString again = submit(output, {});
        QVERIFY(!again.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(finished(again), ARRAY_BOUND_MS);
        for (const TaskState& task : task_states(cluster, again))
            QCOMPARE(task.state, QStringLiteral("COMPLETED"));

        // The second submission's lines: the missing files done, the others
        // skipped, each once.
        QList<int> done_again;
        for (int shard = 0; shard < TASKS; ++shard) {
            const QList<QJsonObject> lines = log_lines(output, shard, &read_so_far[size_t(shard)]);
            QList<int> expected;
            for (int i = shard; i < int(documents.size()); i += TASKS)
                expected << i;
            QCOMPARE(lines.size(), expected.size());
            for (int n = 0; n < int(lines.size()); ++n) {
                QCOMPARE(lines[n].value(QStringLiteral("file")).toString(), input_of(expected[n]));
                if (lines[n].value(QStringLiteral("status")).toString() == QLatin1String("done")) {
                    check_done_line(lines[n], output, expected[n]);
                    done_again << expected[n];
                } else {
                    QCOMPARE(lines[n].value(QStringLiteral("status")).toString(), QStringLiteral("skipped"));
                }
            }
            check_no_values(task_output(again, shard), QStringLiteral("task %1").arg(shard));
        }
        QCOMPARE(done_again, missing);
        check_outputs(output);
        check_summary(output);
    }

    void cleanupTestCase()
    {
        // Jobs, then daemons, by their PID files; none may be left.
        QVERIFY(cluster.stop());
    }
};

int main(int argc, char** argv)
{
    test::prepare_test_process();
    QCoreApplication app(argc, argv);
    if (const QString reason = cluster_unavailable(); !reason.isEmpty()) {
        if (qEnvironmentVariable("CELANTO_REQUIRE_CLUSTER") == QLatin1String("1")) {
            std::fprintf(stderr, "FAIL: no local Slurm cluster here, and CELANTO_REQUIRE_CLUSTER=1: %s\n",
                         qPrintable(reason));
            return 1;
        }
        std::printf("SKIP: no local Slurm cluster here: %s\n", qPrintable(reason));
        return SKIPPED;
    }
    TestClusterArray test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cluster_array.moc"

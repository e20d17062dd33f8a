// Saves that break for real: a file size limit makes writes fail with EFBIG,
// as a full disk does, and a read-only folder refuses the final rename.

#include "base/files.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace celanto;

namespace {

// Lowers the soft file size limit for one case; writes past it fail with
// EFBIG once SIGXFSZ is ignored.
class SizeLimit {
public:
    // Just the soft value goes down; the hard one is carried over from saved_, because an
    // unprivileged process may raise its soft limit again as far as the hard limit but no further.
    // The limit holds for the whole process, so keep the scope of this object short: a test log
    // redirected to a file is held to it too.
    explicit SizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

private:
    rlimit saved_{};
};

// Takes write permission away from a folder for one case.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        // 0555 keeps read and search, so files inside can still be listed and opened, while
        // creating, renaming or deleting an entry fails with EACCES. Root is not bound by these
        // bits, hence the running_as_root() skips in the cases that use this class.
        chmod(folder_.constData(), 0555);
    }
    // Write permission has to return before dir_ goes, or QTemporaryDir could not empty the
    // folder. The mode becomes a plain 0755, not the one found at the start.
    ~ReadOnlyFolder() { chmod(folder_.constData(), 0755); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QByteArray folder_;
};

// The message of the FileError that action throws; empty when it throws none.
QString failure_of(const std::function<void()>& action)
{
    // Just FileError is caught: another exception type passes through and fails the case, so a
    // message from here also proves the type that was thrown.
    try {
        action();
    } catch (const FileError& error) {
        return error.message();
    }
    return {};
}

// Temporaries get a name with a leading dot, so an empty list means that none was left behind.
// QDir::Hidden is needed because Qt leaves dot files out by default on Unix, and QDir::Files keeps
// the entries "." and ".." away.
QStringList hidden_files(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

bool running_as_root()
{
    return geteuid() == 0;
}

// umask() has no read-only form: it tells the old mask while setting a new one. So the mask goes
// to 0 and straight back; nothing else in the process may create files between the two calls.
mode_t current_umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Gives the nine rwx bits as an int, without file type or set-id bits, or -1 when stat() fails. No
// real mode equals -1, so a missing file fails the comparison instead of matching by chance.
int permissions_of(const QString& path)
{
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 0777);
}

// Sizes matter here: 9 + 3000 = 3009 bytes, 9 + 400 = 409 and 15 + 5000 = 5015. Under the
// SizeLimit of 4000 in a_failed_stage_leaves_nothing() the first two fit and the third does not.
// The different filler bytes also show up contents that landed under the wrong name.
const QByteArray PDF_BYTES = QByteArray("%PDF-1.7\n") + QByteArray(3000, 'p');
const QByteArray REPORT_BYTES = QByteArray("%PDF-1.7\n") + QByteArray(400, 'r');
const QByteArray JSON_BYTES = QByteArray(R"({"esito": "ok"})") + QByteArray(5000, ' ');

}  // namespace

// QtTest runs initTestCase() once and then each case, once per row where a _data slot exists. The
// first cases check the reason texts and write_file_atomically(), the later ones OutputFiles,
// which stages a set of files and then commits or drops it as a whole. Cases share just the parent
// folder and the counter, so one can run alone or in another order.
class TestOutputFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int case_ = 0;

    // A fresh folder per case, so that leftovers of one case cannot hide or
    // fake those of another.
    QString fresh_folder()
    {
        const QString folder = dir_.filePath(QStringLiteral("case-%1").arg(++case_));
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        test::prepare_test_process();
        QVERIFY(dir_.isValid());
        // By default SIGXFSZ ends the process. Ignored, it lets write() return with EFBIG instead,
        // which is what SizeLimit relies on, so this has to come before the first case.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    // Reasons

    void write_failure_reason_data()
    {
        QTest::addColumn<int>("error_number");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no space") << ENOSPC << "disco pieno";
        QTest::newRow("quota") << EDQUOT << "disco pieno";
        // EFBIG shares the text of a full disk; write_past_the_size_limit() builds on this when it
        // expects "disco pieno" from a lowered limit.
        QTest::newRow("size limit") << EFBIG << "disco pieno";
        QTest::newRow("access") << EACCES << "permesso negato";
        QTest::newRow("not permitted") << EPERM << "permesso negato";
        QTest::newRow("read-only file system") << EROFS << "permesso negato";
        QTest::newRow("other") << EIO << qt_error_string(EIO);
    }

    void write_failure_reason()
    {
        QFETCH(int, error_number);
        QFETCH(QString, reason);
        // The qualifier is needed: inside the class the plain name means this slot, which hides
        // the function under test.
        QCOMPARE(celanto::write_failure_reason(error_number), reason);
    }

    // write_file_atomically

    void writes_bytes_with_normal_permissions_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("bytes") << false;
        QTest::newRow("streamed") << true;
    }

    void writes_bytes_with_normal_permissions()
    {
        QFETCH(bool, streamed);
        const QString folder = fresh_folder();
        const QString path = QDir(folder).filePath(QStringLiteral("impostazioni.json"));
        // 200004 bytes: the streamed row sends 200 pieces of 1000 and a last one of 4, as mid()
        // stops at the end of the data. The closing "fine" makes a lost tail visible.
        const QByteArray bytes = QByteArray(200000, 'x') + "fine";
        if (streamed) {
            write_file_atomically(path, [&](QIODevice& device) {
                for (qsizetype at = 0; at < bytes.size(); at += 1000)
                    device.write(bytes.mid(at, 1000));
            });
        } else {
            write_file_atomically(path, bytes);
        }
        QCOMPARE(test::read_all(path), bytes);
        // With the common umask 022 this is 0666 & ~022 = 0644. A temporary created for its owner
        // alone (0600) and renamed as it is would fail here.
        QCOMPARE(permissions_of(path), int(0666 & ~current_umask()));
        QCOMPARE(hidden_files(folder), QStringList());
    }

    void write_past_the_size_limit_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QByteArray>("older");
        QTest::newRow("bytes, new file") << false << QByteArray();
        QTest::newRow("bytes, older file") << false << QByteArray("old content");
        QTest::newRow("streamed, new file") << true << QByteArray();
        QTest::newRow("streamed, older file") << true << QByteArray("old content");
    }

    void write_past_the_size_limit()
    {
        QFETCH(bool, streamed);
        QFETCH(QByteArray, older);
        const QString folder = fresh_folder();
        const QString path = QDir(folder).filePath(QStringLiteral("elenco.txt"));
        if (!older.isEmpty())
            write_file_atomically(path, older);
        const QByteArray bytes(4000, 'x');
        QString message;
        {
            // The block ends the limit before the checks start, and message lives outside it for
            // that reason. With 4000 bytes against a limit of 1000, part of the data fits before a
            // write fails.
            const SizeLimit limit(1000);
            if (streamed) {
                // A writer that ignores what write() returns must still fail.
                message = failure_of([&] {
                    write_file_atomically(path, [&](QIODevice& device) {
                        for (qsizetype at = 0; at < bytes.size(); at += 100)
                            device.write(bytes.mid(at, 100));
                    });
                });
            } else {
                message = failure_of([&] { write_file_atomically(path, bytes); });
            }
        }
        QVERIFY2(message.contains(QStringLiteral("disco pieno")), qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("Impossibile scrivere ") + QDir::toNativeSeparators(path)),
                 qPrintable(message));
        if (older.isEmpty())
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(test::read_all(path), older);
        QCOMPARE(hidden_files(folder), QStringList());
    }

    void producer_failure_keeps_its_message()
    {
        const QString folder = fresh_folder();
        const QString path = QDir(folder).filePath(QStringLiteral("rapporto.pdf"));
        const QString message = failure_of([&] {
            write_file_atomically(path, [](QIODevice& device) {
                device.write("%PDF-1.7 half of a");
                // failure_of() does not catch a std::runtime_error, so write_file_atomically() has
                // to turn it into a FileError that carries this text after the path.
                throw std::runtime_error("pagina illeggibile");
            });
        });
        QCOMPARE(message, QStringLiteral("Impossibile scrivere %1: pagina illeggibile").arg(path));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(hidden_files(folder), QStringList());
    }

    void missing_folder_is_named()
    {
        const QString folder = QDir(fresh_folder()).filePath(QStringLiteral("assente"));
        const QString path = QDir(folder).filePath(QStringLiteral("elenco.txt"));
        const QString message = failure_of([&] { write_file_atomically(path, QByteArray("x")); });
        QCOMPARE(message, QStringLiteral("Impossibile scrivere %1: la cartella %2 non esiste").arg(path, folder));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void read_only_folder_refuses_the_write()
    {
        if (running_as_root())
            QSKIP("root writes into read-only folders");
        const QString folder = fresh_folder();
        const QString path = QDir(folder).filePath(QStringLiteral("elenco.txt"));
        QString message;
        {
            const ReadOnlyFolder read_only(folder);
            message = failure_of([&] { write_file_atomically(path, QByteArray("x")); });
        }
        QVERIFY2(message.endsWith(QStringLiteral(": permesso negato")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(hidden_files(folder), QStringList());
    }

    // OutputFiles: staging

    void staged_files_are_hidden_beside_their_targets()
    {
        const QString folder = fresh_folder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
        QStringList staged;
        {
            OutputFiles files;
            files.stage(pdf, PDF_BYTES);
            const QString temporary = files.staged_file(pdf);
            // The same folder means the same file system, which rename() needs to put a file in
            // place in one step; a temporary elsewhere could force a copy.
            QCOMPARE(QFileInfo(temporary).absolutePath(), QFileInfo(pdf).absolutePath());
            QVERIFY2(QFileInfo(temporary).fileName().startsWith(QStringLiteral(".atto_anonimizzato.pdf.")),
                     qPrintable(temporary));
            // Readable before commit, and the target still untouched.
            QCOMPARE(test::read_all(temporary), PDF_BYTES);
            QVERIFY(!QFileInfo::exists(pdf));
            QVERIFY(files.staged_file(QDir(folder).filePath(QStringLiteral("altro.pdf"))).isEmpty());
            staged = hidden_files(folder);
        }
        QCOMPARE(staged.size(), 1);
        // Never committed: the destructor takes the temporary away.
        QCOMPARE(hidden_files(folder), QStringList());
        QVERIFY(!QFileInfo::exists(pdf));
    }

    void staging_a_path_again_replaces_it()
    {
        const QString folder = fresh_folder();
        const QString json = QDir(folder).filePath(QStringLiteral("esito.json"));
        OutputFiles files;
        files.stage(json, QByteArray("prima"));
        files.stage(json, QByteArray("seconda"));
        // One temporary, and that before commit(): the second stage() has already removed the file
        // of the first rather than leaving it for later.
        QCOMPARE(hidden_files(folder).size(), 1);
        files.commit();
        QCOMPARE(test::read_all(json), QByteArray("seconda"));
        QCOMPARE(hidden_files(folder), QStringList());
    }

    void a_failed_stage_leaves_nothing_data()
    {
        QTest::addColumn<bool>("older_files");
        QTest::newRow("new files") << false;
        QTest::newRow("older files") << true;
    }

    void a_failed_stage_leaves_nothing()
    {
        QFETCH(bool, older_files);
        const QString folder = fresh_folder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("atto.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_rapporto.pdf"));
        const QString json = QDir(folder).filePath(QStringLiteral("atto.json"));
        if (older_files) {
            for (const QString& path : {pdf, report, json})
                test::write_all(path, "older");
        }
        {
            OutputFiles files;
            QString message;
            {
                // Room for the PDF and the report, not for the JSON.
                const SizeLimit limit(4000);
                files.stage(pdf, PDF_BYTES);
                files.stage(report, REPORT_BYTES);
                // The limit applies to each file by itself: 3009 and 409 bytes pass, 5015 do not.
                // Just this call is wrapped, so a failure of the two above would end the case as
                // an unexpected exception.
                message = failure_of([&] { files.stage(json, JSON_BYTES); });
            }
            QVERIFY2(message.contains(QStringLiteral("disco pieno")), qPrintable(message));
            QVERIFY(message.contains(QDir::toNativeSeparators(json)));
            // The failed path is not recorded, while the two earlier files stay staged. Taking
            // those away is left to the destructor at the end of this block.
            QVERIFY(files.staged_file(json).isEmpty());
            QCOMPARE(hidden_files(folder).size(), 2);
        }
        QCOMPARE(hidden_files(folder), QStringList());
        for (const QString& path : {pdf, report, json}) {
            if (older_files)
                QCOMPARE(test::read_all(path), QByteArray("older"));
            else
                QVERIFY(!QFileInfo::exists(path));
        }
    }

    // OutputFiles: commit

    void commit_puts_every_file_in_place_data()
    {
        QTest::addColumn<bool>("older_files");
        QTest::newRow("new files") << false;
        QTest::newRow("older files") << true;
    }

    void commit_puts_every_file_in_place()
    {
        QFETCH(bool, older_files);
        const QString folder = fresh_folder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("atto.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_rapporto.pdf"));
        const QString json = QDir(folder).filePath(QStringLiteral("atto.json"));
        if (older_files) {
            for (const QString& path : {pdf, report, json})
                test::write_all(path, "older");
        }
        OutputFiles files;
        files.stage(pdf, PDF_BYTES);
        files.stage(report, REPORT_BYTES);
        files.stage(json, JSON_BYTES);
        for (const QString& path : {pdf, report, json}) {
            if (older_files)
                QCOMPARE(test::read_all(path), QByteArray("older"));
            else
                QVERIFY(!QFileInfo::exists(path));
        }
        files.commit();
        QCOMPARE(test::read_all(pdf), PDF_BYTES);
        QCOMPARE(test::read_all(report), REPORT_BYTES);
        QCOMPARE(test::read_all(json), JSON_BYTES);
        const int normal = int(0666 & ~current_umask());
        for (const QString& path : {pdf, report, json})
            QCOMPARE(permissions_of(path), normal);
        QCOMPARE(hidden_files(folder), QStringList());
    }

    void discard_after_commit_removes_the_set()
    {
        const QString folder = fresh_folder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("atto.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_rapporto.pdf"));
        OutputFiles files;
        files.stage(pdf, PDF_BYTES);
        files.stage(report, REPORT_BYTES);
        files.commit();
        // After commit() the set still knows its targets, so discard() removes the finished files,
        // not just temporaries.
        files.discard();
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(!QFileInfo::exists(report));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A rename that fails halfway through the set: the files already renamed
    // go, and older files come back. A folder in the way of the last target
    // makes its rename fail even for root.
    void failed_rename_rolls_the_set_back_data()
    {
        QTest::addColumn<bool>("older_files");
        QTest::newRow("new files") << false;
        QTest::newRow("older files") << true;
    }

    void failed_rename_rolls_the_set_back()
    {
        QFETCH(bool, older_files);
        const QString folder = fresh_folder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("atto.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_rapporto.pdf"));
        const QString json = QDir(folder).filePath(QStringLiteral("atto.json"));
        if (older_files) {
            test::write_all(pdf, "older pdf");
            test::write_all(report, "older report");
        }
        OutputFiles files;
        files.stage(pdf, PDF_BYTES);
        files.stage(report, REPORT_BYTES);
        files.stage(json, JSON_BYTES);
        // Placed after staging, so that stage() meets no obstacle and the failure falls into
        // commit(). rename() cannot put a file over a folder, and the file inside keeps the folder
        // from being removed as an empty one.
        test::write_all(QDir(json).filePath(QStringLiteral("occupato.txt")), "x");
        const QString message = failure_of([&] { files.commit(); });
        QVERIFY2(message.startsWith(QStringLiteral("Impossibile scrivere ") + QDir::toNativeSeparators(json)),
                 qPrintable(message));
        if (older_files) {
            QCOMPARE(test::read_all(pdf), QByteArray("older pdf"));
            QCOMPARE(test::read_all(report), QByteArray("older report"));
        } else {
            QVERIFY(!QFileInfo::exists(pdf));
            QVERIFY(!QFileInfo::exists(report));
        }
        QVERIFY(QFileInfo(json).isDir());
        // The object files is still alive here, so the failed commit() itself has cleared the
        // temporaries; the destructor has not run yet.
        QCOMPARE(hidden_files(folder), QStringList());
    }

    void read_only_folder_refuses_the_commit()
    {
        if (running_as_root())
            QSKIP("root renames in read-only folders");
        // Two folders, so that one refuses while the other accepts: files renamed in outputs have
        // to be taken back when the report fails.
        const QString outputs = fresh_folder();
        const QString reports = fresh_folder();
        const QString pdf = QDir(outputs).filePath(QStringLiteral("atto.pdf"));
        const QString json = QDir(outputs).filePath(QStringLiteral("atto.json"));
        const QString report = QDir(reports).filePath(QStringLiteral("atto_rapporto.pdf"));
        OutputFiles files;
        files.stage(pdf, PDF_BYTES);
        files.stage(json, JSON_BYTES);
        files.stage(report, REPORT_BYTES);
        QString message;
        {
            const ReadOnlyFolder read_only(reports);
            message = failure_of([&] { files.commit(); });
        }
        QVERIFY2(message.startsWith(QStringLiteral("Impossibile scrivere ") + QDir::toNativeSeparators(report)),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(": permesso negato")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(!QFileInfo::exists(json));
        QVERIFY(!QFileInfo::exists(report));
        // The folder reports is not checked: while it was read-only nothing in it could be
        // deleted, so the report's temporary may still be there at this point.
        QCOMPARE(hidden_files(outputs), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOutputFiles)
#include "test_output_files.moc"

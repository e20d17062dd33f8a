// The user-interface settings file: each writer keeps the others' sections,
// and the recent-files list behaves like a desktop program's.

#include "base/error.h"
#include "app/ui_prefs.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace celanto;

// The cases follow a UiPrefs through its life: read() or parse() gives sections of keys, helpers
// such as add_recent_file() change them, and text() or write() turns them back into lines. Slots
// that need a folder make a temporary one of their own. One side effect crosses cases: the
// recent-files slot changes the working folder, so the others use absolute paths.
class TestUiPrefs : public QObject {
    Q_OBJECT

private slots:
    void a_writer_keeps_the_other_sections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ui_prefs.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[window]\nfullscreen = 0\nMaximized=1\ngeometry = 1200x800+-8+-8\n\n[ui]\ntheme = dark\n");
        file.close();

        UiPrefs prefs = UiPrefs::read(path);
        // The key is spelt "Maximized" in the input: lookup ignores case, yet the spelling has to
        // survive the rewrite below.
        QCOMPARE(prefs.value(QStringLiteral("window"), QStringLiteral("maximized")), QStringLiteral("1"));
        add_recent_file(prefs, dir.filePath(QStringLiteral("atto.pdf")));
        set_last_folder(prefs, QStringLiteral("open"), dir.path());
        prefs.write(path);

        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        // Old sections keep their place and new ones follow in the order of the two calls above.
        // "Maximized=1" comes back as "Maximized = 1", and each section ends with a blank line,
        // even the last.
        QCOMPARE(written, QStringLiteral("[window]\nfullscreen = 0\nMaximized = 1\ngeometry = 1200x800+-8+-8\n\n"
                                         "[ui]\ntheme = dark\n\n[recent]\nfile1 = %1\n\n[folders]\nopen = %2\n\n")
                              .arg(dir.filePath(QStringLiteral("atto.pdf")), dir.path()));
    }

    void damaged_files_read_as_far_as_they_go_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("theme");
        QTest::newRow("text before any section") << "stray\n[ui]\ntheme = light\n"
                                                 << "light";
        QTest::newRow("a repeated key: the last wins") << "[ui]\ntheme = light\nTHEME = dark\n"
                                                       << "dark";
        QTest::newRow("a line without equals") << "[ui]\nnonsense\ntheme = system\n"
                                               << "system";
        QTest::newRow("binary rubbish") << QString::fromLatin1("\x01\x02[[\xff=\n") << QString();
    }

    void damaged_files_read_as_far_as_they_go()
    {
        QFETCH(QString, text);
        QFETCH(QString, theme);
        const UiPrefs prefs = UiPrefs::parse(text);
        // value() returns an optional; a missing key becomes an empty string here, which is what
        // the rubbish row expects.
        QCOMPARE(prefs.value(QStringLiteral("ui"), QStringLiteral("theme")).value_or(QString()), theme);
    }

    void recent_files_are_newest_first_without_repeats()
    {
        QTemporaryDir dir;
        UiPrefs prefs;
        for (int index = 1; index <= 12; ++index)
            add_recent_file(prefs, dir.filePath(QStringLiteral("doc%1.pdf").arg(index)));
        QStringList files = recent_files(prefs);
        // Twelve names go in and ten remain, doc12 down to doc3: the oldest two drop off. None of
        // these documents is created, so the list does not depend on their existing.
        QCOMPARE(files.size(), MAX_RECENT_FILES);
        QCOMPARE(files.front(), dir.filePath(QStringLiteral("doc12.pdf")));
        QCOMPARE(files.back(), dir.filePath(QStringLiteral("doc3.pdf")));

        // Reopening an older one brings it to the top, once; a relative name
        // of the same file is the same entry.
        QVERIFY(QDir::setCurrent(dir.path()));
        // The relative name is resolved against the working folder and so meets the entry already
        // in the list, which moves up; the length stays at the limit.
        add_recent_file(prefs, QStringLiteral("doc5.pdf"));
        files = recent_files(prefs);
        QCOMPARE(files.size(), MAX_RECENT_FILES);
        QCOMPARE(files.front(), dir.filePath(QStringLiteral("doc5.pdf")));
        QCOMPARE(files.count(dir.filePath(QStringLiteral("doc5.pdf"))), 1);

        remove_recent_file(prefs, dir.filePath(QStringLiteral("doc12.pdf")));
        QVERIFY(!recent_files(prefs).contains(dir.filePath(QStringLiteral("doc12.pdf"))));
        QCOMPARE(recent_files(UiPrefs::parse(prefs.text())), recent_files(prefs));

        // A name with a line break cannot be stored on one line: it is left out.
        add_recent_file(prefs, dir.filePath(QStringLiteral("a\nb.pdf")));
        QCOMPARE(recent_files(prefs).front(), dir.filePath(QStringLiteral("doc5.pdf")));

        clear_recent_files(prefs);
        QVERIFY(recent_files(prefs).isEmpty());
    }

    void a_failed_write_leaves_the_old_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ui_prefs.ini"));
        UiPrefs prefs;
        prefs.set_value(QStringLiteral("ui"), QStringLiteral("theme"), QStringLiteral("dark"));
        prefs.write(path);
        // The folder loses write permission while the file keeps its own, so an overwrite in place
        // would still succeed. The failure expected below shows that write() needs a new entry in
        // the folder, which leaves the old content whole.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        prefs.set_value(QStringLiteral("ui"), QStringLiteral("theme"), QStringLiteral("light"));
        bool failed = false;
        try {
            prefs.write(path);
        } catch (const FileError&) {
            failed = true;
        }
        // Comes before the checks below, since a failing QVERIFY or a QSKIP leaves the slot at
        // once and the temporary folder could then not be removed.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(failed);
        QCOMPARE(UiPrefs::read(path).value(QStringLiteral("ui"), QStringLiteral("theme")), QStringLiteral("dark"));
    }

    // A file that exists but cannot be read reads as empty; writing that back
    // would keep only the writer's own section.
    void an_unreadable_file_is_not_written_over()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ui_prefs.ini"));
        const QByteArray older = "[window]\nfullscreen = 0\n\n[recent]\nfile1 = /atti/a.pdf\n\n";
        test::write_all(path, older);
        // The folder lets anyone replace the file; the file lets no one read
        // it. Root reads anything: it checks as nobody for the while.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        // An empty flag set is mode 000, while 0x7777 above is rwx for everyone in Qt's flags. The
        // folder would thus allow a rename over the file, so the refusal has to come from write()
        // itself.
        QVERIFY(QFile::setPermissions(path, {}));
        const bool root = geteuid() == 0;
        QString message;
        {
            const int own_fsuid = root ? setfsuid(65534) : -1;
            // setfsuid() changes the user id for file access alone and returns the former one. The
            // guard puts it back even when a QVERIFY in this block returns early; otherwise later
            // file work would run as nobody.
            const auto restore = qScopeGuard([&] {
                if (root)
                    setfsuid(uid_t(own_fsuid));
            });
            // Has to be set before read(): the case fails if this exact warning does not arrive.
            QTest::ignoreMessage(QtWarningMsg,
                                 "Impostazioni dell'interfaccia non leggibili: si usano i valori predefiniti");
            UiPrefs prefs = UiPrefs::read(path);
            QVERIFY(prefs.text().isEmpty());
            prefs.set_value(QStringLiteral("ui"), QStringLiteral("theme"), QStringLiteral("dark"));
            try {
                prefs.write(path);
            } catch (const FileError& error) {
                message = error.message();
            }
        }
        QCOMPARE(message, QStringLiteral("Impossibile scrivere %1: il file esistente non è leggibile").arg(path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(test::read_all(path), older);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ui_prefs.ini")});
    }
};

// A main() of its own, because prepare_test_process() runs here before the QCoreApplication
// exists.
int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestUiPrefs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_prefs.moc"

/*
 * Checks the environment and logging helpers: system name, service addresses, data and resource
 * folders, and the log line format. Qt Test runs each slot once for every row of the slot with the
 * same name plus _data, and QFETCH reads the columns by name. Several tests change environment
 * variables or the current folder, which the whole process shares, so they work in temporary
 * folders and use a scope guard to undo the change before the next row runs.
 */
#include "base/environment.h"
#include "base/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;

class TestEnvironment : public QObject {
    Q_OBJECT

private slots:
    void detect_os_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("os");
        QTest::newRow("windows") << "Windows"
                                 << "Win";
        QTest::newRow("darwin") << "Darwin"
                                << "MacOS";
        QTest::newRow("linux") << "linux"
                               << "Linux";
        // A name outside the three known ones has to give "Unknown", not an empty text.
        QTest::newRow("other") << "FreeBSD"
                               << "Unknown";
    }

    void detect_os()
    {
        QFETCH(QString, name);
        QFETCH(QString, os);
        QCOMPARE(celanto::detect_os(name), os);
    }

    void detect_os_asks_the_running_system()
    {
#ifdef Q_OS_LINUX
        QCOMPARE(celanto::detect_os(), QStringLiteral("Linux"));
#else
        QSKIP("the expected name is known on Linux only");
#endif
    }

    void constants()
    {
        // These values are pinned on purpose: changing the version, its date or a limit in the
        // program means changing them here too.
        QCOMPARE(VERSION_STRING, QStringLiteral("Celanto v.1.3.1.1 (27-02-2026)"));
        QCOMPARE(TITLE_STRING, QStringLiteral("Celanto (v.1.3.1.1 del 27-02-2026)"));
        QCOMPARE(MAX_FILE_MB, 200);
        QCOMPARE(MAX_PAGES, 1000);
        QCOMPARE(MAX_XREF_OBJS, 200000);
    }

    void service_addresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("set") << "https://servizi.example/api";
        // An empty base is not replaced by a default, so the update check address becomes just
        // "/app/check".
        QTest::newRow("empty counts as set") << "";
    }

    void service_addresses()
    {
        QFETCH(QString, base);
        const ServiceAddresses env = celanto::service_addresses(base);
        QCOMPARE(env.update_check_url, base + "/app/check");
        QCOMPARE(env.update_download_url, base + "/app/download");
        QCOMPARE(env.tesseract_download_url, base + "/app/tesseract");
        // Only the ending is compared, so this check holds whatever address comes before it.
        QVERIFY(env.manual_url.endsWith(QStringLiteral("/tools/Manuale_Celanto.pdf")));
    }

    void user_data_dir_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<bool>("use_local");
        QTest::newRow("LOCALAPPDATA set") << true << true;
        // An empty LOCALAPPDATA must behave like an unset one: both rows expect the folder under
        // HOME.
        QTest::newRow("LOCALAPPDATA empty") << true << false;
        QTest::newRow("LOCALAPPDATA unset") << false << false;
    }

    void user_data_dir()
    {
        QFETCH(bool, set);
        QFETCH(bool, use_local);
        QTemporaryDir home;
        QTemporaryDir local;
        const QByteArray old_home = qgetenv("HOME");
        // Put back whatever happens below: a failed check returns early.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", old_home);
            qunsetenv("LOCALAPPDATA");
        });
        // HOME points to a temporary folder, so the fallback never creates anything in the real
        // home of whoever runs the tests.
        qputenv("HOME", home.path().toLocal8Bit());
        if (set)
            qputenv("LOCALAPPDATA", use_local ? local.path().toLocal8Bit() : QByteArray());
        else
            qunsetenv("LOCALAPPDATA");

        const QString expected = QDir((use_local ? local : home).path()).filePath(QStringLiteral("Celanto"));
        // The call has to create the folder as well as name it, which the isDir() check below
        // confirms.
        QCOMPARE(celanto::user_data_dir(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // An existing folder is reused, and what it holds is left alone.
        QFile keep(QDir(expected).filePath(QStringLiteral("whitelist.dat")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("Tribunale\n");
        keep.close();
        QCOMPARE(celanto::user_data_dir(), expected);
        // "Tribunale" is 9 bytes and the line feed makes 10, so a size of 10 shows that the second
        // call did not empty or replace the file.
        QCOMPARE(QFileInfo(keep.fileName()).size(), qint64(10));
    }

    // What each front end builds at start: the folders and the addresses,
    // with CELANTO_API_BASE read as it stands then.
    void environment_from_process_data()
    {
        QTest::addColumn<bool>("api_set");
        QTest::addColumn<QString>("api_base");
        QTest::addColumn<bool>("own_data_dir");
        // The columns say whether CELANTO_API_BASE is set, its value, and whether the caller
        // passes a data folder.
        QTest::newRow("defaults") << false << QString() << false;
        QTest::newRow("service base set") << true << "https://servizi.example/api" << false;
        QTest::newRow("service base empty counts as set") << true << "" << false;
        QTest::newRow("data folder given") << false << QString() << true;
    }

    void environment_from_process()
    {
        QFETCH(bool, api_set);
        QFETCH(QString, api_base);
        QFETCH(bool, own_data_dir);
        QTemporaryDir home;
        QTemporaryDir given;
        const QByteArray old_home = qgetenv("HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", old_home);
            qunsetenv("CELANTO_API_BASE");
        });
        qputenv("HOME", home.path().toLocal8Bit());
        if (api_set)
            qputenv("CELANTO_API_BASE", api_base.toUtf8());
        else
            qunsetenv("CELANTO_API_BASE");

        // An empty argument asks for the default user folder, which here is Celanto under the
        // temporary HOME.
        const Environment env = Environment::from_process(own_data_dir ? given.path() : QString());
        QCOMPARE(env.current_os, celanto::detect_os());
        QCOMPARE(env.resource_dir, base_dir());
        const QString user_folder = QDir(home.path()).filePath(QStringLiteral("Celanto"));
        QCOMPARE(env.data_dir, own_data_dir ? given.path() : user_folder);
        // A data folder of the caller's own leaves the user's alone.
        QCOMPARE(QFileInfo(user_folder).isDir(), !own_data_dir);
        // Without the variable the built-in base applies; the test asks only that it uses https,
        // so that address can change without breaking this row.
        if (api_set)
            QCOMPARE(env.services.update_check_url, api_base + "/app/check");
        else
            QVERIFY(env.services.update_check_url.startsWith(QStringLiteral("https://")));
        // Both sides must agree because the default layout is used: resource() starts from
        // env.resource_dir, checked above to equal base_dir().
        QCOMPARE(env.resource(QStringLiteral("assets"), QStringLiteral("img"), QStringLiteral("velisto.png")),
                 resource_path(QStringLiteral("assets"), QStringLiteral("img"), QStringLiteral("velisto.png")));
        QCOMPARE(env.data_file(QStringLiteral("blacklist.dat")),
                 QDir::toNativeSeparators(QDir(env.data_dir).filePath(QStringLiteral("blacklist.dat"))));
    }

    void resource_path_joins_parts()
    {
        const QString path =
            resource_path(QStringLiteral("assets"), QStringLiteral("img"), QStringLiteral("velisto.png"));
        QCOMPARE(path, QDir::toNativeSeparators(base_dir() + "/assets/img/velisto.png"));
        QVERIFY(QFileInfo(base_dir() + "/assets").isDir());
    }

    // Development builds read the source tree; installed ones read the
    // layout's folder taken from the executable's, whatever the current
    // folder, unless a packager announces an unpack folder that exists.
    void resource_layouts_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QString>("bundle");  // CELANTO_BUNDLE_DIR: "" unset, "temp" an existing folder
        QTest::addColumn<QString>("expected");
        // cleanPath() folds the "..": an executable in /opt/x/bin gives /opt/x/share/celanto. The
        // result must match base_dir() character for character.
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/celanto");
        QTest::newRow("development") << false << "" << QStringLiteral(CELANTO_SOURCE_DIR);
        QTest::newRow("development ignores an unpack folder") << false << "temp" << QStringLiteral(CELANTO_SOURCE_DIR);
        QTest::newRow("installed") << true << "" << installed;
        // "temp" is a placeholder, because the temporary folder is created only when the row runs;
        // resource_layouts() swaps in its real path in both columns.
        QTest::newRow("installed, unpack folder announced") << true << "temp"
                                                            << "temp";
        // An announced folder that does not exist is ignored, and the installed location is used
        // instead.
        QTest::newRow("installed, announced folder missing") << true << "/nonexistent/celanto-bundle" << installed;
    }

    void resource_layouts()
    {
        QFETCH(bool, packaged);
        QFETCH(QString, bundle);
        QFETCH(QString, expected);
        QTemporaryDir elsewhere;
        QTemporaryDir unpacked;
        const QString old_folder = QDir::currentPath();
        // Declared after the temporary folders, so it is destroyed before them: the process leaves
        // elsewhere before that folder is removed.
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(old_folder);
            qunsetenv("CELANTO_BUNDLE_DIR");
        });
        // Moving to an unrelated folder makes the comparison fail if the result depends on the
        // current folder.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        if (bundle == QLatin1String("temp"))
            bundle = unpacked.path();
        if (expected == QLatin1String("temp"))
            expected = unpacked.path();
        if (bundle.isEmpty())
            qunsetenv("CELANTO_BUNDLE_DIR");
        else
            qputenv("CELANTO_BUNDLE_DIR", bundle.toLocal8Bit());

        const ResourceLayout layout = packaged ? ResourceLayout::beside_executable(QStringLiteral("../share/celanto"))
                                               : ResourceLayout::source_tree();
        QCOMPARE(base_dir(layout), expected);
        // Passing a data folder keeps from_process() from creating the user's own, as
        // environment_from_process() checks.
        const Environment env = Environment::from_process(elsewhere.path(), layout);
        QCOMPARE(env.resource_dir, expected);
        QCOMPARE(env.packaged, packaged);
        QCOMPARE(env.resource(QStringLiteral("certs"), QStringLiteral("cacert.pem")),
                 QDir::toNativeSeparators(expected + "/certs/cacert.pem"));
    }

    void base_dir_without_layout_is_the_development_one()
    {
        QCOMPARE(base_dir(), base_dir(ResourceLayout::source_tree()));
        QVERIFY(!Environment::from_process(QDir::tempPath()).packaged);
    }

    void log_line_format_data()
    {
        // The message type travels as a plain int and is cast back to QtMsgType in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("info") << int(QtInfoMsg) << "2026-02-27 09:15:02,481 - INFO - Avvio";
        QTest::newRow("warning") << int(QtWarningMsg) << "2026-02-27 09:15:02,481 - WARNING - Avvio";
        // QtCriticalMsg is written as ERROR, and in every row a comma, not a point, separates the
        // milliseconds.
        QTest::newRow("error") << int(QtCriticalMsg) << "2026-02-27 09:15:02,481 - ERROR - Avvio";
    }

    void log_line_format()
    {
        QFETCH(int, type);
        QFETCH(QString, line);
        // The fixed time has single-digit month, hour and second, so the expected line also proves
        // the zero padding: 9:15:2 and 481 ms become 09:15:02,481.
        const QDateTime when(QDate(2026, 2, 27), QTime(9, 15, 2, 481));
        QCOMPARE(format_log_line(when, QtMsgType(type), QStringLiteral("Avvio")), line);
    }
};

// Creates a QCoreApplication, which applicationDirPath() needs, without requiring a display. The
// .moc include must stay after the class, since a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way.
QTEST_GUILESS_MAIN(TestEnvironment)
#include "test_environment.moc"

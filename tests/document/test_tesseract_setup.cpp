// Finding the OCR engine: the search of each system over a scripted file
// system, the Linux search end to end with small programs made by the test
// (one that answers, one that fails, one that hangs), PATH and
// TESSDATA_PREFIX, reading the engine's version, and version equality.

#include "document/tesseract_setup.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>

using namespace celanto;

// Both types appear as table columns, which Qt Test can store only for declared metatypes.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(celanto::EngineCheck)

using celanto::test::ScopedEnv;

namespace {

// A file system and environment given by the test; records every probe as
// "program|TESSDATA_PREFIX of the run".
class ScriptedHost final : public EngineHost {
public:
    // Files and folders are plain sets of strings. Nothing is looked up on the real disk, so
    // Windows and macOS paths can be tested on any system.
    QSet<QString> files;
    QSet<QString> dirs;
    std::map<QString, QString> on_path;
    // The programs whose probe succeeds. This is separate from files, so that a program can exist
    // and still fail.
    QSet<QString> working;
    QStringList probes;
    QStringList library_dirs;
    std::map<QString, QString> environment;

    bool is_file(const QString& path) const override { return files.contains(path); }
    bool is_dir(const QString& path) const override { return dirs.contains(path); }
    // Looks only in the scripted map and ignores the scripted PATH, so a changed PATH does not
    // affect what is found.
    QString find_on_path(const QString& program) const override
    {
        const auto it = on_path.find(program);
        return it == on_path.end() ? QString() : it->second;
    }
    bool probe(const QString& exe, const QString& tessdata_dir) const override
    {
        // The interface declares probe const, but the call has to be recorded. The cast is valid
        // because the tests create their hosts as non-const objects.
        const_cast<ScriptedHost*>(this)->probes << exe + QLatin1Char('|') + tessdata_dir;
        return working.contains(exe);
    }
    // Only records the folder; the change to PATH is checked separately through the environment
    // map.
    void add_library_dir(const QString& dir) override { library_dirs << dir; }
    QString env(const char* name) const override
    {
        const auto it = environment.find(QString::fromLatin1(name));
        return it == environment.end() ? QString() : it->second;
    }
    // Writes to the host's own map, so the environment of the test process stays as it was.
    void set_env(const char* name, const QString& value) override { environment[QString::fromLatin1(name)] = value; }
};

// An executable shell script in dir.
QString write_program(const QString& dir, const QString& name, const QByteArray& body)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + "\n") < 0)
        return {};
    // The file must be closed before it runs, because Linux refuses to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

const QString WIN_FIXED = QStringLiteral("C:\\Program Files\\Tesseract-OCR\\tesseract.exe");
const QString WIN_FIXED_DIR = QStringLiteral("C:\\Program Files\\Tesseract-OCR");
const QString WIN_X86 = QStringLiteral("C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe");
const QString WIN_X86_DIR = QStringLiteral("C:\\Program Files (x86)\\Tesseract-OCR");
// The private copy lies under the program folder, which the tests pass as /app.
const QString VENDOR = QStringLiteral("/app/vendor/tesseract/tesseract.exe");
const QString VENDOR_DIR = QStringLiteral("/app/vendor/tesseract");

}  // namespace

class TestTesseractSetup : public QObject {
    Q_OBJECT

private slots:
    // ---- The search of each system, over a scripted file system -----------

    void discovery_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("on_path");  // where the search path finds the engine; empty: nowhere
        QTest::addColumn<QStringList>("working");
        QTest::addColumn<QString>("program");      // empty: nothing found
        QTest::addColumn<QString>("tessdata");     // TESSDATA_PREFIX afterwards ("/own" was the user's)
        QTest::addColumn<QString>("path_prefix");  // put in front of PATH; empty: PATH unchanged
        QTest::addColumn<QStringList>("probes");

        // The data folder exists beside the private copy, so the probe already receives it. The
        // first success ends the search, and the fixed place is never probed.
        QTest::newRow("Windows: the private copy wins, its folder first on PATH")
            << "Win" << QStringList{VENDOR, WIN_FIXED}
            << QStringList{VENDOR_DIR, VENDOR_DIR + "/tessdata", WIN_FIXED_DIR} << QString()
            << QStringList{VENDOR, WIN_FIXED} << VENDOR << VENDOR_DIR + "/tessdata" << VENDOR_DIR
            << QStringList{VENDOR + "|" + VENDOR_DIR + "/tessdata"};
        // The private copy exists but does not answer, so the search moves on. Neither program has
        // a data folder beside it: both probes end in an empty field and the user's
        // TESSDATA_PREFIX stays.
        QTest::newRow("Windows: a failing private copy, then the search path")
            << "Win" << QStringList{VENDOR, "D:\\Tools\\tesseract.exe"} << QStringList{VENDOR_DIR, "D:\\Tools"}
            << "D:\\Tools\\tesseract.exe" << QStringList{"D:\\Tools\\tesseract.exe"} << "D:\\Tools\\tesseract.exe"
            << "/own"
            << "D:\\Tools" << QStringList{VENDOR + "|", "D:\\Tools\\tesseract.exe|"};
        QTest::newRow("Windows: the second fixed place when the first is missing")
            << "Win" << QStringList{WIN_X86} << QStringList{WIN_X86_DIR, WIN_X86_DIR + "\\tessdata"} << QString()
            << QStringList{WIN_X86} << WIN_X86 << WIN_X86_DIR + "\\tessdata" << WIN_X86_DIR
            << QStringList{WIN_X86 + "|" + WIN_X86_DIR + "\\tessdata"};
        // Both places are probed once, in order. As nothing answers, PATH and TESSDATA_PREFIX must
        // keep their values.
        QTest::newRow("Windows: nothing answers")
            << "Win" << QStringList{WIN_FIXED, WIN_X86} << QStringList{WIN_FIXED_DIR} << QString() << QStringList{}
            << QString() << "/own" << QString() << QStringList{WIN_FIXED + "|", WIN_X86 + "|"};
        // Two data folders exist, and the one under share wins over the one beside the program.
        // Here the probe runs without a data folder; the variable is set only after a program has
        // been chosen.
        QTest::newRow("macOS: Homebrew with its share/tessdata")
            << "MacOS" << QStringList{"/opt/homebrew/bin/tesseract"}
            << QStringList{"/opt/homebrew/share/tessdata", "/opt/homebrew/bin/tessdata"} << QString()
            << QStringList{"/opt/homebrew/bin/tesseract"} << "/opt/homebrew/bin/tesseract"
            << "/opt/homebrew/share/tessdata" << QString() << QStringList{"/opt/homebrew/bin/tesseract|"};
        QTest::newRow("macOS: the search path first, tessdata beside it")
            << "MacOS" << QStringList{"/Users/avv/bin/tesseract", "/usr/local/bin/tesseract"}
            << QStringList{"/Users/avv/bin/tessdata"} << "/Users/avv/bin/tesseract"
            << QStringList{"/Users/avv/bin/tesseract", "/usr/local/bin/tesseract"} << "/Users/avv/bin/tesseract"
            << "/Users/avv/bin/tessdata" << QString() << QStringList{"/Users/avv/bin/tesseract|"};
        // The engine on the search path is also the first fixed place. The list is not cleared of
        // duplicates, so the same failing program is probed twice before the next one answers.
        QTest::newRow("macOS: a failing engine on the search path is tried twice")
            << "MacOS" << QStringList{"/opt/homebrew/bin/tesseract", "/usr/local/bin/tesseract"} << QStringList{}
            << "/opt/homebrew/bin/tesseract" << QStringList{"/usr/local/bin/tesseract"} << "/usr/local/bin/tesseract"
            << "/own" << QString()
            << QStringList{"/opt/homebrew/bin/tesseract|", "/opt/homebrew/bin/tesseract|", "/usr/local/bin/tesseract|"};
        QTest::newRow("Linux: of two data folders, the first")
            << "Linux" << QStringList{"/usr/bin/tesseract"}
            << QStringList{"/usr/share/tessdata", "/usr/share/tesseract-ocr/5/tessdata"} << QString()
            << QStringList{"/usr/bin/tesseract"} << "/usr/bin/tesseract"
            << "/usr/share/tessdata" << QString() << QStringList{"/usr/bin/tesseract|"};
        QTest::newRow("Linux: version 4 data")
            << "Linux" << QStringList{"/usr/local/bin/tesseract"}
            << QStringList{"/usr/share/tesseract-ocr/4.00/tessdata"} << QString()
            << QStringList{"/usr/local/bin/tesseract"} << "/usr/local/bin/tesseract"
            << "/usr/share/tesseract-ocr/4.00/tessdata" << QString() << QStringList{"/usr/local/bin/tesseract|"};
        QTest::newRow("Linux: data beside the program")
            << "Linux" << QStringList{"/opt/ocr/bin/tesseract"} << QStringList{"/opt/ocr/bin/tessdata"}
            << "/opt/ocr/bin/tesseract" << QStringList{"/opt/ocr/bin/tesseract"} << "/opt/ocr/bin/tesseract"
            << "/opt/ocr/bin/tessdata" << QString() << QStringList{"/opt/ocr/bin/tesseract|"};
        // No data folder is found, so the variable is left alone and not emptied.
        QTest::newRow("Linux: a program without data keeps the user's")
            << "Linux" << QStringList{"/usr/bin/tesseract"} << QStringList{} << QString()
            << QStringList{"/usr/bin/tesseract"} << "/usr/bin/tesseract"
            << "/own" << QString() << QStringList{"/usr/bin/tesseract|"};
        // The program exists and would answer, but for an unknown system there is no list of
        // places, so not even one probe is made.
        QTest::newRow("an unknown system searches nothing")
            << "Unknown" << QStringList{"/usr/bin/tesseract"} << QStringList{} << QString()
            << QStringList{"/usr/bin/tesseract"} << QString() << "/own" << QString() << QStringList{};
    }
    void discovery()
    {
        QFETCH(QString, os);
        QFETCH(QStringList, files);
        QFETCH(QStringList, dirs);
        QFETCH(QString, on_path);
        QFETCH(QStringList, working);
        QFETCH(QString, program);
        QFETCH(QString, tessdata);
        QFETCH(QString, path_prefix);
        QFETCH(QStringList, probes);

        // A search changes its host, both the environment and the list of probes. Building a new
        // host for each run lets the second search start from the same state as the first.
        const auto scripted = [&] {
            ScriptedHost host;
            host.files = QSet<QString>(files.begin(), files.end());
            host.dirs = QSet<QString>(dirs.begin(), dirs.end());
            host.working = QSet<QString>(working.begin(), working.end());
            // The search asks for tesseract.exe on Windows and for tesseract elsewhere, so the
            // scripted entry must use the matching name.
            if (!on_path.isEmpty())
                host.on_path[os == QLatin1String("Win") ? QStringLiteral("tesseract.exe")
                                                        : QStringLiteral("tesseract")] = on_path;
            host.environment = {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")},
                                {QStringLiteral("TESSDATA_PREFIX"), QStringLiteral("/own")}};
            return host;
        };
        ScriptedHost host = scripted();

        // The expected warning has to be announced before the call. Each announcement covers one
        // message, so it is repeated before the second search, and Qt Test fails the slot if the
        // warning does not come.
        if (os == QLatin1String("Unknown"))
            QTest::ignoreMessage(QtWarningMsg,
                                 "[Tesseract] SO non riconosciuto: configurazione automatica non disponibile.");
        const EngineSetup setup = _prepare_tesseract(os, QStringLiteral("/app"), host);

        // No find is an empty optional, turned into an empty string here so that it can be
        // compared with the empty column.
        QCOMPARE(setup.program.value_or(QString()), program);
        QCOMPARE(host.probes, probes);
        QCOMPARE(host.env("TESSDATA_PREFIX"), tessdata);
        // PATH and the library folders change together or not at all. With a prefix, the old PATH
        // must still follow the new folder after the separator.
        if (path_prefix.isEmpty()) {
            QCOMPARE(host.env("PATH"), QStringLiteral("/usr/bin"));
            QVERIFY(host.library_dirs.isEmpty());
        } else {
            QCOMPARE(host.env("PATH"), path_prefix + QDir::listSeparator() + QStringLiteral("/usr/bin"));
            QCOMPARE(host.library_dirs, QStringList{path_prefix});
        }

        // The start-up step the programs share runs the same search, and
        // without a find runs the engine's plain name.
        ScriptedHost start_up = scripted();
        if (os == QLatin1String("Unknown"))
            QTest::ignoreMessage(QtWarningMsg,
                                 "[Tesseract] SO non riconosciuto: configurazione automatica non disponibile.");
        QCOMPARE(discover_engine_program(os, QStringLiteral("/app"), start_up),
                 program.isEmpty() ? QStringLiteral("tesseract") : program);
        QCOMPARE(start_up.probes, probes);
        QCOMPARE(start_up.env("TESSDATA_PREFIX"), tessdata);
    }

    // ---- The Linux search with real programs -------------------------------

    void linux_search_with_real_programs_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("answers") << QByteArray("echo 'tesseract 5.5.0'") << true;
        QTest::newRow("exits with 1") << QByteArray("echo broken >&2; exit 1") << false;
        // With exec the sleep replaces the shell, so ending the probed process ends the sleep as
        // well. The full path is needed because PATH holds only the temporary folder during this
        // test.
        QTest::newRow("hangs past the probe's time-out") << QByteArray("exec /bin/sleep 30") << false;
    }
    void linux_search_with_real_programs()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, chosen);
        QTemporaryDir dir;
        const QString program = write_program(dir.path(), QStringLiteral("tesseract"), script);
        QVERIFY(!program.isEmpty());
        // The data folder lies beside the program, the last place where the search looks for data.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tessdata")));
        // With only the temporary folder on PATH, the lookup by name can find no engine but the
        // one written here.
        const ScopedEnv path("PATH", dir.path());
        const ScopedEnv tessdata("TESSDATA_PREFIX", QStringLiteral("/own"));

        SystemEngineHost host;
        const EngineSetup setup = _prepare_tesseract(QStringLiteral("Linux"), QString(), host);

        // The system's data folders come before the one beside the program.
        QString expected_data;
        // The expected folder depends on the machine: the loop repeats the search order on the
        // real disk and takes the first folder that exists. With none of the system folders
        // installed, it is the one beside the program.
        for (const QString& place :
             {QStringLiteral("/usr/share/tessdata"), QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"),
              QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata"),
              QDir(dir.path()).filePath(QStringLiteral("tessdata"))})
            if (QFileInfo(place).isDir()) {
                expected_data = place;
                break;
            }
        if (chosen) {
            QCOMPARE(setup.program.value_or(QString()), program);
            QCOMPARE(qEnvironmentVariable("TESSDATA_PREFIX"), expected_data);
        } else {
            // The failing program must not be chosen. On a machine without an engine the result
            // may be empty, which also differs from it.
            QVERIFY(setup.program != program);
            // The next place in the list: the installed engine, when there is one.
            if (QFileInfo(QStringLiteral("/usr/bin/tesseract")).isFile())
                QCOMPARE(setup.program.value_or(QString()), QStringLiteral("/usr/bin/tesseract"));
        }
        // Only Windows changes the search path.
        QCOMPARE(qEnvironmentVariable("PATH"), dir.path());
    }

    void add_dll_dir_puts_the_folder_first_on_path_data()
    {
        QTest::addColumn<QString>("folder");  // "temp": an existing folder
        QTest::addColumn<bool>("added");
        QTest::newRow("existing folder") << "temp" << true;
        QTest::newRow("missing folder") << "/no/such/folder" << false;
        QTest::newRow("empty") << "" << false;
    }
    void add_dll_dir_puts_the_folder_first_on_path()
    {
        QFETCH(QString, folder);
        QFETCH(bool, added);
        QTemporaryDir dir;
        // The table is filled before the temporary folder exists, so the word temp stands for it
        // and is replaced here.
        if (folder == QLatin1String("temp"))
            folder = dir.path();
        const ScopedEnv path("PATH", QStringLiteral("/usr/bin:/bin"));
        SystemEngineHost host;
        // A folder that is empty or missing must leave PATH exactly as it was; only an existing
        // one is put in front.
        _add_dll_dir(folder, host);
        QCOMPARE(qEnvironmentVariable("PATH"), added ? folder + QDir::listSeparator() + QStringLiteral("/usr/bin:/bin")
                                                     : QStringLiteral("/usr/bin:/bin"));
    }

    // The Windows probe hands the data folder to the run only when it exists.
    void windows_probe_sets_data_folder_only_when_it_exists()
    {
        ScriptedHost host;
        host.dirs = {QStringLiteral("C:\\ocr\\tessdata")};
        host.working = {QStringLiteral("C:\\ocr\\tesseract.exe")};
        QVERIFY(_works(QStringLiteral("C:\\ocr\\tesseract.exe"), QStringLiteral("C:\\ocr\\tessdata"), host));
        QVERIFY(!_works(QStringLiteral("C:\\other\\tesseract.exe"), QStringLiteral("C:\\other\\tessdata"), host));
        // The first folder is in the scripted set and reaches the probe. The second is not, so its
        // probe has nothing after the bar, though the caller passed a path.
        QCOMPARE(host.probes, (QStringList{QStringLiteral("C:\\ocr\\tesseract.exe|C:\\ocr\\tessdata"),
                                           QStringLiteral("C:\\other\\tesseract.exe|")}));
    }

    // The probe's environment really carries the data folder.
    void real_probe_passes_the_data_folder()
    {
        QTemporaryDir dir;
        const QString data = QDir(dir.path()).filePath(QStringLiteral("tessdata"));
        QVERIFY(QDir().mkpath(data));
        // The script is a single shell test: it exits with 0 only if TESSDATA_PREFIX equals the
        // data folder. The quotes keep a path with spaces in one piece.
        const QString program = write_program(dir.path(), QStringLiteral("tesseract.exe"),
                                              "[ \"$TESSDATA_PREFIX\" = '" + data.toUtf8() + "' ]");
        SystemEngineHost host;
        QVERIFY(_works(program, data, host));
        // The same program without a data folder must fail. This shows that the success above came
        // from the variable and not from the program merely running.
        QVERIFY(!_works(program, QString(), host));
    }

    // ---- The installed engine's version ------------------------------------

    void engine_version_data()
    {
        QTest::addColumn<QByteArray>("script");  // empty: no such program
        QTest::addColumn<std::optional<QString>>("version");
        // The version is taken from the first line; the library named on the second line does not
        // count.
        QTest::newRow("usual first line") << QByteArray("echo 'tesseract 5.5.0'; echo ' leptonica-1.82.0'")
                                          << std::optional<QString>(QStringLiteral("5.5.0"));
        // The leading v is dropped and the suffix stays: v5.0.0-alpha.20201127 gives
        // 5.0.0-alpha.20201127. Shortening it to numbers is left to _norm_ver.
        QTest::newRow("prefix and suffix kept for comparison")
            << QByteArray("echo 'tesseract v5.0.0-alpha.20201127'")
            << std::optional<QString>(QStringLiteral("5.0.0-alpha.20201127"));
        // The version must be found on standard error too, not only on standard output.
        QTest::newRow("on standard error")
            << QByteArray("echo 'tesseract 4.1.1' >&2") << std::optional<QString>(QStringLiteral("4.1.1"));
        // The exit code decides: a version printed by a program that then fails is not used.
        QTest::newRow("fails") << QByteArray("echo 'tesseract 5.5.0'; exit 1") << std::optional<QString>();
        // A program that succeeds without output gives no version, the same answer as for a
        // failing or missing one.
        QTest::newRow("says nothing") << QByteArray("true") << std::optional<QString>();
        QTest::newRow("no such program") << QByteArray() << std::optional<QString>();
    }
    void engine_version()
    {
        QFETCH(QByteArray, script);
        QFETCH(std::optional<QString>, version);
        QTemporaryDir dir;
        // For the empty script the path points into the new folder at a file that was never
        // created.
        const QString program = script.isEmpty() ? dir.filePath(QStringLiteral("missing"))
                                                 : write_program(dir.path(), QStringLiteral("tesseract"), script);
        QCOMPARE(query_engine_version(program), version);
    }

    void norm_ver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<long long>>("numbers");
        QTest::newRow("plain") << "5.5.0" << QList<long long>{5, 5, 0};
        // The build number stays as a fourth element, so 5.5.0 and 5.5.0.20241111 give lists of
        // different length.
        QTest::newRow("build number") << "5.5.0.20241111" << QList<long long>{5, 5, 0, 20241111};
        QTest::newRow("leading v") << "v5.5.0" << QList<long long>{5, 5, 0};
        // Reading stops at the first character that is neither a digit nor a dot, so the 1 in rc1
        // is not taken as a further number.
        QTest::newRow("suffix") << "5.3.0-rc1" << QList<long long>{5, 3, 0};
        QTest::newRow("first run only") << "tesseract 4.1.1 leptonica-1.82.0" << QList<long long>{4, 1, 1};
        // Text without digits gives a single 0 and not an empty list.
        QTest::newRow("no digits") << "sconosciuta" << QList<long long>{0};
        QTest::newRow("empty") << "" << QList<long long>{0};
        // The empty piece after the last dot is dropped and does not become a 0.
        QTest::newRow("trailing dot") << "5." << QList<long long>{5};
    }
    void norm_ver()
    {
        QFETCH(QString, text);
        QFETCH(QList<long long>, numbers);
        // The function returns a std::vector while the column is a QList, so the numbers are
        // copied before the comparison.
        const std::vector<long long> got = _norm_ver(text);
        QCOMPARE(QList<long long>(got.begin(), got.end()), numbers);
    }

    void start_up_comparison_data()
    {
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<QString>("required");
        QTest::addColumn<celanto::EngineCheck>("outcome");
        using O = std::optional<QString>;
        QTest::newRow("missing") << O() << "5.5.0" << EngineCheck::Missing;
        // A missing engine is reported even when no version is required, so this check has to come
        // before the one for an empty requirement.
        QTest::newRow("missing, nothing required") << O() << "" << EngineCheck::Missing;
        // The comparison is for equal lists, not for a common beginning: 5, 5, 0 differs from 5,
        // 5, 0, 20241111.
        QTest::newRow("build number differs") << O("5.5.0") << "5.5.0.20241111" << EngineCheck::VersionMismatch;
        // A newer engine is a mismatch as well, because the requirement is an exact version and
        // not a minimum.
        QTest::newRow("newer counts too") << O("5.6.0") << "5.5.0" << EngineCheck::VersionMismatch;
        QTest::newRow("v prefix ignored") << O("v5.5.0") << "5.5.0" << EngineCheck::Fine;
        QTest::newRow("suffix ignored") << O("5.5.0-rc1") << "5.5.0" << EngineCheck::Fine;
        // An empty requirement accepts any installed version. It needs its own case, since as
        // numbers it would be 0 and would differ from 3, 0.
        QTest::newRow("nothing required") << O("3.0") << "" << EngineCheck::Fine;
    }
    void start_up_comparison()
    {
        QFETCH(std::optional<QString>, installed);
        QFETCH(QString, required);
        QFETCH(celanto::EngineCheck, outcome);
        QCOMPARE(compare_engine_versions(installed, required), outcome);
    }
};

QTEST_GUILESS_MAIN(TestTesseractSetup)
#include "test_tesseract_setup.moc"

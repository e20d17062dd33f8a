// The Debian package built from this build folder with CPack, unpacked with
// dpkg -x into a scratch root far from the source tree, and run from there:
// its fields, its layout, the installed programs on a document the test
// writes, the launcher, the AppStream description, the manual pages and
// lintian's verdict.

#include "base/environment.h"
#include "detection/heuristic_lists.h"
#include "tests/tools/batch_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;
using namespace celanto::test;

namespace {

struct Run {
    int exit_code = -1;  // -1 when the program crashed, hung or did not start
    QByteArray out;
    QByteArray err;
};

// A guard against a hung program, not a measure of speed.
constexpr int PROCESS_LIMIT_MS = 600000;

// Runs a program to its end and collects what it printed. It does not fail a test itself: a
// program that cannot start or hangs leaves exit_code at -1 and puts the reason in err, so callers
// have to check the code before they trust the output.
Run run(const QString& program, const QStringList& arguments, const QString& folder = QString(),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted() || !process.waitForFinished(PROCESS_LIMIT_MS)) {
        // The process is killed and waited for, since a QProcess must not be destroyed while its
        // program is still running.
        process.kill();
        process.waitForFinished();
        result.err = process.errorString().toUtf8();
        return result;
    }
    // exitCode() has a meaning only after a normal exit; a crash is reported as -1.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A file that cannot be opened reads as empty, so a check for its content fails with no need for a
// separate one.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under folder, relative to it, sorted.
QStringList files_under(const QString& folder)
{
    QStringList files;
    // Hidden files are listed too, so a dot file written beside the program does not go unnoticed.
    // Sorting makes two listings comparable, as the iterator promises no order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The long and short option names in a text: "--json", "-o".
QSet<QString> option_names(const QString& text)
{
    QSet<QString> names;
    static const QRegularExpression option(QStringLiteral(R"((?:^|[\s,])(--?[a-z][a-z-]*))"));
    for (auto match = option.globalMatch(text); match.hasNext();)
        names.insert(match.next().captured(1));
    return names;
}

// The option lines of celanto-batch --help: from "Options:" to the next
// heading, each entry's names before its description.
QSet<QString> help_options(const QString& help)
{
    QStringList heads;
    bool in_options = false;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Options:")) {
            in_options = true;
            continue;
        }
        // The next heading is the first line after Options: that is neither empty nor indented.
        if (in_options && !line.isEmpty() && !line.startsWith(QLatin1Char(' ')))
            break;
        if (in_options && line.startsWith(QLatin1String("  -")))
            heads << line.section(QStringLiteral("  "), 1, 1);
    }
    return option_names(heads.join(QLatin1Char('\n')));
}

// The option entries of a manual page's roff source: the tag line after each
// .TP in the options section.
QSet<QString> manual_options(const QString& roff, const QString& section)
{
    QStringList tags;
    bool in_section = false;
    bool tag_next = false;
    for (QString line : roff.split(QLatin1Char('\n'))) {
        // Roff writes the minus of an option as \-. It has to become a plain hyphen before the
        // names can be matched with those from --help.
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        if (line.startsWith(QLatin1String(".SH"))) {
            // The heading may be quoted or not: .SH OPZIONI and .SH "OPZIONI" both give OPZIONI. A
            // heading of another section ends the search.
            in_section = line.mid(3).trimmed().remove(QLatin1Char('"')) == section;
            continue;
        }
        if (!in_section)
            continue;
        if (line.startsWith(QLatin1String(".TP"))) {
            tag_next = true;
            continue;
        }
        if (tag_next)
            tags << line;
        // The tag is the one line after .TP; the lines below it are the description and may
        // mention other options.
        tag_next = false;
    }
    return option_names(tags.join(QLatin1Char('\n')));
}

QString describe(const QSet<QString>& names)
{
    // A QSet has no fixed order, so the names are sorted to make two lists in a message easy to
    // compare.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' '));
}

}  // namespace

// initTestCase builds and unpacks the package once, and the tests then work on package_ or on the
// tree under root_. The unpacked tree is shared and the batch test adds a line to its whitelist,
// so a test that compares that file's content would have to allow for it.
class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;  // under the system's temporary folder
    // Path of the .deb file itself, for the tools that judge the package as a whole.
    QString package_;
    // Folder the package is unpacked into, standing in for / of an installed system.
    QString root_;

    QString installed(const QString& path) const { return QDir(root_).filePath(path); }

    // A user of the installed programs: a home of their own, and no
    // development folder anywhere near.
    QProcessEnvironment user_environment(const QString& home) const
    {
        // Starts from the system's environment, so PATH still leads to the tools. The two
        // variables removed below could point the program to other folders than the home given
        // here and the files of the package.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("LOCALAPPDATA"));
        environment.remove(QStringLiteral("CELANTO_BUNDLE_DIR"));
        // Lets the window program start on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

private slots:
    // Qt Test calls this before the other tests and runs none of them if it fails, so they can
    // rely on both paths being set.
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Within the source tree a program might find the development files, and the tests would
        // pass with files absent from the package.
        QVERIFY2(!scratch_.path().startsWith(QStringLiteral(CELANTO_SOURCE_DIR)), qPrintable(scratch_.path()));
        const QString packages = scratch_.filePath(QStringLiteral("packages"));
        const Run cpack = run(QStringLiteral(CELANTO_CPACK_COMMAND),
                              {QStringLiteral("--config"), QStringLiteral(CELANTO_BUILD_DIR "/CPackConfig.cmake"),
                               QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packages});
        QVERIFY2(cpack.exit_code == 0, QByteArray(cpack.out + cpack.err).constData());
        const QStringList debs = QDir(packages).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package is expected, and front() below needs at least one.
        QCOMPARE(debs.size(), 1);
        package_ = QDir(packages).filePath(debs.front());

        root_ = scratch_.filePath(QStringLiteral("root"));
        // Option -x just extracts the files: no root rights are needed, no maintainer script runs
        // and the system's package database is left alone.
        const Run unpack = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), package_, root_});
        QVERIFY2(unpack.exit_code == 0, unpack.err.constData());
    }

    void package_fields()
    {
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package_});
        QVERIFY2(fields.exit_code == 0, fields.err.constData());
        const QString control = QString::fromUtf8(fields.out);
        QVERIFY(control.contains(QStringLiteral("Package: celanto\n")));
        // The line break is part of the text, so a longer version number that merely begins the
        // same does not match.
        QVERIFY(control.contains(QStringLiteral("Version: %1\n").arg(VERSION_NUMBER)));
        QVERIFY(control.contains(QStringLiteral("Section: text\n")));
        // Takes what follows "Depends: " up to the end of that line, so names elsewhere in the
        // fields do not count.
        const QString depends = control.section(QStringLiteral("Depends: "), 1).section(QLatin1Char('\n'), 0, 0);
        // The OCR engine with Italian, and what dpkg-shlibdeps found the
        // programs linked to.
        for (const char* package : {"tesseract-ocr", "tesseract-ocr-ita", "qt6-qpa-plugins", "libc6", "libqt6core6",
                                    "libqt6gui6", "libqt6widgets6", "libqt6network6"}) {
            // The name has to fill its entry up to a space, a comma or the end. So
            // tesseract-ocr-ita does not pass for tesseract-ocr, while libc6 followed by a version
            // in brackets does match.
            QVERIFY2(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(QLatin1String(package)))
                         .match(depends)
                         .hasMatch(),
                     qPrintable(QLatin1String(package) + QStringLiteral(" in ") + depends));
        }
        // The description in both languages.
        QVERIFY(control.contains(QStringLiteral("personal data")));
        QVERIFY(control.contains(QStringLiteral("dati personali")));
    }

    void installed_layout_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path : {
                 "usr/bin/celanto",
                 "usr/bin/celanto-batch",
                 "usr/share/celanto/assets/data/whitelist.dat",
                 "usr/share/celanto/assets/data/nomi_italiani.txt",
                 "usr/share/celanto/assets/data/cognomi.txt",
                 "usr/share/celanto/assets/data/aziende.txt",
                 "usr/share/celanto/assets/icons/celanto.ico",
                 "usr/share/celanto/assets/icons/open.png",
                 "usr/share/celanto/assets/img/velisto.png",
                 "usr/share/celanto/certs/cacert.pem",
                 "usr/share/applications/example.velisto.Celanto.desktop",
                 "usr/share/metainfo/example.velisto.Celanto.metainfo.xml",
                 "usr/share/icons/hicolor/16x16/apps/celanto.png",
                 "usr/share/icons/hicolor/48x48/apps/celanto.png",
                 "usr/share/icons/hicolor/256x256/apps/celanto.png",
                 "usr/share/man/man1/celanto.1.gz",
                 "usr/share/man/man1/celanto-batch.1.gz",
                 "usr/share/doc/celanto/copyright",
                 "usr/share/doc/celanto/changelog.gz",
             })
            QTest::newRow(path) << QString::fromLatin1(path);
        // The word lists of the name and company finders, which the program
        // refuses to start without.
        for (const QString& name : heuristic_list_files()) {
            // The names come from the program's own list, so a file added there is expected in the
            // package without a change here.
            const QString path = QStringLiteral("usr/share/celanto/assets/data/") + name;
            QTest::newRow(qPrintable(path)) << path;
        }
    }

    void installed_layout()
    {
        QFETCH(QString, path);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        if (path.startsWith(QLatin1String("usr/bin/")))
            QVERIFY(file.isExecutable());
    }

    void everything_lies_under_usr()
    {
        // With hidden entries included, a stray dot file or a second top folder such as etc makes
        // the comparison fail.
        const QStringList top = QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(top, QStringList{QStringLiteral("usr")});
        // Only the programs in bin/.
        QCOMPARE(QDir(installed(QStringLiteral("usr/bin"))).entryList(QDir::Files),
                 QStringList({QStringLiteral("celanto"), QStringLiteral("celanto-batch")}));
    }

    // The icon drawn for each hicolor size has that size.
    void icons_have_their_sizes()
    {
        const QString hicolor = installed(QStringLiteral("usr/share/icons/hicolor"));
        const QStringList sizes = QDir(hicolor).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(sizes.size() >= 6);
        for (const QString& size : sizes) {
            // An icon that is missing or unreadable loads as a null image and gives 0x0, which
            // matches no folder name.
            const QImage icon(QDir(hicolor).filePath(size + QStringLiteral("/apps/celanto.png")));
            QCOMPARE(QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height()), size);
        }
    }

    // The installed batch command, started from a folder of its own, reads the
    // shipped files of the unpacked root: the data folder's whitelist is the
    // copy of the installed seed, and the names on the scanned page are found
    // with the installed dictionaries and the system's OCR engine. Nothing is
    // written beside the program.
    void installed_batch_anonymises_a_deed()
    {
        // Taken before the run and compared at the end. It lists names, not contents, so the line
        // appended to the seed below does not disturb it.
        const QStringList shipped_before = files_under(installed(QStringLiteral("usr")));
        // A line only the installed seed carries.
        QFile seed(installed(QStringLiteral("usr/share/celanto/assets/data/whitelist.dat")));
        QVERIFY(seed.open(QIODevice::Append));
        seed.write("segnaposto-del-pacchetto-installato\n");
        seed.close();

        const QString home = scratch_.filePath(QStringLiteral("home"));
        const QString work = scratch_.filePath(QStringLiteral("lavoro"));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QDir().mkpath(work));
        const QString input = make_mixed_deed(work, QStringLiteral("atto.pdf"));
        QVERIFY(!input.isEmpty());

        // The input is a bare file name, resolved against the working folder given to run(). The
        // JSON goes to standard output through "-", where batch.out picks it up.
        const Run batch = run(installed(QStringLiteral("usr/bin/celanto-batch")),
                              {QStringLiteral("--black-unlocated"), QStringLiteral("--json"), QStringLiteral("-"),
                               QStringLiteral("atto.pdf")},
                              work, user_environment(home));
        QVERIFY2(batch.exit_code == 0, batch.err.constData());

        const QString data_dir = QDir(home).filePath(QStringLiteral("Celanto"));
        // The marker line exists nowhere but in the unpacked seed, so finding it in the home
        // folder shows which file the program copied.
        QVERIFY(read_all(QDir(data_dir).filePath(QStringLiteral("whitelist.dat")))
                    .contains("segnaposto-del-pacchetto-installato"));

        const QList<QJsonObject> results = json_lines(batch.out);
        QCOMPARE(results.size(), 1);
        const QJsonObject result = results.front();
        QCOMPARE(result.value(QStringLiteral("ocr_pages")).toArray(), QJsonArray({1}));
        // Entities are looked up by type and value joined with an underscore.
        QVERIFY(!entity_of(result, QStringLiteral("codice_fiscale_RSSMRA80A01H501U")).isEmpty());
        QVERIFY2(!entity_of(result, QStringLiteral("persona_Giuseppe Bianchi")).isEmpty(), batch.out.constData());
        QVERIFY(QFileInfo(QDir(work).filePath(QStringLiteral("atto_anonimizzato.pdf"))).isFile());
        QVERIFY(QFileInfo(QDir(work).filePath(QStringLiteral("atto_anonimizzato_report.pdf"))).isFile());

        QCOMPARE(files_under(installed(QStringLiteral("usr"))), shipped_before);
    }

    void installed_window_program_prints_its_version()
    {
        // A home apart from the one the batch test uses, so the program starts with no data folder
        // from before.
        const QString home = scratch_.filePath(QStringLiteral("home-finestra"));
        QVERIFY(QDir().mkpath(home));
        const Run version = run(installed(QStringLiteral("usr/bin/celanto")), {QStringLiteral("--version")},
                                QDir::tempPath(), user_environment(home));
        QVERIFY2(version.exit_code == 0, version.err.constData());
        // The whole output is compared, so a stray warning on standard output would fail the test
        // as well.
        QCOMPARE(QString::fromUtf8(version.out), VERSION_TEXT);
        QVERIFY(VERSION_TEXT.contains(QStringLiteral("AGPL-3.0-or-later")));
        QVERIFY(TITLE_STRING.contains(VERSION_NUMBER));
    }

    // The page documents every option --help lists, and no other.
    void batch_help_and_manual_page_agree()
    {
        const Run help = run(installed(QStringLiteral("usr/bin/celanto-batch")), {QStringLiteral("--help")});
        QCOMPARE(help.exit_code, 0);
        const QSet<QString> from_help = help_options(QString::fromUtf8(help.out));
        // Guards the comparison below: if the help changed its form and nothing was recognised,
        // two empty sets would count as equal.
        QVERIFY(from_help.contains(QStringLiteral("--output")));

        const Run page =
            run(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), installed(QStringLiteral("usr/share/man/man1/celanto-batch.1.gz"))});
        QCOMPARE(page.exit_code, 0);
        const QSet<QString> from_page = manual_options(QString::fromUtf8(page.out), QStringLiteral("OPZIONI"));
        // Equal sets mean that an option missing on either side fails the test. The message lists
        // both sides sorted.
        QVERIFY2(from_help == from_page,
                 qPrintable(QStringLiteral("--help: %1\npage:   %2").arg(describe(from_help), describe(from_page))));
    }

    // What man itself says of the pages: no warnings from the formatter.
    void manual_pages_format_cleanly_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("celanto") << "celanto.1.gz";
        QTest::newRow("celanto-batch") << "celanto-batch.1.gz";
    }

    void manual_pages_format_cleanly()
    {
        QFETCH(QString, page);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps line breaking, and the warnings that depend on it, the same whatever
        // the terminal.
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const Run man = run(QStringLiteral("man"),
                            {QStringLiteral("--warnings"), QStringLiteral("-l"), QStringLiteral("-Tutf8"),
                             installed(QStringLiteral("usr/share/man/man1/") + page)},
                            QString(), environment);
        QVERIFY2(man.exit_code == 0, man.err.constData());
        // Formatter warnings go to standard error and need not change the exit code, so both are
        // checked.
        QVERIFY2(man.err.isEmpty(), man.err.constData());
        QVERIFY(man.out.contains("celanto"));
    }

    void launcher_validates()
    {
        const QString desktop = installed(QStringLiteral("usr/share/applications/example.velisto.Celanto.desktop"));
        const Run check = run(QStringLiteral("desktop-file-validate"), {desktop});
        // The validator prints nothing for a clean file, so any output fails the test, hints
        // included, even with exit code 0.
        QVERIFY2(check.exit_code == 0 && check.out.isEmpty() && check.err.isEmpty(),
                 QByteArray(check.out + check.err).constData());
        const QByteArray entry = read_all(desktop);
        // The line breaks at both ends demand the full line: a further MIME type or argument would
        // not match.
        for (const char* line :
             {"\nExec=celanto %f\n", "\nMimeType=application/pdf;\n", "\nName=Celanto\n",
              "\nGenericName=PDF Anonymiser\n", "\nGenericName[it]=Anonimizzatore di PDF\n", "\nIcon=celanto\n"})
            QVERIFY2(entry.contains(line), line);
    }

    void appstream_description_validates()
    {
        // Without the network the result does not depend on whether the addresses in the
        // description can be reached.
        const Run check = run(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               installed(QStringLiteral("usr/share/metainfo/example.velisto.Celanto.metainfo.xml"))});
        QVERIFY2(check.exit_code == 0, QByteArray(check.out + check.err).constData());
    }

    // Warnings are allowed; errors are not.
    void lintian_finds_no_errors()
    {
        // A limit of 0 shows every occurrence of a tag, so that no error line is held back.
        const Run lintian =
            run(QStringLiteral("lintian"), {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), package_});
        const QString report = QString::fromUtf8(QByteArray(lintian.out + lintian.err));
        QStringList errors;
        for (const QString& line : report.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("E: ")))
                errors << line;
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        // Lintian may end with another code than 0 because of its findings, so that alone is no
        // failure. But -1 means it did not run properly, and then the empty list of errors would
        // prove nothing.
        QVERIFY2(lintian.exit_code >= 0, qPrintable(report));
    }
};

// No GUI application object is needed here: the window program runs in a process of its own, and
// QImage loads the icons without one.
QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"

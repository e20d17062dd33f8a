// Start-up: the command line (a file to open, --help, --version), asked of
// the real program too, and Qt's own texts in Italian.

#include "base/environment.h"
#include "app/gui/startup.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace celanto;

// Checks start-up at two levels. A table feeds argument lists straight to the parser and compares
// the action and file it returns, then the built program is run as a child process to compare its
// exit codes and output. A last test installs the Italian translations in the test's own
// application and reads the labels of a message box and a text field menu. The enum is registered
// as a metatype so that the table can hold it.
Q_DECLARE_METATYPE(celanto::StartupRequest::Action)

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void command_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<StartupRequest::Action>("action");
        QTest::addColumn<QString>("file");
        using Action = StartupRequest::Action;
        // The lists begin with the program name, as on a real command line, so this one holds no
        // argument from the user.
        QTest::newRow("nothing") << QStringList{"celanto"} << Action::Run << QString();
        QTest::newRow("a file from a launcher")
            << QStringList{"celanto", "/home/avv/atti/ricorso.pdf"} << Action::Run << "/home/avv/atti/ricorso.pdf";
        QTest::newRow("help") << QStringList{"celanto", "--help"} << Action::Help << QString();
        QTest::newRow("short help") << QStringList{"celanto", "-h"} << Action::Help << QString();
        QTest::newRow("version") << QStringList{"celanto", "--version"} << Action::Version << QString();
        QTest::newRow("unknown option") << QStringList{"celanto", "--boh"} << Action::UsageError << QString();
        // Neither name is kept: a usage error leaves the file empty.
        QTest::newRow("two files") << QStringList{"celanto", "a.pdf", "b.pdf"} << Action::UsageError << QString();
    }
    void command_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(StartupRequest::Action, action);
        QFETCH(QString, file);
        const StartupRequest request = parse_startup_arguments(arguments);
        QCOMPARE(request.action, action);
        QCOMPARE(request.file, file);
        // Only the version text is compared in full; help and usage error rows check the action
        // and the empty file.
        if (action == StartupRequest::Action::Version)
            QCOMPARE(request.text, VERSION_TEXT);
    }

    // The real program answers without opening a window.
    void program_prints_help_and_version()
    {
        QProcess version;
        version.start(QStringLiteral(CELANTO_EXECUTABLE), {QStringLiteral("--version")});
        // The wait is in milliseconds and returns false on a timeout. A program that went on into
        // its event loop instead of answering would fail here.
        QVERIFY(version.waitForFinished(30000));
        QCOMPARE(version.exitCode(), 0);
        // The comparison is exact, so the program may print nothing before or after the version
        // text.
        QCOMPARE(QString::fromLocal8Bit(version.readAllStandardOutput()), VERSION_TEXT);

        QProcess help;
        help.start(QStringLiteral(CELANTO_EXECUTABLE), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(30000));
        QCOMPARE(help.exitCode(), 0);
        QVERIFY(help.readAllStandardOutput().contains("Uso: celanto [FILE.pdf]"));

        QProcess wrong;
        wrong.start(QStringLiteral(CELANTO_EXECUTABLE), {QStringLiteral("--boh")});
        QVERIFY(wrong.waitForFinished(30000));
        // A bad option must be distinguishable from success by the exit code alone, for scripts
        // that call the program.
        QCOMPARE(wrong.exitCode(), 2);
    }

    // Buttons of Qt's own boxes speak Italian.
    void qt_texts_are_italian()
    {
        // Has to come before the box is built, because a standard button takes its label when it
        // is created.
        QVERIFY(install_qt_translations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Question, QStringLiteral("Attenzione"), QStringLiteral("Continuare?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The ampersand marks the keyboard shortcut letter and its place depends on the
        // translation, so it is removed before comparing.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sì"));
        // This label is the same in English, so the other two are what show that the translation
        // is active.
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("No"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annulla"));

        // The context menu of every text field, the search fields included.
        QLineEdit field;
        field.setText(QStringLiteral("Rossi"));
        // The caller owns the menu that Qt returns here, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        // Separators have no text to compare. An entry can carry its shortcut after a tab, so
        // "&Copia\tCtrl+C" is cut down to "Copia".
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        // On failure the message lists the labels found, joined by bars, which shows what the menu
        // really held.
        QVERIFY2(texts.contains(QStringLiteral("Copia")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("Incolla")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(!texts.contains(QStringLiteral("Paste")), qPrintable(texts.join(QLatin1Char('|'))));
    }
};

// Supplies main() and the QApplication that the widgets and the translation test need.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"

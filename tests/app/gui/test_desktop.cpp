// QtDesktop hands a file to the system's opener as one argument and reports
// the opener's failure.

#include "base/environment.h"
#include "base/error.h"
#include "widgets/desktop.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs QtDesktop::open_in_editor against a shell script named xdg-open that takes the place of the
// real one. initTestCase puts the script's folder at the front of PATH and names its log in
// OPENER_LOG, both of which the child process inherits. A data row then sets the exit status,
// makes the call, and compares the logged arguments and the error text. The old log is removed
// before each test, and PATH is put back after the last one.
class TestDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir bin;
    QByteArray saved_path;

    // A stand-in for xdg-open that records its arguments, one per line, and
    // exits with the status found in OPENER_STATUS.
    void write_fake_opener()
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The argument count is logged first and the arguments follow, so a path split at its
        // spaces would show a count above 1.
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$#\" \"$@\" > \"$OPENER_LOG\"\n"
                     "exit \"${OPENER_STATUS:-0}\"\n");
        script.close();
        // A PATH lookup passes over a file without the execute bit, and the real opener would run
        // instead.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A missing log gives an empty list, which differs from the expected one, so an opener that
    // did not run fails the test.
    QStringList logged_arguments() const
    {
        QFile log(bin.filePath(QStringLiteral("opener.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        if (celanto::detect_os() != QLatin1String("Linux"))
            QSKIP("the opener under test is xdg-open");
        QVERIFY(bin.isValid());
        write_fake_opener();
        saved_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + saved_path);
        qputenv("OPENER_LOG", QFile::encodeName(bin.filePath(QStringLiteral("opener.log"))));
    }

    void cleanupTestCase() { qputenv("PATH", saved_path); }

    // A row whose opener did not run would otherwise read the arguments left by the row before.
    void init() { QFile::remove(bin.filePath(QStringLiteral("opener.log"))); }

    void open_in_editor_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("succeeds");
        // What the message must say, in the user's words, besides the code.
        QTest::addColumn<QString>("explanation");
        QTest::newRow("opener succeeds") << "whitelist.dat" << QByteArray("0") << true << QString();
        // The test creates none of the files named in these rows: the script's exit status has to
        // bring up the explanation.
        QTest::newRow("no program for the type")
            << "blacklist.dat" << QByteArray("4") << false << "nessun programma è impostato";
        QTest::newRow("file missing") << "gone.dat" << QByteArray("2") << false << "il file non esiste";
        QTest::newRow("shell characters stay one argument")
            << "a b; echo x $(echo y) 'c'.txt" << QByteArray("0") << true << QString();
    }

    void open_in_editor()
    {
        QFETCH(QString, file_name);
        QFETCH(QByteArray, status);
        QFETCH(bool, succeeds);
        QFETCH(QString, explanation);
        qputenv("OPENER_STATUS", status);
        const QString path = bin.filePath(file_name);
        celanto::QtDesktop desktop(celanto::detect_os());
        QString error;
        bool opened = true;
        try {
            desktop.open_in_editor(path);
        } catch (const celanto::Error& failure) {
            opened = false;
            error = failure.message();
        }
        QCOMPARE(opened, succeeds);
        // Checked for failing rows too: the opener must have received the whole path before it
        // reported its status.
        QCOMPARE(logged_arguments(), (QStringList{QStringLiteral("1"), path}));
        if (succeeds)
            QVERIFY(error.isEmpty());
        else {
            QVERIFY2(error.contains(QStringLiteral("codice ") + QString::fromLatin1(status)), qPrintable(error));
            QVERIFY2(error.contains(explanation), qPrintable(error));
            QVERIFY2(error.contains(QStringLiteral("Apri il file a mano")), qPrintable(error));
        }
    }

    void a_missing_opener_is_a_failure()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // PATH is replaced, not extended, so that neither the script nor an installed xdg-open can
        // be found.
        qputenv("PATH", QFile::encodeName(empty.path()));
        celanto::QtDesktop desktop(celanto::detect_os());
        QString error;
        bool opened = true;
        try {
            desktop.open_in_editor(bin.filePath(QStringLiteral("whitelist.dat")));
        } catch (const celanto::Error& failure) {
            opened = false;
            error = failure.message();
        }
        // PATH goes back before the checks, because a failing QVERIFY returns at once and would
        // leave later tests without it.
        qputenv("PATH", path);
        QVERIFY(!opened);
        QVERIFY2(error.contains(QStringLiteral("non ha un programma per aprire i file")), qPrintable(error));
    }
};

int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop.moc"

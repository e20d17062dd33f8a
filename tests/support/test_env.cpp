/*
 * Sets up the environment tests run in and gives them small helpers for files, environment
 * variables and child processes. prepare_test_process has to run before the application object is
 * created, because Qt picks its platform plugin then.
 */
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTest>
#include <QtGlobal>

namespace celanto::test {

QString output_dir()
{
    QString dir = qEnvironmentVariable("CELANTO_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("celanto-test-output"));
    QDir().mkpath(dir);
    return dir;
}

int child_processes_named(const QByteArray& name)
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Skips entries that are not processes, and processes that ended since the folder was
        // listed.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ...": the name may hold blanks and
        // brackets, the last ')' ends it.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Starts after the bracket and the blank, so "42 (a b) S 7 ..." gives "S" at 0 and the
        // parent's id "7" at 1. Linux cuts the name in this file to 15 characters, so a longer
        // name never matches.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.value(1) == self)
            ++count;
    }
    return count;
}

void prepare_test_process()
{
    // A platform chosen from outside wins, so tests can still be run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        QDir().mkpath(QString::fromLocal8Bit(home));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    // The QtTest macros return from this function on failure but do not stop the caller, which
    // carries on after a failed write.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// had_ is kept beside the old value because qgetenv gives an empty array both for an unset
// variable and for an empty one. Both are read before the new value is set.
ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
{
    qputenv(name, value.toLocal8Bit());
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
}

}  // namespace celanto::test

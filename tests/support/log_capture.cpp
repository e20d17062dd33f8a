/*
 * Hooks a function into Qt's logging that stores each message in a process-wide list and passes it
 * on to the handler installed before.
 */
#include "tests/support/log_capture.h"

#include <QMutex>
#include <QMutexLocker>

namespace celanto::test {

namespace {

QMutex mutex;
QStringList recorded;
QtMessageHandler previous = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Indexed by QtMsgType, whose values run debug, warning, critical, fatal, info.
    static const char* const names[] = {"DEBUG", "WARNING", "CRITICAL", "FATAL", "INFO"};
    {
        // Released before the message is passed on, so a handler that logs in turn does not
        // deadlock on this mutex.
        const QMutexLocker lock(&mutex);
        recorded << QString::fromLatin1(names[type]) + QStringLiteral(" - ") + message;
    }
    if (previous)
        previous(type, context, message);
}

}  // namespace

LogCapture::LogCapture()
{
    const QMutexLocker lock(&mutex);
    recorded.clear();
    // Done under the lock: a message from another thread waits in record until previous has been
    // set.
    previous = qInstallMessageHandler(record);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
    const QMutexLocker lock(&mutex);
    previous = nullptr;
}

QStringList LogCapture::lines() const
{
    const QMutexLocker lock(&mutex);
    return recorded;
}

QStringList LogCapture::lines_with(const QString& text) const
{
    return lines().filter(text, Qt::CaseInsensitive);
}

}  // namespace celanto::test

/*
 * Sends Qt's log messages to standard error once install_logging() has run: message_handler()
 * formats each record it keeps through format_log_line() and writes it under a lock.
 */
#include "base/logging.h"

#include <cstdio>
#include <mutex>

namespace celanto {

namespace {

const char* level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "CRITICAL";
    }
    return "INFO";
}

void message_handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        return;
    // Formatted before the lock is taken, so threads wait only for the write itself.
    const QByteArray line = format_log_line(QDateTime::currentDateTime(), type, message).toUtf8() + '\n';
    // Worker threads log too; keep their lines whole.
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    // Flushed here because Qt aborts the process once the handler returns from a fatal message.
    std::fflush(stderr);
}

}  // namespace

QString format_log_line(const QDateTime& when, QtMsgType type, const QString& message)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") +
           QLatin1String(level_name(type)) + QStringLiteral(" - ") + message;
}

void install_logging()
{
    qInstallMessageHandler(message_handler);
}

}  // namespace celanto

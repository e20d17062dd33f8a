/*
 * Appends lines to a file through a raw descriptor, so that each line is handed to the system in
 * one call with no buffer in between. Three small functions hide the differences between Windows
 * and POSIX, and RunLog owns the descriptor from open() until its destructor. append() needs an
 * earlier open() that succeeded.
 */
#include "tools/batch_log.h"

#include "base/files.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace celanto::batch {

namespace {

#ifdef Q_OS_WIN
int open_for_appending(const QString& path)
{
    // Binary mode keeps the line break a single byte; text mode would expand it to CR LF.
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}
long long write_once(int descriptor, const QByteArray& bytes)
{
    return _write(descriptor, bytes.constData(), unsigned(bytes.size()));
}
void close_descriptor(int descriptor)
{
    _close(descriptor);
}
#else
int open_for_appending(const QString& path)
{
    int descriptor = -1;
    do {
        descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}
long long write_once(int descriptor, const QByteArray& bytes)
{
    ssize_t written = -1;
    do {
        // A call interrupted before writing anything returns -1 with EINTR, so repeating it cannot
        // duplicate the line.
        written = ::write(descriptor, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    return written;
}
void close_descriptor(int descriptor)
{
    ::close(descriptor);
}
#endif

}  // namespace

RunLog::~RunLog()
{
    if (descriptor_ >= 0)
        close_descriptor(descriptor_);
}

QString RunLog::open(const QString& path)
{
    descriptor_ = open_for_appending(path);
    if (descriptor_ < 0)
        return QStringLiteral("Impossibile scrivere %1: %2").arg(path, write_failure_reason(errno));
    return {};
}

QString RunLog::append(const QByteArray& line)
{
    // A second write for the rest of a short one could land after another
    // command's line: a short write is reported, not completed.
    const long long written = write_once(descriptor_, line);
    if (written == line.size())
        return {};
    // A short write sets no errno, so a full disk is given as the reason.
    const int error_number = written < 0 ? errno : ENOSPC;
    return QStringLiteral("riga del log non scritta: %1").arg(write_failure_reason(error_number));
}

}  // namespace celanto::batch

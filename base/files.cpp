#include "base/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace celanto {

QString sha256_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 CHUNK = 65536;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(CHUNK);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            throw FileError(
                QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString write_failure_reason(int error_number)
{
    switch (error_number) {
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("disco pieno");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("permesso negato");
    default:
        return qt_error_string(error_number);
    }
}

namespace {

FileError write_failure(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("Impossibile scrivere %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Where the bytes for path end up: a symbolic link is written through, as a
// plain save would, rather than replaced by a file.
QString resolved_target(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return QDir::cleanPath(info.absoluteFilePath());
}

QString random_suffix()
{
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS) - 1)]);
    return suffix;
}

bool remove_file(const QString& path) noexcept
{
    return !path.isEmpty() && QFile::remove(path);
}

qint64 size_on_disk(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// A new hidden file beside the target that remembers the first error of any
// write, so that a writer that ignores a failed write still fails the save.
// On POSIX the writes, the sync and the close are the system calls, each
// checked and its errno kept: QFile reports errors in English and may lose
// errno, and a buffered close could drop the last failure unseen.
class TemporaryFile final : public QIODevice {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() override
    {
        close_handle();
        if (!kept_)
            remove_file(path_);
    }

    // Returns 0 or the errno of the failure.
    int create(const QString& target)
    {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString candidate =
                info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + random_suffix());
#ifdef Q_OS_UNIX
            // Mode 0666 under the umask: the permissions a normally created file gets.
            fd_ = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
#else
            file_.setFileName(candidate);
            if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                if (QFile::exists(candidate))
                    continue;
                return file_.error() == QFileDevice::PermissionsError ? EACCES : EIO;
            }
#endif
            path_ = candidate;
            open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            return 0;
        }
        return EEXIST;
    }

    // Writes out what is buffered, syncs to disk and closes, checking that the
    // file holds every byte written. Returns false with error_number() set.
    bool finish()
    {
        if (failed())
            return false;
        if (!flush_buffer())
            return false;
#ifdef Q_OS_UNIX
        // EINVAL: the file system cannot sync; nothing more can be done there.
        if (::fsync(fd_) != 0 && errno != EINVAL)
            return fail(errno);
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            return fail(errno);
        if (qint64(status.st_size) != written_)
            return fail(EIO);
        const int fd = fd_;
        fd_ = -1;
        // Linux closes the handle even when close() reports EINTR.
        if (::close(fd) != 0 && errno != EINTR)
            return fail(errno);
#else
        if (!file_.flush())
            return fail(EIO);
        if (file_.size() != written_)
            return fail(EIO);
        file_.close();
#endif
        QIODevice::close();
        return true;
    }

    void keep()
    {
        kept_ = true;
    }
    QString path() const
    {
        return path_;
    }
    qint64 written() const
    {
        return written_;
    }
    int error_number() const
    {
        return error_number_;
    }
    bool failed() const
    {
        return error_number_ != 0;
    }
    QString reason() const
    {
#ifdef Q_OS_UNIX
        return write_failure_reason(error_number_);
#else
        return error_number_ == EIO && file_.error() != QFileDevice::NoError ? file_.errorString()
                                                                             : write_failure_reason(error_number_);
#endif
    }

protected:
    qint64 readData(char*, qint64) override
    {
        return -1;
    }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (failed())
            return -1;
        if (buffer_.size() + size > BUFFER_SIZE && !flush_buffer())
            return -1;
        if (size >= BUFFER_SIZE) {
            if (!write_out(data, size))
                return -1;
        } else {
            buffer_.append(data, size);
        }
        return size;
    }

private:
    static constexpr qint64 BUFFER_SIZE = 64 * 1024;

    bool fail(int error_number)
    {
        if (error_number_ == 0)
            error_number_ = error_number != 0 ? error_number : EIO;
        setErrorString(write_failure_reason(error_number_));
        return false;
    }

    bool flush_buffer()
    {
        const bool ok = write_out(buffer_.constData(), buffer_.size());
        buffer_.clear();
        return ok;
    }

    bool write_out(const char* data, qint64 size)
    {
#ifdef Q_OS_UNIX
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : EIO);
            data += n;
            size -= n;
            written_ += n;
        }
        return true;
#else
        const qint64 n = file_.write(data, size);
        if (n > 0)
            written_ += n;
        return n == size || fail(EIO);
#endif
    }

    void close_handle() noexcept
    {
#ifdef Q_OS_UNIX
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
#else
        file_.close();
#endif
    }

#ifdef Q_OS_UNIX
    int fd_ = -1;
#else
    QFile file_;
#endif
    QString path_;
    QByteArray buffer_;
    qint64 written_ = 0;
    int error_number_ = 0;
    bool kept_ = false;
};

// Makes the renames in a folder durable. Best effort: some file systems
// cannot sync a folder, and the files themselves are already synced.
void sync_folder([[maybe_unused]] const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

std::filesystem::path native_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Renames from over to, replacing it; returns 0 or the errno of the failure.
int rename_over(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(native_path(from), native_path(to), error);
    return error ? error.default_error_condition().value() : 0;
}

// A second name for an existing target, so that a commit that fails can put
// the older file back. Empty when there is none or the file system has no
// hard links: the older file is then lost with the failed commit.
QString keep_older_file(const QString& target, const QString& temporary)
{
    if (!QFileInfo::exists(target))
        return {};
    const QString older = temporary + QStringLiteral(".old");
    std::error_code error;
    std::filesystem::create_hard_link(native_path(target), native_path(older), error);
    return error ? QString() : older;
}

}  // namespace

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    OutputFiles files;
    files.stage(path, bytes);
    files.commit();
}

void write_file_atomically(const QString& path, const std::function<void(QIODevice&)>& produce)
{
    OutputFiles files;
    files.stage(path, produce);
    files.commit();
}

OutputFiles::OutputFiles() = default;

OutputFiles::~OutputFiles()
{
    remove_temporaries();
}

void OutputFiles::stage(const QString& path, const QByteArray& bytes)
{
    // The device keeps the error of a failed write; stage_entry reports it.
    stage_entry(path, [&](QIODevice& device) { device.write(bytes); });
}

void OutputFiles::stage(const QString& path, const std::function<void(QIODevice&)>& produce)
{
    stage_entry(path, produce);
}

void OutputFiles::stage_entry(const QString& path, const std::function<void(QIODevice&)>& produce)
{
    const QString target = resolved_target(path);
    const auto earlier =
        std::find_if(staged_.begin(), staged_.end(), [&](const Entry& e) { return e.target == target; });
    if (earlier != staged_.end()) {
        remove_file(earlier->temporary);
        staged_.erase(earlier);
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw write_failure(path, QStringLiteral("la cartella %1 non esiste").arg(QDir::toNativeSeparators(folder)));

    TemporaryFile file;
    if (const int error_number = file.create(target))
        throw write_failure(path, write_failure_reason(error_number));
    try {
        produce(file);
    } catch (const std::exception& error) {
        // The device's own reason says more than the producer's.
        throw write_failure(path, file.failed() ? file.reason() : QString::fromUtf8(error.what()));
    }
    if (!file.finish())
        throw write_failure(path, file.reason());
    file.keep();
    staged_.push_back(Entry{path, target, file.path(), file.written()});
}

QString OutputFiles::staged_file(const QString& path) const
{
    const QString target = resolved_target(path);
    for (const Entry& entry : staged_) {
        if (entry.target == target)
            return entry.temporary;
    }
    return {};
}

void OutputFiles::commit()
{
    struct Renamed {
        const Entry* entry;
        QString older;  // second name of the file it replaced, if any
    };
    std::vector<Renamed> renamed;
    std::vector<QString> olders;
    const auto roll_back = [&](const QString& path, const QString& reason) {
        for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
            if (it->older.isEmpty() || rename_over(it->older, it->entry->target) != 0)
                remove_file(it->entry->target);
        }
        for (const QString& older : olders)
            remove_file(older);
        remove_temporaries();
        return write_failure(path, reason);
    };

    for (const Entry& entry : staged_) {
        const QString older = keep_older_file(entry.target, entry.temporary);
        if (!older.isEmpty())
            olders.push_back(older);
        if (const int error_number = rename_over(entry.temporary, entry.target))
            throw roll_back(entry.path, write_failure_reason(error_number));
        renamed.push_back(Renamed{&entry, older});
    }
    // A file system that accepted every write may still keep less than was
    // written; what is on disk is what the user gets.
    for (const Entry& entry : staged_) {
        if (size_on_disk(entry.target) != entry.size)
            throw roll_back(entry.path, QStringLiteral("il file scritto non è completo"));
    }
    for (const QString& older : olders)
        remove_file(older);
    QStringList folders;
    for (const Entry& entry : staged_) {
        const QString folder = QFileInfo(entry.target).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : folders)
        sync_folder(folder);
    committed_.insert(committed_.end(), staged_.begin(), staged_.end());
    staged_.clear();
}

void OutputFiles::discard()
{
    remove_temporaries();
    for (const Entry& entry : committed_)
        remove_file(entry.target);
    committed_.clear();
}

void OutputFiles::remove_temporaries() noexcept
{
    for (const Entry& entry : staged_)
        remove_file(entry.temporary);
    staged_.clear();
}

void make_parent_folder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("impossibile creare la cartella %1").arg(QDir::toNativeSeparators(folder)));
}

FileError unread_file_refusal(const QString& path, const QString& cause)
{
    return FileError(QStringLiteral("Impossibile scrivere %1: il file esistente non è stato letto (%2) e resta com'è")
                         .arg(QDir::toNativeSeparators(path), cause));
}

bool is_same_file(const QString& a, const QString& b)
{
    // Same device and inode: catches hard links too. Fails when either file is
    // missing, and a missing file cannot be an existing one, unless the two
    // spellings simply name the same place.
    std::error_code error;
    const std::filesystem::path pa(QFile::encodeName(a).toStdString());
    const std::filesystem::path pb(QFile::encodeName(b).toStdString());
    if (std::filesystem::equivalent(pa, pb, error))
        return true;
    // QFileInfo's equality compares canonical paths, which are empty for
    // missing files: any two missing files would compare equal.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

}  // namespace celanto

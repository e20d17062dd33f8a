#include "app/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace celanto {

QString _sha256_file(const QString& path)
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

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    write_file_atomically(path, [&](QIODevice& device) {
        if (device.write(bytes) != bytes.size())
            throw FileError(device.errorString());
    });
}

void write_file_atomically(const QString& path, const std::function<void(QIODevice&)>& produce)
{
    QSaveFile file(path);
    // Never fall back to writing the target in place: a half-written PDF
    // under the chosen name is what this function exists to prevent.
    file.setDirectWriteFallback(false);
    const auto failure = [&](const QString& reason) {
        return FileError(QStringLiteral("Impossibile scrivere %1: %2").arg(QDir::toNativeSeparators(path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failure(file.errorString());
    try {
        produce(file);
    } catch (const std::exception& error) {
        // The device's own reason says more than the producer's.
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : QString::fromUtf8(error.what());
        file.cancelWriting();
        throw failure(reason);
    }
    if (!file.commit())
        throw failure(file.errorString());
}

void make_parent_folder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("impossibile creare la cartella %1").arg(QDir::toNativeSeparators(folder)));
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

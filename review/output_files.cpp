#include "review/output_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace celanto {

OutputError::OutputError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString _sha256_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OutputError(
            QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 CHUNK = 65536;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(CHUNK);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            throw OutputError(
                QStringLiteral("Impossibile leggere %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Never fall back to writing the target in place: a half-written PDF
    // under the chosen name is what this function exists to prevent.
    file.setDirectWriteFallback(false);
    const auto fail = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw OutputError(QStringLiteral("Impossibile scrivere %1: %2").arg(QDir::toNativeSeparators(path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(bytes) != bytes.size())
        fail();
    if (!file.commit())
        throw OutputError(
            QStringLiteral("Impossibile scrivere %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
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
    return QFileInfo(a) == QFileInfo(b);
}

}  // namespace celanto

#pragma once

// File chores shared by the anonymised PDF and its report: digests, atomic
// writes and telling whether two paths name the same file.

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

namespace celanto {

// A file that could not be written or read; the text is meant for the user.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, read in
// chunks of 64 KiB. Throws OutputError when the file cannot be read.
QString _sha256_file(const QString& path);

// Writes bytes to a temporary file in the target's folder and renames it over
// the target, so that a failure never leaves half a file under that name.
// Throws OutputError.
void write_file_atomically(const QString& path, const QByteArray& bytes);
// The same for a writer that streams into the file: produce writes into the
// device and may throw, which abandons the temporary file.
void write_file_atomically(const QString& path, const std::function<void(QIODevice&)>& produce);

// True when both paths reach the same file, through links, "..", different
// spellings or letter case where the file system ignores it.
bool is_same_file(const QString& a, const QString& b);

}  // namespace celanto

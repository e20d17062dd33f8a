#pragma once

// File chores shared by every file the program writes (settings, word lists,
// the anonymised PDF and its report): atomic writes, digests and telling
// whether two paths name the same file.

#include "app/error.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace celanto {

// SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, read in
// chunks of 64 KiB. Throws FileError when the file cannot be read.
[[nodiscard]] QString _sha256_file(const QString& path);

// Writes bytes to a temporary file in the target's folder and renames it over
// the target, so that a failure never leaves half a file under that name.
// Throws FileError.
void write_file_atomically(const QString& path, const QByteArray& bytes);
// The same for a writer that streams into the file: produce writes into the
// device and may throw, which abandons the temporary file.
void write_file_atomically(const QString& path, const std::function<void(QIODevice&)>& produce);

// Creates the folder that will hold path, when it is missing. Throws
// FileError.
void make_parent_folder(const QString& path);

// True when both paths reach the same file, through links, "..", different
// spellings or letter case where the file system ignores it.
[[nodiscard]] bool is_same_file(const QString& a, const QString& b);

}  // namespace celanto

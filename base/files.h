#pragma once

// File chores shared by every file the program writes (settings, word lists,
// the anonymised PDF and its report): atomic writes, digests and telling
// whether two paths name the same file.

#include "base/error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

namespace celanto {

// SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, read in
// chunks of 64 KiB. Throws FileError when the file cannot be read.
[[nodiscard]] QString sha256_file(const QString& path);

// The reason shown after "Impossibile scrivere {path}: " for an errno value:
// "disco pieno" for a full disk, quota or size limit, "permesso negato" for
// a refused or read-only place, otherwise the system's own text.
[[nodiscard]] QString write_failure_reason(int error_number);

// Writes bytes to a temporary file in the target's folder, checks every write,
// the flush and the sync to disk, renames it over the target and checks the
// size that arrived there, so that a failure never leaves half a file under
// that name (an older file stays as it was). Throws FileError.
void write_file_atomically(const QString& path, const QByteArray& bytes);
// The same for a writer that streams into the file: produce writes into the
// device and may throw, which abandons the temporary file. A write that fails
// fails the whole call even when produce ignores its result.
void write_file_atomically(const QString& path, const std::function<void(QIODevice&)>& produce);

// Files of one save (the anonymised PDF, its report, the batch's JSON): each
// is staged as a temporary file beside its target, with every write, flush and
// sync checked; commit() renames them all into place. Until then, and
// whenever anything fails, no target is touched: a set that cannot be written
// whole leaves the older files (or no files) behind.
//
// Temporaries are hidden files named ".{name}.XXXXXX" in the target's folder,
// created with the permissions of a normally created file. Overwriting an
// existing target is allowed: the caller has already asked. A target that is
// a symbolic link is written through the link, as a plain save would.
class OutputFiles {
public:
    OutputFiles();
    ~OutputFiles();  // removes temporaries not committed
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Stages bytes for path, replacing an earlier stage of the same path.
    // Throws FileError (a missing folder included); on a throw nothing is
    // left for that path.
    void stage(const QString& path, const QByteArray& bytes);
    // The same for a writer that streams into the temporary file; see
    // write_file_atomically.
    void stage(const QString& path, const std::function<void(QIODevice&)>& produce);
    // The temporary file of a staged path, for reading it back before commit
    // (e.g. to reopen the PDF); empty when path is not staged.
    [[nodiscard]] QString staged_file(const QString& path) const;

    // Renames every staged file over its target, then checks that each target
    // has the staged size. On any failure puts back the older files (removes
    // the targets that had none) among those already renamed, removes every
    // temporary and throws FileError.
    void commit();
    // Removes the temporaries and, after commit, the committed targets too:
    // the caller found the set bad.
    void discard();

private:
    struct Entry {
        QString path;    // as the caller named it, for messages
        QString target;  // absolute, symbolic links resolved
        QString temporary;
        qint64 size = 0;
    };
    void stage_entry(const QString& path, const std::function<void(QIODevice&)>& produce);
    void remove_temporaries() noexcept;

    std::vector<Entry> staged_;
    std::vector<Entry> committed_;
};

// Creates the folder that will hold path, when it is missing. Throws
// FileError.
void make_parent_folder(const QString& path);

// What a save refuses with when its file exists but could not be read (cause
// says why): what is in memory is then a stand-in, and writing it would
// replace everything the user kept in the file.
[[nodiscard]] FileError unread_file_refusal(const QString& path, const QString& cause);

// True when both paths reach the same file, through links, "..", different
// spellings or letter case where the file system ignores it.
[[nodiscard]] bool is_same_file(const QString& a, const QString& b);

}  // namespace celanto

#pragma once

#include "detection/word_list.h"

#include <QMap>
#include <QSet>
#include <QString>

namespace celanto {

// What ensure_user_whitelist did.
struct WhitelistSeeding {
    QString path;  // the user's whitelist file, whatever happened
    // The start-up line that tells the user about a file just created, for
    // the front end to print; empty when the file was already there or could
    // not be created (that failure is logged).
    QString notice;
};

// Makes sure the user's whitelist file exists in data_dir. On first start it
// copies seed_file, the shipped list, or creates an empty file when there is
// none. A failure is logged and the path still returned, so the
// WhitelistManager built on it falls back to the default list.
[[nodiscard]] WhitelistSeeding ensure_user_whitelist(const QString& data_dir, const QString& seed_file);

// The persistent list of terms never to anonymise ("whitelist.dat"). Reading
// never fails to its caller: it logs and falls back (to the minimal list when
// the file cannot be read, to the default list when a missing file cannot be
// recreated). Every change is saved at once; a save that could not write the
// file says why in save_error(). A file that exists but could not be read is
// never saved over, as the fallback would replace the user's whole list: the
// changes then last until the program closes. Runs on the user-interface
// thread only.
class WhitelistManager {
public:
    // Loads the list from filepath at once.
    explicit WhitelistManager(const QString& filepath);

    const QString& filepath() const { return filepath_; }
    // The entries as read or added: case, inner spaces and punctuation kept.
    const QSet<QString>& whitelist() const { return whitelist_.entries(); }

    // Adds the file's entries to the current set; writes the default file
    // first when the file is missing.
    void load_whitelist();
    // Rewrites the file as the default list, then reads it back into a fresh
    // set. The user asks for this knowingly, so it replaces even a file that
    // could not be read. When the file could not be written the set is the
    // default list all the same, and save_error() says why.
    void create_default_whitelist();

    static QMap<QString, QSet<QString>> get_default_whitelist();
    static QSet<QString> get_minimal_whitelist();

    // Case-insensitive whole-string test.
    bool contains(const QString& word) const { return whitelist_.contains(word); }
    // Inserts the word exactly as given and saves.
    void add_word(const QString& word);
    // Removes the entry equal to the word (case-sensitive) and saves, also when
    // nothing was removed.
    void remove_word(const QString& word);
    void save_whitelist();
    // Why the last save_whitelist() or create_default_whitelist() could not
    // write the file (it logged the same), also when a save refused to because
    // the file could not be read; empty when it did. Lets a command that
    // changed the list avoid claiming it was stored.
    const QString& save_error() const { return save_error_; }
    // Why the file, which exists, could not be read at the last load, the set
    // then being the minimal list; empty when it was read or was missing.
    const QString& load_error() const { return read_error_; }
    // Empties the set and loads the file again; a file that now reads can be
    // saved over again.
    void reload();

private:
    // Why the default file could not be written; empty when it was.
    QString write_default_file();
    void read_file();

    QString filepath_;
    WordList whitelist_;
    QString save_error_;
    // Why the file, which exists, could not be read at the last load; empty
    // after a load that read it or found none.
    QString read_error_;
};

}  // namespace celanto

#pragma once

#include "detection/word_list.h"

#include <QSet>
#include <QString>

namespace celanto {

// The persistent list of terms always to anonymise ("blacklist.dat"); it
// wins over the whitelist. Same file format as the whitelist, except that
// trailing commas are part of an entry. There is no default list: a missing
// file is recreated empty. Reading never fails to its caller: it logs and goes
// on with an empty list. Every change is saved at once; a save that could not
// write the file says why in save_error(). As for the whitelist, a file that
// exists but could not be read is never saved over: the changes then last
// until the program closes. Runs on the user-interface thread only.
class BlacklistManager {
public:
    // Loads the list from filepath at once.
    explicit BlacklistManager(const QString& filepath);

    const QString& filepath() const { return filepath_; }
    const QSet<QString>& blacklist() const { return blacklist_.entries(); }

    // Adds the file's entries to the current set; creates an empty file first
    // when the file is missing.
    void load_blacklist();
    // Writes the empty-list file (creating its folder) and reads it back.
    void create_empty_blacklist();

    bool contains(const QString& word) const { return blacklist_.contains(word); }
    void add_word(const QString& word);
    void remove_word(const QString& word);
    void save_blacklist();
    // Why the last save_blacklist() could not write the file (it logged the
    // same), also when it refused to because the file could not be read;
    // empty when it did. Lets a command that changed the list avoid claiming
    // it was stored.
    const QString& save_error() const { return save_error_; }
    // Why the file, which exists, could not be read at the last load, the set
    // then being empty; empty when it was read or was missing.
    const QString& load_error() const { return read_error_; }
    // Empties the set and loads the file again; a file that now reads can be
    // saved over again.
    void reload();

private:
    bool write_empty_file();
    void read_file();

    QString filepath_;
    WordList blacklist_;
    QString save_error_;
    // Why the file, which exists, could not be read at the last load; empty
    // after a load that read it or found none.
    QString read_error_;
};

}  // namespace celanto

/*
 * Holds a set of words in memory and mirrors it in a text file, one word per line under a few
 * comment lines. Loading merges the file into the set, or creates an empty file when there is
 * none; each added or removed word triggers a save of the whole list. File errors are caught here,
 * logged and kept as text, one for reading and one for writing. A read error blocks
 * save_blacklist() until a later load clears it.
 */
#include "detection/blacklist_manager.h"

#include "base/error.h"
#include "base/files.h"
#include "detection/word_list_file.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace celanto {

BlacklistManager::BlacklistManager(const QString& filepath) : filepath_(filepath)
{
    load_blacklist();
}

void BlacklistManager::load_blacklist()
{
    if (QFileInfo::exists(filepath_)) {
        read_file();
        return;
    }
    // Nothing to lose: a later save may create the file.
    read_error_.clear();
    // As for the whitelist, the warning claims the new file only when it was
    // really written.
    if (write_empty_file()) {
        qWarning().noquote() << QStringLiteral("File blacklist non trovato. Creato file vuoto: %1").arg(filepath_);
    }
}

void BlacklistManager::create_empty_blacklist()
{
    write_empty_file();
}

bool BlacklistManager::write_empty_file()
{
    const QStringList lines = {
        QStringLiteral("# Blacklist per celanto - Parole da SEMPRE anonimizzare"),
        QStringLiteral("# Formato: una parola per riga, le righe che iniziano con # sono commenti"),
        QStringLiteral("# La blacklist ha prevalenza sulla whitelist"),
        QString(),
    };
    // Emptied before the write, so the set is empty even when the file cannot be created, and the
    // merging read below has no older words to keep.
    blacklist_.clear();
    try {
        word_list_file::write_lines(filepath_, lines);
    } catch (const FileError& error) {
        qCritical().noquote()
            << QStringLiteral("Errore nella creazione del file blacklist vuoto: %1").arg(error.message());
        return false;
    }
    read_file();
    return true;
}

void BlacklistManager::read_file()
{
    // Lines are gathered in a copy of the current set, which makes loading a union: with "a" in
    // memory and "b" in the file, the result holds both. The list itself is replaced only once the
    // whole file has been read.
    QSet<QString> entries = blacklist_.entries();
    try {
        word_list_file::read_lines(filepath_, [&entries](const QString& line) {
            const QString entry = word_list_file::list_entry(line, word_list_file::TrailingCommas::Keep);
            if (!entry.isEmpty())
                entries.insert(entry);
        });
    } catch (const FileError& error) {
        read_error_ = error.message();
        qCritical().noquote() << QStringLiteral("Errore nel caricamento della blacklist: %1. Si usa una lista vuota "
                                                "e il file %2 resta com'è")
                                     .arg(read_error_, QDir::toNativeSeparators(filepath_));
        // Words held before the load are dropped as well, so a failed read leaves an empty set
        // rather than a stale one.
        blacklist_.clear();
        return;
    }
    read_error_.clear();
    blacklist_.assign(entries);
    qInfo().noquote() << QStringLiteral("Caricate %1 parole dalla blacklist").arg(blacklist_.size());
}

void BlacklistManager::add_word(const QString& word)
{
    // The change stays in memory even when saving fails; the caller learns of the failure from
    // save_error(), not from an exception.
    blacklist_.insert(word);
    save_blacklist();
}

void BlacklistManager::remove_word(const QString& word)
{
    blacklist_.remove(word);
    save_blacklist();
}

void BlacklistManager::save_blacklist()
{
    // Only what was added since is in memory when the file could not be
    // read: the file keeps the user's list until it reads again.
    if (!read_error_.isEmpty()) {
        // The refusal is recorded like a failed write, so callers have one place to ask whether
        // the list was stored.
        save_error_ = unread_file_refusal(filepath_, read_error_).message();
        qCritical().noquote() << QStringLiteral("Errore nel salvataggio della blacklist: %1").arg(save_error_);
        return;
    }
    QStringList lines = {
        QStringLiteral("# Blacklist per celanto - Parole da SEMPRE anonimizzare"),
        QStringLiteral("# Formato: una parola per riga"),
        QStringLiteral("# La blacklist ha prevalenza sulla whitelist"),
        QString(),
    };
    // QSet has no fixed order, so the words are sorted to give the same file for the same set.
    lines << word_list_file::sorted_by_code_point(blacklist_.entries());
    try {
        word_list_file::write_lines(filepath_, lines);
    } catch (const FileError& error) {
        save_error_ = error.message();
        qCritical().noquote() << QStringLiteral("Errore nel salvataggio della blacklist: %1").arg(save_error_);
        return;
    }
    save_error_.clear();
    qInfo().noquote() << QStringLiteral("Blacklist salvata con successo");
}

void BlacklistManager::reload()
{
    // Loading only adds, so without this a word deleted from the file by hand would survive the
    // reload.
    blacklist_.clear();
    load_blacklist();
}

}  // namespace celanto

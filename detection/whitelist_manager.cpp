/*
 * Puts the user's list of exempt words in a text file and keeps the set in memory in step with it:
 * a free function creates the file, and the manager then loads, edits and rewrites it. Loading
 * goes through read_file, or through write_default_file when there is no file, and both end by
 * replacing the set. An edit changes the set first and then rewrites the whole file, so
 * hand-written comments and category headings do not survive it. read_error_ links the two
 * directions: read_file sets it, and save_whitelist refuses to write while it is set.
 */
#include "detection/whitelist_manager.h"

#include "base/error.h"
#include "base/files.h"
#include "detection/builtin_word_sets.h"
#include "detection/word_list_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace celanto {

namespace {

const QString FILE_NAME = QStringLiteral("whitelist.dat");

}  // namespace

WhitelistSeeding ensure_user_whitelist(const QString& data_dir, const QString& seed_file)
{
    WhitelistSeeding seeding;
    const QString path = QDir::toNativeSeparators(QDir(data_dir).filePath(FILE_NAME));
    seeding.path = path;
    // Existence alone decides: a list the user has emptied is still there, so the shipped words do
    // not come back at the next start.
    if (QFileInfo::exists(path))
        return seeding;
    if (!QDir().mkpath(data_dir)) {
        qCritical().noquote() << QStringLiteral("Impossibile creare la cartella dati: %1").arg(data_dir);
        return seeding;
    }

    // Written whole through a temporary file, every write checked, so a disk
    // that is full or refuses writes leaves no partial list behind and the
    // message says which.
    const bool seeded = QFileInfo::exists(seed_file);
    try {
        QByteArray bytes;
        if (seeded) {
            QFile seed(seed_file);
            if (!seed.open(QIODevice::ReadOnly))
                throw FileError(QStringLiteral("Impossibile leggere %1: %2").arg(seed_file, seed.errorString()));
            bytes = seed.readAll();
            // readAll returns what it got before an error. Without this test a truncated seed
            // would be stored as the user's list, and the existence test above would keep it from
            // then on.
            if (seed.error() != QFileDevice::NoError)
                throw FileError(QStringLiteral("Impossibile leggere %1: %2").arg(seed_file, seed.errorString()));
        }
        write_file_atomically(path, bytes);
    } catch (const FileError& error) {
        qCritical().noquote() << (seeded ? QStringLiteral("Errore nella copia di whitelist.dat in %1: %2")
                                         : QStringLiteral("Errore nella creazione del file whitelist vuoto %1: %2"))
                                     .arg(path, error.message());
        return seeding;
    }
    seeding.notice = seeded ? QStringLiteral("[INFO] Copiata whitelist.dat in %1").arg(path)
                            : QStringLiteral("[WARN] whitelist.dat non trovato, creato file vuoto in %1").arg(path);
    return seeding;
}

WhitelistManager::WhitelistManager(const QString& filepath) : filepath_(filepath)
{
    load_whitelist();
}

// When the file reads, words already in the set stay even if their lines are gone from the file;
// reload() is the call that forgets them.
void WhitelistManager::load_whitelist()
{
    if (QFileInfo::exists(filepath_)) {
        read_file();
        return;
    }
    // Nothing to lose: a later save may create the file.
    read_error_.clear();
    // The warning claims the new file only when it was really written; a
    // failed write has logged its own error.
    if (write_default_file().isEmpty()) {
        qWarning().noquote() << QStringLiteral("File whitelist non trovato. Creato file di default: %1").arg(filepath_);
    }
}

void WhitelistManager::create_default_whitelist()
{
    // An empty result clears an earlier save error. load_whitelist drops the same result, so
    // save_error() does not report a default file that failed during a load.
    save_error_ = write_default_file();
}

QString WhitelistManager::write_default_file()
{
    const auto categories = get_default_whitelist();
    QStringList lines = {
        QStringLiteral("# Whitelist per celanto - Parole da NON anonimizzare"),
        QStringLiteral("# Formato: una parola per riga, le righe che iniziano con # sono commenti"),
        QStringLiteral("# Le virgole finali sono ignorate per compatibilità"),
        QString(),
    };
    QSet<QString> all_entries;
    // QMap iterates in key order, so the sections come out in the same order each time. A word in
    // two categories is written under both but held once in all_entries.
    for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
        lines << QStringLiteral("# === %1 ===").arg(it.key().toUpper());
        lines << word_list_file::sorted_by_code_point(it.value());
        all_entries.unite(it.value());
    }

    try {
        word_list_file::write_lines(filepath_, lines);
    } catch (const FileError& error) {
        qCritical().noquote()
            << QStringLiteral("Errore nella creazione del file whitelist di default: %1").arg(error.message());
        // read_error_ stays as it was: if the old file could not be read, it is still there and
        // later saves go on refusing.
        whitelist_.assign(all_entries);
        return error.message();
    }
    // read_file merges into the current set, so without this the words added earlier would survive
    // the reset.
    whitelist_.clear();
    read_file();
    return {};
}

void WhitelistManager::read_file()
{
    QSet<QString> entries = whitelist_.entries();
    try {
        word_list_file::read_lines(filepath_, [&entries](const QString& line) {
            // For example, the line "Rossi",, with its quotes loses both commas first, which
            // brings the closing quote to the end where it can be removed, and gives Rossi.
            const QString entry = word_list_file::list_entry(line, word_list_file::TrailingCommas::Strip);
            if (!entry.isEmpty())
                entries.insert(entry);
        });
    } catch (const FileError& error) {
        read_error_ = error.message();
        qCritical().noquote() << QStringLiteral("Errore nel caricamento della whitelist: %1. Si usa la lista minima "
                                                "e il file %2 resta com'è")
                                     .arg(read_error_, QDir::toNativeSeparators(filepath_));
        whitelist_.assign(MINIMAL_WHITELIST);
        return;
    }
    read_error_.clear();
    whitelist_.assign(entries);
    qInfo().noquote() << QStringLiteral("Caricate %1 parole dalla whitelist").arg(whitelist_.size());
}

QMap<QString, QSet<QString>> WhitelistManager::get_default_whitelist()
{
    return default_whitelist_categories();
}

QSet<QString> WhitelistManager::get_minimal_whitelist()
{
    return MINIMAL_WHITELIST;
}

void WhitelistManager::add_word(const QString& word)
{
    whitelist_.insert(word);
    save_whitelist();
}

void WhitelistManager::remove_word(const QString& word)
{
    // If "rossi" is also in the set, removing "Rossi" leaves contains("ROSSI") true.
    whitelist_.remove(word);
    save_whitelist();
}

void WhitelistManager::save_whitelist()
{
    // Only the fallback is in memory when the file could not be read: the
    // file keeps the user's list until it reads again.
    if (!read_error_.isEmpty()) {
        save_error_ = unread_file_refusal(filepath_, read_error_).message();
        qCritical().noquote() << QStringLiteral("Errore nel salvataggio della whitelist: %1").arg(save_error_);
        return;
    }
    QStringList lines = {
        QStringLiteral("# Whitelist per celanto - Parole da NON anonimizzare"),
        QStringLiteral("# Formato: una parola per riga"),
        QString(),
    };
    // A QSet has no fixed order; sorting gives the same file for the same words.
    lines << word_list_file::sorted_by_code_point(whitelist_.entries());
    try {
        word_list_file::write_lines(filepath_, lines);
    } catch (const FileError& error) {
        save_error_ = error.message();
        qCritical().noquote() << QStringLiteral("Errore nel salvataggio della whitelist: %1").arg(save_error_);
        return;
    }
    save_error_.clear();
    qInfo().noquote() << QStringLiteral("Whitelist salvata con successo");
}

void WhitelistManager::reload()
{
    // This also drops changes that a failed save had left only in memory.
    whitelist_.clear();
    load_whitelist();
}

}  // namespace celanto

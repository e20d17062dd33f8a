/*
 * Loads word dictionaries from text files under the resource folder into lower-cased sets and
 * answers look-ups against them. Construction sets the paths and then reads first names, surnames
 * and companies at once; a dictionary whose file does not exist gets a sample file, which is read
 * back in. The ordinary words, the municipalities and the heuristic lists are instead read on
 * first request, under one shared mutex, and kept for later calls. The company list sorted by
 * length is derived from the company set, so it has to be rebuilt after every load. Read failures
 * go to the log, and what was read up to that point stays in use.
 */
#include "detection/names_dictionary_manager.h"

#include "base/error.h"
#include "detection/builtin_word_sets.h"
#include "detection/word_list_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace celanto {

namespace {

// The sample files written when a dictionary is missing, so that a fresh
// install shows the user the format.
const char* const sample_names[] = {
    "Mario",      "Maria",     "Giuseppe", "Anna",      "Giovanni",  "Rosa",       "Antonio",  "Giuseppina", "Luigi",
    "Angela",     "Francesco", "Giovanna", "Angelo",    "Teresa",    "Vincenzo",   "Lucia",    "Pietro",     "Carmela",
    "Salvatore",  "Caterina",  "Carlo",    "Francesca", "Franco",    "Anna Maria", "Domenico", "Carla",      "Bruno",
    "Luciana",    "Paolo",     "Rita",     "Michele",   "Antonella", "Giorgio",    "Daniela",  "Roberto",    "Paola",
    "Maurizio",   "Monica",    "Andrea",   "Laura",     "Sergio",    "Linda",      "Marco",    "Silvia",     "Alberto",
    "Patrizia",   "Luca",      "Roberta",  "Stefano",   "Simona",    "Claudio",    "Barbara",  "Fabio",      "Cristina",
    "Alessandro", "Sara",      "Matteo",   "Valentina", "Daniele",   "Giulia",     "Nicola",   "Alessandra", "Davide",
    "Martina",    "Massimo",   "Elena",
};

// One string is one line of the sample file and so one entry: "De Luca" is stored whole as "de
// luca", not as two words.
const char* const sample_surnames[] = {
    "Rossi",      "Russo",     "Ferrari",  "Esposito",  "Bianchi",   "Romano",     "Colombo", "Ricci",      "Marino",
    "Greco",      "Bruno",     "Gallo",    "Conti",     "De Luca",   "Mancini",    "Costa",   "Giordano",   "Rizzo",
    "Lombardi",   "Moretti",   "Barbieri", "Fontana",   "Santoro",   "Mariani",    "Rinaldi", "Caruso",     "Ferrara",
    "Galli",      "Martini",   "Leone",    "Longo",     "Gentile",   "Martinelli", "Vitale",  "Lombardo",   "Serra",
    "Coppola",    "De Santis", "D'Angelo", "Marchetti", "Parisi",    "Villa",      "Conte",   "Ferraro",    "Ferri",
    "Fabbri",     "Bianco",    "Marini",   "Grasso",    "Valentini", "Messina",    "Sala",    "De Angelis", "Gatti",
    "Pellegrini", "Palumbo",   "Sanna",    "Farina",    "Rizzi",     "Monti",
};

// An entry may also stand in another table, because each dictionary fills its own set and
// duplicates across them do not clash.
const char* const sample_companies[] = {
    "FIAT",
    "ENI",
    "ENEL",
    "Telecom Italia",
    "TIM",
    "Mediobanca",
    "Generali",
    "Unicredit",
    "Intesa Sanpaolo",
    "Poste Italiane",
    "Leonardo",
    "Finmeccanica",
    "Autostrade per l'Italia",
    "Atlantia",
    "Ferrero",
    "Barilla",
    "Lavazza",
    "Campari",
    "Luxottica",
    "EssilorLuxottica",
    "Prysmian",
    "Brembo",
    "Pirelli",
    "Moncler",
    "Salvatore Ferragamo",
    "Ferrari",
    "Lamborghini",
    "Maserati",
    "Alfa Romeo",
    "Lancia",
    "Alitalia",
    "ITA Airways",
    "Trenitalia",
    "Italo",
    "Terna",
    "Snam",
    "A2A",
    "Acea",
    "Iren",
    "Hera",
    "Mondadori",
    "RCS Mediagroup",
    "Mediaset",
    "RAI",
    "Coop",
    "Conad",
    "Esselunga",
    "Carrefour Italia",
    "Banca d'Italia",
    "Consob",
    "IVASS",
    "Covip",
    "Confindustria",
    "CNA",
    "Confartigianato",
    "Confcommercio",
};

// Taking the table by reference to an array lets the compiler deduce N, so entries can be added to
// or removed from a sample without a count to update. Both title and format_line must start with
// "#", or read_dictionary would take them for entries when the file is read back.
template <std::size_t N>
QStringList sample_lines(const QString& title, const QString& format_line, const char* const (&entries)[N])
{
    // The blank fourth line is skipped on reading, so none of these four lines reaches the set.
    QStringList lines = {title, format_line, QStringLiteral("# Le righe che iniziano con # sono commenti"), QString()};
    for (const char* entry : entries)
        lines << QString::fromUtf8(entry);
    return lines;
}

// Carries a partial result together with the fact that it is partial, so the loaders can return
// the entries read before a failure and still leave out their success message.
struct DictionaryRead {
    QSet<QString> entries;
    bool whole = true;  // false: a failure (logged) stopped the reading
};

// Reads a dictionary: trimmed, comments skipped, lower-cased; nothing else is
// removed. On a read failure keeps what was read before it.
DictionaryRead read_dictionary(const QString& filepath)
{
    DictionaryRead read;
    try {
        word_list_file::read_lines(filepath, [&read](const QString& line) {
            const QString entry = line.trimmed();
            // Tested after trimming, so an indented "#" also marks a comment. A "#" further along
            // the line does not: it stays part of the entry.
            if (entry.isEmpty() || entry.startsWith(u'#'))
                return;
            // Must fold case with the same function as is_name and is_surname, or look-ups would
            // miss. "Mario" and " MARIO " both become "mario" and count once.
            read.entries.insert(word_list_file::full_lower(entry));
        });
    } catch (const FileError& error) {
        qCritical().noquote()
            << QStringLiteral("Errore nel caricamento del file %1: %2").arg(filepath, error.message());
        read.whole = false;
    }
    return read;
}

// Returns false when the file could not be written; the callers then skip the read-back and their
// dictionary stays empty. dict_type appears only in the error message.
bool write_sample(const QString& path, const QString& dict_type, const QStringList& lines)
{
    try {
        word_list_file::write_lines(path, lines);
    } catch (const FileError& error) {
        qCritical().noquote()
            << QStringLiteral("Errore nella creazione del file di esempio %1: %2").arg(dict_type, error.message());
        return false;
    }
    qInfo().noquote() << QStringLiteral("Creato file di esempio: %1").arg(path);
    return true;
}

}  // namespace

// Does file work on the calling thread: three files are read, and up to three samples written,
// before it returns.
NamesDictionaryManager::NamesDictionaryManager(const QString& resource_dir)
{
    auto data_file = [&resource_dir](const char* name) {
        return QDir::toNativeSeparators(
            QDir(resource_dir).filePath(QStringLiteral("assets/data/") + QLatin1String(name)));
    };
    names_file_ = data_file("nomi_italiani.txt");
    surnames_file_ = data_file("cognomi.txt");
    companies_file_ = data_file("aziende.txt");
    ordinary_words_file_ = data_file("parole_comuni.txt");
    municipalities_file_ = data_file("comuni.txt");
    data_dir_ = QDir(resource_dir).filePath(QStringLiteral("assets/data"));
    // Has to come after the paths are set, since loading both reads and writes through them.
    load_dictionaries();
}

const QSet<QString>& NamesDictionaryManager::common_acronyms() const
{
    // This set does not come from the data folder, so reload() leaves it as it is.
    return COMMON_ACRONYMS;
}

void NamesDictionaryManager::load_dictionaries()
{
    names_ = _load_file(names_file_, QStringLiteral("nomi"));
    surnames_ = _load_file(surnames_file_, QStringLiteral("cognomi"));
    companies_ = _load_file_multiword(companies_file_, QStringLiteral("aziende"));

    // A file that exists but holds no entry is the user's choice: only a
    // missing file gets a sample.
    if (names_.isEmpty() && !QFileInfo::exists(names_file_))
        _create_sample_names_file();
    // A file that exists but could not be read may also give an empty set; the existence test
    // keeps the sample from overwriting it.
    if (surnames_.isEmpty() && !QFileInfo::exists(surnames_file_))
        _create_sample_surnames_file();
    if (companies_.isEmpty() && !QFileInfo::exists(companies_file_))
        _create_sample_companies_file();
    // Has to stay last: writing the company sample replaces companies_, and a list sorted earlier
    // would lack those entries.
    sort_companies();
}

QSet<QString> NamesDictionaryManager::_load_file(const QString& filepath, const QString& dict_type)
{
    if (!QFileInfo::exists(filepath)) {
        qWarning().noquote() << QStringLiteral("File %1 non trovato").arg(filepath);
        return {};
    }
    DictionaryRead read = read_dictionary(filepath);
    // After a failed read the error is already logged, and a count of the partial set would look
    // like a full load. The count is of distinct entries, not of lines.
    if (read.whole) {
        qInfo().noquote()
            << QStringLiteral("Caricati %1 %2 dal file %3").arg(read.entries.size()).arg(dict_type, filepath);
    }
    // A member of a local object is not moved implicitly on return, so the move is spelled out.
    return std::move(read.entries);
}

// Gives the same set as _load_file would for the same file, since read_dictionary keeps each line
// whole; only the wording of the success message differs.
QSet<QString> NamesDictionaryManager::_load_file_multiword(const QString& filepath, const QString& dict_type)
{
    if (!QFileInfo::exists(filepath)) {
        qWarning().noquote() << QStringLiteral("File %1 non trovato").arg(filepath);
        return {};
    }
    DictionaryRead read = read_dictionary(filepath);
    if (read.whole) {
        qInfo().noquote()
            << QStringLiteral("Caricate %1 voci %2 dal file %3").arg(read.entries.size()).arg(dict_type, filepath);
    }
    return std::move(read.entries);
}

void NamesDictionaryManager::_create_sample_names_file()
{
    const QStringList lines = sample_lines(QStringLiteral("# Dizionario nomi italiani per celanto"),
                                           QStringLiteral("# Un nome per riga"), sample_names);
    // Read back from disk rather than filled from the table, so the set gets the same trimming and
    // lower-casing as a user's file: "Anna Maria" is held as "anna maria".
    if (write_sample(names_file_, QStringLiteral("nomi"), lines))
        names_ = _load_file(names_file_, QStringLiteral("nomi"));
}

void NamesDictionaryManager::_create_sample_surnames_file()
{
    const QStringList lines = sample_lines(QStringLiteral("# Dizionario cognomi italiani per celanto"),
                                           QStringLiteral("# Un cognome per riga"), sample_surnames);
    if (write_sample(surnames_file_, QStringLiteral("cognomi"), lines))
        surnames_ = _load_file(surnames_file_, QStringLiteral("cognomi"));
}

void NamesDictionaryManager::_create_sample_companies_file()
{
    const QStringList lines = sample_lines(
        QStringLiteral("# Dizionario aziende per celanto"),
        QStringLiteral("# Un nome azienda per riga (supporta anche nomi composti multi-parola)"), sample_companies);
    if (write_sample(companies_file_, QStringLiteral("aziende"), lines))
        companies_ = _load_file_multiword(companies_file_, QStringLiteral("aziende"));
}

const QSet<QString>& NamesDictionaryManager::ordinary_words() const
{
    // Read on first use, not at start: only the extended layer needs it, and
    // it is the largest list. The first detection threads may ask together.
    const std::lock_guard<std::mutex> lock(ordinary_words_mutex_);
    // A missing file still leaves an engaged, empty set, so the disk is not checked again until
    // reload() resets it. The lock is held through the read, so a second thread waits for the
    // finished set.
    if (!ordinary_words_) {
        // Optional: without it the extended layer keeps every capitalised word.
        ordinary_words_.emplace(QFileInfo::exists(ordinary_words_file_)
                                    ? _load_file(ordinary_words_file_, QStringLiteral("parole comuni"))
                                    : QSet<QString>());
    }
    // Refers to the stored set itself, which reload() destroys; a caller must not keep the
    // reference across a reload.
    return *ordinary_words_;
}

const QSet<QString>& NamesDictionaryManager::municipalities() const
{
    // The mutex is shared with ordinary_words() and heuristic_lists() and is not recursive, so
    // none of the three may call another while holding it.
    const std::lock_guard<std::mutex> lock(ordinary_words_mutex_);
    if (!municipalities_) {
        // Engaged before the file is opened, so a file that cannot be opened gives an empty set
        // and is not tried again on the next call.
        municipalities_.emplace();
        QFile file(municipalities_file_);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.isEmpty() || line.startsWith(u'#'))
                    continue;
                // Keeps the part before the first semicolon: "Roma;RM" gives "roma". A line
                // without a semicolon is taken whole.
                QString name = word_list_file::full_lower(line.section(u';', 0, 0).trimmed());
                // Turns the typographic apostrophe into the plain one, which the linking pattern
                // below expects; look-ups must use the plain one too.
                name.replace(QChar(0x2019), u'\'');
                municipalities_->insert(name);
                // "Reggio nell'Emilia" and "Reggio di Calabria" are written
                // "Reggio Emilia" and "Reggio Calabria".
                static const QRegularExpression linking(QStringLiteral(R"( (?:nell'|di |del |della ))"));
                // Both spellings are kept. In "reggio nell'emilia" the match " nell'" becomes one
                // space, giving "reggio emilia". The pattern is lower case, so it relies on the
                // folding above, and all linking words in a name are dropped together.
                if (name.contains(linking))
                    municipalities_->insert(QString(name).replace(linking, QStringLiteral(" ")));
            }
        }
    }
    return *municipalities_;
}

const HeuristicLists& NamesDictionaryManager::heuristic_lists() const
{
    const std::lock_guard<std::mutex> lock(ordinary_words_mutex_);
    if (!heuristic_lists_)
        heuristic_lists_.emplace(load_heuristic_lists(data_dir_));
    return *heuristic_lists_;
}

bool NamesDictionaryManager::is_name(const QString& word) const
{
    // The whole string has to equal one entry: "anna maria" matches only as a pair, and a stray
    // space at either end makes the look-up fail.
    return names_.contains(word_list_file::full_lower(word));
}

bool NamesDictionaryManager::is_surname(const QString& word) const
{
    return surnames_.contains(word_list_file::full_lower(word));
}

void NamesDictionaryManager::sort_companies()
{
    // Rebuilt from scratch, so companies_ must be final by now. A set has no fixed iteration
    // order, hence the need for a full ordering below.
    companies_by_length_ = QStringList(companies_.cbegin(), companies_.cend());
    // Ties are broken by text only to make the order repeatable.
    std::sort(companies_by_length_.begin(), companies_by_length_.end(), [](const QString& a, const QString& b) {
        // Longest first: an entry of 16 characters comes before one of 9, so a caller going
        // through the list in order meets a long name before any shorter one contained in it.
        if (a.size() != b.size())
            return a.size() > b.size();
        return a < b;
    });
}

void NamesDictionaryManager::reload()
{
    // These sets have no lock, so no other thread may be reading them during a reload.
    names_.clear();
    surnames_.clear();
    companies_.clear();
    {
        const std::lock_guard<std::mutex> lock(ordinary_words_mutex_);
        // Only dropped here; the next call to ordinary_words() reads the file again.
        ordinary_words_.reset();
    }
    companies_by_length_.clear();
    load_dictionaries();
}

}  // namespace celanto

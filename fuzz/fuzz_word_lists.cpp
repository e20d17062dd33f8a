// The plain-text lists the program reads at start: the user's whitelist and
// blacklist, and the name, surname, company, ordinary-word and municipality
// dictionaries. Every input is each of those files at once.

#include "fuzz/fuzz_support.h"

#include "base/error.h"
#include "detection/blacklist_manager.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "detection/word_list_file.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

using namespace celanto;
using celanto::fuzz::check;

namespace {

const char* const DICTIONARIES[] = {"nomi_italiani.txt", "cognomi.txt", "aziende.txt", "parole_comuni.txt",
                                    "comuni.txt"};

// Line ends (CR LF counting once), plus an unterminated last line.
qsizetype expected_lines(QByteArrayView bytes)
{
    qsizetype lines = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            ++lines;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        }
    }
    if (!bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r')
        ++lines;
    return lines;
}

void read_raw_lines(const QString& path, QByteArrayView bytes)
{
    QStringDecoder whole(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = whole.decode(bytes);
    qsizetype lines = 0;
    bool failed = false;
    try {
        word_list_file::read_lines(path, [&lines](const QString& line) {
            ++lines;
            check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), "a line end inside a line");
            for (const auto commas : {word_list_file::TrailingCommas::Keep, word_list_file::TrailingCommas::Strip})
                (void)word_list_file::list_entry(line, commas);
        });
    } catch (const FileError&) {
        failed = true;
    }
    check(failed == whole.hasError(), "a read that fails on valid UTF-8, or accepts invalid UTF-8");
    if (!failed)
        check(lines == expected_lines(bytes), "lines lost or made up");
}

// What a manager read survives its saving, as far as the format can hold
// it: a list the user edits in the window is saved whole after every change,
// one entry a line. An entry that would not read back as itself (one that
// reads as a comment, or loses its quotes or edge spaces) is written as it is
// and is lost, as the word-list tests show. A file that could not be read is
// not saved over at all: the manager holds only its fallback.
template <typename Manager, const QSet<QString>& (Manager::*Entries)() const, void (Manager::*Save)()>
void check_saved_list(const QString& path, QByteArrayView bytes, word_list_file::TrailingCommas commas)
{
    Manager read(path);
    QSet<QString> entries = (read.*Entries)();
    (read.*Save)();
    QStringDecoder whole(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString decoded = whole.decode(bytes);
    check(read.save_error().isEmpty() != whole.hasError(), "a save refused over a file read whole, or let through "
                                                           "over one that could not be read");
    if (whole.hasError()) {
        QFile file(path);
        check(file.open(QIODevice::ReadOnly) && file.readAll() == bytes, "a file that could not be read written over");
        return;
    }
    entries.removeIf([commas](const QString& entry) { return word_list_file::list_entry(entry, commas) != entry; });
    Manager again(path);
    check((again.*Entries)().contains(entries), "a list entry lost when the list was saved");
}

void read_dictionaries(const QString& resources)
{
    NamesDictionaryManager dictionaries(resources);
    check(dictionaries.companies_sorted_by_length().size() == dictionaries.companies().size(),
          "companies lost in sorting");
    const QStringList& sorted = dictionaries.companies_sorted_by_length();
    for (qsizetype i = 1; i < sorted.size(); ++i)
        check(sorted[i - 1].size() >= sorted[i].size(), "companies not longest first");
    for (const QString& name : dictionaries.names())
        check(dictionaries.is_name(name), "a name read is not a name");
    (void)dictionaries.ordinary_words();
    (void)dictionaries.municipalities();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString lists = fuzz::scratch_folder() + QStringLiteral("/lists");
    static const QString resources = fuzz::scratch_folder() + QStringLiteral("/resources");
    static const bool folders = QDir().mkpath(lists) && QDir().mkpath(resources + QStringLiteral("/assets/data"));
    check(folders, "no scratch folders");

    const QByteArrayView bytes(data, qsizetype(size));
    const QString whitelist = lists + QStringLiteral("/whitelist.dat");
    const QString blacklist = lists + QStringLiteral("/blacklist.dat");
    for (const QString& path : {whitelist, blacklist})
        fuzz::write_file(path, bytes);
    for (const char* name : DICTIONARIES)
        fuzz::write_file(resources + QStringLiteral("/assets/data/") + QLatin1String(name), bytes);

    read_raw_lines(whitelist, bytes);
    check_saved_list<WhitelistManager, &WhitelistManager::whitelist, &WhitelistManager::save_whitelist>(
        whitelist, bytes, word_list_file::TrailingCommas::Strip);
    check_saved_list<BlacklistManager, &BlacklistManager::blacklist, &BlacklistManager::save_blacklist>(
        blacklist, bytes, word_list_file::TrailingCommas::Keep);
    read_dictionaries(resources);
    return 0;
}

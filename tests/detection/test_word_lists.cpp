// The whitelist and blacklist managers on real files in temporary folders.

#include "base/environment.h"
#include "detection/blacklist_manager.h"
#include "detection/builtin_word_sets.h"
#include "detection/detection_setup.h"
#include "detection/heuristic_lists.h"
#include "detection/whitelist_manager.h"
#include "detection/word_list_file.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace celanto;
using celanto::test::read_all;
using celanto::test::write_all;

namespace {

// The one log line a list manager writes at construction: errors start with
// "Errore", warnings with "File", the rest is information.
void expect_log_line(const QString& log)
{
    // Qt Test matches an expected message by type as well as text, so the type has to be derived:
    // "Errore nel caricamento..." becomes critical, "File whitelist non trovato..." a warning,
    // "Caricate 2 parole..." information. A manager message with a new opening word would fall
    // through to information here.
    const QtMsgType type = log.startsWith(QLatin1String("Errore")) ? QtCriticalMsg
                           : log.startsWith(QLatin1String("File")) ? QtWarningMsg
                                                                   : QtInfoMsg;
    // Anchored at the start alone, because several of the expected texts stop just before a path
    // or a system error that varies from run to run. Escaping keeps dots in the text literal. The
    // call has to come before the manager is built, and the test fails if the message does not
    // arrive.
    QTest::ignoreMessage(type, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(log)));
}

// Anchored at both ends, unlike expect_log_line, for messages whose whole wording is under test.
// Escaping matters because these texts hold paths, dots and parentheses.
QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$'));
}

// A QSet has no defined iteration order, so sets are compared as sorted lists, which also makes a
// failed comparison readable. The sort goes by UTF-16 unit: "Rossi" comes before "rossi".
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Each line gets its newline, the last one included, so an empty string in a header list becomes
// the blank line before the entries.
QByteArray lines(const QStringList& list)
{
    QByteArray bytes;
    for (const QString& line : list)
        bytes += line.toUtf8() + '\n';
    return bytes;
}

// The data tables carry these values as int, and the test functions cast them back before calling
// prepare().
enum Situation { Readable, Missing, MissingFolder, Unwritable, Unopenable, InvalidUtf8 };

// Prepares the list file for a situation and returns its path.
QString prepare(const QTemporaryDir& dir, Situation situation, const QString& name)
{
    const QString path = dir.filePath(name);
    switch (situation) {
    // The same bytes serve both lists and read differently. The whitelist drops the trailing comma
    // and then the quotes, giving Due; the blacklist keeps the comma, so the closing quote is no
    // longer at the end and the entry is Due",.
    case Readable:
        write_all(path, "# lista\nUno\n\"Due\",\n");
        break;
    case Missing:
        break;
    // Neither of the two folder levels is created here, so the rows that expect a file afterwards
    // also prove that the manager makes the folders itself.
    case MissingFolder:
        return dir.filePath(QStringLiteral("nuova/cartella/") + name);
    case Unwritable: {
        // A regular file where the folder should be: even root cannot write.
        write_all(dir.filePath(QStringLiteral("cartella")), "");
        // missing_file_is_created_on_first_save() removes "cartella" by this name to make the path
        // writable again, so the two must stay in step.
        return dir.filePath(QStringLiteral("cartella/") + name);
    }
    // A folder bearing the list's own name exists but cannot be opened as a file. QFile::exists()
    // is true for a folder as well, which is why these rows expect something at the path
    // afterwards.
    case Unopenable:
        QDir(dir.path()).mkdir(name);
        break;
    case InvalidUtf8:
        // The byte 0xFF cannot occur in UTF-8, and it sits on the third line, the number the
        // expected log text gives. The literal is split because a following "e" would be read as
        // another digit of the hex escape.
        write_all(path, "Uno\nDue\nTr\xff"
                        "e\nQuattro\n");
        break;
    }
    return path;
}

// This is the header of a saved list, not that of the default file, which has a longer second
// line, a third comment and a DEFAULT section mark. The closing empty string yields the blank line
// before the entries.
const QStringList saved_whitelist_header = {
    QStringLiteral("# Whitelist per celanto - Parole da NON anonimizzare"),
    QStringLiteral("# Formato: una parola per riga"),
    QString(),
};
const QStringList saved_blacklist_header = {
    QStringLiteral("# Blacklist per celanto - Parole da SEMPRE anonimizzare"),
    QStringLiteral("# Formato: una parola per riga"),
    QStringLiteral("# La blacklist ha prevalenza sulla whitelist"),
    QString(),
};
// Written when no blacklist exists at load. Its second line also explains comments, which the
// header of a later save leaves out, so the two lists cannot be merged.
const QStringList empty_blacklist_file = {
    QStringLiteral("# Blacklist per celanto - Parole da SEMPRE anonimizzare"),
    QStringLiteral("# Formato: una parola per riga, le righe che iniziano con # sono commenti"),
    QStringLiteral("# La blacklist ha prevalenza sulla whitelist"),
    QString(),
};

// Either manager behind one face, for the cases both lists share.
class EitherList {
public:
    // Exactly one of the two optionals is filled here and stays so. Building the manager already
    // reads the file, and may create it and write a log line, so expected messages must be
    // registered before this runs.
    EitherList(bool whitelist, const QString& path)
    {
        if (whitelist)
            white_.emplace(path);
        else
            black_.emplace(path);
    }

    // Here and in the methods below, an empty white_ means that black_ is filled. The constructor
    // guarantees it, so black_ is dereferenced without a check.
    QSet<QString> entries() const { return white_ ? white_->whitelist() : black_->blacklist(); }
    bool contains(const QString& word) const { return white_ ? white_->contains(word) : black_->contains(word); }
    void add_word(const QString& word) { white_ ? white_->add_word(word) : black_->add_word(word); }
    void remove_word(const QString& word) { white_ ? white_->remove_word(word) : black_->remove_word(word); }
    void reload() { white_ ? white_->reload() : black_->reload(); }
    QString save_error() const { return white_ ? white_->save_error() : black_->save_error(); }

private:
    // Optionals let the constructor body pick one manager without building the other, which would
    // touch a file of its own.
    std::optional<WhitelistManager> white_;
    std::optional<BlacklistManager> black_;
};

}  // namespace

// Qt Test runs each private slot as a test, and calls the slot of the same name ending in _data
// first to obtain its rows. The tests make their own temporary folders, so rows do not see each
// other's files. A new test has to be declared here to be run.
class WordListsTest : public QObject {
    Q_OBJECT

private slots:
    void reading_rules_data();
    void reading_rules();
    void contains_data();
    void contains();
    void case_variants_round_trip_data();
    void case_variants_round_trip();
    void saved_file_format_data();
    void saved_file_format();
    void entries_lost_at_reload();
    void load_adds_to_current_set();
    void whitelist_situations_data();
    void whitelist_situations();
    void blacklist_situations_data();
    void blacklist_situations();
    void failed_save_keeps_memory_and_old_file_data();
    void failed_save_keeps_memory_and_old_file();
    void unread_file_is_not_written_over_data();
    void unread_file_is_not_written_over();
    void unread_lists_still_drive_detection();
    void missing_file_is_created_on_first_save_data();
    void missing_file_is_created_on_first_save();
    void reload_recreates_deleted_whitelist();
    void ensure_user_whitelist_data();
    void ensure_user_whitelist();
    void builtin_sets();
    void shipped_whitelist_is_the_default_file();
    void missing_word_lists_are_named();
};

// Each row gives the raw bytes of a file and the entries that must come out of it. The column
// names must equal the variable names in the QFETCH lines of reading_rules().
void WordListsTest::reading_rules_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    const QStringList tribunale{QStringLiteral("Tribunale")};
    // The comma has to go before the quotes: "Tribunale", first becomes "Tribunale" and then the
    // bare word. The other way round, the closing quote would not be at the end and would survive.
    QTest::newRow("whitelist: quoted, trailing comma") << true << QByteArray("\"Tribunale\",\n") << tribunale;
    QTest::newRow("whitelist: two trailing commas") << true << QByteArray("Tribunale,,\n") << tribunale;
    // Once the comma is stripped nothing is left, and an empty entry is dropped rather than
    // stored.
    QTest::newRow("whitelist: comma only") << true << QByteArray(",\n") << QStringList();
    QTest::newRow("whitelist: inner comma stays")
        << true << QByteArray("Rossi, Mario\n") << QStringList{QStringLiteral("Rossi, Mario")};
    // Stripping commas is a whitelist rule. The blacklist takes the comma as part of the entry, so
    // the entry "Rossi," does not stand for "Rossi".
    QTest::newRow("blacklist: trailing comma stays")
        << false << QByteArray("Rossi,\n") << QStringList{QStringLiteral("Rossi,")};
    // The opening quote is at the start and goes; the closing one is shielded by the comma and
    // stays, leaving Rossi",.
    QTest::newRow("blacklist: quote before the comma stays")
        << false << QByteArray("\"Rossi\",\n") << QStringList{QStringLiteral("Rossi\",")};
    // White space is trimmed before the test for "#", so an indented hash, after blanks or a tab,
    // still starts a comment.
    QTest::newRow("blank then hash is a comment")
        << true << QByteArray("   # Rossi\n\t#Bianchi\nVerdi\n") << QStringList{QStringLiteral("Verdi")};
    // A lone CR ends a line just as LF and CR LF do, and the last line counts even without an
    // ending: four entries from one string.
    QTest::newRow("CR, LF and CR LF") << true << QByteArray("Uno\rDue\nTre\r\nQuattro")
                                      << QStringList{QStringLiteral("Due"), QStringLiteral("Quattro"),
                                                     QStringLiteral("Tre"), QStringLiteral("Uno")};
    QTest::newRow("blank lines") << false << QByteArray("\n\r\n  \n\t\r") << QStringList();
    QTest::newRow("inner apostrophe stays")
        << true << QByteArray("Null'altro\n") << QStringList{QStringLiteral("Null'altro")};
    // Double quotes are stripped once, then apostrophes once. "'Roma'" loses both pairs and gives
    // Roma. '"Milano"' has no double quotes at its ends in the first step, loses the apostrophes
    // in the second, and keeps its inner quotes.
    QTest::newRow("quotes, then apostrophes") << true << QByteArray("\"'Roma'\"\n'\"Milano\"'\n")
                                              << QStringList{QStringLiteral("\"Milano\""), QStringLiteral("Roma")};
    // The bytes are a no-break space (U+00A0) in front and an em space (U+2003) behind. Trimming
    // ASCII blanks alone would leave an entry that looks right and does not match.
    QTest::newRow("unicode white space") << true << QByteArray("\xc2\xa0Tribunale\xe2\x80\x83\n") << tribunale;
    QTest::newRow("inner spaces stay") << true << QByteArray("  Suprema  Corte \n")
                                       << QStringList{QStringLiteral("Suprema  Corte")};
    // A pair of quotes with nothing between them ends up empty after stripping and must not become
    // an entry.
    QTest::newRow("empty quotes") << true << QByteArray("\"\"\n''\n") << QStringList();
    // Entries are stored with their case, so "Rossi" and "rossi" are two members of the set
    // although contains() treats them alike.
    QTest::newRow("duplicates collapse, case kept") << false << QByteArray("Rossi\nRossi\nrossi\n")
                                                    << QStringList{QStringLiteral("Rossi"), QStringLiteral("rossi")};
    QTest::newRow("byte order mark") << true << QByteArray("\xef\xbb\xbfUno\n") << QStringList{QStringLiteral("Uno")};
    // Only the one that starts the file is a byte order mark proper; any
    // other at an end of an entry goes too, or the entry would never match.
    QTest::newRow("byte order marks at the ends of entries")
        << false
        << QByteArray("Uno\n\xef\xbb\xbf\xef\xbb\xbf"
                      "Due\xef\xbb\xbf\n  \xef\xbb\xbfTre\n\xef\xbb\xbf\n")
        << QStringList{QStringLiteral("Due"), QStringLiteral("Tre"), QStringLiteral("Uno")};
    // The mark comes to the end of the entry only when the quotes are gone, so trimming before the
    // quotes are stripped is not enough.
    QTest::newRow("byte order mark inside quotes")
        << false << QByteArray("\"\xef\xbb\xbfRossi\"\n'Bianchi\xef\xbb\xbf'\n")
        << QStringList{QStringLiteral("Bianchi"), QStringLiteral("Rossi")};
    // Within a word the mark is a character like any other and is kept; trimming concerns the
    // ends.
    QTest::newRow("byte order mark inside a word stays")
        << true << QByteArray("Ro\xef\xbb\xbfssi\n") << QStringList{QStringLiteral("Ro\uFEFFssi")};
}

// Writes the bytes, lets the manager's constructor load them and compares the resulting set.
void WordListsTest::reading_rules()
{
    QFETCH(bool, whitelist);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lista.dat"));
    write_all(path, content);
    const QSet<QString> entries = whitelist ? WhitelistManager(path).whitelist() : BlacklistManager(path).blacklist();
    // The expected list is sorted in the same way as the entries, so a row may name its words in
    // any order.
    expected.sort();
    QCOMPARE(sorted(entries), expected);
}

// Matching is on the whole entry without regard to case. Neither a longer phrase around the entry
// nor a part of it counts.
void WordListsTest::contains_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("expected");

    const QString tribunale = QStringLiteral("Tribunale");
    QTest::newRow("capitals") << tribunale << QStringLiteral("TRIBUNALE") << true;
    QTest::newRow("lower case") << tribunale << QStringLiteral("tribunale") << true;
    // The word asked for is not trimmed, although entries read from a file are. A caller has to
    // pass it without blanks around it.
    QTest::newRow("trailing blank") << tribunale << QStringLiteral("Tribunale ") << false;
    QTest::newRow("inside a phrase") << tribunale << QStringLiteral("Tribunale di Milano") << false;
    QTest::newRow("part of the entry") << tribunale << QStringLiteral("Tribuna") << false;
    QTest::newRow("accented capitals") << QStringLiteral("Società") << QStringLiteral("SOCIETÀ") << true;
    QTest::newRow("phrase, whole") << QStringLiteral("Suprema Corte") << QStringLiteral("SUPREMA CORTE") << true;
    QTest::newRow("phrase, one word") << QStringLiteral("Suprema Corte") << QStringLiteral("Suprema") << false;
    // The entry ends in the final sigma ς, while lower-casing ΟΔΟΣ letter by letter gives the
    // ordinary σ. The two must still count as the same word.
    QTest::newRow("final sigma") << QStringLiteral("Οδος") << QStringLiteral("ΟΔΟΣ") << true;
    // The lower-case form of İ is two characters, an i and a combining dot, so the entry is longer
    // than the word that matches it. A comparison that first checks for equal lengths would fail
    // here.
    QTest::newRow("dotted capital I") << QStringLiteral("i̇stanbul") << QStringLiteral("İSTANBUL") << true;
}

// Both lists load the same entry and must give the same answer, so a change to matching in one
// manager alone shows up here.
void WordListsTest::contains()
{
    QFETCH(QString, entry);
    QFETCH(QString, word);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    const QByteArray content = entry.toUtf8() + '\n';
    write_all(dir.filePath(QStringLiteral("whitelist.dat")), content);
    write_all(dir.filePath(QStringLiteral("blacklist.dat")), content);
    const WhitelistManager whitelist(dir.filePath(QStringLiteral("whitelist.dat")));
    const BlacklistManager blacklist(dir.filePath(QStringLiteral("blacklist.dat")));
    QCOMPARE(whitelist.contains(word), expected);
    QCOMPARE(blacklist.contains(word), expected);
}

void WordListsTest::case_variants_round_trip_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::newRow("whitelist") << true;
    QTest::newRow("blacklist") << false;
}

// Follows one name through removal, addition, saving and reloading, to show that editing
// distinguishes case while matching does not.
void WordListsTest::case_variants_round_trip()
{
    QFETCH(bool, whitelist);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lista.dat"));
    // A file in the default layout, with a comment the user wrote by hand.
    write_all(path, "# Whitelist per celanto\n\n# === DEFAULT ===\n# mio commento\nRossi\n");
    const QStringList header = whitelist ? saved_whitelist_header : saved_blacklist_header;
    const QString saved_message =
        whitelist ? QStringLiteral("Whitelist salvata con successo") : QStringLiteral("Blacklist salvata con successo");

    // Both managers are built, but the one not under test gets a path of its own, so it cannot
    // read or rewrite the file being checked. That path does not exist beforehand, so a fresh file
    // is created there.
    WhitelistManager white(whitelist ? path : dir.filePath(QStringLiteral("unused-w.dat")));
    BlacklistManager black(whitelist ? dir.filePath(QStringLiteral("unused-b.dat")) : path);
    // These four lambdas send each step to the list under test, so that the sequence below is
    // written once for both.
    auto entries = [&] { return whitelist ? white.whitelist() : black.blacklist(); };
    auto add = [&](const QString& w) { whitelist ? white.add_word(w) : black.add_word(w); };
    auto remove = [&](const QString& w) { whitelist ? white.remove_word(w) : black.remove_word(w); };
    auto reload = [&] { whitelist ? white.reload() : black.reload(); };

    // Removing a word in another case removes nothing but still rewrites the
    // file, which loses the default layout and the hand-written comment.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(saved_message));
    remove(QStringLiteral("rossi"));
    QCOMPARE(sorted(entries()), QStringList{QStringLiteral("Rossi")});
    QCOMPARE(read_all(path), lines(header + QStringList{QStringLiteral("Rossi")}));

    // Adding it gives a second entry, and both survive a reload.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(saved_message));
    // The expected message registered above covers one save, hence a fresh registration before
    // this change.
    add(QStringLiteral("rossi"));
    const QStringList both{QStringLiteral("Rossi"), QStringLiteral("rossi")};
    // Saved entries are in code point order: the capital R (U+0052) comes before the small r
    // (U+0072).
    QCOMPARE(read_all(path), lines(header + both));
    // Both spellings must come back from the file, not just live on in memory.
    reload();
    QCOMPARE(sorted(entries()), both);

    // Removing one leaves the other, which still matches either case.
    remove(QStringLiteral("Rossi"));
    reload();
    QCOMPARE(sorted(entries()), QStringList{QStringLiteral("rossi")});
    // The one entry left is lower case and still matches all capitals, the counterpart of the
    // removal above that found nothing.
    QVERIFY(whitelist ? white.contains(QStringLiteral("ROSSI")) : black.contains(QStringLiteral("ROSSI")));
}

void WordListsTest::saved_file_format_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::newRow("whitelist") << true;
    QTest::newRow("blacklist") << false;
}

void WordListsTest::saved_file_format()
{
    QFETCH(bool, whitelist);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lista.dat"));
    // An empty file is written first because a missing whitelist would be filled with the default
    // entries, and these would then show up in the saved file.
    write_all(path, "");
    // Code point order: capitals, lower case, accented letters, then a
    // presentation form (U+FB01) and a letter beyond the BMP (U+1D400), which
    // UTF-16 order would swap.
    const QStringList words{QStringLiteral("à"), QStringLiteral("b"),          QStringLiteral("Z"),
                            QStringLiteral("a"), QStringLiteral("\U0001D400"), QStringLiteral("\uFB01"),
                            QStringLiteral("B")};
    // In UTF-16, U+1D400 begins with the surrogate 0xD835, which is smaller than 0xFB01, so a
    // plain QString sort would put it before U+FB01. By code point it comes last.
    const QStringList expected{QStringLiteral("B"),         QStringLiteral("Z"), QStringLiteral("a"),
                               QStringLiteral("b"),         QStringLiteral("à"), QStringLiteral("\uFB01"),
                               QStringLiteral("\U0001D400")};
    // Each add_word() saves the whole list, so the file read below is the result of the last of
    // seven rewrites, with the words added out of order.
    if (whitelist) {
        WhitelistManager list(path);
        for (const QString& word : words)
            list.add_word(word);
    } else {
        BlacklistManager list(path);
        for (const QString& word : words)
            list.add_word(word);
    }
    QCOMPARE(read_all(path), lines((whitelist ? saved_whitelist_header : saved_blacklist_header) + expected));
}

// add_word() does not apply the reading rules, so a word those rules treat specially changes or
// vanishes once the file is read back.
void WordListsTest::entries_lost_at_reload()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whitelist.dat"));
    // Starting from an existing empty file keeps the default entries out, so the final comparison
    // can be for a single entry.
    write_all(path, "");
    WhitelistManager list(path);
    const QString hash = QStringLiteral("#Rossi");
    const QString quoted = QStringLiteral("\"Bianchi\"");
    list.add_word(hash);
    list.add_word(quoted);

    // Kept as given in memory and written to the file...
    QVERIFY(list.whitelist().contains(hash));
    QVERIFY(list.whitelist().contains(quoted));
    // The quote (U+0022) sorts before the hash (U+0023), hence this order at the end of the file.
    QVERIFY(read_all(path).endsWith("\n\"Bianchi\"\n#Rossi\n"));

    // ...but the file reads the first as a comment and strips the quotes.
    list.reload();
    QCOMPARE(sorted(list.whitelist()), QStringList{QStringLiteral("Bianchi")});
}

// load_whitelist() merges the file into what is in memory, while reload() replaces it. Code that
// must forget deleted entries needs reload().
void WordListsTest::load_adds_to_current_set()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whitelist.dat"));
    write_all(path, "Uno\n");
    WhitelistManager list(path);
    // The file is replaced behind the manager's back. "Uno" then exists in memory alone, so its
    // presence or absence tells the two calls apart.
    write_all(path, "Due\n");
    list.load_whitelist();
    QCOMPARE(sorted(list.whitelist()), (QStringList{QStringLiteral("Due"), QStringLiteral("Uno")}));
    list.reload();
    QCOMPARE(sorted(list.whitelist()), QStringList{QStringLiteral("Due")});
}

// Two fallbacks are in play. Without a file the list takes the full default set; with a file that
// exists but cannot be read it takes the much smaller minimal set and leaves the file alone.
void WordListsTest::whitelist_situations_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("file_afterwards");
    QTest::addColumn<QString>("log");

    const QStringList defaults = sorted(DEFAULT_WHITELIST);
    QTest::newRow("readable") << int(Readable) << QStringList{QStringLiteral("Due"), QStringLiteral("Uno")} << true
                              << QStringLiteral("Caricate 2 parole dalla whitelist");
    QTest::newRow("missing") << int(Missing) << defaults << true
                             << QStringLiteral("File whitelist non trovato. Creato file di default: ");
    QTest::newRow("missing folder") << int(MissingFolder) << defaults << true
                                    << QStringLiteral("File whitelist non trovato. Creato file di default: ");
    // The defaults are in use even though they could not be written, so a folder that refuses
    // writes does not leave the program without a whitelist.
    QTest::newRow("missing, cannot write") << int(Unwritable) << defaults << false
                                           << QStringLiteral("Errore nella creazione del file whitelist di default: ");
    QTest::newRow("cannot open") << int(Unopenable) << sorted(MINIMAL_WHITELIST) << true
                                 << QStringLiteral("Errore nel caricamento della whitelist: ");
    // The whole file is rejected for one bad line: "Uno" and "Due" precede it and are still not
    // among the expected entries.
    QTest::newRow("invalid UTF-8") << int(InvalidUtf8) << sorted(MINIMAL_WHITELIST) << true
                                   << QStringLiteral("Errore nel caricamento della whitelist: invalid UTF-8 at line 3");
}

void WordListsTest::whitelist_situations()
{
    QFETCH(int, situation);
    QFETCH(QStringList, expected);
    QFETCH(bool, file_afterwards);
    QFETCH(QString, log);

    QTemporaryDir dir;
    const QString path = prepare(dir, Situation(situation), QStringLiteral("whitelist.dat"));
    // Contents and existence are recorded before the manager is built, because its constructor may
    // create the file.
    const QByteArray before = read_all(path);
    const bool existed = QFile::exists(path);

    expect_log_line(log);
    // A default file that could not be written must not be announced.
    if (situation == Unwritable)
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Creato file di default")));

    const WhitelistManager list(path);
    QCOMPARE(sorted(list.whitelist()), expected);
    QCOMPARE(QFile::exists(path), file_afterwards);
    // Loading must not alter a file that was there, whether it was read, could not be opened or
    // held invalid text.
    if (existed)
        QCOMPARE(read_all(path), before);
    if (situation == Missing || situation == MissingFolder) {
        const QByteArray written = read_all(path);
        // The default file is recognised by its header and by its first and last entries. In code
        // point order a word in capitals such as ACCORDI leads and "Zoom" closes. The two bytes
        // 0xC3 0xA0 are the letter à.
        QVERIFY(written.startsWith("# Whitelist per celanto - Parole da NON anonimizzare\n"
                                   "# Formato: una parola per riga, le righe che iniziano con # sono commenti\n"
                                   "# Le virgole finali sono ignorate per compatibilit\xc3\xa0\n"
                                   "\n# === DEFAULT ===\nACCORDI\n"));
        QVERIFY(written.endsWith("\nZona\nZoom\n"));
    }
}

// In contrast to the whitelist, each failure leaves the list empty: the blacklist has no built-in
// words to fall back on.
void WordListsTest::blacklist_situations_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("file_afterwards");
    QTest::addColumn<QString>("log");

    // The second entry keeps its quote and comma because the blacklist does not strip trailing
    // commas. It still counts towards the 2 in the log line.
    QTest::newRow("readable") << int(Readable) << QStringList{QStringLiteral("Due\","), QStringLiteral("Uno")} << true
                              << QStringLiteral("Caricate 2 parole dalla blacklist");
    QTest::newRow("missing") << int(Missing) << QStringList() << true
                             << QStringLiteral("File blacklist non trovato. Creato file vuoto: ");
    QTest::newRow("missing folder") << int(MissingFolder) << QStringList() << true
                                    << QStringLiteral("File blacklist non trovato. Creato file vuoto: ");
    QTest::newRow("missing, cannot write") << int(Unwritable) << QStringList() << false
                                           << QStringLiteral("Errore nella creazione del file blacklist vuoto: ");
    QTest::newRow("cannot open") << int(Unopenable) << QStringList() << true
                                 << QStringLiteral("Errore nel caricamento della blacklist: ");
    QTest::newRow("invalid UTF-8") << int(InvalidUtf8) << QStringList() << true
                                   << QStringLiteral("Errore nel caricamento della blacklist: invalid UTF-8 at line 3");
}

void WordListsTest::blacklist_situations()
{
    QFETCH(int, situation);
    QFETCH(QStringList, expected);
    QFETCH(bool, file_afterwards);
    QFETCH(QString, log);

    QTemporaryDir dir;
    const QString path = prepare(dir, Situation(situation), QStringLiteral("blacklist.dat"));
    const QByteArray before = read_all(path);
    const bool existed = QFile::exists(path);

    // Registered before the constructor below, since that is where the line is logged.
    expect_log_line(log);
    if (situation == Unwritable)
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Creato file vuoto")));

    const BlacklistManager list(path);
    QCOMPARE(sorted(list.blacklist()), expected);
    QCOMPARE(QFile::exists(path), file_afterwards);
    if (existed)
        QCOMPARE(read_all(path), before);
    // The new file is compared in full: four header lines and not one entry.
    if (situation == Missing || situation == MissingFolder)
        QCOMPARE(read_all(path), lines(empty_blacklist_file));
}

void WordListsTest::failed_save_keeps_memory_and_old_file_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::newRow("whitelist") << true;
    QTest::newRow("blacklist") << false;
}

// A change that cannot be saved must hold in memory and must not damage the copy on disk.
void WordListsTest::failed_save_keeps_memory_and_old_file()
{
    QFETCH(bool, whitelist);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dati"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/lista.dat");
    write_all(path, "Rossi\n");

    // Both managers load while the folder is still in place, so the one under test knows "Rossi"
    // before its path stops working.
    WhitelistManager white(whitelist ? path : dir.filePath(QStringLiteral("w.dat")));
    BlacklistManager black(whitelist ? dir.filePath(QStringLiteral("b.dat")) : path);

    // The data folder is moved away and a plain file takes its name, so no
    // write can succeed there.
    const QString moved = dir.filePath(QStringLiteral("dati-spostati"));
    QVERIFY(QDir().rename(folder, moved));
    write_all(folder, "");

    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(whitelist ? QStringLiteral("^Errore nel salvataggio della whitelist: ")
                                                      : QStringLiteral("^Errore nel salvataggio della blacklist: ")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("salvata con successo")));
    whitelist ? white.add_word(QStringLiteral("Bianchi")) : black.add_word(QStringLiteral("Bianchi"));

    const QSet<QString> entries = whitelist ? white.whitelist() : black.blacklist();
    QCOMPARE(sorted(entries), (QStringList{QStringLiteral("Bianchi"), QStringLiteral("Rossi")}));
    // The original bytes, without a header, show that the failed save did not reach the old file
    // in its new place.
    QCOMPARE(read_all(moved + QStringLiteral("/lista.dat")), QByteArray("Rossi\n"));
}

// Two causes for each list: the text cannot be decoded, or the system refuses access. The cause
// column is the wording that the load message and the refusal must both contain.
void WordListsTest::unread_file_is_not_written_over_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::addColumn<bool>("invalid_utf8");  // otherwise nobody may read the file
    QTest::addColumn<QString>("cause");

    const QString invalid = QStringLiteral("invalid UTF-8 at line 3");
    const QString denied = QStringLiteral("Permission denied");
    QTest::newRow("whitelist, invalid UTF-8") << true << true << invalid;
    QTest::newRow("whitelist, no read permission") << true << false << denied;
    QTest::newRow("blacklist, invalid UTF-8") << false << true << invalid;
    QTest::newRow("blacklist, no read permission") << false << false << denied;
}

// A list whose file exists but could not be read holds only the fallback;
// saving it would replace the user's whole list with that.
void WordListsTest::unread_file_is_not_written_over()
{
    QFETCH(bool, whitelist);
    QFETCH(bool, invalid_utf8);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    const QString name = whitelist ? QStringLiteral("whitelist.dat") : QStringLiteral("blacklist.dat");
    const QString path = dir.filePath(name);
    const QByteArray readable("# la mia lista\nRossi\nTre\nBianchi Verdi\n");
    const QByteArray older = invalid_utf8 ? QByteArray("# la mia lista\nRossi\nTr\xff"
                                                       "e\nBianchi Verdi\n")
                                          : readable;
    write_all(path, older);
    // The switch of user is needed just for the permission rows, and just when the test runs as
    // root. An ordinary user is already stopped by the file's permissions.
    const bool as_nobody = !invalid_utf8 && geteuid() == 0;
    if (!invalid_utf8) {
        // The folder lets anyone replace the file, so only the refusal keeps
        // it; the file lets no one read it. Root reads anything: the list is
        // used as nobody for the while.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(path, {}));
    }

    const QString list = whitelist ? QStringLiteral("whitelist") : QStringLiteral("blacklist");
    // Path and cause go in with a single arg() call, so a percent sign inside the path is not
    // taken for a placeholder.
    const QString refusal = QStringLiteral("Impossibile scrivere %1: il file esistente non è stato letto (%2) e "
                                           "resta com'è")
                                .arg(path, cause);
    const test::LogCapture log;
    // Built inside the block below, so that its first read happens as nobody, but declared out
    // here because the reload at the end needs it after the block.
    std::optional<EitherList> manager;
    {
        // setfsuid() changes the identity used for file access alone and returns the former one,
        // kept for the way back. The value -1 stands for no change, and the guard tests as_nobody
        // before using it.
        const int own_fsuid = as_nobody ? setfsuid(65534) : -1;
        // A failed QCOMPARE returns from the function at once. The guard then still gives the
        // thread its own file access back, so later tests do not run as nobody.
        const auto restore = qScopeGuard([&] {
            if (as_nobody)
                setfsuid(uid_t(own_fsuid));
        });
        QTest::ignoreMessage(
            QtCriticalMsg,
            exactly(QStringLiteral("Errore nel caricamento della %1: %2. Si usa %3 e il file %4 "
                                   "resta com'è")
                        .arg(list, cause,
                             whitelist ? QStringLiteral("la lista minima") : QStringLiteral("una lista vuota"), path)));
        manager.emplace(whitelist, path);
        // Checked before any change: the fallback is the minimal set for the whitelist and nothing
        // for the blacklist, with no entry taken from the part of the file that was valid.
        QCOMPARE(manager->entries(), whitelist ? MINIMAL_WHITELIST : QSet<QString>());

        // Each change stays in memory for the session, and each save says
        // why it did not write.
        const QString saving_failed = QStringLiteral("Errore nel salvataggio della %1: %2").arg(list, refusal);
        // One registration covers one message, so it is repeated before the removal below. Both
        // changes must fail with the same text.
        QTest::ignoreMessage(QtCriticalMsg, exactly(saving_failed));
        manager->add_word(QStringLiteral("Zafferano"));
        QCOMPARE(manager->save_error(), refusal);
        QVERIFY(manager->contains(QStringLiteral("ZAFFERANO")));
        QTest::ignoreMessage(QtCriticalMsg, exactly(saving_failed));
        // The word is on the whitelist's minimal set but not on the blacklist. The removal tries
        // to save in both cases, so the blacklist too must log the refusal.
        manager->remove_word(QStringLiteral("Tribunale"));
        QCOMPARE(manager->save_error(), refusal);
        QVERIFY(!manager->contains(QStringLiteral("Tribunale")));
        QVERIFY(manager->contains(QStringLiteral("Zafferano")));
    }
    // Back on the test's own identity, the file is made readable and writable again, for the
    // comparison here and for the rewrite further down.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(read_all(path), older);
    // The list is the only file in the folder, hidden ones included, so a refused save leaves no
    // temporary or backup file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    // The log names the cause, never what the list holds.
    QCOMPARE(log.lines_with(QStringLiteral("salvata con successo")), QStringList());
    // "Rossi" and "Bianchi" come from the user's file, so finding either in the log would mean
    // that private entries had leaked into it.
    QCOMPARE(log.lines_with(QStringLiteral("Rossi")), QStringList());
    QCOMPARE(log.lines_with(QStringLiteral("Bianchi")), QStringList());

    // Once the file reads again, a reload lifts the refusal: the next change
    // is saved beside the file's own entries.
    write_all(path, readable);
    // Reloading also drops the fallback words and what was added during the session, which is why
    // "Zafferano" has to be added again below.
    manager->reload();
    manager->add_word(QStringLiteral("Zafferano"));
    QCOMPARE(manager->save_error(), QString());
    // Four entries and nothing else: no word of the minimal set may find its way into the user's
    // file.
    const QStringList entries{QStringLiteral("Bianchi Verdi"), QStringLiteral("Rossi"), QStringLiteral("Tre"),
                              QStringLiteral("Zafferano")};
    QCOMPARE(read_all(path), lines((whitelist ? saved_whitelist_header : saved_blacklist_header) + entries));
}

// Takes the fallback through to the end: lists whose files could not be read must still steer what
// the detectors mark on a page.
void WordListsTest::unread_lists_still_drive_detection()
{
    test::DetectionFixture fixture({});
    // The paths are taken from the fixture's first managers, which are replaced further down by
    // ones that meet the damaged files.
    const QString white_path = fixture.whitelist->filepath();
    const QString black_path = fixture.blacklist->filepath();
    for (const QString& path : {white_path, black_path})
        write_all(path, "Milano\nTr\xff"
                        "e\n");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Errore nel caricamento della whitelist")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Errore nel caricamento della blacklist")));
    fixture.whitelist = std::make_unique<WhitelistManager>(white_path);
    fixture.blacklist = std::make_unique<BlacklistManager>(black_path);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Errore nel salvataggio della whitelist")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Errore nel salvataggio della blacklist")));
    // "Milano" also stands in the file, but that file was rejected as a whole. The whitelist
    // therefore knows the name through this call alone, and the save it sets off is refused.
    fixture.whitelist->add_word(QStringLiteral("Milano"));
    fixture.blacklist->add_word(QStringLiteral("zafferano"));

    // One line of text holds all three cases: a word from the minimal set, one added to the
    // whitelist and one added to the blacklist.
    auto doc =
        test::open_lines_pdf(QStringLiteral("unread_lists.pdf"), {QStringLiteral("Tribunale di Milano e zafferano")});
    DocumentState state;
    test::add_text_layer_page(state, *doc, 0);
    fixture.run(state, doc.get());
    // "Tribunale" is on the minimal list the whitelist falls back to,
    // "Milano" and "zafferano" were added in this session.
    const QStringList keys = test::entity_keys(state);
    // An entity key is made of a kind and the text found. The two whitelisted words must not be
    // reported as names, while the blacklisted one must appear under its own kind. On failure the
    // full list of keys is printed.
    QVERIFY2(!keys.contains(QStringLiteral("nome_proprio_Tribunale")), qPrintable(keys.join(u',')));
    QVERIFY2(!keys.contains(QStringLiteral("nome_proprio_Milano")), qPrintable(keys.join(u',')));
    QVERIFY2(keys.contains(QStringLiteral("blacklist_zafferano")), qPrintable(keys.join(u',')));
}

// The opposite of the unread file: where no file exists there is nothing to protect, so a save
// must go through and create it.
void WordListsTest::missing_file_is_created_on_first_save_data()
{
    QTest::addColumn<bool>("whitelist");
    QTest::addColumn<bool>("created_at_load");  // otherwise its folder could not be made then

    QTest::newRow("whitelist, deleted after loading") << true << true;
    QTest::newRow("whitelist, not creatable at loading") << true << false;
    QTest::newRow("blacklist, deleted after loading") << false << true;
    QTest::newRow("blacklist, not creatable at loading") << false << false;
}

void WordListsTest::missing_file_is_created_on_first_save()
{
    QFETCH(bool, whitelist);
    QFETCH(bool, created_at_load);

    QTemporaryDir dir;
    const QString name = whitelist ? QStringLiteral("whitelist.dat") : QStringLiteral("blacklist.dat");
    // Missing lets the constructor create the file at once. Unwritable puts a plain file where the
    // folder should be, so nothing can be created until that is removed.
    const QString path = prepare(dir, created_at_load ? Missing : Unwritable, name);
    if (!created_at_load)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Errore nella creazione del file")));
    EitherList manager(whitelist, path);
    // Either way the path is empty afterwards. In the second case the folder is missing too, so
    // the save has to make it first.
    if (created_at_load)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("cartella"))));
    QVERIFY(!QFile::exists(path));

    manager.add_word(QStringLiteral("Zafferano"));
    QCOMPARE(manager.save_error(), QString());
    QVERIFY(manager.entries().contains(QStringLiteral("Zafferano")));
    // The file must hold the complete list in memory, not just the new word: for the whitelist
    // that is the default set plus "Zafferano". The order comes from the same helper the program
    // uses; saved_file_format() checks it against a fixed list.
    QCOMPARE(read_all(path), lines((whitelist ? saved_whitelist_header : saved_blacklist_header) +
                                   word_list_file::sorted_by_code_point(manager.entries())));
}

// A reload that finds no file behaves like a first load: "Rossi" is forgotten, the defaults take
// over and the default file is written again.
void WordListsTest::reload_recreates_deleted_whitelist()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whitelist.dat"));
    write_all(path, "Rossi\n");
    WhitelistManager list(path);
    QVERIFY(QFile::remove(path));
    list.reload();
    QCOMPARE(list.whitelist(), DEFAULT_WHITELIST);
    QVERIFY(read_all(path).contains("# === DEFAULT ===\n"));
}

// The printed column is the complete line a front end shows, with %1 for the path. It is empty
// when there is nothing to report.
void WordListsTest::ensure_user_whitelist_data()
{
    QTest::addColumn<bool>("seed");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("printed");

    QTest::newRow("seed copied") << true << false << QStringLiteral("[INFO] Copiata whitelist.dat in %1\n");
    QTest::newRow("no seed: empty file") << false << false
                                         << QStringLiteral(
                                                "[WARN] whitelist.dat non trovato, creato file vuoto in %1\n");
    QTest::newRow("existing file untouched") << true << true << QString();
}

void WordListsTest::ensure_user_whitelist()
{
    QFETCH(bool, seed);
    QFETCH(bool, existing);
    QFETCH(QString, printed);

    QTemporaryDir dir;
    // Two folder levels that do not exist yet, unless the row for an existing file makes them, so
    // the function has to create them.
    const QString data_dir = dir.filePath(QStringLiteral("utente/Celanto"));
    const QString seed_file = dir.filePath(QStringLiteral("seme.dat"));
    // The CR LF endings and the trailing comma would be lost if the seed were parsed and saved.
    // Their survival proves a copy byte for byte.
    const QByteArray seed_bytes("# seme\r\nTribunale,\r\n");
    if (seed)
        write_all(seed_file, seed_bytes);
    const QString expected_path = QDir::toNativeSeparators(data_dir + QStringLiteral("/whitelist.dat"));
    if (existing) {
        QVERIFY(QDir().mkpath(data_dir));
        write_all(expected_path, "Mio\n");
    }

    // The namespace has to be written out: inside this class the plain name means the test method,
    // which hides the function under test.
    const WhitelistSeeding seeding = celanto::ensure_user_whitelist(data_dir, seed_file);
    const QString& path = seeding.path;

    QCOMPARE(path, expected_path);
    // An existing file wins over the seed, so the user's own entries are not replaced at a later
    // start.
    const QByteArray expected_bytes = existing ? QByteArray("Mio\n") : seed ? seed_bytes : QByteArray();
    QCOMPARE(read_all(path), expected_bytes);
    QVERIFY(QFile::exists(path));
    // The front ends print the notice as it stands, on a line of its own.
    QCOMPARE(seeding.notice.isEmpty() ? QString() : seeding.notice + QLatin1Char('\n'),
             printed.isEmpty() ? QString() : printed.arg(path));

    // At start-up the list is then built on that path, and is what it holds.
    if (!existing && !seed)
        QVERIFY(WhitelistManager(path).whitelist().isEmpty());
}

// The counts pin the built-in sets, so a word lost or added by accident fails here. A deliberate
// change to a set means updating the numbers that go with it.
void WordListsTest::builtin_sets()
{
    QCOMPARE(DEFAULT_WHITELIST.size(), 1524);
    QCOMPARE(MINIMAL_WHITELIST.size(), 34);
    QCOMPARE(COMMON_ACRONYMS.size(), 131);

    // Counts the entries that upper-casing leaves unchanged, which takes in phrases and words with
    // accents as long as they are all in capitals.
    const auto capitals = std::count_if(DEFAULT_WHITELIST.cbegin(), DEFAULT_WHITELIST.cend(),
                                        [](const QString& entry) { return entry == entry.toUpper(); });
    QCOMPARE(capitals, 406);
    // An entry counts once, however many characters beyond ASCII it has.
    const auto accented = std::count_if(DEFAULT_WHITELIST.cbegin(), DEFAULT_WHITELIST.cend(), [](const QString& e) {
        return std::any_of(e.cbegin(), e.cend(), [](QChar c) { return c.unicode() > 0x7F; });
    });
    QCOMPARE(accented, 49);
    const auto phrases = std::count_if(DEFAULT_WHITELIST.cbegin(), DEFAULT_WHITELIST.cend(),
                                       [](const QString& e) { return e.contains(u' '); });
    QCOMPARE(phrases, 22);
    // The length is in UTF-16 units. The lower bound keeps out single letters, which would
    // whitelist initials.
    for (const QString& entry : DEFAULT_WHITELIST)
        QVERIFY2(entry.size() >= 2 && entry.size() <= 31, qPrintable(entry));
    // With a set as its argument, contains() asks for a subset: the fallback must not hold a word
    // that the full list lacks.
    QVERIFY(DEFAULT_WHITELIST.contains(MINIMAL_WHITELIST));

    for (const char* member :
         {"Egr.", "Null'altro", "Procedimento Penale Pendente", "Giurisprudenzadelleimprese",
          "Cessionario-finanziatore", "Permuta Costruzioni Immobiliari", "Giuffrè", "CIOÈ", "WhatsApp", "Zoom"})
        QVERIFY2(DEFAULT_WHITELIST.contains(QString::fromUtf8(member)), member);
    for (const char* member : {"Tribunale", "Tuttavia", "Agosto"})
        QVERIFY2(MINIMAL_WHITELIST.contains(QString::fromUtf8(member)), member);
    for (const char* member : {"ABI", "DUVRI", "ENPALS", "HTTPS", "INAIL", "INPDAP", "ISTAT", "SWIFT", "ZIP"})
        QVERIFY2(COMMON_ACRONYMS.contains(QString::fromUtf8(member)), member);

    // The defaults are offered as a map from category to words, and "default" is its single
    // category.
    const auto categories = WhitelistManager::get_default_whitelist();
    QCOMPARE(categories.keys(), QStringList{QStringLiteral("default")});
    QCOMPARE(categories.value(QStringLiteral("default")), DEFAULT_WHITELIST);
    QCOMPARE(WhitelistManager::get_minimal_whitelist(), MINIMAL_WHITELIST);

    // The list in memory is a copy: changing it leaves the built-in set alone.
    QTemporaryDir dir;
    // The path does not exist, so the list starts as the full default set. One word is then added
    // and one removed, which would show in the built-in set if the two shared data.
    WhitelistManager list(dir.filePath(QStringLiteral("whitelist.dat")));
    list.add_word(QStringLiteral("Aggiunta"));
    list.remove_word(QStringLiteral("Tribunale"));
    QCOMPARE(DEFAULT_WHITELIST.size(), 1524);
    QVERIFY(DEFAULT_WHITELIST.contains(QStringLiteral("Tribunale")));
    QVERIFY(!DEFAULT_WHITELIST.contains(QStringLiteral("Aggiunta")));
}

// The shipped file and the compiled-in set are two copies of one list. Comparing bytes catches a
// change made to one and not to the other.
void WordListsTest::shipped_whitelist_is_the_default_file()
{
    const QString shipped =
        resource_path(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("whitelist.dat"));
    QByteArray shipped_bytes = read_all(shipped);
    // Without this check an unreadable resource would show up below as a puzzling difference in
    // content.
    QVERIFY(!shipped_bytes.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whitelist.dat"));
    WhitelistManager written(path);
    QByteArray written_bytes = read_all(path);
    // Line endings are evened out on the written side alone, so the shipped file itself must use
    // plain LF.
    written_bytes.replace("\r\n", "\n");
    QCOMPARE(shipped_bytes, written_bytes);

    // And the seed copied on first start, into a fresh home folder, loads as
    // the default list.
    const QByteArray saved_home = qgetenv("HOME");
    const QByteArray saved_local = qgetenv("LOCALAPPDATA");
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    qputenv("LOCALAPPDATA", QByteArray());
    // Set-up reads the environment while HOME points into the temporary folder, so the whitelist
    // of the person running the test is not touched. The variables are put back right after,
    // before any check can return early.
    const DetectionSetup setup(Environment::from_process());
    qputenv("HOME", saved_home);
    qputenv("LOCALAPPDATA", saved_local);
    const QString user_path = setup.whitelist_seeding().path;
    // Makes sure the redirection took effect. Otherwise the comparisons below might be reading a
    // real user's list.
    QVERIFY(user_path.startsWith(QDir::toNativeSeparators(dir.path())));
    QCOMPARE(setup.whitelist().whitelist(), DEFAULT_WHITELIST);
    // Read a second time from the copied file, to show that the file itself, not just the list in
    // memory, gives the default set.
    QCOMPARE(WhitelistManager(user_path).whitelist(), DEFAULT_WHITELIST);
}

// A resource folder without one of the word lists detection needs, or with
// an empty one: the front ends refuse to start, naming it.
void WordListsTest::missing_word_lists_are_named()
{
    Environment shipped = Environment::from_process();
    // The installed resources have to be complete first, as the copies below are taken from them.
    QVERIFY(missing_detection_data(shipped).isEmpty());

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("assets/data"))));
    QStringList files{"nomi_italiani.txt", "cognomi.txt", "aziende.txt", "parole_comuni.txt", "comuni.txt"};
    // The finders name their own files, so a list added there is copied here without a change to
    // this test.
    files << heuristic_list_files();
    for (const QString& name : std::as_const(files))
        QVERIFY(QFile::copy(shipped.resource(QStringLiteral("assets"), QStringLiteral("data"), name),
                            dir.filePath(QStringLiteral("assets/data/") + name)));
    Environment copied = shipped;
    copied.resource_dir = dir.path();
    // The untouched copy must pass, so that each file named later is due to the damage done to it
    // and not to an incomplete copy.
    QVERIFY(missing_detection_data(copied).isEmpty());

    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("assets/data/cognomi.txt"))));
    // Truncating leaves the file in place with no content, the second way for a list to be
    // unusable.
    QFile empty(dir.filePath(QStringLiteral("assets/data/parole_comuni.txt")));
    QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    empty.close();
    const QStringList missing = missing_detection_data(copied);
    // The order is fixed too: names come in the order of the list above, not in that of the
    // damage.
    QCOMPARE(missing, QStringList({"cognomi.txt", "parole_comuni.txt"}));
    const QString message = missing_detection_data_message(copied, missing);
    QVERIFY2(message.contains(QStringLiteral("cognomi.txt, parole_comuni.txt")), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("reinstalla Celanto")));

    // The finders' own lists are required too.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("assets/data/forme_societarie.txt"))));
    // Damage adds up from step to step, so the two earlier names stay and the finders' file
    // follows the general lists.
    QCOMPARE(missing_detection_data(copied), QStringList({"cognomi.txt", "parole_comuni.txt", "forme_societarie.txt"}));
    // A cue that is no pattern counts as missing: it would match nothing.
    QFile broken(dir.filePath(QStringLiteral("assets/data/titoli.txt")));
    // Opened for appending, so the valid cues stay and the single bad line at the end is what
    // condemns the file.
    QVERIFY(broken.open(QIODevice::Append));
    // The parenthesis is opened and not closed, so the line does not compile as a regular
    // expression.
    broken.write("sig\\.(ra\n");
    broken.close();
    QCOMPARE(missing_detection_data(copied),
             QStringList({"cognomi.txt", "parole_comuni.txt", "forme_societarie.txt", "titoli.txt"}));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(WordListsTest)
#include "test_word_lists.moc"

// The names dictionaries on real files: temporary resource folders, and the
// dictionaries that ship with the program.

#include "base/environment.h"
#include "detection/builtin_word_sets.h"
#include "detection/names_dictionary_manager.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;
using celanto::test::read_all;
using celanto::test::write_all;

namespace {

// A QSet has no fixed iteration order, so sets are sorted before they are compared with a list.
// Expected lists must therefore be written in plain string order, such as "due", "quattro", "tre",
// "uno".
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// The separators are made native because the tests match log messages that quote this path. On
// Windows a path with forward slashes would not equal the logged one.
QString data_file(const QTemporaryDir& dir, const char* name)
{
    return QDir::toNativeSeparators(dir.filePath(QStringLiteral("assets/data/") + QLatin1String(name)));
}

// A resource folder with all three dictionaries present, each holding one
// entry, so a test can remove or replace just the one it is about.
void fill_resource_folder(const QTemporaryDir& dir)
{
    // Nothing here creates assets/data, so these calls depend on write_all making missing parent
    // folders. "Mario\n" and "Rossi\n" are six bytes each, and sample_file_written_when_missing
    // uses that size to tell an untouched file from a written sample. Change the entries and that
    // threshold together.
    write_all(data_file(dir, "nomi_italiani.txt"), "Mario\n");
    write_all(data_file(dir, "cognomi.txt"), "Rossi\n");
    write_all(data_file(dir, "aziende.txt"), "Banca Etica\n");
}

// The escape keeps dots and backslashes in a path from acting as pattern syntax, and the anchors
// reject a message that merely contains the text.
QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$'));
}

}  // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot from the slot of the same
// name ending in _data. Each test builds its own manager, and all but the last do so over a fresh
// temporary folder, so no state passes between tests or rows. The manager reads its files while it
// is constructed, so files and expected log messages have to be set up first.
class NamesDictionariesTest : public QObject {
    Q_OBJECT

private slots:
    void reading_rules_data();
    void reading_rules();
    void lookups_data();
    void lookups();
    void sample_file_written_when_missing_data();
    void sample_file_written_when_missing();
    void existing_empty_file_is_left_alone();
    void reload_replaces_deleted_file();
    void unreadable_file_keeps_what_was_read_data();
    void unreadable_file_keeps_what_was_read();
    void unwritable_resource_folder_then_reload();
    void companies_sorted_by_length_on_sample();
    void shipped_dictionaries();
};

void NamesDictionariesTest::reading_rules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // Only the ends of a line are trimmed. The space inside a compound name is part of the entry.
    QTest::newRow("lower-cased, inner space kept")
        << QByteArray("Anna Maria\n") << QStringList{QStringLiteral("anna maria")};
    QTest::newRow("case variants collapse")
        << QByteArray("Rossi\nROSSI\nrossi\n") << QStringList{QStringLiteral("rossi")};
    QTest::newRow("blanks trimmed") << QByteArray("  Mario \t\n") << QStringList{QStringLiteral("mario")};
    // The second comment is indented, so the # is recognised after trimming. The line holding only
    // two spaces counts as blank and leaves no empty entry in the set.
    QTest::newRow("comments and blank lines")
        << QByteArray("# nomi\n   # altro\n\n  \nLuca\n") << QStringList{QStringLiteral("luca")};
    // The line is not parsed as a quoted list. The quotes and the comma stay in the entry, and
    // only the case changes.
    QTest::newRow("no quote or comma handling")
        << QByteArray("\"D'Angelo\",\n") << QStringList{QStringLiteral("\"d'angelo\",")};
    // A lone CR, a lone LF and the pair each end a line, and the last entry counts although
    // nothing ends it: four words, four entries.
    QTest::newRow("CR, LF and CR LF") << QByteArray("Uno\rDue\nTre\r\nQuattro")
                                      << QStringList{QStringLiteral("due"), QStringLiteral("quattro"),
                                                     QStringLiteral("tre"), QStringLiteral("uno")};
    // The two escaped bytes are the UTF-8 form of Ò. Lower-casing limited to ASCII would leave
    // that letter as a capital and miss the expected word.
    QTest::newRow("full lower-casing") << QByteArray("NICOL\xc3\x92\n") << QStringList{QStringLiteral("nicolò")};
}

void NamesDictionariesTest::reading_rules()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    fill_resource_folder(dir);
    // The same content goes into all three files, which shows that names, surnames and companies
    // follow the same reading rules.
    for (const char* name : {"nomi_italiani.txt", "cognomi.txt", "aziende.txt"})
        write_all(data_file(dir, name), content);
    const NamesDictionaryManager dictionaries(dir.path());
    QCOMPARE(sorted(dictionaries.names()), expected);
    QCOMPARE(sorted(dictionaries.surnames()), expected);
    QCOMPARE(sorted(dictionaries.companies()), expected);
}

void NamesDictionariesTest::lookups_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("name");
    QTest::addColumn<bool>("surname");

    QTest::newRow("capitalised") << QStringLiteral("Rossi") << false << true;
    QTest::newRow("capitals") << QStringLiteral("ROSSI") << false << true;
    QTest::newRow("lower case") << QStringLiteral("rossi") << false << true;
    // The lookup ignores case but does not trim, so a caller has to pass the word without
    // surrounding blanks.
    QTest::newRow("not trimmed") << QStringLiteral(" Rossi") << false << false;
    // A lookup compares whole entries. The file holds "Anna Maria", so "Anna" alone is not a name,
    // while the next row finds the full entry.
    QTest::newRow("one word of a compound name") << QStringLiteral("Anna") << false << false;
    QTest::newRow("whole compound name") << QStringLiteral("Anna Maria") << true << false;
    QTest::newRow("both dictionaries") << QStringLiteral("BRUNO") << true << true;
    QTest::newRow("accented capitals") << QStringLiteral("NICOLÒ") << true << false;
}

void NamesDictionariesTest::lookups()
{
    QFETCH(QString, word);
    QFETCH(bool, name);
    QFETCH(bool, surname);

    QTemporaryDir dir;
    fill_resource_folder(dir);
    // These writes replace the single entries put there by fill_resource_folder. Bruno stands in
    // both files so that one word can be a name and a surname at once.
    write_all(data_file(dir, "nomi_italiani.txt"), "Anna Maria\nBruno\nNicolò\n");
    write_all(data_file(dir, "cognomi.txt"), "Rossi\nBruno\n");
    const NamesDictionaryManager dictionaries(dir.path());
    QCOMPARE(dictionaries.is_name(word), name);
    QCOMPARE(dictionaries.is_surname(word), surname);
}

void NamesDictionariesTest::sample_file_written_when_missing_data()
{
    // The counts 66, 60 and 56 are the sizes of the built-in samples. The reload, unwritable
    // folder and sorting tests repeat them, so a change to a sample has to be carried there too.
    // The log text is a whole column because its wording differs by dictionary, with %1 standing
    // for the path.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("first_line");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("loaded_log");
    QTest::addColumn<QStringList>("members");

    QTest::newRow("first names") << QStringLiteral("nomi_italiani.txt")
                                 << QStringLiteral("# Dizionario nomi italiani per celanto") << 66
                                 << QStringLiteral("Caricati 66 nomi dal file %1")
                                 << QStringList{QStringLiteral("mario"), QStringLiteral("anna maria"),
                                                QStringLiteral("elena")};
    QTest::newRow("surnames") << QStringLiteral("cognomi.txt")
                              << QStringLiteral("# Dizionario cognomi italiani per celanto") << 60
                              << QStringLiteral("Caricati 60 cognomi dal file %1")
                              << QStringList{QStringLiteral("rossi"), QStringLiteral("d'angelo"),
                                             QStringLiteral("monti")};
    QTest::newRow("companies") << QStringLiteral("aziende.txt") << QStringLiteral("# Dizionario aziende per celanto")
                               << 56 << QStringLiteral("Caricate 56 voci aziende dal file %1")
                               << QStringList{QStringLiteral("fiat"), QStringLiteral("autostrade per l'italia"),
                                              QStringLiteral("confcommercio")};
}

void NamesDictionariesTest::sample_file_written_when_missing()
{
    QFETCH(QString, file);
    QFETCH(QString, first_line);
    QFETCH(int, entries);
    QFETCH(QString, loaded_log);
    QFETCH(QStringList, members);

    QTemporaryDir dir;
    fill_resource_folder(dir);
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("assets/data/") + file));
    // The folder was filled with all three files, so removing one leaves exactly one dictionary
    // for the constructor to recreate.
    QVERIFY(QFile::remove(path));

    // ignoreMessage also works as a check: the test fails if a registered message never arrives.
    // All three must be registered before the constructor runs, because loading happens there.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("File %1 non trovato").arg(path)));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Creato file di esempio: %1").arg(path)));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(loaded_log.arg(path)));
    const NamesDictionaryManager dictionaries(dir.path());

    const QSet<QString>& set = file == QLatin1String("nomi_italiani.txt") ? dictionaries.names()
                               : file == QLatin1String("cognomi.txt")     ? dictionaries.surnames()
                                                                          : dictionaries.companies();
    // The sample has just been written and loaded in the same construction, so its entries are
    // available at once without a reload.
    QCOMPARE(set.size(), entries);
    for (const QString& member : members)
        QVERIFY2(set.contains(member), qPrintable(member));

    const QString text = QString::fromUtf8(read_all(path));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // Only the final newline is cut off, otherwise split would give an extra empty line at the
    // end. The layout is three comment lines, one blank line and then the entries, so first names
    // give 4 + 66 = 70 lines. As the set also holds 66, the sample contains no duplicates.
    const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4 + entries);
    QCOMPARE(lines.at(0), first_line);
    QCOMPARE(lines.at(2), QStringLiteral("# Le righe che iniziano con # sono commenti"));
    QCOMPARE(lines.at(3), QString());

    // The other two dictionaries were present and are untouched.
    QCOMPARE(read_all(data_file(dir, "nomi_italiani.txt")).size() > 6, file == QLatin1String("nomi_italiani.txt"));
    // An untouched file still has its six bytes, so a larger size is expected only for the file
    // this row removed.
    QCOMPARE(read_all(data_file(dir, "cognomi.txt")).size() > 6, file == QLatin1String("cognomi.txt"));
}

void NamesDictionariesTest::existing_empty_file_is_left_alone()
{
    QTemporaryDir dir;
    fill_resource_folder(dir);
    const QString path = data_file(dir, "cognomi.txt");
    write_all(path, "");

    // An empty file is a valid dictionary with no entries. The load is still reported, with a
    // count of 0, and the "non trovato" warning must not appear.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Caricati 0 cognomi dal file %1").arg(path)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("non trovato")));
    NamesDictionaryManager dictionaries(dir.path());
    QVERIFY(dictionaries.surnames().isEmpty());
    // Loading must not fill in the sample here. Someone who empties a dictionary on purpose keeps
    // it empty.
    QCOMPARE(read_all(path), QByteArray());
}

void NamesDictionariesTest::reload_replaces_deleted_file()
{
    QTemporaryDir dir;
    fill_resource_folder(dir);
    NamesDictionaryManager dictionaries(dir.path());
    QCOMPARE(dictionaries.surnames(), QSet<QString>{QStringLiteral("rossi")});

    // The surnames are already in memory, so deleting the file changes nothing until reload()
    // looks for it again and writes the sample.
    QVERIFY(QFile::remove(data_file(dir, "cognomi.txt")));
    dictionaries.reload();
    QCOMPARE(dictionaries.surnames().size(), 60);
    // The names file still exists, so it is read again as it stands: one entry, neither doubled
    // nor replaced by the sample.
    QCOMPARE(dictionaries.names(), QSet<QString>{QStringLiteral("mario")});
}

void NamesDictionariesTest::unreadable_file_keeps_what_was_read_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("invalid UTF-8 on line 3") << false << QStringList{QStringLiteral("eni"), QStringLiteral("snam")};
    // A folder under the file's name exists but cannot be opened as a file, so nothing is read.
    QTest::newRow("cannot be opened") << true << QStringList();
}

void NamesDictionariesTest::unreadable_file_keeps_what_was_read()
{
    QFETCH(bool, directory);
    QFETCH(QStringList, kept);

    QTemporaryDir dir;
    fill_resource_folder(dir);
    const QString path = data_file(dir, "aziende.txt");
    // The file has to go first, since mkpath cannot create a folder where a file of that name
    // stands.
    QVERIFY(QFile::remove(path));
    if (directory)
        QVERIFY(QDir().mkpath(path));
    else
        write_all(path, "ENI\nSnam\nTern\xe0\nA2A\n");

    const QByteArray older = read_all(path);
    // The pattern is anchored only at the start. The reason after the colon depends on the kind of
    // failure and is left open.
    const QRegularExpression failed_read(
        QLatin1Char('^') +
        QRegularExpression::escape(QStringLiteral("Errore nel caricamento del file %1: ").arg(path)));
    // One registration covers one message, which is why the same pattern is registered again
    // before reload().
    QTest::ignoreMessage(QtCriticalMsg, failed_read);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Creato file di esempio")));
    NamesDictionaryManager dictionaries(dir.path());
    QCOMPARE(sorted(dictionaries.companies()), kept);
    // The length-sorted list has to be built from a partial read as well, so that it agrees with
    // the set after a failure.
    QCOMPARE(dictionaries.companies_sorted_by_length().size(), kept.size());

    // The sample is only for a file that does not exist: the one that could
    // not be read stays as it was, also through a reload.
    QTest::ignoreMessage(QtCriticalMsg, failed_read);
    dictionaries.reload();
    QCOMPARE(sorted(dictionaries.companies()), kept);
    QCOMPARE(QFileInfo(path).isDir(), directory);
    QCOMPARE(read_all(path), older);
}

void NamesDictionariesTest::unwritable_resource_folder_then_reload()
{
    QTemporaryDir dir;
    // "assets" is a plain file: no dictionary exists and none can be written.
    write_all(dir.filePath(QStringLiteral("assets")), "");

    // Each dictionary fails separately and logs its own error, so one failure does not stop the
    // others from being tried. The message carries the short type word, not the file name.
    for (const char* type : {"nomi", "cognomi", "aziende"}) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Errore nella creazione del file di "
                                                                              "esempio %1: ")
                                                                   .arg(QLatin1String(type))));
    }
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Creato file di esempio")));
    // Construction must survive the failures and leave empty dictionaries, for which lookups
    // simply answer false.
    NamesDictionaryManager dictionaries(dir.path());
    QVERIFY(dictionaries.names().isEmpty());
    QVERIFY(dictionaries.surnames().isEmpty());
    QVERIFY(dictionaries.companies().isEmpty());
    QVERIFY(dictionaries.companies_sorted_by_length().isEmpty());
    QVERIFY(!dictionaries.is_name(QStringLiteral("Mario")));

    // Once the folder can be written, the next reload tries again.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("assets"))));
    QTest::ignoreMessage(
        QtInfoMsg, exactly(QStringLiteral("Creato file di esempio: %1").arg(data_file(dir, "nomi_italiani.txt"))));
    // Removing the plain file leaves no assets folder at all, so writing the samples has to create
    // assets/data as well. The counts below show that all three dictionaries recovered.
    dictionaries.reload();
    QCOMPARE(dictionaries.names().size(), 66);
    QCOMPARE(dictionaries.surnames().size(), 60);
    QCOMPARE(dictionaries.companies().size(), 56);
}

void NamesDictionariesTest::companies_sorted_by_length_on_sample()
{
    QTemporaryDir dir;
    fill_resource_folder(dir);
    QVERIFY(QFile::remove(data_file(dir, "aziende.txt")));
    const NamesDictionaryManager dictionaries(dir.path());

    const QStringList& companies = dictionaries.companies_sorted_by_length();
    QCOMPARE(companies.size(), 56);
    // A list with a repeated entry could still give an equal set, so the count of 56 above is
    // needed as well: together they show each company listed once.
    QCOMPARE(QSet<QString>(companies.cbegin(), companies.cend()), dictionaries.companies());
    // This entry has 23 characters: 10 + 1 + 3 + 1 + 8.
    QCOMPARE(companies.first(), QStringLiteral("autostrade per l'italia"));
    // Lengths may stay equal from one entry to the next but must not grow. The order among equal
    // lengths is not checked.
    for (qsizetype i = 1; i < companies.size(); ++i)
        QVERIFY2(companies.at(i - 1).size() >= companies.at(i).size(), qPrintable(companies.at(i)));
    // The five shortest entries have three characters each. They are compared as a set because
    // their order among themselves is not part of the rule.
    const QStringList shortest = companies.mid(companies.size() - 5);
    QCOMPARE(QSet<QString>(shortest.cbegin(), shortest.cend()),
             (QSet<QString>{QStringLiteral("a2a"), QStringLiteral("eni"), QStringLiteral("tim"), QStringLiteral("rai"),
                            QStringLiteral("cna")}));
}

void NamesDictionariesTest::shipped_dictionaries()
{
    // Every shipped file exists, so loading them writes nothing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("non trovato|Creato file di esempio")));
    // This test uses the program's real folder instead of a temporary one, so it depends on the
    // dictionaries being in place under base_dir().
    const NamesDictionaryManager dictionaries(base_dir());
    QCOMPARE(dictionaries.names_file(),
             resource_path(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("nomi_italiani.txt")));

    // The limits lie far above the sample sizes of 66, 60 and 56, so a sample standing in for a
    // shipped file would not pass.
    QVERIFY(dictionaries.names().size() > 10000);
    QVERIFY(dictionaries.surnames().size() > 2000);
    QVERIFY(dictionaries.companies().size() > 300);
    for (const char* name : {"Mario", "GIULIA", "Nicolò", "Giosuè", "Francesco"})
        QVERIFY2(dictionaries.is_name(QString::fromUtf8(name)), name);
    for (const char* surname : {"Rossi", "ESPOSITO", "Bianchi", "Zanetti"})
        QVERIFY2(dictionaries.is_surname(QString::fromUtf8(surname)), surname);
    for (const char* company : {"intesa sanpaolo", "agenzia delle entrate", "banca d'italia", "consob"})
        QVERIFY2(dictionaries.companies().contains(QString::fromUtf8(company)), company);
    QCOMPARE(dictionaries.common_acronyms(), COMMON_ACRONYMS);

    // The company search does not consult the whitelist, so no company entry
    // may be a term the default whitelist keeps visible.
    QSet<QString> whitelisted;
    // Company entries are held in lower case. Without the same conversion here, a whitelist term
    // with capitals would never match and the check below would pass for nothing.
    for (const QString& entry : DEFAULT_WHITELIST)
        whitelisted.insert(entry.toLower());
    for (const QString& company : dictionaries.companies())
        QVERIFY2(!whitelisted.contains(company), qPrintable(company));

    // Each file begins with its comment header.
    const QList<QPair<QString, QString>> headers = {
        {dictionaries.names_file(), QStringLiteral("# Dizionario nomi italiani per celanto\n# Un nome per riga\n")},
        {dictionaries.surnames_file(),
         QStringLiteral("# Dizionario cognomi italiani per celanto\n# Un cognome per riga\n")},
        {dictionaries.companies_file(),
         QStringLiteral("# Dizionario aziende per celanto\n"
                        "# Un nome azienda per riga (supporta anche nomi composti multi-parola)\n")},
    };
    for (const auto& [path, header] : headers) {
        // With the two lines from the table this makes the same four-line opening as in the
        // written samples: three comments and a blank line. Only the start is compared, so entries
        // can be added freely.
        const QString expected = header + QStringLiteral("# Le righe che iniziano con # sono commenti\n\n");
        QVERIFY2(QString::fromUtf8(read_all(path)).startsWith(expected), qPrintable(path));
    }
}

// These tests need an application object but no GUI. The moc include has to follow the class
// because a class with Q_OBJECT defined in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(NamesDictionariesTest)
#include "test_names_dictionaries.moc"

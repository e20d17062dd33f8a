// The detection options and their file "anonymization_prefs.json".

#include "base/environment.h"
#include "detection/anonymization_options.h"
#include "detection/detection_setup.h"
#include "detection/entity_patterns.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace celanto;
using celanto::test::read_all;
using celanto::test::write_all;

namespace {

// What the options window's "Salva" does before saving: every box's state.
void apply_every_box(AnonymizationOptions& options)
{
    // Writing each state back looks redundant but makes it explicit: azienda_dizionario counts as
    // enabled without being among the default keys, and only set_option() gives it a member in the
    // saved file.
    for (const QString& key : detection_types())
        options.set_option(key, options.is_enabled(key));
}

QRegularExpression exactly(const QString& text)
{
    // The expected messages contain paths, dots and parentheses, which would act as pattern syntax
    // if left unescaped. The anchors make the whole message count, not just a part of it.
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$'));
}

QByteArray members(const QStringList& keys, const QByteArray& value = "true")
{
    // Each key becomes one indented line ending in a comma, so cap gives "cap": true, and a line
    // break. A caller that ends the object with such a line must chop the last two bytes. Keys are
    // not escaped, so only plain ones fit.
    QByteArray out;
    for (const QString& key : keys)
        out += "  \"" + key.toUtf8() + "\": " + value + ",\n";
    return out;
}

}  // namespace

// Checks loading, changing and saving the detection options against real files, mostly by
// comparing exact bytes. The tests share one temporary folder, and the preferences file in it is
// removed after each test and each data row, so every run starts without one. The usual path is to
// write raw JSON, load it, change an option and save, then inspect the file or load it into a
// second object. Expected log messages have to be announced before the call that emits them.
class TestAnonymizationOptions : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = QDir(dir_.path()).filePath(ANONYMIZATION_PREFS_FILE);
    }
    // Qt Test runs this after a failed test too. The result is ignored because some tests never
    // create the file.
    void cleanup() { QFile::remove(path_); }

    void lives_in_the_data_folder()
    {
        const DetectionSetup setup(Environment::from_process());
        // The file name is spelled out instead of taken from the constant, so changing the
        // constant fails here: existing users' files would no longer be found.
        QCOMPARE(setup.options().filepath(), QDir(user_data_dir()).filePath("anonymization_prefs.json"));
    }

    void no_file_means_every_mechanism_on()
    {
        AnonymizationOptions options(path_);
        options.load_anonymization_prefs();
        for (const QString& key : detection_types())
            QVERIFY2(options.is_enabled(key), qPrintable(key));
        // The company dictionary is not among the defaults.
        QCOMPARE(options.keys(), pattern_types() + QStringList({"nome_dizionario", "cognome_dizionario"}));
        // Loading alone must not create the file; it appears only with a save.
        QVERIFY(!QFile::exists(path_));

        apply_every_box(options);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        QByteArray expected = "{\n" + members(detection_types());
        // Drops the comma and line break after the last member. The saved text also ends at the
        // brace, with no final line break.
        expected.chop(2);
        expected += "\n}";
        QCOMPARE(read_all(path_), expected);
    }

    void a_member_switches_one_mechanism_off()
    {
        write_all(path_, "{\"cap\": false}");
        AnonymizationOptions options(path_);
        options.load_anonymization_prefs();
        for (const QString& key : detection_types())
            QCOMPARE(options.is_enabled(key), key != "cap");
        // Known keys keep the place of the defaults.
        QCOMPARE(options.keys().indexOf("cap"), 8);
    }

    void unknown_and_odd_members_survive_a_save()
    {
        // The input mixes what a rewrite could easily damage: number spellings such as 2.5e-07, an
        // escaped letter, nested and empty containers, a non-boolean value for a known key, and
        // futuro given twice.
        write_all(path_, QStringLiteral("{\"futuro\": 5.0, \"cap\" : true, \"nota\": \"città \\\"x\\\"\\u00e8\","
                                        " \"lista\": [1, 2.5e-07, {\"a\": null}], \"vuoto\": {},"
                                        " \"email\": \"no\", \"futuro\": 6.50}")
                             .toUtf8());
        AnonymizationOptions options(path_);
        options.load_anonymization_prefs();
        // A value that is not a boolean leaves its mechanism on.
        QVERIFY(options.is_enabled("email"));
        options.set_option("iban", false);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());

        // The slices follow the order of pattern_types(): positions 0 and 1, then email at 2, then
        // 3 to 6, iban at 7 and the rest from 8. The company dictionary is absent because neither
        // the file nor the test set it.
        QByteArray expected = "{\n" + members(pattern_types().mid(0, 2)) + "  \"email\": \"no\",\n" +
                              members(pattern_types().mid(3, 4)) + "  \"iban\": false,\n" +
                              members(pattern_types().mid(8)) + members({"nome_dizionario", "cognome_dizionario"});
        // Unknown members follow the known ones in order of first appearance. Of the two futuro
        // values the later one wins and keeps its spelling, 6.50, and the escaped letter comes out
        // as plain UTF-8.
        expected += "  \"futuro\": 6.50,\n"
                    "  \"nota\": \"citt\xC3\xA0 \\\"x\\\"\xC3\xA8\",\n"
                    "  \"lista\": [\n"
                    "    1,\n"
                    "    2.5e-07,\n"
                    "    {\n"
                    "      \"a\": null\n"
                    "    }\n"
                    "  ],\n"
                    "  \"vuoto\": {}\n"
                    "}";
        QCOMPARE(read_all(path_), expected);

        // Read back, the file gives the same options.
        AnonymizationOptions again(path_);
        again.load_anonymization_prefs();
        QCOMPARE(again.keys(), options.keys());
        // A second pass has to produce the same bytes, so repeated saves do not make the file
        // drift.
        QCOMPARE(again.to_json(), expected);
    }

    // Half a surrogate pair, which JSON can spell and UTF-8 cannot, is
    // written escaped and read back as it was.
    void unpaired_surrogates_survive_a_save()
    {
        write_all(path_, "{\"nota\\ud800\": \"a\\udc00b\\ud83d\\ude00\"}");
        AnonymizationOptions options(path_);
        options.load_anonymization_prefs();
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        QVERIFY(read_all(path_).endsWith("  \"nota\\ud800\": \"a\\udc00b\xF0\x9F\x98\x80\"\n}"));

        AnonymizationOptions again(path_);
        again.load_anonymization_prefs();
        QCOMPARE(again.keys(), options.keys());
        const QString key = QStringLiteral("nota") + QChar(0xD800);
        // Makes sure the lookup found the member; otherwise two missing values could compare equal
        // on the next line.
        QVERIFY(options.value(key).isString());
        QCOMPARE(again.value(key), options.value(key));
        QCOMPARE(again.to_json(), options.to_json());
    }

    void unchecked_company_dictionary_is_written()
    {
        AnonymizationOptions options(path_);
        options.load_anonymization_prefs();
        apply_every_box(options);
        options.set_option("azienda_dizionario", false);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        // The company dictionary is not a default key, so it is appended last, with no comma after
        // it.
        QVERIFY(read_all(path_).endsWith("  \"azienda_dizionario\": false\n}"));

        // An absent member reads as on, so the choice survives a restart only if the false is
        // really in the file.
        AnonymizationOptions next_start(path_);
        next_start.load_anonymization_prefs();
        QVERIFY(!next_start.is_enabled("azienda_dizionario"));
        QVERIFY(next_start.is_enabled("cognome_dizionario"));
    }

    // Each row pairs a file that cannot be used with the cause expected in the messages. The kept
    // column splits the outcomes: true means that a later save must be refused, false that it may
    // replace the file.
    void unreadable_file_falls_back_to_defaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");  // false: nobody may read the file
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("kept");  // false: it holds nothing to lose

        QTest::newRow("not json") << QByteArray("{\"cap\": false, \"iban\": fal") << true
                                  << QStringLiteral("illegal value (posizione 24)") << true;
        QTest::newRow("not an object") << QByteArray("[{\"cap\": false}]") << true
                                       << QStringLiteral("il file non contiene un oggetto JSON") << true;
        QTest::newRow("no read permission")
            << QByteArray("{\"cap\": false}") << false << QStringLiteral("Permission denied") << true;
        // Empty and blank files hold no choices, so overwriting them is allowed. The position
        // reported equals the length of the content, 0 and 2.
        QTest::newRow("empty") << QByteArray() << true << QStringLiteral("illegal value (posizione 0)") << false;
        QTest::newRow("blank") << QByteArray(" \n") << true << QStringLiteral("illegal value (posizione 2)") << false;
    }

    // The defaults stand in for what the file could not give; saving them
    // over it would lose every choice it holds.
    void unreadable_file_falls_back_to_defaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QFETCH(QString, cause);
        QFETCH(bool, kept);
        write_all(path_, content);
        // Permission bits do not stop root, so the identity is switched only when the row needs a
        // refusal and the test runs as root.
        const bool as_nobody = !readable && geteuid() == 0;
        if (!readable) {
            // The folder lets anyone replace the file, so only the refusal
            // keeps it; the file lets no one read it. Root reads anything: the
            // options are used as nobody for the while.
            QVERIFY(QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777)));
            QVERIFY(QFile::setPermissions(path_, {}));
        }
        const QString loading_failed = QStringLiteral("Errore nel caricamento preferenze anonimizzazione: ") + cause;
        const QString refusal =
            QStringLiteral("Impossibile scrivere %1: il file esistente non è stato letto (%2) e resta com'è")
                .arg(path_, cause);

        AnonymizationOptions options(path_);
        // Set before loading on purpose: the failed load must bring back the defaults, so cap is
        // expected to be on again below.
        options.set_option("cap", false);
        QString saving;
        {
            // setfsuid() changes only the identity used for file access and returns the previous
            // one, which the guard needs. The -1 is never passed back, because the guard checks
            // the same flag.
            const int own_fsuid = as_nobody ? setfsuid(65534) : -1;
            // A failed check returns from the function early, so the identity is restored by a
            // guard; otherwise cleanup and the following tests would keep running as the other
            // user.
            const auto restore = qScopeGuard([&] {
                if (as_nobody)
                    setfsuid(uid_t(own_fsuid));
            });
            // This also fails the test if the warning never arrives. The wording depends on the
            // row: the promise that the file stays as it is appears only when there is something
            // to keep.
            QTest::ignoreMessage(
                QtWarningMsg,
                exactly(kept ? loading_failed + QStringLiteral(". Si usano i valori predefiniti e il file %1 "
                                                               "resta com'è")
                                                    .arg(path_)
                             : loading_failed));
            options.load_anonymization_prefs();
            QVERIFY(options.is_enabled("cap"));
            // The twelve pattern types plus the name and surname dictionaries; the company
            // dictionary is not a default key.
            QCOMPARE(options.keys().size(), 14);

            options.set_option("iban", false);
            if (kept) {
                QTest::ignoreMessage(
                    QtCriticalMsg,
                    exactly(QStringLiteral("Errore nel salvataggio preferenze anonimizzazione: ") + refusal));
            }
            // Catching here lets one path serve both outcomes: the text stays empty when the save
            // succeeds and holds the refusal when it does not.
            try {
                options.save_anonymization_prefs();
            } catch (const FileError& error) {
                saving = error.message();
            }
        }
        // The file may have no permissions at this point, and the comparisons below have to read
        // it.
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner));
        // Hidden entries are listed too, so a temporary file left behind by the save would be
        // noticed.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ANONYMIZATION_PREFS_FILE});
        if (kept) {
            QCOMPARE(saving, refusal);
            QCOMPARE(read_all(path_), content);
            // The refusal protects the file only; the change made in memory remains in effect.
            QVERIFY(!options.is_enabled("iban"));
        } else {
            QCOMPARE(saving, QString());
            QVERIFY(read_all(path_).contains("\n  \"iban\": false,\n"));
        }

        // Once the file reads again, a load lifts the refusal.
        write_all(path_, "{\"cap\": false}");
        options.load_anonymization_prefs();
        // The load has just replaced the options with the file's content, so iban has to be
        // switched off again. The file must then show cap from the load and iban from this change.
        options.set_option("iban", false);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        QVERIFY(read_all(path_).contains("\n  \"cap\": false,\n"));
        QVERIFY(read_all(path_).contains("\n  \"iban\": false,\n"));
    }

    void failed_save_is_reported_and_keeps_the_options()
    {
        // The data folder's place is taken by a file.
        const QString blocker = QDir(dir_.path()).filePath("blocker");
        // A path below a regular file cannot be created even by root, so this needs no permission
        // tricks. cleanup() does not remove this file, and the test above expects the folder to
        // hold the preferences file alone, so keep this test after it.
        write_all(blocker, "x");
        AnonymizationOptions options(QDir(blocker).filePath(ANONYMIZATION_PREFS_FILE));
        options.set_option("cap", false);
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Errore nel salvataggio preferenze anonimizzazione: .+"));
        QVERIFY_THROWS_EXCEPTION(FileError, options.save_anonymization_prefs());
        // The failure must not roll back the choice, which stays valid in memory.
        QVERIFY(!options.is_enabled("cap"));
        QCOMPARE(read_all(blocker), QByteArray("x"));
    }

    void save_creates_the_folder()
    {
        // Two levels are missing, so the save has to create the whole path. Nothing is loaded
        // first, which shows that a fresh object already carries the defaults.
        const QString nested = QDir(dir_.path()).filePath("new/folder/anonymization_prefs.json");
        AnonymizationOptions options(nested);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        QVERIFY(read_all(nested).startsWith("{\n  \"codice_fiscale\": true,\n"));
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// No widgets are involved, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestAnonymizationOptions)
#include "test_anonymization_options.moc"

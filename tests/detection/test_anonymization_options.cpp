// The detection options and their file "anonymization_prefs.json".

#include "app/environment.h"
#include "detection/anonymization_options.h"
#include "detection/detection_setup.h"
#include "detection/entity_patterns.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;
using celanto::test::read_all;
using celanto::test::write_all;

namespace {

// What the options window's "Salva" does before saving: every box's state.
void apply_every_box(AnonymizationOptions& options)
{
    for (const QString& key : detection_types())
        options.set_option(key, options.is_enabled(key));
}

QByteArray members(const QStringList& keys, const QByteArray& value = "true")
{
    QByteArray out;
    for (const QString& key : keys)
        out += "  \"" + key.toUtf8() + "\": " + value + ",\n";
    return out;
}

}  // namespace

class TestAnonymizationOptions : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = QDir(dir_.path()).filePath(ANONYMIZATION_PREFS_FILE);
    }
    void cleanup() { QFile::remove(path_); }

    void lives_in_the_data_folder()
    {
        const DetectionSetup setup(Environment::from_process());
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
        QVERIFY(!QFile::exists(path_));

        apply_every_box(options);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        QByteArray expected = "{\n" + members(detection_types());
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

        QByteArray expected = "{\n" + members(pattern_types().mid(0, 2)) + "  \"email\": \"no\",\n" +
                              members(pattern_types().mid(3, 4)) + "  \"iban\": false,\n" +
                              members(pattern_types().mid(8)) + members({"nome_dizionario", "cognome_dizionario"});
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
        QVERIFY(read_all(path_).endsWith("  \"azienda_dizionario\": false\n}"));

        AnonymizationOptions next_start(path_);
        next_start.load_anonymization_prefs();
        QVERIFY(!next_start.is_enabled("azienda_dizionario"));
        QVERIFY(next_start.is_enabled("cognome_dizionario"));
    }

    void unreadable_file_falls_back_to_defaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"cap\": fal");
        QTest::newRow("not an object") << QByteArray("[{\"cap\": false}]");
    }

    void unreadable_file_falls_back_to_defaults()
    {
        QFETCH(QByteArray, content);
        write_all(path_, content);
        AnonymizationOptions options(path_);
        options.set_option("cap", false);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Errore nel caricamento preferenze anonimizzazione: .+"));
        options.load_anonymization_prefs();
        QVERIFY(options.is_enabled("cap"));
        QCOMPARE(options.keys().size(), 14);
    }

    void failed_save_is_reported_and_keeps_the_options()
    {
        // The data folder's place is taken by a file.
        const QString blocker = QDir(dir_.path()).filePath("blocker");
        write_all(blocker, "x");
        AnonymizationOptions options(QDir(blocker).filePath(ANONYMIZATION_PREFS_FILE));
        options.set_option("cap", false);
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Errore nel salvataggio preferenze anonimizzazione: .+"));
        QVERIFY_THROWS_EXCEPTION(FileError, options.save_anonymization_prefs());
        QVERIFY(!options.is_enabled("cap"));
        QCOMPARE(read_all(blocker), QByteArray("x"));
    }

    void save_creates_the_folder()
    {
        const QString nested = QDir(dir_.path()).filePath("new/folder/anonymization_prefs.json");
        AnonymizationOptions options(nested);
        QVERIFY_THROWS_NO_EXCEPTION(options.save_anonymization_prefs());
        QVERIFY(read_all(nested).startsWith("{\n  \"codice_fiscale\": true,\n"));
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestAnonymizationOptions)
#include "test_anonymization_options.moc"

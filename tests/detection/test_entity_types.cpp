// The table of entity types: every type detection makes has its labels, the
// table's groups follow the detection catalogues, and the tree, the report
// and the options file read the table.

#include "detection/anonymization_options.h"
#include "detection/entity_patterns.h"
#include "detection/entity_types.h"
#include "output/output_texts.h"
#include "review/entity_tree_rows.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;

// Lets the enum travel through Qt Test's data table, as the "group" column of labels_data() needs.
// The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(celanto::EntityGroup)

class TestEntityTypes : public QObject {
    Q_OBJECT

private slots:
    void every_detected_type_has_its_labels()
    {
        const QStringList types = detection_types() + QStringList{TYPE_PERSONA, TYPE_AZIENDA, TYPE_DATA_NASCITA,
                                                                  TYPE_INDIRIZZO, TYPE_BLACKLIST};
        // The 15 types of detection_types() and the five added above.
        QCOMPARE(types.size(), 20);
        for (const QString& type : types) {
            // For a key without a row, tree_label() gives back the key and report_label() the
            // label for manual entities, as keys_outside_the_table() shows. Each label is
            // therefore compared with its fallback: a difference proves that the type has a label
            // of its own.
            QVERIFY2(entity_type_info(type), qPrintable(type));
            QVERIFY2(tree_label(type) != type, qPrintable(type));
            QVERIFY2(report_label(type) != MANUAL_ENTITIES_LABEL, qPrintable(type));
        }
        // One row a key.
        QSet<QString> keys;
        for (const EntityTypeInfo& info : entity_types()) {
            // A lookup by key returns one row, so a second row with the same key would go
            // unnoticed elsewhere.
            QVERIFY2(!keys.contains(info.key), qPrintable(info.key));
            keys.insert(info.key);
        }
    }

    void groups_follow_the_catalogues()
    {
        // These comparisons check order as well as content, so a type added to a catalogue has to
        // go into the table at the same place.
        QCOMPARE(entity_type_keys(EntityGroup::Pattern), EntityPatterns().types());
        QCOMPARE(entity_type_keys(EntityGroup::Dictionary), dictionary_types());
        QCOMPARE(entity_type_keys(EntityGroup::Extended),
                 QStringList({"persona", "azienda", "data_nascita", "indirizzo"}));
        QCOMPARE(entity_type_keys(EntityGroup::Switch), QStringList{OPTION_RILEVAMENTO_ESTESO});
        // A new options file: the pattern types, then the first-name and
        // surname dictionaries; the company dictionary counts as on unwritten.
        QCOMPARE(stored_default_options(), pattern_types() + QStringList({"nome_dizionario", "cognome_dizionario"}));
        QTemporaryDir dir;
        // The directory is new, so prefs.json does not exist yet and the options start from their
        // defaults. dir is declared first and so outlives options; its destructor removes the
        // directory.
        const AnonymizationOptions options(dir.filePath(QStringLiteral("prefs.json")));
        QCOMPARE(options.keys(), stored_default_options());
        // Neither key is among the 14 stored defaults (12 patterns and two dictionaries), yet both
        // read as on: for these two, an absent key does not mean off.
        QVERIFY(options.is_enabled(TYPE_AZIENDA_DIZIONARIO) && options.extended_detection());
        // Dictionaries say what they count; nothing else does.
        for (const EntityTypeInfo& info : entity_types()) {
            const bool dictionary = info.group == EntityGroup::Dictionary;
            // Comparing booleans makes each check work both ways: a dictionary must have its
            // singular and plural words and a %1 for the count, and a type of another group must
            // have none of them.
            QCOMPARE(!info.entry_one.isEmpty(), dictionary);
            QCOMPARE(!info.entry_many.isEmpty(), dictionary);
            QCOMPARE(info.option_label.contains(QLatin1String("%1")), dictionary);
        }
    }

    void labels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<EntityGroup>("group");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("option");  // empty: no check box
        QTest::addColumn<bool>("stored_default");

        QTest::newRow("pattern") << "codice_fiscale" << EntityGroup::Pattern << "Codice Fiscale"
                                 << "Codici fiscali"
                                 << "Codice Fiscale" << true;
        QTest::newRow("pattern with its own box label") << "numero_ruolo" << EntityGroup::Pattern << "Numero Ruolo"
                                                        << "Numeri di ruolo"
                                                        << "Numero Ruolo (es. RG 123/2024)" << true;
        QTest::newRow("date") << "data_il_giorno" << EntityGroup::Pattern << "Data (il giorno)"
                              << "Date"
                              << "Data (il giorno ...)" << true;
        QTest::newRow("dictionary") << "cognome_dizionario" << EntityGroup::Dictionary << "Cognome (Diz.)"
                                    << "Cognomi (dizionario)"
                                    << "Dizionario Cognomi Italiani (%1)" << true;
        // False says that the key is not written to a new options file, not that the dictionary is
        // off there.
        QTest::newRow("company dictionary") << "azienda_dizionario" << EntityGroup::Dictionary << "Azienda (Diz.)"
                                            << "Aziende (dizionario)"
                                            << "Dizionario Aziende (%1)" << false;
        // The switch is no entity type: its tree label is the key itself and its report label the
        // fallback for manual entities.
        QTest::newRow("extended switch") << OPTION_RILEVAMENTO_ESTESO << EntityGroup::Switch
                                         << OPTION_RILEVAMENTO_ESTESO << "Entità manuali"
                                         << "Rilevamento esteso (consigliato)" << false;
        QTest::newRow("extended") << "azienda" << EntityGroup::Extended << "Azienda"
                                  << "Società"
                                  << "Società (forma giuridica)" << false;
        QTest::newRow("extended, same label") << "indirizzo" << EntityGroup::Extended << "Indirizzo"
                                              << "Indirizzi"
                                              << "Indirizzo" << false;
        QTest::newRow("blacklist") << "blacklist" << EntityGroup::Other << "Blacklist"
                                   << "Parole in blacklist" << QString() << false;
        // Its report label equals the fallback, so report_label() alone cannot tell this key from
        // one without a row.
        QTest::newRow("manual") << "custom" << EntityGroup::Other << "Personalizzata"
                                << "Entità manuali" << QString() << false;
    }

    void labels()
    {
        QFETCH(QString, key);
        QFETCH(EntityGroup, group);
        QFETCH(QString, tree);
        QFETCH(QString, report);
        QFETCH(QString, option);
        QFETCH(bool, stored_default);
        const EntityTypeInfo* info = entity_type_info(key);
        QVERIFY(info);
        QCOMPARE(info->group, group);
        // has_option and the label must agree: an empty option cell means that has_option is false
        // and option_box_label() returns an empty string.
        QCOMPARE(info->has_option, !option.isEmpty());
        QCOMPARE(info->stored_default, stored_default);
        QCOMPARE(tree_label(key), tree);
        QCOMPARE(report_label(key), report);
        QCOMPARE(option_box_label(key), option);
        // The tree and the report read the table.
        QCOMPARE(_get_friendly_type_name(key), tree);
        QCOMPARE(entity_type_label(key), report);
    }

    void keys_outside_the_table_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("report");
        // Short keys of older entity sets: a report label and nothing else.
        QTest::newRow("legacy tax code") << "cf"
                                         << "Codici fiscali";
        QTest::newRow("legacy plate") << "targa"
                                      << "Targhe";
        QTest::newRow("legacy IP") << "ip"
                                   << "Indirizzi IP";
        QTest::newRow("typed by the user") << "Mario Rossi"
                                           << "Entità manuali";
        // An empty key gives an empty tree label, but still a readable report label.
        QTest::newRow("empty") << ""
                               << "Entità manuali";
    }

    void keys_outside_the_table()
    {
        QFETCH(QString, key);
        QFETCH(QString, report);
        // Legacy keys have a report label but no row, so a known report label does not prove that
        // entity_type_info() is non-null; callers have to test the pointer.
        QVERIFY(!entity_type_info(key));
        QCOMPARE(tree_label(key), key);
        QCOMPARE(_get_friendly_type_name(key), key);
        QCOMPARE(report_label(key), report);
        QCOMPARE(entity_type_label(key), report);
        // A null and an empty QString compare equal, so this accepts either.
        QCOMPARE(option_box_label(key), QString());
    }
};

QTEST_GUILESS_MAIN(TestEntityTypes)
#include "test_entity_types.moc"

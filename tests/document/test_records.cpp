/*
 * Checks the small records that describe what was found in a document: page lists as text, entity
 * keys, maps that keep their order, and conversion between page units and pixels. Every test
 * builds its records in memory, so the slots share no state and need no order. Two of them take
 * their rows from a matching data slot.
 */
#include "document/records.h"

#include <QTest>

using namespace celanto;

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void pages_str_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QList<int>{} << "" << 0;
        QTest::newRow("one page") << QList<int>{7} << "8" << 1;
        QTest::newRow("run and single") << QList<int>{0, 1, 2, 4} << "1-3, 5" << 4;
        QTest::newRow("two apart") << QList<int>{0, 2} << "1, 3" << 2;
        QTest::newRow("run of two") << QList<int>{0, 1} << "1-2" << 2;
        // The count is of occurrences, while the text lists pages: two finds on page index 3 give
        // a count of 2 and a single 4.
        QTest::newRow("same page twice") << QList<int>{3, 3} << "4" << 2;
        // Pages are sorted before runs are formed: 5, 0, 4, 1 becomes 0, 1, 4, 5 and then, counted
        // from 1, 1-2 and 5-6.
        QTest::newRow("unsorted") << QList<int>{5, 0, 4, 1} << "1-2, 5-6" << 4;
    }

    void pages_str()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, expected);
        QFETCH(int, count);
        EntityData entity{QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"), {}};
        for (int page : pages)
            entity.occurrences.push_back({page, 0, 0, std::nullopt});
        QCOMPARE(entity.pages_str(), expected);
        QCOMPARE(entity.count(), count);
        QCOMPARE(int(entity.pages().size()), int(QSet<int>(pages.begin(), pages.end()).size()));
    }

    void occurrences_added_later_are_reflected()
    {
        EntityData entity{QStringLiteral("email"), QStringLiteral("a@b.it"), {}};
        QCOMPARE(entity.pages_str(), QString());
        entity.occurrences.push_back({2, 10, 16, PageRect{1, 2, 3, 4}});
        // The text was already asked for once while the list was empty, so a result kept from that
        // call would show here.
        QCOMPARE(entity.pages_str(), QStringLiteral("3"));
    }

    void entity_key_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("surname") << "cognome_dizionario"
                                 << "Rossi"
                                 << "cognome_dizionario_Rossi";
        QTest::newRow("underscores in the value") << "custom"
                                                  << "conto_corrente_12"
                                                  << "custom_conto_corrente_12";
        QTest::newRow("case kept") << "nome_proprio"
                                   << "ROSSI"
                                   << "nome_proprio_ROSSI";
    }

    void entity_key()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, key);
        // The namespace is needed because this slot has the same name and hides the free function.
        QCOMPARE(celanto::entity_key(type, value), key);
        // Type and value are read from the record, never split from the key.
        EntityMap map;
        map[key] = EntityData{type, value, {}};
        QCOMPARE(map.find(key)->type, type);
        QCOMPARE(map.find(key)->value, value);
    }

    void maps_keep_insertion_order()
    {
        EntityMap map;
        for (const char* key : {"z", "a", "m", "b"})
            map[QString::fromLatin1(key)] = EntityData{};
        // Assigning to an existing key replaces the value and keeps its place, so a stays second.
        // Sorted keys would give a, b, z.
        map.insert_or_assign(QStringLiteral("a"), EntityData{QStringLiteral("t"), QStringLiteral("v"), {}});
        map.erase(QStringLiteral("m"));
        QStringList order;
        for (const auto& [key, value] : map)
            order << key;
        QCOMPARE(order, QStringList({"z", "a", "b"}));
        QCOMPARE(map.find(QStringLiteral("a"))->value, QStringLiteral("v"));
    }

    void coordinate_spaces()
    {
        // A word box at default settings is drawn at the same display pixels;
        // at zoom 1.0 at twice them.
        const PageRect box{100, 200, 150, 212};
        QCOMPARE(page_to_display(box, display_scale(2.0, 0.5)), QRectF(100, 200, 50, 12));
        // PageRect holds corners and QRectF holds a width and height: 100 to 150 at scale 2 starts
        // at 200 and is 100 wide.
        QCOMPARE(page_to_display(box, display_scale(2.0, 1.0)), QRectF(200, 400, 100, 24));
        // OCR boxes come as position and size at twice the page units, so the right edge is (200 +
        // 100) / 2 = 150.
        QCOMPARE(ocr_to_page(200, 400, 100, 24), box);
        const Rectangle manual{200, 400, 300, 424, 0};
        QCOMPARE(manual.to_page(2.0), box);
        QCOMPARE(drawing_mode_value(DrawingMode::VIEW), QStringLiteral("view"));
        QCOMPARE(drawing_mode_value(DrawingMode::DRAW), QStringLiteral("draw"));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"

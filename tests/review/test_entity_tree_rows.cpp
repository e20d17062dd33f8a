// The GUI-free side of the entities tree: sort values with their fallbacks,
// the stable order in both directions, and the compact type text.

#include "review/entity_tree_rows.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QTest>

#include <vector>

using namespace celanto;

// QTest::addColumn and QFETCH find a column's type through the meta-type system, so
// std::vector<int> is declared here before the sorted_order table can carry it.
Q_DECLARE_METATYPE(std::vector<int>)

class TestEntityTreeRows : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs sort_values once for each row added here. In rows where is_number is false, the
    // number column is only a filler and is not compared.
    void sort_values_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("is_number");
        QTest::addColumn<qlonglong>("number");

        // The "#0" column gives a number when the cell parses and the text itself when it does
        // not. "Occorrenze" below differs: its unparsable cell still gives a number.
        QTest::newRow("running number") << "#0"
                                        << "12" << true << 12LL;
        QTest::newRow("running number, not a number") << "#0"
                                                      << "x" << false << 0LL;
        QTest::newRow("count") << "Occorrenze"
                               << "7" << true << 7LL;
        // An unreadable count becomes 0, so the column stays numeric and "sette" sorts below a
        // count of 7.
        QTest::newRow("count, not a number") << "Occorrenze"
                                             << "sette" << true << 0LL;
        // A page cell sorts by its first page alone: "3-5, 9" gives 3, whatever follows.
        QTest::newRow("pages, runs") << "Pagine"
                                     << "3-5, 9" << true << 3LL;
        QTest::newRow("pages, one") << "Pagine"
                                    << "12" << true << 12LL;
        QTest::newRow("pages, list") << "Pagine"
                                     << "4, 6" << true << 4LL;
        // Empty and unreadable page cells share the value 999999, which puts them after ordinary
        // page numbers in ascending order.
        QTest::newRow("pages, none") << "Pagine"
                                     << "" << true << 999999LL;
        QTest::newRow("pages, not a number") << "Pagine"
                                             << "?" << true << 999999LL;
        // The column decides the kind, not the cell: "12" stays text here, though the same cell
        // under "#0" is a number.
        QTest::newRow("text column") << "Valore"
                                     << "12" << false << 0LL;
    }

    void sort_values()
    {
        QFETCH(QString, column);
        QFETCH(QString, cell);
        QFETCH(bool, is_number);
        QFETCH(qlonglong, number);
        const TreeSortValue value = tree_sort_value(column, cell);
        // The held alternative is checked first because std::get throws when the variant holds the
        // other type.
        QCOMPARE(std::holds_alternative<long long>(value), is_number);
        if (is_number)
            QCOMPARE(std::get<long long>(value), number);
        else
            QCOMPARE(std::get<QString>(value), cell);
    }

    void sorted_order_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("reverse");
        // Each expected entry is an index into cells, listed in display order; the cells
        // themselves are not moved.
        QTest::addColumn<std::vector<int>>("order");

        // Compared as numbers, 2, 9, 10 stand at indexes 2, 1, 0. Compared as text, "10" would
        // come first and the order would be 0, 2, 1.
        QTest::newRow("numbers") << "Occorrenze" << QStringList{"10", "9", "2"} << false << std::vector<int>{2, 1, 0};
        QTest::newRow("equal values keep their order")
            << "Occorrenze" << QStringList{"1", "2", "1", "2"} << false << std::vector<int>{0, 2, 1, 3};
        // Descending order is not the ascending result read backwards: that would give 3, 1, 2, 0.
        // The two "2" cells must stay as 1, 3 and the two "1" cells as 0, 2.
        QTest::newRow("descending, still stable")
            << "Occorrenze" << QStringList{"1", "2", "1", "2"} << true << std::vector<int>{1, 3, 0, 2};
        QTest::newRow("ticks") << "Anonimizza" << QStringList{"☑", "☐", "☑"} << false << std::vector<int>{1, 0, 2};
        // Capitals come before small letters and È comes after both, so the order is Bianchi,
        // Rossi, bianchi, Èrica. A locale-aware or case-blind comparison would break this row.
        QTest::newRow("text by code point")
            << "Valore" << QStringList{"bianchi", "Rossi", "Èrica", "Bianchi"} << false << std::vector<int>{3, 1, 0, 2};
        // A running number that is not a number: every value compared as text.
        QTest::newRow("mixed kinds as text")
            << "#0" << QStringList{"10", "9", "a", "2"} << false << std::vector<int>{0, 3, 1, 2};
    }

    void sorted_order()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, cells);
        QFETCH(bool, reverse);
        QFETCH(std::vector<int>, order);
        QCOMPARE(sorted_tree_order(column, cells, reverse), order);
    }

    void compact_type_text_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"CAP"} << "CAP";
        // Only the first label is spelled out; the other two are reduced to the count "+2".
        QTest::newRow("three") << QStringList{"Nome Proprio", "Nome (Diz.)", "custom"} << "Nome Proprio +2";
    }

    void compact_type_text()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, text);
        QCOMPARE(_format_compact_type_text(labels), text);
    }

    void values_are_grouped_trimmed_and_lower_cased()
    {
        EntityMap entities;
        FlagMap anonymization;
        // The first three values differ only in outer spaces and case, so they must fall into one
        // row. "Rossini" starts with the same letters but must not join them, since grouping
        // compares whole values.
        for (const char* value : {" Rossi", "ROSSI ", "rossi", "Rossini"}) {
            const QString key = entity_key(QStringLiteral("custom"), QString::fromUtf8(value));
            entities.insert_or_assign(key, EntityData{QStringLiteral("custom"), QString::fromUtf8(value), {}});
        }
        const std::vector<EntityTreeRow> rows = _group_entities_for_tree(entities, anonymization, {}, {});
        QCOMPARE(rows.size(), size_t(2));
        // The row id is built from the trimmed, lower-cased value, while the value shown keeps an
        // original spelling, here with its leading space.
        QCOMPARE(rows[0].iid, QStringLiteral("group::rossi"));
        QCOMPARE(rows[0].value, QStringLiteral(" Rossi"));
        // All three map keys stay reachable from the one row, so the merged spellings are still
        // separate entries in the entity map.
        QCOMPARE(rows[0].keys.size(), 3);
        // The three entries share the type "custom", and its display label appears once, not three
        // times.
        QCOMPARE(rows[0].types, QStringList{QStringLiteral("Personalizzata")});
        // Missing anonymisation flags count as set, missing marks as unset.
        QVERIFY(rows[0].anon_flag);
        QVERIFY(!rows[0].wl_flag);
        QCOMPARE(rows[1].iid, QStringLiteral("group::rossini"));
    }
};

int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestEntityTreeRows test;
    // qExec returns the number of failed tests, so the process exits with 0 only when all of them
    // pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_entity_tree_rows.moc"

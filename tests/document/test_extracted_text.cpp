/*
 * Checks how page texts are joined into one string under page headings, and how the matches of a
 * term are found as pairs of start and length. The second check is data-driven: Qt Test runs
 * highlights() once per row of highlights_data().
 */
#include "document/extracted_text.h"

#include <QTest>

using namespace celanto;
using Ranges = std::vector<std::pair<int, int>>;

class TestExtractedText : public QObject {
    Q_OBJECT

private slots:
    void pages_in_order_with_headings()
    {
        // Keys count pages from 0 and the map sorts them, so the text given first, under key 2,
        // comes out last as "Pagina 3".
        const std::map<int, QString> texts{{2, QStringLiteral("terza")}, {0, QStringLiteral("prima")}, {1, QString()}};
        QCOMPARE(extracted_text(texts),
                 QStringLiteral("\n--- Pagina 1 ---\nprima\n--- Pagina 2 ---\n\n--- Pagina 3 ---\nterza"));
        QCOMPARE(extracted_text({}), QString());
    }

    void highlights_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<Ranges>("ranges");
        // The last match starts at 12 + 5 = 17, with no gap before it.
        QTest::newRow("every case, adjacent matches") << "Rossi ROSSI rossirossi"
                                                      << "rossi" << Ranges{{0, 5}, {6, 5}, {12, 5}, {17, 5}};
        QTest::newRow("no overlap") << "aaaa"
                                    << "aa" << Ranges{{0, 2}, {2, 2}};
        QTest::newRow("empty term") << "Rossi"
                                    << "" << Ranges{};
        QTest::newRow("accented") << "Perché PERCHÉ"
                                  << "perché" << Ranges{{0, 6}, {7, 6}};
    }

    void highlights()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(Ranges, ranges);
        QCOMPARE(find_highlights(text, term), ranges);
    }
};

QTEST_GUILESS_MAIN(TestExtractedText)
#include "test_extracted_text.moc"

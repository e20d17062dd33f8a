// Finding a manual entity's occurrences, without the window: every place the
// typed value stands in the analysed pages, each with the rectangle of its
// own hit on the page.

#include "document/ocr_words.h"
#include "document/pdf_document.h"
#include "review/manual_entity.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QTest>

#include <memory>

using namespace celanto;
using namespace celanto::test;

namespace {

// Two text-layer pages, 12 pt Helvetica, one line per baseline.
std::unique_ptr<PdfDocument> two_page_deed()
{
    FixturePage first;
    first.content = text_at(72, 100, 12, QStringLiteral("Il sig. Mario Rossi, nato a Roma,")) +
                    text_at(72, 120, 12, QStringLiteral("e Mario Rossi detto Rossini, banana."));
    FixturePage second;
    second.content = text_at(72, 100, 12, QStringLiteral("Firmato: Rossi"));
    return PdfDocument::open(write_temp_file(QStringLiteral("manual_entity_deed.pdf"), build_pdf({first, second})));
}

}  // namespace

class TestManualEntitySearch : public QObject {
    Q_OBJECT

    std::unique_ptr<PdfDocument> doc_;
    DocumentState state_;

private slots:
    void initTestCase()
    {
        doc_ = two_page_deed();
        QVERIFY(doc_);
        add_text_layer_page(state_, *doc_, 0);
        add_text_layer_page(state_, *doc_, 1);
    }

    void text_layer_hits_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("pages");  // one entry per occurrence
        QTest::addColumn<int>("located");
        QTest::newRow("a name twice on one page") << "Mario Rossi" << QList<int>{0, 0} << 2;
        QTest::newRow("inside longer words, on both pages") << "Rossi" << QList<int>{0, 0, 0, 1} << 4;
        QTest::newRow("case as written") << "rossi" << QList<int>{} << 0;
        QTest::newRow("absent") << "Bianchi" << QList<int>{} << 0;
        // Overlapping hits count, each with a rectangle of its own.
        QTest::newRow("overlapping") << "ana" << QList<int>{0, 0} << 2;
    }

    void text_layer_hits()
    {
        QFETCH(QString, value);
        QFETCH(QList<int>, pages);
        QFETCH(int, located);
        const EntityData found =
            find_manual_entity(QStringLiteral("custom"), value, state_.page_texts, state_.page_ocr_data, doc_.get());
        QCOMPARE(found.type, QStringLiteral("custom"));
        QCOMPARE(found.value, value);
        QList<int> found_pages;
        QList<PageRect> rects;
        int with_rect = 0;
        for (const EntityOccurrence& occurrence : found.occurrences) {
            found_pages << occurrence.page;
            const QString& text = state_.page_texts.at(occurrence.page);
            QCOMPARE(text.mid(occurrence.start, occurrence.end - occurrence.start), value);
            if (occurrence.rect) {
                ++with_rect;
                // Each hit gets the rectangle of its own place.
                QVERIFY(!rects.contains(*occurrence.rect));
                rects << *occurrence.rect;
                QVERIFY2(doc_->text_in_rect(occurrence.page, *occurrence.rect).contains(value),
                         qPrintable(doc_->text_in_rect(occurrence.page, *occurrence.rect)));
            }
        }
        QCOMPARE(found_pages, pages);
        QCOMPARE(with_rect, located);
    }

    // Without the document, text-layer hits are counted but not located.
    void no_document_no_rectangles()
    {
        const EntityData found = find_manual_entity(QStringLiteral("custom"), QStringLiteral("Mario Rossi"),
                                                    state_.page_texts, state_.page_ocr_data, nullptr);
        QCOMPARE(found.count(), 2);
        for (const EntityOccurrence& occurrence : found.occurrences)
            QVERIFY(!occurrence.rect);
    }

    // A scanned page's hits take the OCR words' boxes in reading order; a hit
    // inside a longer word ("Rossini") has no word of its own.
    void scanned_page_hits()
    {
        DocumentState scanned;
        const OcrWordTable table = scanned_table({{QStringLiteral("Il"), 100, 200, 40},
                                                  {QStringLiteral("sig."), 152, 200, 80},
                                                  {QStringLiteral("Rossi"), 244, 200, 100},
                                                  {QStringLiteral("e"), 356, 200, 20},
                                                  {QStringLiteral("Rossini"), 388, 200, 140}});
        add_scanned_page(scanned, 0, table);
        const EntityData found = find_manual_entity(QStringLiteral("indirizzo"), QStringLiteral("Rossi"),
                                                    scanned.page_texts, scanned.page_ocr_data, doc_.get());
        QCOMPARE(found.count(), 2);
        QVERIFY(found.occurrences[0].rect);
        QCOMPARE(*found.occurrences[0].rect, ocr_to_page(244, 200, 100, 40));
        QVERIFY(!found.occurrences[1].rect);
    }
};

int main(int argc, char** argv)
{
    prepare_test_process();
    QCoreApplication app(argc, argv);
    TestManualEntitySearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_manual_entity_search.moc"

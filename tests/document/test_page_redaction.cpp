// Whether a page draws lines or shapes under the areas to be blacked out:
// the answer that keeps a page's own content or makes it a picture. Pages
// written byte by byte and read by the real MuPDF.

#include "document/page_redaction.h"
#include "document/pdf_document.h"
#include "tests/support/pdf_fixtures.h"

#include <QTest>

#include <limits>

using namespace celanto;
using namespace celanto::test;

namespace {

// A value's place on the page, in page space (top-left origin): the words
// "Mario Rossi" set at 12 points with their baseline 100 points down.
const PageRect VALUE{72, 90, 140, 102};

constexpr size_t NO_LIMIT = std::numeric_limits<size_t>::max();

}  // namespace

class TestPageRedaction : public QObject {
    Q_OBJECT

private slots:
    void draws_paths_under_data()
    {
        QTest::addColumn<QByteArray>("drawing");  // page content besides the value, PDF space
        QTest::addColumn<qulonglong>("box_limit");
        QTest::addColumn<bool>("under");
        QTest::newRow("text alone") << QByteArray() << qulonglong(NO_LIMIT) << false;
        // One straight line or quadrilateral that runs on past both sides of
        // the value shows under the box only what its visible ends show.
        QTest::newRow("rule across the value")
            << QByteArray("q 1 w 60 746 m 200 746 l S Q\n") << qulonglong(NO_LIMIT) << false;
        QTest::newRow("vertical rule across the value")
            << QByteArray("q 1 w 100 700 m 100 800 l S Q\n") << qulonglong(NO_LIMIT) << false;
        QTest::newRow("cell border around the value")
            << QByteArray("q 1 w 66 736 80 20 re S Q\n") << qulonglong(NO_LIMIT) << false;
        QTest::newRow("bar behind the value")
            << QByteArray("q 0.9 g 60 741 150 10 re f Q\n") << qulonglong(NO_LIMIT) << false;
        // A cell's border that ends just above the value's row does not meet
        // it, though MuPDF bounds a stroke by its mitres.
        QTest::newRow("border ending just above the value")
            << QByteArray("q 1 w 100 800 m 100 755 l S Q\n") << qulonglong(NO_LIMIT) << false;
        // Anything else that meets the value may spell it, or tell its length.
        QTest::newRow("line ending on the value")
            << QByteArray("q 1 w 60 746 m 100 746 l S Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("underline of the value alone")
            << QByteArray("q 1 w 74 745 m 138 745 l S Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("two rules in one path")
            << QByteArray("q 1 w 60 746 m 200 746 l 60 748 m 200 748 l S Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("zigzag across the value")
            << QByteArray("q 1 w 60 746 m 100 750 l 110 742 l 200 746 l S Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("slanted quadrilateral across the value")
            << QByteArray("q 60 744 m 200 742 l 200 750 l 60 748 l h f Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("curve across the value")
            << QByteArray("q 1 w 60 746 m 100 760 150 730 200 746 c S Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("line far below") << QByteArray("q 1 w 60 200 m 200 200 l S Q\n") << qulonglong(NO_LIMIT)
                                        << false;
        QTest::newRow("small filled shape on the value")
            << QByteArray("q 100 744 20 4 re f Q\n") << qulonglong(NO_LIMIT) << true;
        QTest::newRow("page-wide background behind the value")
            << QByteArray("q 0.9 g 0 0 595 842 re f Q\n") << qulonglong(NO_LIMIT) << false;
        // A box that cannot be recorded fails closed: the page counts as
        // drawing under the value, though what it draws is far away.
        QTest::newRow("line far below, not recorded")
            << QByteArray("q 1 w 60 200 m 200 200 l S Q\n") << qulonglong(0) << true;
        QTest::newRow("second line not recorded")
            << QByteArray("q 1 w 60 200 m 200 200 l S 60 300 m 200 300 l S Q\n") << qulonglong(1) << true;
        QTest::newRow("every line recorded")
            << QByteArray("q 1 w 60 200 m 200 200 l S 60 300 m 200 300 l S Q\n") << qulonglong(2) << false;
        QTest::newRow("text alone, nothing to record") << QByteArray() << qulonglong(0) << false;
    }

    void draws_paths_under()
    {
        QFETCH(QByteArray, drawing);
        QFETCH(qulonglong, box_limit);
        QFETCH(bool, under);
        FixturePage page;
        page.content = drawing + text_at(72, 100, 12, QStringLiteral("Mario Rossi"));
        const auto document = PdfDocument::open(write_temp_file(QStringLiteral("paths.pdf"), build_pdf({page})));
        QVERIFY(document);
        QCOMPARE(celanto::draws_paths_under(*document, 0, {VALUE}, size_t(box_limit)), under);
    }
};

QTEST_GUILESS_MAIN(TestPageRedaction)
#include "test_page_redaction.moc"

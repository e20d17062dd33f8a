// The PDF layer on PDFs the tests write byte by byte: words, search, text in
// a rectangle, rendering, the writer, errors and use from several threads.

#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <thread>

using namespace celanto;
using celanto::test::FixturePage;

// Qt Test stores table cells as QVariant, so the enum must be a known metatype before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(celanto::StandardFont)

namespace {

// Helvetica 12 pt, baselines at 100 and 116 pt from the top.
QString two_line_fixture()
{
    // Tests address these words by index, from 0 for Mario to 7 for Metrics, so a change to the
    // text moves the indexes. The first line ends in a hyphen to give the search a split word, and
    // the four letters a test overlapping hits. The last piece uses font F3, whose metrics are
    // broken.
    FixturePage page;
    page.content = test::text_at(72, 100, 12, QStringLiteral("Mario D'Angelo anonimiz-")) +
                   test::text_at(72, 116, 12, QStringLiteral("zazione Rossi, aaaa")) +
                   test::text_at(72, 200, 20, QStringLiteral("Broken Metrics"), 842, "F3");
    return test::write_temp_file(QStringLiteral("two_lines.pdf"), test::build_pdf({page}));
}

// Slack is in page units and applies to each side separately: with 0.6, the outer box may fall
// short of the inner one by 0.6 on every side and still cover it.
bool covers(const PageRect& outer, const PageRect& inner, double slack = 0.01)
{
    return outer.x0 <= inner.x0 + slack && outer.y0 <= inner.y0 + slack && outer.x1 >= inner.x1 - slack &&
           outer.y1 >= inner.y1 - slack;
}

}  // namespace

class TestPdfLayer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. They only read the file it writes, and each
    // opens its own document.
    void initTestCase() { path_ = two_line_fixture(); }

    void words_have_boxes_at_known_positions()
    {
        auto doc = PdfDocument::open(path_);
        const auto words = doc->words(0);
        QStringList texts;
        for (const PdfWord& w : words)
            texts << w.text;
        QCOMPARE(texts,
                 QStringList({"Mario", "D'Angelo", "anonimiz-", "zazione", "Rossi,", "aaaa", "Broken", "Metrics"}));

        const PdfWord& mario = words[0];
        QCOMPARE(mario.line_no, 0);
        QCOMPARE(mario.word_no, 0);
        QCOMPARE(words[1].word_no, 1);
        // Line numbers grow down the page, while word numbers start again from 0 on each line.
        QCOMPARE(words[3].line_no, 1);
        QCOMPARE(words[3].word_no, 0);
        QVERIFY(qAbs(mario.box.x0 - 72) < 0.01);
        // The right edge is checked against the writer's own width table, so the reading and the
        // writing side must agree on Helvetica's advance widths to a hundredth of a point.
        QVERIFY(qAbs(mario.box.x1 - (72 + PdfWriter::text_width(QStringLiteral("Mario"), 12))) < 0.01);
        QVERIFY(mario.box.y0 < 100 - 8 && mario.box.y1 > 100);  // cap height above, baseline inside
        // The baselines are 16 points apart, so the limit of 15 leaves one point for rounding.
        QVERIFY(words[3].box.y0 > mario.box.y0 + 15);           // second line lower down
        // Punctuation stays inside the word and its box.
        QVERIFY(words[4].box.x1 > words[4].box.x0 + PdfWriter::text_width(QStringLiteral("Rossi"), 12));
    }

    void search_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("hits");
        QTest::addColumn<int>("rects_in_first_hit");
        // The text of the first rectangle is read back from the page, which checks the rectangle's
        // position and extent without fixed coordinates.
        QTest::addColumn<QString>("first_rect_text");

        QTest::newRow("ignores case") << "MARIO" << 1 << 1 << "Mario";
        QTest::newRow("inside a longer word") << "angelo" << 1 << 1 << "Angelo";
        QTest::newRow("with the apostrophe") << "d'angelo" << 1 << 1 << "D'Angelo";
        QTest::newRow("punctuation after the word") << "rossi" << 1 << 1 << "Rossi";
        // The needle has no hyphen, yet it matches the word split over two lines. The hit has one
        // rectangle for each line, and the first stops before the hyphen.
        QTest::newRow("over a hyphenated line break") << "anonimizzazione" << 1 << 2 << "anonimiz";
        QTest::newRow("over an ordinary line break") << "zazione rossi" << 1 << 1 << "zazione Rossi";
        // A run of spaces in the needle counts as one, so four spaces still match the single space
        // on the page.
        QTest::newRow("run of spaces in the needle") << "Mario    D'Angelo" << 1 << 1 << "Mario D'Angelo";
        // The word aaaa holds aa at three positions, but the search goes on after the end of a hit
        // and reports two.
        QTest::newRow("hits do not overlap") << "aa" << 2 << 1 << "aa";
        QTest::newRow("absent") << "Bianchi" << 0 << 0 << "";
        QTest::newRow("empty needle") << "" << 0 << 0 << "";
    }

    void search()
    {
        QFETCH(QString, needle);
        QFETCH(int, hits);
        QFETCH(int, rects_in_first_hit);
        QFETCH(QString, first_rect_text);

        auto doc = PdfDocument::open(path_);
        const auto found = doc->search(0, needle);
        // QCOMPARE leaves the slot on a mismatch, so the code below indexes the hits only when the
        // expected number was found.
        QCOMPARE(int(found.size()), hits);
        if (hits == 0)
            return;
        QCOMPARE(int(found[0].size()), rects_in_first_hit);
        QCOMPARE(doc->text_in_rect(0, found[0][0]), first_rect_text);
        // The second hit must start where the first one ends or later, less a small tolerance for
        // rounding.
        if (hits == 2)
            QVERIFY(found[1][0].x0 >= found[0][0].x1 - 0.01);
    }

    void hit_across_lines_has_one_rect_per_line()
    {
        auto doc = PdfDocument::open(path_);
        const auto found = doc->search(0, QStringLiteral("anonimizzazione"));
        QCOMPARE(int(found.size()), 1);
        const SearchHit& hit = found[0];
        QCOMPARE(doc->text_in_rect(0, hit[1]), QStringLiteral("zazione"));
        QVERIFY(hit[1].y0 > hit[0].y0 + 10);
        // The second rectangle starts at the left margin of 72, where the second line begins, and
        // not under the first part of the word.
        QVERIFY(qAbs(hit[1].x0 - 72) < 0.01);
    }

    void text_in_rect_takes_only_characters_wholly_inside()
    {
        auto doc = PdfDocument::open(path_);
        const auto words = doc->words(0);
        const PdfWord& dangelo = words[1];
        PageRect left_half = dangelo.box;
        // The cut falls somewhere in the middle of the word. The result must be a non-empty
        // beginning of it, shorter than its eight characters, whichever letter the edge crosses.
        left_half.x1 = (dangelo.box.x0 + dangelo.box.x1) / 2;
        const QString text = doc->text_in_rect(0, left_half);
        QVERIFY(!text.isEmpty());
        QVERIFY(QStringLiteral("D'Angelo").startsWith(text));
        QVERIFY(text.size() < 8);
        // Two lines read as two lines.
        PageRect both{0, 0, 595, 130};
        QCOMPARE(doc->text_in_rect(0, both), QStringLiteral("Mario D'Angelo anonimiz-\nzazione Rossi, aaaa"));
    }

    void broken_font_metrics_still_cover_the_glyphs()
    {
        auto doc = PdfDocument::open(path_);
        const auto words = doc->words(0);
        const PdfWord& broken = words[6];
        QCOMPARE(broken.text, QStringLiteral("Broken"));

        // Find the inked rows of the first glyph in a render at scale 2.
        const QImage image = doc->render(0, 2.0);
        // Two points inside the left edge of the box, turned into pixels at scale 2, so that the
        // column passes through the upright stroke of the B.
        const int x = int((broken.box.x0 + 2) * 2);
        int top = -1;
        int bottom = -1;
        // The scan goes 20 points beyond the box at both ends. If it stayed inside, ink outside
        // the box would go unseen and the check could not fail.
        const int from = int((broken.box.y0 - 20) * 2);
        const int to = int((broken.box.y1 + 20) * 2);
        for (int y = from; y < to; ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        // Without any ink in the column, top and bottom would still be -1 and the comparison below
        // would mean nothing.
        QVERIFY(top >= 0);
        // A pixel row reaches down to the start of the next one, hence bottom + 1. Rows 360 to
        // 389, for example, give 180 to 195 points. The slack of 0.6 allows for about one pixel,
        // which is half a point here.
        const PageRect inked{broken.box.x0, top / 2.0, broken.box.x0 + 1, (bottom + 1) / 2.0};
        QVERIFY2(covers(broken.box, inked, 0.6), qPrintable(QStringLiteral("box %1..%2, ink %3..%4")
                                                                .arg(broken.box.y0)
                                                                .arg(broken.box.y1)
                                                                .arg(inked.y0)
                                                                .arg(inked.y1)));
    }

    void plain_text_length_around_fifty_characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("49") << QString(49, QLatin1Char('x')) << 49;
        QTest::newRow("50") << QString(50, QLatin1Char('x')) << 50;
        // A page with no content at all must give empty text and not an error.
        QTest::newRow("blank page") << QString() << 0;
    }

    void plain_text_length_around_fifty_characters()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        FixturePage page;
        if (!text.isEmpty())
            page.content = test::text_at(36, 100, 10, text);
        // The length is part of the file name, so the rows do not overwrite each other's files.
        const QString path = test::write_temp_file(QStringLiteral("len%1.pdf").arg(length), test::build_pdf({page}));
        auto doc = PdfDocument::open(path);
        // Trimming leaves out white space around the text, so only the characters written are
        // counted.
        QCOMPARE(doc->plain_text(0).trimmed().size(), length);
    }

    void render_size_data()
    {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("A4 at 2") << 0 << 2.0 << QSize(1190, 1684);
        // A rotation of 90 degrees swaps the sides: 595 x 842 at scale 2 gives 1190 x 1684 upright
        // and 1684 x 1190 turned.
        QTest::newRow("A4 rotated at 2") << 90 << 2.0 << QSize(1684, 1190);
        QTest::newRow("A4 at 1") << 0 << 1.0 << QSize(595, 842);
    }

    void render_size()
    {
        QFETCH(int, rotate);
        QFETCH(double, scale);
        QFETCH(QSize, size);
        FixturePage page;
        page.rotate = rotate;
        const QString path = test::write_temp_file(QStringLiteral("rot%1.pdf").arg(rotate), test::build_pdf({page}));
        auto doc = PdfDocument::open(path);
        const QImage image = doc->render(0, scale);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB888);
        // The page has no content, so this pixel shows that the background is filled with white
        // and not left black or undefined.
        QCOMPARE(image.pixel(10, 10), qRgb(255, 255, 255));
        const PageRect bounds = doc->page_bounds(0);
        // The page bounds must already take the rotation into account. Callers can then multiply
        // them by the scale to get the image size without looking at the rotation.
        QCOMPARE(QSize(qRound(bounds.width() * scale), qRound(bounds.height() * scale)), size);
    }

    void written_document_reopens_with_its_content()
    {
        FixturePage source_page;
        source_page.content = test::text_at(72, 100, 24, QStringLiteral("Vettoriale"));
        const QString source_path = test::write_temp_file(QStringLiteral("source.pdf"), test::build_pdf({source_page}));
        auto source = PdfDocument::open(source_path);

        QImage picture(200, 100, QImage::Format_RGB888);
        picture.fill(QColor(0, 0, 255));
        QByteArray jpeg;
        // The buffer writes into the byte array next to it, which holds the finished JPEG once
        // save returns.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "JPEG", 85));

        PdfWriter writer;
        // Both pages exist before either is filled, and the returned indexes choose the page that
        // each later call draws on.
        const int first = writer.new_page(595, 842);
        const int second = writer.new_page(842, 595);
        // Half size, placed at (100, 200): the vector text moves with it.
        writer.show_pdf_page(first, {100, 200, 100 + 297.5, 200 + 421}, *source, 0);
        writer.insert_jpeg(second, {100, 100, 300, 200}, jpeg);
        writer.insert_text(second, {50, 500}, QStringLiteral("Relazione È à × (finale)"), 12, Qt::black);
        writer.draw_line(second, {50, 520}, {400, 520}, 2, QColor(255, 0, 0));
        writer.set_metadata({QStringLiteral("Prod"), QStringLiteral("Crea"), QStringLiteral("Titolo"),
                             QStringLiteral("Oggetto"), QStringLiteral("a, b")});
        const QByteArray bytes = writer.save();
        QVERIFY(bytes.startsWith("%PDF-"));
        // DCTDecode is the PDF filter name for JPEG data, so its presence shows that the picture
        // is still stored as a JPEG.
        QVERIFY(bytes.contains("DCTDecode"));

        const QString out_path = test::write_temp_file(QStringLiteral("written.pdf"), bytes);
        auto doc = PdfDocument::open(out_path);
        QCOMPARE(doc->page_count(), 2);
        QCOMPARE(doc->page_bounds(0), (PageRect{0, 0, 595, 842}));
        QCOMPARE(doc->page_bounds(1), (PageRect{0, 0, 842, 595}));

        const auto words = doc->words(0);
        // Finding exactly one word shows that the placed page kept its text as text. A page placed
        // as a picture would have no words.
        QCOMPARE(words.size(), size_t(1));
        QCOMPARE(words[0].text, QStringLiteral("Vettoriale"));
        QVERIFY(qAbs(words[0].box.x0 - (100 + 72 * 0.5)) < 0.05);
        QVERIFY(words[0].box.y1 > 200 + 100 * 0.5 && words[0].box.y0 < 200 + 100 * 0.5);

        QCOMPARE(doc->plain_text(1).trimmed(), QStringLiteral("Relazione È à × (finale)"));
        // At scale 1.0 one pixel is one point, so the probes use the drawing coordinates directly.
        // The point 200, 150 is the middle of the picture, and the line, 2 points wide at 520,
        // covers rows 519 and 520. The colour limits are loose because JPEG and smoothing shift
        // the values.
        const QImage rendered = doc->render(1, 1.0);
        const QColor inside = rendered.pixelColor(200, 150);
        QVERIFY2(inside.blue() > 200 && inside.red() < 60, qPrintable(inside.name()));
        const QColor line = rendered.pixelColor(200, 520);
        QVERIFY2(line.red() > 200 && line.green() < 60, qPrintable(line.name()));

        QCOMPARE(doc->metadata(QStringLiteral("info:Producer")), QStringLiteral("Prod"));
        QCOMPARE(doc->metadata(QStringLiteral("info:Title")), QStringLiteral("Titolo"));
        QCOMPARE(doc->metadata(QStringLiteral("info:Keywords")), QStringLiteral("a, b"));
    }

    void standard_fonts_write_italian_text_data()
    {
        QTest::addColumn<StandardFont>("font");
        QTest::newRow("helvetica bold") << StandardFont::HelveticaBold;
        QTest::newRow("times roman") << StandardFont::TimesRoman;
        QTest::newRow("times italic") << StandardFont::TimesItalic;
        QTest::newRow("courier") << StandardFont::Courier;
    }

    // Accents and the typographic apostrophe survive the round trip, and the
    // word's box agrees with the font's own advance widths.
    void standard_fonts_write_italian_text()
    {
        QFETCH(StandardFont, font);
        // The line holds four words, so the Helvetica line below it starts at index 4. The
        // typographic apostrophe must not split the first word.
        const QString text = QStringLiteral("Dell\u2019Acqua MAZZÀ è città");
        PdfWriter writer;
        const int page = writer.new_page(595, 842);
        writer.insert_text(page, {72, 100}, text, 14, Qt::black, font);
        // This second line uses the default font, so one page has to carry two fonts at once.
        writer.insert_text(page, {72, 140}, QStringLiteral("Helvetica"), 14, Qt::black);
        // The document is opened from memory; no file is written for this test.
        auto doc = PdfDocument::open_bytes(writer.save(), QStringLiteral("fonts.pdf"));

        const auto words = doc->words(0);
        QCOMPARE(words.size(), size_t(5));
        QCOMPARE(words[0].text, QStringLiteral("Dell\u2019Acqua"));
        QCOMPARE(words[1].text, QStringLiteral("MAZZÀ"));
        QVERIFY(qAbs(words[0].box.x0 - 72) < 0.01);
        const double width = PdfWriter::text_width(QStringLiteral("Dell\u2019Acqua"), 14, font);
        QVERIFY2(qAbs(words[0].box.x1 - (72 + width)) < 0.05, qPrintable(QString::number(words[0].box.x1)));
        // Courier is fixed-pitch and the others are not: the widths differ.
        QVERIFY(qAbs(width - PdfWriter::text_width(QStringLiteral("Dell\u2019Acqua"), 14)) > 0.5);
        QCOMPARE(words[4].text, QStringLiteral("Helvetica"));
    }

    void rotated_source_page_keeps_its_look()
    {
        FixturePage page;
        page.rotate = 90;
        page.content = test::text_at(72, 100, 24, QStringLiteral("Ruotata"));
        auto source = PdfDocument::open(test::write_temp_file(QStringLiteral("rotated.pdf"), test::build_pdf({page})));
        // Turned, the page is 842 x 595, so half scale gives the same pixel size as an output page
        // of 421 x 297.5 at full scale. The two images can then be compared pixel by pixel.
        const QImage expected = source->render(0, 0.5);

        PdfWriter writer;
        const int out = writer.new_page(421, 297.5);
        writer.show_pdf_page(out, {0, 0, 421, 297.5}, *source, 0);
        auto doc = PdfDocument::open(test::write_temp_file(QStringLiteral("rotated_out.pdf"), writer.save()));
        const QImage actual = doc->render(0, 1.0);
        QCOMPARE(actual.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x)
                differing += qAbs(qGray(actual.pixel(x, y)) - qGray(expected.pixel(x, y))) > 96;
        QVERIFY2(differing < actual.width() * actual.height() / 200, qPrintable(QString::number(differing)));
    }

    void failures_become_exceptions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("create");
        QTest::newRow("text named .pdf") << QByteArray("questo non è un PDF\n") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        // Here create is false, so no file is written and the path points to a folder that does
        // not exist.
        QTest::newRow("missing file") << QByteArray() << false;
    }

    void failures_become_exceptions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, create);
        const QString path = create ? test::write_temp_file(QStringLiteral("bad.pdf"), bytes)
                                    : QStringLiteral("/nonexistent/celanto/missing.pdf");
        bool thrown = false;
        try {
            // The error may come when the file is opened or at the first access to a page; the
            // test accepts both. An exception of another type is not caught here and fails the
            // test.
            auto doc = PdfDocument::open(path);
            doc->page_count();
            doc->words(0);
        } catch (const PdfError& error) {
            thrown = true;
            QVERIFY(!error.message().isEmpty());
        }
        QVERIFY(thrown);
    }

    void page_out_of_range_throws()
    {
        auto doc = PdfDocument::open(path_);
        // The document has one page, so 5 lies past the end and -1 before the start. Both must
        // raise PdfError and not read outside the document.
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->words(5));
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->render(-1, 1.0));
    }

    void threads_share_one_document()
    {
        std::vector<FixturePage> pages(8);
        for (int i = 0; i < 8; ++i)
            pages[size_t(i)].content = test::text_at(72, 100, 12, QStringLiteral("Pagina numero %1 Rossi").arg(i + 1));
        auto doc = PdfDocument::open(test::write_temp_file(QStringLiteral("eight.pdf"), test::build_pdf(pages)));
        // The results have their full size before the threads start. Each thread writes only the
        // elements of its own pages, so the vectors never move and need no lock.
        std::vector<QString> texts(8);
        std::vector<int> widths(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is copied because the loop goes on changing it. The rest is
            // captured by reference, which holds because the threads are joined before those
            // variables go away. Thread 3, for example, takes pages 6 and 7.
            threads.emplace_back([&, t] {
                for (int page = t * 2; page < t * 2 + 2; ++page) {
                    texts[size_t(page)] = doc->plain_text(page).trimmed();
                    widths[size_t(page)] = doc->render(page, 2.0).width();
                }
            });
        }
        // Joining first makes the results visible to this thread, so all checks can run here and
        // not inside the workers.
        for (std::thread& thread : threads)
            thread.join();
        for (int page = 0; page < 8; ++page) {
            QCOMPARE(texts[size_t(page)], QStringLiteral("Pagina numero %1 Rossi").arg(page + 1));
            QCOMPARE(widths[size_t(page)], 1190);
        }
    }

private:
    // Set once by initTestCase and only read afterwards.
    QString path_;
};

QTEST_GUILESS_MAIN(TestPdfLayer)
#include "test_pdf_layer.moc"

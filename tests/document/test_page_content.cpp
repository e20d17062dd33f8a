// What a page carries beyond its content stream, and reading a written copy
// as any tool would: annotations and form fields in the text, blank pages,
// hidden optional content, render limits, text outside the page, strings in
// content streams, unreadable text layers and Tesseract on scaled pictures.
// The PDFs are written byte by byte here, so that every object is known.

#include "document/page_pictures.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "document/tesseract_runner.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"

#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cmath>

using namespace celanto;

// Q_DECLARE_METATYPE lets a PageRect travel through QVariant, which addColumn and QFETCH do in the
// budgeted_scale rows. It has to stand at global scope with the qualified name, before the first
// use of the type as a column.
Q_DECLARE_METATYPE(celanto::PageRect)

using namespace celanto::test;

namespace {

// The value the tests look for: 16 plain ASCII characters with no parenthesis or backslash, so it
// goes into a PDF literal string through toLatin1 without escaping.
const QString CODE = QStringLiteral("RSSMRA80A01H501U");

// Opens from memory, so no test here needs a temporary file. The name is just what path() reports.
std::unique_ptr<PdfDocument> open_pdf(const QByteArray& bytes)
{
    return PdfDocument::open_bytes(bytes, QStringLiteral("prova.pdf"));
}

// A form XObject that draws text 2 pt from its left edge, baseline 10 pt up.
QByteArray text_appearance(const QByteArray& literal, const QByteArray& wrapper_begin = {},
                           const QByteArray& wrapper_end = {})
{
    // The /BBox is 300 by 30, the same size as the /Rect of the annotations that use it, so the
    // appearance is moved but not scaled. With a /Rect starting at 100,600 the text lands at
    // 102,610. The wrappers go around the text operators, for marked content such as /Tx BMC ...
    // EMC.
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 300 30] /Resources << /Font << /F1 3 0 R >> >>",
                  wrapper_begin + show(2, 10, literal) + wrapper_end);
}

// Matches a whole word exactly and returns the first one. The pointer points into the caller's
// vector, so that vector must outlive it; null means not found.
const PdfWord* find_word(const std::vector<PdfWord>& words, const QString& text)
{
    for (const PdfWord& word : words)
        if (word.text == text)
            return &word;
    return nullptr;
}

// Counts pixels with a grey value under 128. The area is in image pixels, so a box in points fits
// as it is only for a render at scale 1.0.
int dark_pixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    // pixel() must not be asked for a point outside the image. An area that misses the image gives
    // an empty rectangle, whose right is less than its left, and the count stays 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

qint64 pixels_of(const QImage& image)
{
    // One factor is widened before the multiplication; two int sides of 50000 would overflow
    // otherwise.
    return qint64(image.width()) * image.height();
}

// Optional content: group 6, listed as off when off is set, used by a marked
// span on the page when used is set.
QByteArray optional_content_pdf(const QByteArray& default_config, bool used, const QByteArray& properties = {})
{
    // The first entry of extra becomes object 6, which is why the catalog, and the properties by
    // default, refer to 6 0 R.
    OnePage page;
    page.catalog_entries = "/OCProperties << /OCGs [6 0 R] /D " + default_config + " >>";
    page.extra = {"<< /Type /OCG /Name (Livello) >>"};
    page.content = show(72, 700, "Visibile");
    if (used) {
        // The span names /L1, and the page resources say what that is: the group itself, or a
        // dictionary given by the caller, such as a membership rule that refers to the group.
        page.resources = "/Properties << /L1 " + (properties.isEmpty() ? QByteArray("6 0 R") : properties) + " >>";
        page.content += "/OC /L1 BDC\n" + show(72, 600, "Segreto") + "EMC\n";
    }
    return build(page);
}

// Decides whether the recognition test can run. The reason is written to why only when the answer
// is false, and the caller passes it to QSKIP.
bool tesseract_has_italian(QString* why)
{
    QProcess process;
    process.start(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")});
    if (!process.waitForStarted() || !process.waitForFinished()) {
        *why = QStringLiteral("tesseract is not installed");
        return false;
    }
    // Both streams are read, since the list of languages may be printed on either of them.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Compares whole lines, so that a language whose name merely starts with ita, such as ita_old,
    // is not taken for it.
    if (!output.split(QLatin1Char('\n')).contains(QStringLiteral("ita"))) {
        *why = QStringLiteral("tesseract has no Italian language data (ita)");
        return false;
    }
    return true;
}

struct OcrBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The columns of the table run in parallel: index i is the same word in each. The comparison
// ignores case and accepts a longer text around the word, so punctuation read along with it does
// no harm. The first match wins, and no match gives nullopt.
std::optional<OcrBox> ocr_box_of(const OcrWordTable& table, const QString& word)
{
    for (int i = 0; i < int(table.text.size()); ++i)
        if (table.text[i].contains(word, Qt::CaseInsensitive))
            return OcrBox{table.left[size_t(i)], table.top[size_t(i)], table.width[size_t(i)], table.height[size_t(i)]};
    return std::nullopt;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot with the same name plus _data runs first and
// fills a table, and the test then runs once for each row, reading the columns by name with
// QFETCH.
class TestPageContent : public QObject {
    Q_OBJECT

private slots:
    // -- What is drawn is what is read ------------------------------------

    void drawn_annotation_text_is_read_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<double>("left");      // of the text, PDF user space
        QTest::addColumn<double>("baseline");  // PDF user space

        // The annotation is object 6 and its appearance object 7, in the order of extra. The
        // heading in the page's own content shows that reading annotations does not cost the
        // ordinary text.
        OnePage free_text;
        free_text.content = show(72, 780, "Intestazione");
        free_text.page_entries = "/Annots [6 0 R]";
        free_text.extra = {"<< /Type /Annot /Subtype /FreeText /Rect [100 600 400 630] /F 4 /Contents (" +
                               CODE.toLatin1() + ") /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >> >>",
                           text_appearance(CODE.toLatin1())};
        // The /Rect starts at 100,600 and the appearance draws at 2,10 inside it, hence 102 and
        // 610.
        QTest::newRow("free text annotation") << build(free_text) << 102.0 << 610.0;

        OnePage field;
        field.content = show(72, 780, "Intestazione");
        field.page_entries = "/Annots [6 0 R]";
        field.catalog_entries =
            "/AcroForm << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>";
        // Field and widget share one dictionary, so object 6 stands both in /Fields and in
        // /Annots. /F 4 is the print flag, which does not hide the widget.
        field.extra = {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (codice) /V (" + CODE.toLatin1() +
                           ") /Rect [100 500 400 530] /F 4 /P 4 0 R /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >> >>",
                       text_appearance(CODE.toLatin1(), "/Tx BMC\n", "EMC\n")};
        QTest::newRow("filled text field") << build(field) << 102.0 << 510.0;
    }

    void drawn_annotation_text_is_read()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(double, left);
        QFETCH(double, baseline);

        auto doc = open_pdf(pdf);
        QVERIFY(doc->plain_text(0).contains(CODE));
        QVERIFY(doc->plain_text(0).contains(QStringLiteral("Intestazione")));
        const auto words = doc->words(0);
        const PdfWord* word = find_word(words, CODE);
        QVERIFY(word);
        // Words are measured from the top of the page and the rows from the bottom. On a page 842
        // high, a baseline at 610 is 232 from the top, and one at 510 is 332.
        const double top_down_baseline = 842 - baseline;
        QVERIFY2(std::abs(word->box.x0 - left) < 1.5, qPrintable(QString::number(word->box.x0)));
        // The box must enclose the baseline and reach at least 6 pt above it. For a baseline at
        // 232 that means y0 under 226 and y1 over 232.
        QVERIFY(word->box.y0 < top_down_baseline - 6 && word->box.y1 > top_down_baseline);
        // The width expected is that of the same text at 12 points as the writer measures it, so a
        // box covering just part of the value, or scaled with the annotation, fails here.
        QVERIFY(std::abs(word->box.width() - PdfWriter::text_width(CODE, 12)) < 1.5);
        QCOMPARE(int(doc->search(0, CODE).size()), 1);

        // Where the word's box is, the render is inked.
        const QImage image = doc->render(0, 1.0);
        // At scale 1.0 one point is one pixel, so the word's box can be used directly as an area
        // of the image.
        const QRect box(QPoint(int(word->box.x0), int(word->box.y0)), QPoint(int(word->box.x1), int(word->box.y1)));
        QVERIFY(dark_pixels(image, box) > 50);

        const PageContent content = doc->page_content(0);
        // The annotation alone must set this flag; the next check holds because the page draws
        // text.
        QVERIFY(content.has_annotations);
        QVERIFY(!content.blank);
    }

    // -- What a page carries ----------------------------------------------

    void page_content_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<bool>("has_annotations");
        QTest::addColumn<QString>("text");  // expected in the plain text

        OnePage empty;
        QTest::newRow("empty content") << build(empty) << true << false << QString();

        OnePage invisible;
        // Text rendering mode 3 leaves no ink, yet the page does not count as blank: its text can
        // still be read and copied.
        invisible.content = "BT 3 Tr /F1 12 Tf 72 700 Td (Nascosto) Tj ET\n";
        QTest::newRow("only invisible text") << build(invisible) << false << false << QStringLiteral("Nascosto");

        OnePage rectangle;
        rectangle.content = "0 0 1 rg 100 100 50 50 re f\n";
        QTest::newRow("only a filled rectangle") << build(rectangle) << false << false << QString();

        OnePage clip_only;
        // W n sets a clip and ends the path without painting it, so there are operators in the
        // content but nothing is drawn.
        clip_only.content = "q 100 100 50 50 re W n Q\n";
        QTest::newRow("only a clip") << build(clip_only) << true << false << QString();

        OnePage white_text;
        // White on white looks empty, but it is drawn and readable, so the page is not blank.
        white_text.content = "1 g\n" + show(72, 700, "Bianco");
        QTest::newRow("white text") << build(white_text) << false << false << QStringLiteral("Bianco");

        OnePage annotation_only;
        annotation_only.page_entries = "/Annots [6 0 R]";
        annotation_only.extra = {"<< /Type /Annot /Subtype /FreeText /Rect [100 600 400 630] /F 4 /Contents (Nota)"
                                 " /DA (/Helv 12 Tf 0 g) /AP << /N 7 0 R >> >>",
                                 text_appearance("Nota")};
        QTest::newRow("only an annotation") << build(annotation_only) << false << true << QStringLiteral("Nota");

        OnePage hidden_annotation = annotation_only;
        // Flag 2 is Hidden in place of 4, Print. The change is made in a copy, and the /Contents
        // and appearance stay as they were, so the flag alone turns the page blank and without
        // annotations.
        hidden_annotation.extra[0].replace("/F 4", "/F 2");
        QTest::newRow("only a hidden annotation") << build(hidden_annotation) << true << false << QString();
    }

    void page_content()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, blank);
        QFETCH(bool, has_annotations);
        QFETCH(QString, text);

        auto doc = open_pdf(pdf);
        const PageContent content = doc->page_content(0);
        QCOMPARE(content.blank, blank);
        QCOMPARE(content.has_annotations, has_annotations);
        // No row here has optional content, so the flag must stay off, also for invisible text and
        // for the hidden annotation.
        QVERIFY(!content.uses_hidden_content);
        if (!text.isEmpty())
            QVERIFY(doc->plain_text(0).contains(text));
        // Blank has to imply that there is no text to read, or a page taken for blank could still
        // carry a value.
        if (blank)
            QVERIFY(doc->plain_text(0).trimmed().isEmpty());
    }

    void hidden_optional_content_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("uses_hidden_content");

        QTest::newRow("group off, used") << optional_content_pdf("<< /OFF [6 0 R] >>", true) << true;
        QTest::newRow("group on, used") << optional_content_pdf("<< /ON [6 0 R] >>", true) << false;
        QTest::newRow("no off list, used") << optional_content_pdf("<< >>", true) << false;
        // Here no list names the group; it is off because the base state is. Looking at /OFF alone
        // would miss it.
        QTest::newRow("base state off, used") << optional_content_pdf("<< /BaseState /OFF >>", true) << true;
        // A group that is off does not count unless the page uses it: the question is about the
        // page, not about the catalog.
        QTest::newRow("group off, not used") << optional_content_pdf("<< /OFF [6 0 R] >>", false) << false;
        // Every group on, but the membership rule shows the span only when
        // all of them are off.
        QTest::newRow("membership hides an on group")
            << optional_content_pdf("<< >>", true, "<< /Type /OCMD /OCGs [6 0 R] /P /AllOff >>") << true;
    }

    void hidden_optional_content()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, uses_hidden_content);

        auto doc = open_pdf(pdf);
        QCOMPARE(doc->page_content(0).uses_hidden_content, uses_hidden_content);
        const QString text = doc->plain_text(0);
        QVERIFY(text.contains(QStringLiteral("Visibile")));
        // What rendering hides is not read; whatever the page uses and
        // rendering shows is.
        const bool segreto_used = pdf.contains("BDC");
        // Whether the row uses the span is seen from BDC in the raw bytes, which works as long as
        // build leaves streams uncompressed. With the group off and used, text and structured text
        // must lack the word; with it on they must have it; without the span they lack it too.
        QCOMPARE(text.contains(QStringLiteral("Segreto")), segreto_used && !uses_hidden_content);
        QCOMPARE(doc->structured_text(0, TextPurpose::Everything).plain_text().contains(QStringLiteral("Segreto")),
                 segreto_used && !uses_hidden_content);
        // The bytes stay in the file all the same.
        QCOMPARE(doc->content_strings(0).contains(QStringLiteral("Segreto")), segreto_used);
    }

    void hidden_content_in_a_form_is_found()
    {
        OnePage page;
        page.catalog_entries = "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>";
        page.resources = "/XObject << /Fm0 7 0 R >>";
        // The page's own content just draws the form. The span and the name /L1 are in the form,
        // so the name has to be looked up in the form's resources; the page has no /Properties at
        // all.
        page.content = "/Fm0 Do\n";
        // The form refers to itself: the walk must not loop.
        page.extra = {"<< /Type /OCG /Name (Livello) >>",
                      stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                             "/XObject << /Self 7 0 R >> /Properties << /L1 6 0 R >> >>",
                             "/OC /L1 BDC\n" + show(72, 600, "Segreto") + "EMC\n")};
        auto doc = open_pdf(build(page));
        QVERIFY(doc->page_content(0).uses_hidden_content);
        QVERIFY(!doc->plain_text(0).contains(QStringLiteral("Segreto")));
        QVERIFY(doc->content_strings(0).contains(QStringLiteral("Segreto")));
    }

    // -- Bounded renders --------------------------------------------------

    void huge_page_is_not_rendered()
    {
        OnePage page;
        // 14400 points a side, so scale 2.0 asks for 28800 by 28800, over 829 million pixels.
        page.media_box = "[0 0 14400 14400]";
        page.content = show(72, 14000, "Enorme", 200);
        auto doc = open_pdf(build(page));
        const PageRect bounds = doc->page_bounds(0);
        // This line proves that render throws. The try block below would pass silently if it did
        // not, and is there to read the pixel count the error carries.
        QVERIFY_THROWS_EXCEPTION(PageTooLargeError, doc->render(0, 2.0));
        try {
            doc->render(0, 2.0);
        } catch (const PageTooLargeError& error) {
            QCOMPARE(error.pixels(), qint64(28800) * 28800);
        }

        // The page is too large for 2.0, so the scale must come down, but staying above 0.4 means
        // at least 5760 pixels a side are still allowed.
        const double fitting = scale_within_budget(bounds, 2.0, MAX_RENDER_PIXELS);
        QVERIFY(fitting < 2.0 && fitting > 0.4);
        // Each side is rounded up before multiplying, because a page that covers part of a pixel
        // needs the whole of it.
        QVERIFY(std::pow(std::ceil(14400 * fitting), 2) <= double(MAX_RENDER_PIXELS));

        // A smaller budget, so that the render the scale allows stays light.
        const double small = scale_within_budget(bounds, 2.0, 1'000'000);
        // 1000 by 1000 is the most that fits, at a scale of about 0.0694. The check for more than
        // 990,000 lets a side drop to 995, since 995 squared is 990,025, but not to 994.
        const QImage image = doc->render(0, small);
        QVERIFY(pixels_of(image) <= 1'000'000);
        QVERIFY(pixels_of(image) > 990'000);  // the largest scale that fits, not any
    }

    void budgeted_scale_data()
    {
        QTest::addColumn<PageRect>("bounds");
        QTest::addColumn<double>("scale");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<bool>("kept");

        QTest::newRow("fits") << PageRect{0, 0, 595, 842} << 2.0 << qint64(MAX_RENDER_PIXELS) << true;
        // 100 points at 2.0 are 200 pixels, and 200 by 200 is exactly 40,000: the budget is
        // inclusive. The next row takes one pixel away and the scale has to drop.
        QTest::newRow("fits exactly") << PageRect{0, 0, 100, 100} << 2.0 << qint64(40'000) << true;
        QTest::newRow("one pixel over") << PageRect{0, 0, 100, 100} << 2.0 << qint64(39'999) << false;
        QTest::newRow("A4 in a small budget") << PageRect{0, 0, 595, 842} << 2.0 << qint64(10'000) << false;
        // Here rounding matters. The strip needs a tenth of its pixels, and the square root of
        // that, 0.316, gives 31,623 by 4 pixels, because 3.16 rounds up: 126,492, over the budget.
        // At 0.3 it is 30,000 by 3, which fits.
        QTest::newRow("long strip") << PageRect{0, 0, 100000, 10} << 1.0 << qint64(100'000) << false;
        // No area means no pixels, so the scale is kept, with no division by a zero size.
        QTest::newRow("empty page") << PageRect{0, 0, 0, 0} << 2.0 << qint64(1) << true;
    }

    void budgeted_scale()
    {
        QFETCH(PageRect, bounds);
        QFETCH(double, scale);
        QFETCH(qint64, budget);
        QFETCH(bool, kept);

        const double result = celanto::scale_within_budget(bounds, scale, budget);
        // The rows start at 0,0, so x1 and y1 are the width and the height. Sides are rounded up
        // as in the test above.
        auto pixels = [&](double s) { return std::ceil(bounds.x1 * s) * std::ceil(bounds.y1 * s); };
        if (kept) {
            QCOMPARE(result, scale);
            return;
        }
        QVERIFY(result < scale && result > 0);
        QVERIFY(pixels(result) <= double(budget));
        // A scale one part in a thousand larger must go over the budget, so the result is close to
        // the largest that fits and not just a small one.
        QVERIFY(pixels(result * 1.001) > double(budget));
    }

    void huge_type3_glyph_is_not_drawn_data()
    {
        QTest::addColumn<QByteArray>("font_matrix");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("usual matrix") << QByteArray("0.001 0 0 0.001 0 0") << true;
        // The glyph is 1000 units wide. At 0.1 and 12 points it is 1200 points, or 2400 pixels at
        // scale 2.0, large but still drawn. At 1 it is 24,000 pixels a side, 576 million in all.
        // The usual matrix gives 24.
        QTest::newRow("matrix 100 times too large") << QByteArray("0.1 0 0 0.1 0 0") << true;
        QTest::newRow("matrix 1000 times too large") << QByteArray("1 0 0 1 0 0") << false;
    }

    // MuPDF draws a cached Type 3 glyph (d1) whole into a picture of its own,
    // so a damaged /FontMatrix asks for gigabytes to draw one letter.
    void huge_type3_glyph_is_not_drawn()
    {
        QFETCH(QByteArray, font_matrix);
        QFETCH(bool, drawn);
        OnePage page;
        page.fonts = "/T3 6 0 R";
        page.content = show(72, 760, "Visibile") + "BT /T3 12 Tf 72 700 Td (AA) Tj ET\n";
        // Code 65 is mapped to a glyph that fills its whole 1000 by 1000 box, so a pixel inside it
        // is black if it is drawn at all.
        page.extra = {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [" + font_matrix +
                          "] /CharProcs << /A 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> "
                          "/FirstChar 65 /LastChar 65 /Widths [1000] >>",
                      stream("", "1000 0 0 0 1000 1000 d1 0 0 m 1000 0 l 1000 1000 l 0 1000 l f")};
        auto doc = open_pdf(build(page));
        // The numbers have to agree with each other: 595 by 842 points at scale 2.0 are 1190 by
        // 1684 pixels, and 72 times 2 is 144.
        const PagePictureRequest request{0, 2.0, QSize(1190, 1684), {}, 85, 144.0};
        if (drawn) {
            const QImage image = doc->render(0, 2.0);
            QCOMPARE(image.size(), QSize(1190, 1684));
            // The first glyph starts at 72 points, pixel 144, with its baseline at 142 from the
            // top, pixel 284. Four pixels right and up, at 148,280, is inside it for the 24 pixel
            // glyph as for the 2400 pixel one.
            QCOMPARE(image.pixelColor(72 * 2 + 4, (842 - 700) * 2 - 4), QColor(Qt::black));  // the glyph
            QCOMPARE(draw_page_picture(*doc, request).size(), QSize(1190, 1684));
        } else {
            // The page itself is of ordinary size, and the same size renders in the other rows, so
            // the refusal comes from the glyph. Both ways of drawing a page have to refuse.
            QVERIFY_THROWS_EXCEPTION(PageTooLargeError, (void)doc->render(0, 2.0));
            QVERIFY_THROWS_EXCEPTION(PageTooLargeError, (void)draw_page_picture(*doc, request));
        }
        // The text around it is read either way.
        QVERIFY(doc->plain_text(0).contains(QStringLiteral("Visibile")));
    }

    // -- Reading a written copy as any tool would ----------------------------

    void text_outside_the_crop_box()
    {
        OnePage page;
        // The crop box is 300 by 300, so text at 50,200 is inside it and text at 72,700 is
        // outside, though still within the media box.
        page.page_entries = "/CropBox [0 0 300 300]";
        page.content = show(50, 200, "Dentro") + show(72, 700, CODE.toLatin1());
        auto doc = open_pdf(build(page));

        QVERIFY(doc->plain_text(0).contains(QStringLiteral("Dentro")));
        QVERIFY(!doc->plain_text(0).contains(CODE));
        QVERIFY(doc->search(0, CODE).empty());

        // TextPurpose::Everything reaches beyond the crop box, where plain_text and search on the
        // document stop. A check for leftovers in a written copy that relied on those two would
        // miss the value.
        const StructuredText everything = doc->structured_text(0, TextPurpose::Everything);
        QVERIFY(everything.plain_text().contains(CODE));
        QVERIFY(find_word(everything.words(), CODE));
        QCOMPARE(int(everything.search(CODE).size()), 1);
        QVERIFY(doc->content_strings(0).contains(CODE));
    }

    void content_strings_data()
    {
        // Each listed string must be reported as an entry of its own; further strings are allowed,
        // as the test checks for presence and not for equality.
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QStringList>("present");

        OnePage actual_text;
        actual_text.content =
            "/Span << /ActualText (" + CODE.toLatin1() + ") >> BDC\n" + show(72, 700, "XXXXXXXX") + "EMC\n";
        QTest::newRow("inline ActualText") << build(actual_text) << QStringList{CODE, QStringLiteral("XXXXXXXX")};

        OnePage utf16;
        // FEFF is the byte order mark, then 0043 0069 0074 0074 00E0 spell the word, two bytes a
        // character.
        utf16.content = "/Span << /ActualText <FEFF004300690074007400E0> >> BDC\n" + show(72, 700, "Y") + "EMC\n";
        QTest::newRow("UTF-16BE ActualText") << build(utf16) << QStringList{QStringLiteral("Citt\u00E0")};

        OnePage utf8;
        // These octal escapes belong to C++, so raw bytes reach the file: EF BB BF is the UTF-8
        // mark and C3 A0 the accented letter. Without the mark, the bytes would be read as
        // PDFDocEncoding.
        utf8.content = "/Span << /Alt (\357\273\277Citt\303\240) >> BDC\n" + show(72, 700, "Y") + "EMC\n";
        QTest::newRow("UTF-8 Alt") << build(utf8) << QStringList{QStringLiteral("Citt\u00E0")};

        OnePage doc_encoding;
        // The doubled backslashes leave the escapes for the PDF reader. Byte 200 octal is a bullet
        // in PDFDocEncoding but a control character in Latin-1, so the row tells the two apart.
        doc_encoding.content = show(72, 700, "\\200 punto \\351");
        QTest::newRow("PDFDocEncoding") << build(doc_encoding) << QStringList{QStringLiteral("\u2022 punto \u00E9")};

        OnePage named_properties;
        // The content stream holds just the name /MC0; the text is in the resources and is found
        // by following that name. /E is read as well as /ActualText.
        named_properties.resources = "/Properties << /MC0 << /ActualText (" + CODE.toLatin1() + ") /E (esteso) >> >>";
        named_properties.content = "/Span /MC0 BDC\n" + show(72, 700, "Z") + "EMC\n";
        QTest::newRow("ActualText in a named property list")
            << build(named_properties) << QStringList{CODE, QStringLiteral("esteso")};

        OnePage tj_array;
        // The hex string 383041 is 80A. The numbers between the strings only shift the glyphs, and
        // the pieces are reported one by one, not joined into the whole value.
        tj_array.content = "BT /F1 12 Tf 72 700 Td [(RSSMRA) -20 <383041> 10 (01H501U)] TJ ET\n";
        QTest::newRow("each string of a TJ array")
            << build(tj_array)
            << QStringList{QStringLiteral("RSSMRA"), QStringLiteral("80A"), QStringLiteral("01H501U")};

        OnePage form;
        form.resources = "/XObject << /Fm0 6 0 R >>";
        form.content = "q /Fm0 Do Q\n";
        // Form 6 draws form 7, which draws form 6 again, so the cycle is in the drawing operators
        // too. Each form must be visited, and the walk must still end.
        form.extra = {stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                             "/XObject << /Fm1 7 0 R >> >>",
                             show(72, 700, "NelModulo") + "/Fm1 Do\n"),
                      stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                             "/XObject << /Fm0 6 0 R >> >>",
                             show(72, 600, "NelSottomodulo") + "/Fm0 Do\n")};
        QTest::newRow("forms within forms, in a cycle")
            << build(form) << QStringList{QStringLiteral("NelModulo"), QStringLiteral("NelSottomodulo")};

        OnePage appearance;
        appearance.page_entries = "/Annots [6 0 R]";
        // Flag 2 hides the annotation from the render, but its /Contents and its appearance remain
        // in the file, so both strings are expected.
        appearance.extra = {"<< /Type /Annot /Subtype /FreeText /Rect [100 600 400 630] /F 2 /Contents (Commento)"
                            " /AP << /N 7 0 R >> >>",
                            text_appearance(CODE.toLatin1())};
        QTest::newRow("hidden annotation's appearance")
            << build(appearance) << QStringList{CODE, QStringLiteral("Commento")};

        // Binary data with an open parenthesis must not swallow what follows.
        OnePage inline_image;
        // Two pixels of 8-bit grey are two bytes, here two open parentheses. Read as content they
        // would open a string that runs over the text after EI.
        inline_image.content = "q 10 0 0 10 50 50 cm BI /W 2 /H 1 /BPC 8 /CS /G ID ((\nEI Q\n" + show(72, 700, "Dopo");
        QTest::newRow("after an inline image") << build(inline_image) << QStringList{QStringLiteral("Dopo")};
    }

    void content_strings()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QStringList, present);

        auto doc = open_pdf(pdf);
        const QStringList strings = doc->content_strings(0);
        for (const QString& wanted : present)
            QVERIFY2(strings.contains(wanted),
                     qPrintable(wanted + QStringLiteral(" not in: ") + strings.join(QStringLiteral(" | "))));
    }

    // A picture's samples are not content: bytes that look like strings in
    // them are not read as text.
    void content_strings_skip_picture_samples()
    {
        OnePage page;
        page.content = show(72, 700, "Testo") + "q 100 0 0 20 72 600 cm /Im0 Do Q\n";
        page.resources = "/XObject << /Im0 6 0 R >>";
        // The samples are 32 bytes that read like text operators. The width is taken from their
        // length, so one row of 8-bit grey uses exactly these bytes.
        const QByteArray samples = "(Nascosto) Tj (" + CODE.toLatin1() + ")";
        page.extra = {stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(samples.size()) +
                                 " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                             samples)};
        auto doc = open_pdf(build(page));
        const QStringList strings = doc->content_strings(0);
        // The whole list is compared, so a single string taken from the samples fails the test.
        QCOMPARE(strings, QStringList{QStringLiteral("Testo")});
    }

    void actual_text_does_not_replace_glyphs_in_the_text_layer()
    {
        // MuPDF 1.21's text device reads the glyphs, not the /ActualText that
        // covers them: only content_strings sees the value.
        OnePage page;
        page.content = "/Span << /ActualText (" + CODE.toLatin1() + ") >> BDC\n" + show(72, 700, "XXXXXXXX") + "EMC\n";
        auto doc = open_pdf(build(page));
        // Even the widest reading gives the glyphs drawn, so a value kept in /ActualText alone
        // would not show up in a search of the text.
        const QString everything = doc->structured_text(0, TextPurpose::Everything).plain_text();
        QVERIFY(everything.contains(QStringLiteral("XXXXXXXX")));
        QVERIFY(doc->content_strings(0).contains(CODE));
    }

    void open_bytes_reads_what_the_writer_saved()
    {
        // The other tests read hand-written files; this one takes the bytes of save() straight
        // back through open_bytes, without a file on disk.
        PdfWriter writer;
        const int page = writer.new_page(595, 842);
        writer.insert_text(page, QPointF(72, 100), CODE, 12, Qt::black);
        const QByteArray saved = writer.save();

        auto doc = PdfDocument::open_bytes(saved, QStringLiteral("copia anonimizzata.pdf"));
        // No file of this name exists: the name passed in is kept as it is.
        QCOMPARE(doc->path(), QStringLiteral("copia anonimizzata.pdf"));
        QVERIFY(doc->is_pdf());
        QCOMPARE(doc->page_count(), 1);
        QVERIFY(doc->plain_text(0).contains(CODE));
        QVERIFY(doc->content_strings(0).contains(CODE));
        QVERIFY(!doc->page_content(0).blank);
    }

    void open_bytes_refuses_what_is_no_pdf()
    {
        QVERIFY_THROWS_EXCEPTION(PdfError,
                                 (void)PdfDocument::open_bytes(QByteArray("non un PDF"), QStringLiteral("x.pdf")));
        // Empty input must end in the same PdfError as bytes that are not a PDF, not in a document
        // without pages.
        QVERIFY_THROWS_EXCEPTION(PdfError, (void)PdfDocument::open_bytes(QByteArray(), QStringLiteral("vuoto.pdf")));
    }

    // -- Unreadable text layers ---------------------------------------------

    void unreadable_text_layer_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("unreadable");

        OnePage normal;
        normal.content = show(72, 700, "Mario Rossi abita a Roma");
        QTest::newRow("ordinary text") << build(normal) << false;

        OnePage empty;
        QTest::newRow("no text") << build(empty) << false;

        // A Type 3 font whose glyph names map to no character: MuPDF cannot
        // tell what its glyphs are, unless a /ToUnicode says so.
        auto type3_page = [](const QByteArray& content, const QByteArray& to_unicode = {}) {
            // Builds the page from its content and, when given, the character that code 1 maps to.
            // The font is object 6, the shared glyph 7 and the character map 8, added under the
            // same condition as the reference to it, so that the reference does not dangle.
            OnePage page;
            page.fonts = "/T3 6 0 R";
            page.extra = {
                "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0]"
                " /CharProcs << /g1 7 0 R /g2 7 0 R >> /Encoding << /Type /Encoding /Differences [1 /g1 /g2] >>"
                " /FirstChar 1 /LastChar 2 /Widths [600 600] /Resources << >> " +
                    QByteArray(to_unicode.isEmpty() ? "" : "/ToUnicode 8 0 R") + " >>",
                stream("", "600 0 0 0 600 700 d1 0 0 600 700 re f")};
            if (!to_unicode.isEmpty())
                page.extra.push_back(stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap"
                                                " /CMapName /Prova def 1 begincodespacerange <00> <FF>"
                                                " endcodespacerange 1 beginbfrange <01> <02> " +
                                                    to_unicode +
                                                    " endbfrange endcmap CMapName currentdict /CMap"
                                                    " defineresource pop end end"));
            page.content = content;
            return page;
        };
        // Eight codes, 1 and 2 in turn, written in hex because they are not printable characters.
        const QByteArray glyphs = "BT /T3 12 Tf 72 600 Td <0102010201020102> Tj ET\n";
        QTest::newRow("glyphs without characters") << build(type3_page(glyphs)) << true;
        // The range maps code 1 to E000 and code 2 to E001. These are characters, but private use
        // ones that mean nothing to a reader, so they count as unreadable. With 0041 the same
        // glyphs become A and B.
        QTest::newRow("glyphs mapped to private use") << build(type3_page(glyphs, "<E000>")) << true;
        QTest::newRow("glyphs mapped to letters") << build(type3_page(glyphs, "<0041>")) << false;
        QTest::newRow("a few unmapped glyphs among text")
            << build(type3_page(show(72, 700, "Mario Rossi abita a Roma") + "BT /T3 12 Tf 72 600 Td <01> Tj ET\n"))
            << false;
        // The share of unmapped characters at the limit, and just under it.
        QTest::newRow("one in four unmapped")
            << build(type3_page(show(72, 700, "Abc") + "BT /T3 12 Tf 72 600 Td <01> Tj ET\n")) << true;
        // Four letters and one unmapped glyph are 20 percent, which is still readable, while the
        // row above has 25 percent and is not. The limit therefore lies above one fifth and no
        // higher than one quarter.
        QTest::newRow("one in five unmapped")
            << build(type3_page(show(72, 700, "Abcd") + "BT /T3 12 Tf 72 600 Td <01> Tj ET\n")) << false;
    }

    void unreadable_text_layer()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, unreadable);

        auto doc = open_pdf(pdf);
        QCOMPARE(doc->structured_text(0, TextPurpose::Reading).looks_unreadable(), unreadable);
    }

    // -- Tesseract ----------------------------------------------------------

    void tesseract_boxes_come_back_in_ocr_space()
    {
        // Recognition needs a real installation, so the test is skipped, with the reason, where
        // there is none.
        QString why;
        if (!tesseract_has_italian(&why))
            QSKIP(qPrintable(why));

        OnePage page;
        page.content = show(72, 700, "Anonimizzazione", 28);
        auto doc = open_pdf(build(page));
        const TesseractRunner tesseract;
        const QString word = QStringLiteral("Anonimizzazione");

        // The same page is recognised from pictures at two scales. Each call is told the scale of
        // its picture, and both boxes must come back in the same space, two pixels a point,
        // although the second picture has one.
        const auto at_two = ocr_box_of(tesseract.recognise(doc->render(0, 2.0), 2.0), word);
        const auto at_one = ocr_box_of(tesseract.recognise(doc->render(0, 1.0), 1.0), word);
        QVERIFY(at_two);
        QVERIFY(at_one);
        // 72 pt from the left, baseline 142 pt from the top: 2 pixels a point.
        QVERIFY2(std::abs(at_two->left - 144) <= 6, qPrintable(QString::number(at_two->left)));
        // The baseline is at 284 in that space. The box must start above it and reach down to at
        // least 280, which leaves 4 pixels for recognition to be off.
        QVERIFY(at_two->top < 284 && at_two->top + at_two->height >= 280);
        // If the smaller picture's box came back in its own pixels, left would be about 72 instead
        // of 144, far outside this tolerance.
        QVERIFY2(std::abs(at_one->left - at_two->left) <= 6, qPrintable(QString::number(at_one->left)));
        QVERIFY(std::abs(at_one->top - at_two->top) <= 6);
        QVERIFY(std::abs(at_one->width - at_two->width) <= 8);
        QVERIFY(std::abs(at_one->height - at_two->height) <= 8);
    }

    void tesseract_that_cannot_start_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("empty_path");

        QTest::newRow("empty PATH") << QStringLiteral("tesseract") << true;
        QTest::newRow("missing program") << QStringLiteral("/nonexistent/bin/tesseract") << false;
    }

    void tesseract_that_cannot_start()
    {
        QFETCH(QString, program);
        QFETCH(bool, empty_path);

        const QByteArray path = qgetenv("PATH");
        // PATH belongs to the whole process. The guard puts it back on every way out, including
        // the early return of a failed check, so that the tests after this one still find their
        // programs.
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        if (empty_path)
            qputenv("PATH", "");
        TesseractSettings settings;
        settings.program = program;
        // An ordinary small white picture, so that the error can be put down to the program and
        // not to the image.
        QImage picture(20, 20, QImage::Format_RGB888);
        picture.fill(Qt::white);
        try {
            (void)TesseractRunner(settings).recognise(picture);
            // Reached if recognise returns normally, which would mean that a missing engine passes
            // for a page without words.
            QFAIL("no OcrError");
        } catch (const OcrError& error) {
            // Both a name that cannot be found and a path that does not exist must give this
            // reason, which keeps a missing program apart from one that ran and failed.
            QCOMPARE(error.reason(), OcrError::Reason::EngineMissing);
        }
    }

    void tesseract_that_fails()
    {
        TesseractSettings settings;
        // This program starts and then exits with an error, so the reason expected is Failed and
        // not EngineMissing.
        settings.program = QStringLiteral("/bin/false");
        QImage picture(20, 20, QImage::Format_RGB888);
        picture.fill(Qt::white);
        try {
            (void)TesseractRunner(settings).recognise(picture);
            QFAIL("no OcrError");
        } catch (const OcrError& error) {
            QCOMPARE(error.reason(), OcrError::Reason::Failed);
        }
    }
};

// No window system is needed: QImage works without a GUI application, and QProcess needs just the
// core one. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestPageContent)
#include "test_page_content.moc"

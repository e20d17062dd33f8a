// Pages that keep their text, on files written object by object: forms whose
// fonts are written inside their resources (which once left the save waiting
// on itself forever), and resources whose names and descriptions spell
// people. The save ends, and the copy holds the values nowhere: not in the
// text any tool extracts, not in any byte, inflated or not, not in what the
// real Tesseract reads on the rendered pages.

#include "base/files.h"
#include "document/analysis.h"
#include "document/page_redaction.h"
#include "document/pdf_document.h"
#include "document/tesseract_runner.h"
#include "output/anonymized_pdf_writer.h"
#include "output/page_plan.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/raw_pdf.h"
#include "tests/support/readable_copy.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace celanto;
using namespace celanto::test;

namespace {

// Object 3 of every file, and written again inside the forms' resources:
// a font that is no object of its own.
const QByteArray HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

QByteArray form(const QByteArray& resources, const QByteArray& content, const QByteArray& entries = {})
{
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << " + resources + " >> " + entries,
                  content);
}

QByteArray page(int contents, const QByteArray& resources)
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> " + resources +
           " >> /Contents " + QByteArray::number(contents) + " 0 R >>";
}

// Upper case, word characters only: what is left of a value however a
// reader spaced or punctuated it.
QString word_characters(const QString& text)
{
    QString out = text.toUpper();
    out.remove(QRegularExpression(QStringLiteral("\\W")));
    return out;
}

// Whether value is among the bytes of the file, raw (object dictionaries
// included) or inflated.
bool in_bytes(const QByteArray& pdf, const QByteArray& value)
{
    if (pdf.contains(value))
        return true;
    const QList<QByteArray> streams = inflated_streams(pdf);
    return std::any_of(streams.begin(), streams.end(), [&](const QByteArray& s) { return s.contains(value); });
}

PageRect union_of(const SearchHit& hit)
{
    PageRect r = hit.front();
    for (const PageRect& part : hit) {
        r.x0 = std::min(r.x0, part.x0);
        r.y0 = std::min(r.y0, part.y0);
        r.x1 = std::max(r.x1, part.x1);
        r.y1 = std::max(r.y1, part.y1);
    }
    return r;
}

}  // namespace

class TestKeptText : public QObject {
    Q_OBJECT

    QString out_dir_ = QDir(output_dir()).filePath(QStringLiteral("kept_text"));
    QString out_path(const QString& name) const { return QDir(out_dir_).filePath(name); }

    // The written copy is read again with every mechanism off: what is
    // checked here is what the kept pages carry.
    DetectionFixture detection_{{}};
    bool detection_off_ = [this] {
        for (const QString& key : detection_.options->keys())
            detection_.options->set_option(key, false);
        return true;
    }();

    // Writes pdf, ticks value wherever it shows on pages, and saves the copy
    // with kept text.
    AnonymizationResult save(const QString& name, const QByteArray& pdf, const QString& value,
                             const std::vector<int>& pages, std::chrono::milliseconds page_limit = REDACTION_PAGE_LIMIT)
    {
        const QString input = out_path(name + QStringLiteral(".pdf"));
        write_file_atomically(input, pdf);
        auto doc = PdfDocument::open(input);
        DocumentState state;
        EntityData data{QStringLiteral("nome_proprio"), value, {}};
        for (int p : pages)
            for (const SearchHit& hit : doc->search(p, value))
                data.occurrences.push_back(EntityOccurrence{p, 0, 0, union_of(hit)});
        if (data.occurrences.empty())
            qFatal("the fixture lacks the value");
        const QString key = entity_key(data.type, value);
        state.found_entities.insert_or_assign(key, data);
        state.anonymization_flags.insert_or_assign(key, true);
        for (int p = 0; p < doc->page_count(); ++p)
            state.read_pages[p] = PageSource::TextLayer;
        AnonymizationJob job{*doc, doc->page_count(),   state, 1.0, input, out_path(name + QStringLiteral("_out.pdf")),
                             {},   detection_.sources()};
        job.keep_text_selectable = true;
        job.redaction_page_limit = page_limit;
        return write_anonymized_pdf(job);
    }

    bool ocr_ = false;  // Tesseract with Italian data is there to read the copies back

    // Where value can still be read in the copy: "text N", "strings N",
    // "OCR N" (pages from 1, OCR when Tesseract is there).
    QStringList readable_places(const QString& path, const QString& value) const
    {
        QStringList places;
        auto doc = PdfDocument::open(path);
        const TesseractRunner tesseract;
        for (int p = 0; p < doc->page_count(); ++p) {
            if (word_characters(doc->structured_text(p, TextPurpose::Everything).plain_text()).contains(word_characters(value)))
                places << QStringLiteral("text %1").arg(p + 1);
            if (word_characters(doc->content_strings(p).join(QString())).contains(word_characters(value)))
                places << QStringLiteral("strings %1").arg(p + 1);
            if (!ocr_)
                continue;
            const double scale = scale_within_budget(doc->page_bounds(p), OCR_SCALE, OCR_PIXEL_BUDGET);
            const OcrWordTable words = tesseract.recognise(doc->render(p, scale), scale);
            if (word_characters(words.text.join(QString())).contains(word_characters(value)))
                places << QStringLiteral("OCR %1").arg(p + 1);
        }
        return places;
    }

private slots:
    // Pages left to their late redaction threads end before the process
    // does: what those threads hold is freed, not left to the exit.
    void cleanupTestCase() { QTRY_COMPARE_WITH_TIMEOUT(redactions_running(), 0, 300000); }

    void initTestCase()
    {
        QDir(out_dir_).removeRecursively();
        QVERIFY(QDir().mkpath(out_dir_));
        QProcess probe;
        probe.start(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")});
        ocr_ = probe.waitForFinished(30000) && probe.readAllStandardOutput().contains("ita");
    }

    // The value drawn by a form whose font is written inside its resources.
    // Redacting such a page once waited forever on MuPDF's allocation lock.
    void value_in_a_form_with_its_own_font_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("pages");
        const QByteArray value_form = form("/Font << /F1 " + HELVETICA + " >>", show(72, 700, "Mario Rossi"));
        const QByteArray draw = "\nq /X1 Do Q\n";
        QTest::newRow("used once") << assemble({"<< /Type /Catalog /Pages 2 0 R >>",
                                                "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", HELVETICA,
                                                page(5, "/XObject << /X1 6 0 R >>"),
                                                stream("", show(72, 600, "Tribunale di Milano") + draw), value_form})
                                   << 1;
        QTest::newRow("shared by two pages")
            << assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>",
                         HELVETICA, page(5, "/XObject << /X1 6 0 R >>"),
                         stream("", show(72, 600, "Tribunale di Milano") + draw), value_form,
                         page(8, "/XObject << /X1 6 0 R >>"), stream("", show(72, 600, "Corte di Appello") + draw)})
            << 2;
        const QByteArray outer = form("/Font << /F1 " + HELVETICA + " >> /XObject << /X2 7 0 R >>",
                                      show(72, 650, "Ufficio del giudice") + "q /X2 Do Q\n");
        QTest::newRow("nested two deep") << assemble({"<< /Type /Catalog /Pages 2 0 R >>",
                                                      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", HELVETICA,
                                                      page(5, "/XObject << /X1 6 0 R >>"),
                                                      stream("", show(72, 600, "Tribunale di Milano") + draw), outer,
                                                      value_form})
                                         << 1;
    }

    void value_in_a_form_with_its_own_font()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, pages);
        const QString name = QStringLiteral("direct_font_%1").arg(QTest::currentDataTag()).replace(' ', '_');
        std::vector<int> all;
        for (int p = 0; p < pages; ++p)
            all.push_back(p);
        const AnonymizationResult result = save(name, pdf, QStringLiteral("Mario Rossi"), all);
        QCOMPARE(int(result.redacted_vector_pages.size()), pages);

        const QString output = out_path(name + QStringLiteral("_out.pdf"));
        const QByteArray bytes = read_file(output);
        QVERIFY(!in_bytes(bytes, "Rossi"));
        const QStringList places = readable_places(output, QStringLiteral("Mario Rossi"));
        QVERIFY2(places.isEmpty(), qPrintable(places.join(QLatin1Char(','))));
        // What the pages say besides stays text.
        auto out = PdfDocument::open(output);
        QVERIFY(out->plain_text(0).contains(QStringLiteral("Tribunale di Milano")));
        if (!ocr_)
            QSKIP("tesseract with Italian data is needed to read the copy's pictures back");
        // The reading works: what the page says besides is read.
        const QStringList neighbour = readable_places(output, QStringLiteral("Tribunale di Milano"));
        QVERIFY2(neighbour.contains(QStringLiteral("OCR 1")), qPrintable(neighbour.join(QLatin1Char(','))));
    }

    // A letterhead drawn by a form with its own font, with nothing to hide,
    // on a page with something to hide elsewhere: the page keeps its text,
    // the letterhead's included.
    void letterhead_with_its_own_font_stays_text()
    {
        const QByteArray letterhead =
            form("/Font << /F1 " + HELVETICA + " >>", show(72, 800, "Studio Legale Associato", 16));
        const QByteArray pdf =
            assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", HELVETICA,
                      page(5, "/XObject << /X1 6 0 R >>"),
                      stream("", "q /X1 Do Q\n" + show(72, 600, "Tribunale di Milano") + show(72, 500, "Mario Rossi")),
                      letterhead});
        const AnonymizationResult result = save(QStringLiteral("letterhead"), pdf, QStringLiteral("Mario Rossi"), {0});
        QCOMPARE(result.redacted_vector_pages, std::set<int>{0});
        QCOMPARE(result.picture_pages, 0);
        auto out = PdfDocument::open(out_path(QStringLiteral("letterhead_out.pdf")));
        const QString text = out->plain_text(0);
        QVERIFY2(text.contains(QStringLiteral("Studio Legale Associato")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Rossi")), qPrintable(text));
    }

    // Rules and borders that run on past both sides of a value (under a
    // letterhead, a table's grid) show nothing under its box: the page keeps
    // its text and its lines; a curve across the value still makes a picture.
    void rules_across_a_value_keep_the_text()
    {
        const QByteArray grid = "q 0.5 w 60 497 m 300 497 l S 60 512 m 60 490 l S 300 512 m 300 490 l S Q\n";
        const QByteArray pdf =
            assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", HELVETICA,
                      page(5, {}),
                      stream("", grid + "q 1 w 60 504 m 300 504 l S Q\n" + show(72, 600, "Tribunale di Milano") +
                                     show(72, 500, "Mario Rossi"))});
        const AnonymizationResult result = save(QStringLiteral("rules"), pdf, QStringLiteral("Mario Rossi"), {0});
        QCOMPARE(result.redacted_vector_pages, std::set<int>{0});
        QCOMPARE(result.picture_pages, 0);
        const QString output = out_path(QStringLiteral("rules_out.pdf"));
        QCOMPARE(readable_places(output, QStringLiteral("Mario Rossi")), QStringList());
        auto out = PdfDocument::open(output);
        QVERIFY(out->plain_text(0).contains(QStringLiteral("Tribunale di Milano")));
        // The rule still shows right of the box (page y 842 - 504 = 338), on
        // the page as it is placed on the copy's A4 sheet.
        const OutputPageLayout layout = output_page_layout(595, 842);
        const QImage shown = out->render(0, 2.0);
        int darkest = 255;
        for (int dy = -4; dy <= 4; ++dy)
            darkest = std::min(darkest, qGray(shown.pixel(int(2 * (layout.target.x0 + 290 * layout.fit)),
                                                          int(2 * (layout.target.y0 + 338 * layout.fit)) + dy)));
        QVERIFY2(darkest < 128, qPrintable(QString::number(darkest)));

        const QByteArray curved =
            assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", HELVETICA,
                      page(5, {}),
                      stream("", "q 1 w 60 502 m 120 512 180 494 300 504 c S Q\n" +
                                     show(72, 600, "Tribunale di Milano") + show(72, 500, "Mario Rossi"))});
        const AnonymizationResult picture =
            save(QStringLiteral("curve"), curved, QStringLiteral("Mario Rossi"), {0});
        QCOMPARE(picture.picture_page_set, std::set<int>{0});
        QVERIFY(picture.redacted_vector_pages.empty());
    }

    // MuPDF's redaction moves the text drawn after a text object it empties
    // (here off the page): such a page is not written as it came out, but
    // as a picture, where the text after the box still reads.
    void text_moved_by_the_redaction_makes_a_picture()
    {
        const QByteArray pdf = assemble(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", HELVETICA, page(5, {}),
             stream("", show(72, 600, "Tribunale di Milano") + show(72, 500, "Mario Rossi") +
                            show(72, 450, "Verbale di udienza"))});
        const AnonymizationResult result = save(QStringLiteral("moved"), pdf, QStringLiteral("Mario Rossi"), {0});
        QCOMPARE(result.redaction_fallback_pages, std::set<int>{0});
        QCOMPARE(result.picture_page_set, std::set<int>{0});
        QVERIFY(result.redacted_vector_pages.empty());
        const QString output = out_path(QStringLiteral("moved_out.pdf"));
        QVERIFY(!in_bytes(read_file(output), "Rossi"));
        QVERIFY(PdfDocument::open(output)->plain_text(0).trimmed().isEmpty());
    }

    // A page whose redaction runs past its limit becomes a picture, the
    // others keep their text; a limit of nothing gives every page up. What
    // the thread given up goes on doing never reaches the copy.
    void redaction_past_its_time_limit_data()
    {
        QTest::addColumn<int>("limit_ms");
        QTest::newRow("no time at all") << 0;
        QTest::newRow("a millisecond for a long page") << 1;
    }

    void redaction_past_its_time_limit()
    {
        QFETCH(int, limit_ms);
        QByteArray long_page = show(72, 500, "Mario Rossi");
        for (int i = 0; i < 8000; ++i)
            long_page += show(72, 100 + (i % 50) * 8, "Tribunale di Milano", 6);
        const QByteArray pdf =
            assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>", HELVETICA,
                      page(5, {}), stream("", long_page), page(7, {}),
                      stream("", show(72, 600, "Corte di Appello") + show(72, 500, "Mario Rossi"))});
        const QString name = QStringLiteral("late_%1").arg(limit_ms);
        const AnonymizationResult result =
            save(name, pdf, QStringLiteral("Mario Rossi"), {0, 1}, std::chrono::milliseconds(limit_ms));
        if (limit_ms == 0)
            QCOMPARE(result.redaction_late_pages, (std::set<int>{0, 1}));
        for (int p = 0; p < 2; ++p) {
            const bool late = result.redaction_late_pages.count(p) > 0;
            QVERIFY(late != (result.redacted_vector_pages.count(p) > 0));
            QCOMPARE(result.picture_page_set.count(p) > 0, late);
        }
        const QString output = out_path(name + QStringLiteral("_out.pdf"));
        QVERIFY(!in_bytes(read_file(output), "Rossi"));
        auto out = PdfDocument::open(output);
        for (int p = 0; p < 2; ++p)
            QVERIFY(!out->plain_text(p).contains(QStringLiteral("Rossi")));
    }

    // Names and descriptions in the resources of a page that keeps its text,
    // and of a page without boxes that shares them: none reaches the copy,
    // and the inks still draw as before.
    void resources_carry_no_names()
    {
        const QByteArray xmp_picture = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><dc:creator>PaoloBruni</dc:creator>"
                                       "</x:xmpmeta>";
        const QByteArray xmp_form = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><dc:creator>CarloMarrone</dc:creator>"
                                    "</x:xmpmeta>";
        const QByteArray tint = "{ pop pop 0 1 1 0 }";
        const QByteArray inks =
            "/ColorSpace << /CS1 [/Separation /AnnaRosa /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
            "/C1 [0 0 1] /N 1 >>] /CS2 [/DeviceN [/LucaAzzurri /Cyan] /DeviceCMYK 13 0 R << /Subtype /NChannel "
            "/Colorants << /LucaAzzurri [/Separation /LucaAzzurri /DeviceCMYK 13 0 R] >> >>] >>";
        const QByteArray resources = "/Font << /F1 3 0 R /F2 9 0 R >> /XObject << /Im1 11 0 R /Fm1 12 0 R >>";
        const QByteArray pdf = assemble({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
            HELVETICA,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 8 0 R /Contents 5 0 R >>",
            stream("", show(72, 600, "Tribunale di Milano") + "BT /F2 12 Tf 72 450 Td (Verbale di udienza) Tj ET\n" +
                           show(72, 500, "Mario Rossi") + "q 40 0 0 40 72 300 cm /Im1 Do Q\nq /Fm1 Do Q\n"),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 8 0 R /Contents 7 0 R >>",
            stream("", show(72, 600, "Corte di Appello") + "q /Fm1 Do Q\n"),
            "<< " + resources + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+MarioRossiSans /FontDescriptor 10 0 R "
            "/Encoding /WinAnsiEncoding /Name /F2 >>",
            "<< /Type /FontDescriptor /FontName /ABCDEF+MarioRossiSans /FontFamily (FrancescaNeri) /Flags 32 "
            "/FontBBox [-166 -225 1000 931] /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>",
            stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                   "/Name /GiuliaVerdi /Metadata 14 0 R",
                   QByteArray(4, char(0x60))),
            form(inks, "/CS1 cs 1 scn 300 300 60 60 re f /CS2 cs 0.5 0.5 scn 400 300 60 60 re f\n",
                 "/Name /SilviaBlu /PieceInfo << /LauraGialli << /LastModified (D:20200101) /Private (x) >> >> "
                 "/Metadata 15 0 R"),
            stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", tint),
            stream("/Type /Metadata /Subtype /XML", xmp_picture),
            stream("/Type /Metadata /Subtype /XML", xmp_form),
        });
        const AnonymizationResult result = save(QStringLiteral("names"), pdf, QStringLiteral("Mario Rossi"), {0});
        QCOMPARE(result.redacted_vector_pages, std::set<int>{0});
        QCOMPARE(result.vector_pages, 2);

        const QString output = out_path(QStringLiteral("names_out.pdf"));
        const QByteArray bytes = read_file(output);
        for (const QByteArray planted : {"MarioRossi", "FrancescaNeri", "GiuliaVerdi", "PaoloBruni", "SilviaBlu",
                                         "LauraGialli", "CarloMarrone", "AnnaRosa", "LucaAzzurri", "Rossi"})
            QVERIFY2(!in_bytes(bytes, planted), planted.constData());

        // The inks look as they did: the spot colour's blue, and the DeviceN's
        // red made of CMYK.
        auto in = PdfDocument::open(out_path(QStringLiteral("names.pdf")));
        auto out = PdfDocument::open(output);
        const OutputPageLayout layout = output_page_layout(595, 842);
        for (int p = 0; p < 2; ++p) {
            const QImage before = in->render(p, 1.0);
            const QImage after = out->render(p, 1.0);
            for (const double x : {330.0, 430.0}) {
                const QRgb was = before.pixel(int(x), 842 - 330);
                const QRgb is = after.pixel(int(layout.target.x0 + x * layout.fit),
                                            int(layout.target.y0 + (842 - 330) * layout.fit));
                QVERIFY2(qAbs(qRed(was) - qRed(is)) < 16 && qAbs(qGreen(was) - qGreen(is)) < 16 &&
                             qAbs(qBlue(was) - qBlue(is)) < 16,
                         qPrintable(QStringLiteral("page %1 x %2: %3 → %4")
                                        .arg(p + 1)
                                        .arg(x)
                                        .arg(QColor(was).name(), QColor(is).name())));
                QVERIFY(qGray(is) < 200);
            }
        }
        QVERIFY(out->plain_text(0).contains(QStringLiteral("Verbale di udienza")));
    }
};

QTEST_GUILESS_MAIN(TestKeptText)
#include "test_kept_text.moc"

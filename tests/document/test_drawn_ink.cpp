// Text-layer pages read against what they draw, with the real engine: a
// name drawn beside ordinary text (a picture, outlines, Type 3 glyphs, a font
// that maps to other letters, a form used on two pages) is read, located and
// detected; an ordinary page costs one engine run for the document's font.

#include "document/analysis.h"
#include "document/ink_reading.h"
#include "document/ocr_words.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace celanto;

namespace {

// Three lines of Helvetica that name no one.
const QByteArray ORDINARY = test::show(72, 760, "Il presente contratto viene redatto in due copie originali.") +
                            test::show(72, 740, "Le parti dichiarano di aver letto e approvato ogni clausola.") +
                            test::show(72, 720, "Luogo e data della sottoscrizione come indicati in calce.");

// Where the drawn name stands on the first page: PDF user space (origin
// bottom-left), and the page-space box it covers.
constexpr double NAME_X = 72;
constexpr double NAME_BASELINE = 500;
const PageRect NAME_BOX{72, 842 - 522, 72 + 11 * 16, 842 - 498};

QByteArray hex(const QImage& picture)
{
    QByteArray rgb;
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        rgb.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 3);
    return rgb.toHex() + '>';
}

// "Mario Rossi" in 20-pt Helvetica, as a 160 × 30 pt picture at 144 dpi.
QImage name_picture()
{
    auto doc = PdfDocument::open_bytes(
        test::build_pdf({test::FixturePage{176, 30, test::text_at(4, 22, 20, QStringLiteral("Mario Rossi"), 30), 0}}),
        QStringLiteral("nome.pdf"));
    return doc->render(0, 2.0);
}

// A scanned piece of a page: a line of text and the name under it, 400 ×
// 100 pt at 144 dpi.
const QByteArray SCANNED_LINE = "Il presente contratto viene redatto in due copie originali.";
QImage lines_picture()
{
    auto doc = PdfDocument::open_bytes(
        test::build_pdf({test::FixturePage{400, 100,
                                           test::text_at(4, 24, 12, QString::fromLatin1(SCANNED_LINE), 100) +
                                               test::text_at(4, 56, 20, QStringLiteral("Mario Rossi"), 100),
                                           0}}),
        QStringLiteral("scansione.pdf"));
    return doc->render(0, 2.0);
}

QByteArray image_object(const QImage& picture)
{
    return test::stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width()) + " /Height " +
                            QByteArray::number(picture.height()) +
                            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                        hex(picture));
}

// Block capitals as stroked polylines on a 6 × 10 grid, y upwards.
using Polyline = std::vector<std::pair<double, double>>;
std::vector<Polyline> letter(char c)
{
    switch (c) {
    case 'M':
        return {{{0, 0}, {0, 10}, {3, 5}, {6, 10}, {6, 0}}};
    case 'A':
        return {{{0, 0}, {3, 10}, {6, 0}}, {{1.2, 4}, {4.8, 4}}};
    case 'R':
        return {{{0, 0}, {0, 10}, {5, 10}, {6, 9}, {6, 6}, {5, 5}, {0, 5}}, {{2, 5}, {6, 0}}};
    case 'I':
        return {{{3, 0}, {3, 10}}, {{1, 10}, {5, 10}}, {{1, 0}, {5, 0}}};
    case 'O':
        return {{{1, 0}, {5, 0}, {6, 1}, {6, 9}, {5, 10}, {1, 10}, {0, 9}, {0, 1}, {1, 0}}};
    case 'S':
        return {{{6, 9}, {5, 10}, {1, 10}, {0, 9}, {0, 6}, {1, 5}, {5, 5}, {6, 4}, {6, 1}, {5, 0}, {1, 0}, {0, 1}}};
    default:
        return {};
    }
}

QByteArray strokes(char c, double x, double y, double unit)
{
    QByteArray out;
    for (const Polyline& line : letter(c)) {
        for (size_t i = 0; i < line.size(); ++i)
            out += QByteArray::number(x + line[i].first * unit) + ' ' + QByteArray::number(y + line[i].second * unit) +
                   (i == 0 ? " m " : " l ");
        out += "S\n";
    }
    return out;
}

// The name in outlined block capitals, 20 pt high, 16 pt a letter.
QByteArray outlined_name()
{
    QByteArray out = "q 0 G 2 w 1 J 1 j\n";
    const QByteArray name = "MARIO ROSSI";
    for (qsizetype i = 0; i < name.size(); ++i)
        out += strokes(name[i], NAME_X + 16 * double(i), NAME_BASELINE, 2);
    return out + "Q\n";
}

// A PDF of pages sharing Helvetica (/F1), the given further fonts and
// resources; extra objects are numbered from 4 on.
QByteArray pdf_of(const std::vector<QByteArray>& contents, const QByteArray& fonts, const QByteArray& resources,
                  const std::vector<QByteArray>& extra)
{
    const qsizetype first_page = 4 + qsizetype(extra.size());
    QByteArray kids;
    for (qsizetype i = 0; i < qsizetype(contents.size()); ++i)
        kids += QByteArray::number(first_page + 2 * i) + " 0 R ";
    std::vector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(contents.size())) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    for (qsizetype i = 0; i < qsizetype(contents.size()); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R " +
                          fonts + " >> " + resources + " >> /Contents " + QByteArray::number(first_page + 2 * i + 1) +
                          " 0 R >>");
        objects.push_back(test::stream("", contents[size_t(i)]));
    }
    return test::assemble(objects);
}

// A Type 3 font whose glyphs draw the block capitals and whose glyph names
// say nothing: a text reading gets no name out of it.
std::vector<QByteArray> type3_font()
{
    const QByteArray letters = "MARIOS";
    QByteArray procs;
    QByteArray differences = "[32 /space 97";
    QByteArray widths;
    std::vector<QByteArray> glyphs{test::stream("", "800 0 d0")};
    procs += "/space 5 0 R ";
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QByteArray name = "/x" + QByteArray::number(i);
        differences += ' ' + name;
        procs += name + ' ' + QByteArray::number(6 + i) + " 0 R ";
        glyphs.push_back(test::stream("", "800 0 d0 100 w 1 J 1 j\n" + strokes(letters[i], 100, 0, 100)));
    }
    for (int c = 32; c <= 102; ++c)
        widths += "800 ";
    std::vector<QByteArray> objects{"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 1000] /FontMatrix [0.001 0 "
                                    "0 0.001 0 0] /CharProcs << " +
                                    procs + " >> /Encoding << /Type /Encoding /Differences " + differences +
                                    "] >> /FirstChar 32 /LastChar 102 /Widths [" + widths + "] /Resources << >> >>"};
    objects.insert(objects.end(), glyphs.begin(), glyphs.end());
    return objects;
}

// Helvetica whose text maps its characters through ranges; by default each
// to the next one: the page shows "Mario Rossi", a text reading gets
// "Nbsjp!Sposj".
std::vector<QByteArray> remapped_font(const QByteArray& ranges = "1 beginbfrange <20> <7D> <0021> endbfrange\n")
{
    return {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 5 0 R >>",
            test::stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Shifted def /CMapType 2 def\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                                 ranges + "endcmap CMapName currentdict /CMap defineresource pop end end\n")};
}

// An engine that is the real one, counting its runs in a file.
QString counting_engine(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("tesseract"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\necho run >> \"" + dir.filePath(QStringLiteral("runs")).toUtf8() +
                 "\"\nexec tesseract \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

int engine_runs(const QTemporaryDir& dir)
{
    QFile runs(dir.filePath(QStringLiteral("runs")));
    if (!runs.open(QIODevice::ReadOnly))
        return 0;
    return int(runs.readAll().count('\n'));
}

void analyse(PdfDocument& doc, const TesseractSettings& settings, DocumentState& state, int workers = 1)
{
    AnalysisRun run(doc, doc.page_count(), {}, settings, workers);
    run.start();
    // A guard against a hung engine, not a measure of speed.
    QTRY_VERIFY_WITH_TIMEOUT(!run.workers_running(), 300000);
    run.collect(state, false);
}

bool overlaps(const PageRect& a, const PageRect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The rows of the page's reading that say word, with their page-space boxes.
std::vector<PageRect> boxes_of(const DocumentState& state, int page, const QString& word)
{
    std::vector<PageRect> boxes;
    const OcrData& data = state.page_ocr_data.at(page);
    for (int i = 0; i < ocr::_ocr_len(data); ++i) {
        if (ocr::_ocr_word(data, i).compare(word, Qt::CaseInsensitive) == 0)
            boxes.push_back(ocr::_ocr_rect_index(data, i));
    }
    return boxes;
}

}  // namespace

Q_DECLARE_METATYPE(PageRect)

class TestDrawnInk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QProcess probe;
        probe.start(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")});
        if (!probe.waitForFinished() || !QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError())
                                             .split(QLatin1Char('\n'))
                                             .contains(QStringLiteral("ita")))
            QSKIP("tesseract with Italian data is needed");
    }

    void agreement_of_a_text_with_its_reading_data()
    {
        QTest::addColumn<QStringList>("extracted");
        QTest::addColumn<QStringList>("recognised");
        QTest::addColumn<bool>("agrees");

        const QStringList line{QStringLiteral("Le"), QStringLiteral("parti"), QStringLiteral("dichiarano"),
                               QStringLiteral("di"), QStringLiteral("aver"),  QStringLiteral("letto.")};
        QTest::newRow("same words") << line << line << true;
        QTest::newRow("a few misread letters")
            << line << QStringList{QStringLiteral("Le"), QStringLiteral("partl"), QStringLiteral("dichlarano"),
                                   QStringLiteral("dl"), QStringLiteral("aver"),  QStringLiteral("lett0")}
            << true;
        QTest::newRow("words run together")
            << line << QStringList{QStringLiteral("Leparti dichiaranodi averletto")} << true;
        QTest::newRow("font mapped to the next letters")
            << QStringList{QStringLiteral("Nbsjp!Sposj")}
            << QStringList{QStringLiteral("Mario"), QStringLiteral("Rossi")} << false;
        QTest::newRow("nothing read") << line << QStringList{} << false;
        QTest::newRow("too little to judge") << QStringList{QStringLiteral("3.")} << QStringList{} << true;
    }

    void agreement_of_a_text_with_its_reading()
    {
        QFETCH(QStringList, extracted);
        QFETCH(QStringList, recognised);
        QFETCH(bool, agrees);
        QCOMPARE(text_agreement(extracted, recognised) >= MIN_TEXT_AGREEMENT, agrees);
    }

    // Ordinary text beside a name that only the drawing holds: after the
    // analysis the name is in the page's reading over where it is drawn,
    // and detection finds it there.
    void drawn_names_are_read_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("page");
        QTest::addColumn<PageRect>("where");
        QTest::addColumn<bool>("by_ocr");  // the whole page is read by OCR

        const QImage picture = name_picture();
        const QByteArray place = "q 160 0 0 30 72 494 cm ";
        const PageRect picture_box{72, 842 - 524, 232, 842 - 494};

        QTest::newRow("picture") << pdf_of({ORDINARY + place + "/Im1 Do Q\n"}, "", "/XObject << /Im1 4 0 R >>",
                                           {image_object(picture)})
                                 << 0 << picture_box << false;
        QTest::newRow("inline picture") << pdf_of({ORDINARY + place + "BI /W " + QByteArray::number(picture.width()) +
                                                   " /H " + QByteArray::number(picture.height()) +
                                                   " /CS /RGB /BPC 8 /F /AHx ID\n" + hex(picture) + "\nEI Q\n"},
                                                  "", "", {})
                                        << 0 << picture_box << false;
        QTest::newRow("outlines") << pdf_of({ORDINARY + outlined_name()}, "", "", {}) << 0 << NAME_BOX << false;
        QTest::newRow("Type 3 glyphs") << pdf_of({ORDINARY + "BT /T3 20 Tf 72 500 Td (abcde ceffd) Tj ET\n"},
                                                 "/T3 4 0 R", "", type3_font())
                                       << 0 << NAME_BOX << false;
        QTest::newRow("font mapping to other letters")
            << pdf_of({ORDINARY + "BT /F2 20 Tf 72 500 Td (Mario Rossi) Tj ET\n"}, "/F2 4 0 R", "", remapped_font())
            << 0 << PageRect{72, 842 - 520, 190, 842 - 494} << true;
        // A scan whose invisible text layer misreads the name it shows.
        const QImage scan = lines_picture();
        QTest::newRow("scan with a misreading text layer")
            << pdf_of({"q 400 0 0 100 72 420 cm /Im1 Do Q\nBT 3 Tr /F1 12 Tf 76 500 Td (" + SCANNED_LINE +
                       ") Tj 0 -30 Td (M4rio R0ssi) Tj ET\n"},
                      "", "/XObject << /Im1 4 0 R >>", {image_object(scan)})
            << 0 << PageRect{72, 842 - 520, 400, 842 - 420} << true;
        // The form draws the picture at its origin; the pages place it
        // differently.
        const std::vector<QByteArray> form{
            test::stream("/Type /XObject /Subtype /Form /BBox [0 0 160 30] /Resources << /XObject << /Im1 5 0 R >> >>",
                         "q 160 0 0 30 0 0 cm /Im1 Do Q"),
            image_object(picture)};
        const QByteArray two_pages =
            pdf_of({ORDINARY + "q 1 0 0 1 72 494 cm /Fm1 Do Q\n", ORDINARY + "q 1 0 0 1 300 200 cm /Fm1 Do Q\n"}, "",
                   "/XObject << /Fm1 4 0 R >>", form);
        QTest::newRow("form, first page") << two_pages << 0 << picture_box << false;
        QTest::newRow("form, second page") << two_pages << 1 << PageRect{300, 842 - 230, 460, 842 - 200} << false;
    }

    void drawn_names_are_read()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, page);
        QFETCH(PageRect, where);
        QFETCH(bool, by_ocr);

        auto doc = PdfDocument::open_bytes(pdf, QStringLiteral("disegnato.pdf"));
        QVERIFY2(doc->plain_text(page).contains(QStringLiteral("contratto")), "the page has a text layer");
        QVERIFY(!doc->plain_text(page).contains(QStringLiteral("Rossi"), Qt::CaseInsensitive));

        DocumentState state;
        analyse(*doc, {}, state, 2);
        QCOMPARE(state.read_pages.at(page), by_ocr ? PageSource::Ocr : PageSource::TextLayer);
        QVERIFY(state.drawn_ink_pages.count(page));
        QVERIFY2(state.page_texts.at(page).contains(QStringLiteral("Rossi"), Qt::CaseInsensitive),
                 qPrintable(state.page_texts.at(page)));
        for (const QString& word : {QStringLiteral("Mario"), QStringLiteral("Rossi")}) {
            const std::vector<PageRect> boxes = boxes_of(state, page, word);
            QVERIFY2(std::any_of(boxes.begin(), boxes.end(), [&](const PageRect& b) { return overlaps(b, where); }),
                     qPrintable(word));
        }
        // Whatever reads the table reads its page text in step with it.
        QCOMPARE(state.page_texts.at(page), ocr::_build_page_text_from_ocr(state.page_ocr_data.at(page)));

        test::DetectionFixture detection({{}, {}, {QStringLiteral("Mario")}, {QStringLiteral("Rossi")}, {}});
        detection.run(state, doc.get());
        bool located = false;
        for (const auto& [key, entity] : state.found_entities) {
            if (entity.value.compare(QStringLiteral("Rossi"), Qt::CaseInsensitive) != 0)
                continue;
            for (const EntityOccurrence& occurrence : entity.occurrences)
                located = located || (occurrence.page == page && occurrence.rect && overlaps(*occurrence.rect, where));
        }
        QVERIFY2(located, qPrintable(test::entity_keys(state).join(QLatin1Char(','))));
    }

    // An ordinary typed document, with a table and rules: the names of its
    // glyphs say what its text says, its lines are not letters, nothing runs
    // the engine, and the pages stay text-layer pages.
    void ordinary_pages_run_no_engine()
    {
        QTemporaryDir dir;
        TesseractSettings settings;
        settings.program = counting_engine(dir);
        const QByteArray table = "q 0.8 w 56 500 480 60 re S 56 520 m 536 520 l S 56 540 m 536 540 l S "
                                 "176 500 m 176 560 l S 296 500 m 296 560 l S 416 500 m 416 560 l S "
                                 "56 480 480 0.6 re f Q\n" +
                                 test::show(60, 546, "Canone mensile") + test::show(180, 546, "Deposito");
        auto doc = PdfDocument::open_bytes(pdf_of({ORDINARY + table, ORDINARY, ORDINARY + table}, "", "", {}),
                                           QStringLiteral("a.pdf"));
        DocumentState state;
        analyse(*doc, settings, state);
        QCOMPARE(engine_runs(dir), 0);
        for (int page = 0; page < 3; ++page) {
            QCOMPARE(state.read_pages.at(page), PageSource::TextLayer);
            QVERIFY(!ocr::_is_real_ocr_page(&state.page_ocr_data.at(page)));
        }
        QVERIFY(state.drawn_ink_pages.empty());
    }

    // A font whose glyph names do not vouch for its text (here it gives
    // capitals for small letters, the same words to a reader) is checked
    // once in a run, however many workers meet it first: the check trusts
    // it for every other page.
    void a_font_is_checked_once_a_run()
    {
        QTemporaryDir dir;
        TesseractSettings settings;
        settings.program = counting_engine(dir);
        const QByteArray page = ORDINARY + "BT /F2 14 Tf 72 600 Td (Le parti dichiarano di aver letto e approvato) Tj "
                                           "ET\n";
        auto doc = PdfDocument::open_bytes(pdf_of({page, page, page, page}, "/F2 4 0 R", "",
                                                  remapped_font("1 beginbfrange <61> <7A> <0041> endbfrange\n")),
                                           QStringLiteral("c.pdf"));
        DocumentState state;
        analyse(*doc, settings, state, 2);
        QCOMPARE(engine_runs(dir), 1);
        for (int p = 0; p < 4; ++p) {
            QCOMPARE(state.read_pages.at(p), PageSource::TextLayer);
            QVERIFY(state.page_texts.at(p).contains(QStringLiteral("DICHIARANO")));
        }
        QVERIFY(state.drawn_ink_pages.empty());
    }

    // Without the engine, a page whose drawing must be read is not read; a
    // page that needed only the check of its font is read from its text.
    void without_the_engine_drawn_names_stay_unread()
    {
        TesseractSettings missing;
        missing.program = QStringLiteral("/nonexistent/tesseract");
        auto doc = PdfDocument::open_bytes(pdf_of({ORDINARY + outlined_name(), ORDINARY}, "", "", {}),
                                           QStringLiteral("b.pdf"));
        DocumentState state;
        analyse(*doc, missing, state);
        QVERIFY(!state.read_pages.count(0));
        QCOMPARE(state.unread_reasons.at(0), UnreadReason::EngineMissing);
        QCOMPARE(state.read_pages.at(1), PageSource::TextLayer);
    }
};

QTEST_GUILESS_MAIN(TestDrawnInk)
#include "test_drawn_ink.moc"

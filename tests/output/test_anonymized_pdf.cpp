// The anonymised copy, checked through the real PDF layer on PDFs written byte
// by byte: first that nothing under a box or on a picture page survives, then
// page sizes, boxes, figures, the summary and the refusals.

#include "base/files.h"
#include "document/page_pictures.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "output/anonymized_pdf_writer.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"
#include "tests/support/readable_copy.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace celanto;
using celanto::test::read_file;
using celanto::test::FixturePage;

namespace {

constexpr double A4_W = 595.276;
constexpr double A4_H = 841.89;

// Three pages; the second carries the personal data.
FixturePage portrait_page(const QString& first_line, const QString& second_line)
{
    // Width and height stay at the fixture's defaults. The tests that work out positions on such a
    // page count with 595 × 842 points, so a change of those defaults would break their sums.
    FixturePage page;
    // The first line sits near y 100 and the second near y 300, counted from the top. The manual
    // rectangles from y 80 to 110 in the tests below therefore meet the first line and leave the
    // second one outside.
    page.content = test::text_at(72, 100, 12, first_line) + test::text_at(72, 300, 12, second_line);
    return page;
}

// The one-line page lying on its side. The page height goes to text_at as well as into the page,
// because PDF counts y from the bottom edge: a line placed 100 points from the top depends on how
// high the page is, so both numbers must stay 595.
FixturePage landscape_page(const QString& line)
{
    FixturePage page;
    page.width = 842;
    page.height = 595;
    page.content = test::text_at(72, 100, 12, line, 595);
    return page;
}

// Writes the three pages to a file and gives back its path. "Bianchi" stands on every page, while
// "Mario Rossi" and the tax code stand on the middle one only, so a test chooses which pages
// become pictures by the values it flags. With middle_landscape the middle page carries the three
// values on one line and the document mixes both orientations.
QString three_page_fixture(const QString& name, bool middle_landscape = false)
{
    std::vector<FixturePage> pages{
        portrait_page(QStringLiteral("Verbale di udienza"), QStringLiteral("Giudice Bianchi presente")),
        middle_landscape ? landscape_page(QStringLiteral("Mario Rossi RSSMRA80A01H501U Bianchi"))
                         : portrait_page(QStringLiteral("Mario Rossi nato a Roma"),
                                         QStringLiteral("codice RSSMRA80A01H501U Bianchi")),
        portrait_page(QStringLiteral("Fine del verbale"), QStringLiteral("Bianchi firma")),
    };
    return test::write_temp_file(name, test::build_pdf(pages));
}

PageRect union_of(const SearchHit& hit)
{
    // Grows from the first part, so the hit must hold at least one. Parts on two lines give one
    // box around both: {400, 90, 430, 104} and {72, 110, 130, 124} would become {72, 90, 430,
    // 124}, with whatever stands between them.
    PageRect r = hit.front();
    for (const PageRect& part : hit) {
        r.x0 = std::min(r.x0, part.x0);
        r.y0 = std::min(r.y0, part.y0);
        r.x1 = std::max(r.x1, part.x1);
        r.y1 = std::max(r.y1, part.y1);
    }
    return r;
}

// An entity with one located occurrence per search hit on the given pages.
void add_located(DocumentState& state, PdfDocument& doc, const QString& type, const QString& value,
                 const std::vector<int>& pages, bool flagged = true)
{
    // The boxes come from a search in the opened document, not from numbers in the test, so they
    // follow the fixture's text. "Bianchi" on pages {0, 1, 2} of the three-page fixture gives
    // three occurrences of one entity.
    EntityData data{type, value, {}};
    for (int page : pages)
        for (const SearchHit& hit : doc.search(page, value))
            data.occurrences.push_back(EntityOccurrence{page, 0, 0, union_of(hit)});
    // Stands before the inserts: a value that the pages lack is reported as a failure here and
    // adds nothing to the state, instead of leaving an entity without occurrences that later
    // checks would stumble over.
    QVERIFY2(!data.occurrences.empty(), "the fixture lacks the value");
    // The same key goes into both maps, which is what ties the tick to its entity. A second call
    // with the same type and value replaces the earlier occurrences and does not add to them, so
    // the pages of one value belong in one call.
    const QString key = entity_key(type, value);
    state.found_entities.insert_or_assign(key, data);
    state.anonymization_flags.insert_or_assign(key, flagged);
}

void add_unlocated(DocumentState& state, const QString& type, const QString& value, const std::vector<int>& pages)
{
    // Neither searches nor checks. The page list may repeat a page, which gives several
    // occurrences there, or be empty, which stores a flagged entity with no occurrence;
    // uncovered_question_names_the_entities uses both.
    EntityData data{type, value, {}};
    for (int page : pages)
        data.occurrences.push_back(EntityOccurrence{page, 0, 0, std::nullopt});
    const QString key = entity_key(type, value);
    state.found_entities.insert_or_assign(key, data);
    state.anonymization_flags.insert_or_assign(key, true);
}

// The JPEG streams of a PDF, stored as they are: SOI to EOI (Qt writes no
// thumbnails, so the first EOI ends the picture).
std::vector<QByteArray> jpeg_streams(const QByteArray& pdf)
{
    std::vector<QByteArray> found;
    qsizetype at = 0;
    // Looks for the two bytes of the start marker and the FF that opens the next marker, which
    // makes a chance match in other data less likely than two bytes would. The lengths are passed
    // because these are bytes, not text.
    while ((at = pdf.indexOf(QByteArray("\xFF\xD8\xFF", 3), at)) >= 0) {
        const qsizetype end = pdf.indexOf(QByteArray("\xFF\xD9", 2), at);
        // A start without an end ends the search, so a cut-off picture is left out of the list and
        // shows up as a wrong count in the callers.
        if (end < 0)
            break;
        // The + 2 keeps the end marker in the picture, as a decoder expects. With a start at 100
        // and an end marker at 500 the piece is 402 bytes long and the next search begins at 502.
        found.push_back(pdf.mid(at, end + 2 - at));
        at = end + 2;
    }
    return found;
}

bool is_black(QRgb p)
{
    // Exact zero, for pictures taken straight from render_redacted_page. JPEG is lossy and shifts
    // values a little, so the tests that read a decoded picture compare qGray with a limit
    // instead.
    return qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0;
}

bool is_white(QRgb p)
{
    // Full white in all three channels. The fringe test counts whatever fails this as ink, so the
    // pale grey pixels at the edge of a letter count too.
    return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255;
}

// A PDF from raw object bodies, numbered from 1; object 1 is the catalogue.
QByteArray raw_pdf(const QList<QByteArray>& objects)
{
    // Builds the file front to back and notes where each object starts, so the cross-reference
    // table fits whatever bodies the caller passes. Nothing is compressed, which keeps the input
    // readable byte by byte.
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's own number. The header
        // line is 9 bytes long, which puts object 1 at offset 9.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Eleven bodies give "0 12" here and /Size 12 in the trailer.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry must be exactly 20 bytes: ten digits, a blank, five digits, a blank,
    // the letter, a blank and the line feed. That is why offset 9 is padded to 0000000009 and why
    // the blank before the line feed has to stay.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray stream_object(const QByteArray& dict_entries, const QByteArray& data)
{
    // /Length counts the data alone, without the line feed put before endstream. "/Fm1 Do" is
    // announced as 7 bytes.
    return "<< " + dict_entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

}  // namespace

// Most cases follow one path: write a small PDF, open it, fill a DocumentState by hand with
// entities or rectangles, write the copy, then open the copy again and check its text, bytes or
// pixels. Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows
// for the slot of the same name. Pages count from 0 in the state and from 1 in the texts shown to
// the user.
class TestAnonymizedPdf : public QObject {
    Q_OBJECT

    // Outputs stay under the test output folder, to be looked at.
    QString out_dir_ = QDir(test::output_dir()).filePath(QStringLiteral("anonymized"));

    QString out_path(const QString& name) const { return QDir(out_dir_).filePath(name); }

    // The written copy is read again with every mechanism off: these cases
    // check the page plan itself; the re-read has its own tests.
    test::DetectionFixture detection_{{}};
    // The flag exists to run this lambda while the object is built. Members are initialised in the
    // order they are declared, so it has to stay below detection_, whose options it switches off
    // before any test asks for the sources.
    bool detection_off_ = [this] {
        for (const QString& key : detection_.options->keys())
            detection_.options->set_option(key, false);
        return true;
    }();

    // States built by hand count every page as read from its text layer,
    // unless they say how their pages were read.
    static DocumentState as_read(const DocumentState& state, int pages)
    {
        // Works on a copy, so the caller's state stays as it was and can be used again for a
        // second save.
        DocumentState read = state;
        // Fills in only when the state says nothing at all about reading. As soon as one page has
        // a source or a reason for not being read, the state is taken as it stands, and a test
        // about unread pages keeps its gaps.
        if (read.read_pages.empty() && read.unread_reasons.empty()) {
            for (int page = 0; page < pages; ++page)
                read.read_pages[page] = PageSource::TextLayer;
        }
        return read;
    }

    // Runs one whole save the way most tests need it. The scale is the number of display pixels
    // per page point by which manual rectangles are divided; at 1.0 they are already in points.
    // The default for uncovered occurrences is to refuse, so a state holding an occurrence without
    // a rectangle throws unless the test asks for black lines.
    AnonymizationResult generate(PdfDocument& doc, const DocumentState& given, const QString& input,
                                 const QString& output, double scale = 1.0, QStringList* statuses = nullptr,
                                 bool black_out_unread = false, UncoveredChoice uncovered = UncoveredChoice::Refuse)
    {
        const DocumentState state = as_read(given, doc.page_count());
        AnonymizationJob job{doc, doc.page_count(),     state,           scale, input, output,
                             {},  detection_.sources(), black_out_unread};
        job.uncovered = uncovered;
        // The progress steps are turned into the lines a user reads and collected only when the
        // caller passes a list. The pointer is captured by value and has to stay valid until the
        // save returns.
        return write_anonymized_pdf(job, [statuses](const WriteProgress& step) {
            if (statuses)
                *statuses << status_text(step);
        });
    }

    // Renders every page of a PDF to PNG under the test output folder.
    static void save_pngs(const QString& pdf, const QString& stem)
    {
        // Pictures for the eye only: whether they could be saved is not part of any check. Pages
        // are numbered from 1 in the names, so stem "anonymized_mixed" gives
        // anonymized_mixed_p1.png for page 0.
        auto doc = PdfDocument::open(pdf);
        for (int p = 0; p < doc->page_count(); ++p)
            doc->render(p, 1.0).save(
                QDir(test::output_dir()).filePath(QStringLiteral("%1_p%2.png").arg(stem).arg(p + 1)));
    }

private slots:
    void initTestCase()
    {
        // Clears what an earlier run left. Several tests check that a refused save leaves no file
        // under the output name, and an old file there would make them fail. The folder is then
        // made anew, since the writer is not expected to create it.
        QDir(out_dir_).removeRecursively();
        QVERIFY(QDir().mkpath(out_dir_));
    }

    // --- Irreversibility ---------------------------------------------------

    void picture_pages_carry_no_text_and_no_font_data()
    {
        // Three different reasons for a page to become a picture, with the same demands on the
        // result: no text, no font and one JPEG per page.
        QTest::addColumn<QString>("how");
        QTest::newRow("flagged located entities on every page") << "located";
        QTest::newRow("manual rectangles on every page") << "manual";
        QTest::newRow("flagged occurrences that were not located") << "unlocated";
    }
    void picture_pages_carry_no_text_and_no_font()
    {
        QFETCH(QString, how);
        const QString input = three_page_fixture(QStringLiteral("irreversible_%1.pdf").arg(how));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        if (how == QLatin1String("located")) {
            // "Bianchi" alone already brings in all three pages. "Mario Rossi" puts a second box
            // on the middle page, which must still count as one picture page.
            add_located(state, *doc, QStringLiteral("cognome_dizionario"), QStringLiteral("Bianchi"), {0, 1, 2});
            add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {1});
        } else if (how == QLatin1String("manual")) {
            // The rectangle spans y 80 to 110 and leaves the second line, at y 300, outside the
            // box. That line must be gone as text all the same, because the whole page is turned
            // into a picture.
            for (int p = 0; p < 3; ++p)
                state.rectangles.push_back(Rectangle{60, 80, 300, 110, p});
        } else {
            add_unlocated(state, QStringLiteral("custom"), QStringLiteral("Bianchi"), {0, 1, 2});
        }
        const QString output = out_path(QStringLiteral("irreversible_%1_out.pdf").arg(how));
        // BlackLines is needed for the row without rectangles, which would otherwise end in a
        // CoverageError. It is passed for the other two rows too, so that all three run through
        // the same call.
        const AnonymizationResult result =
            generate(*doc, state, input, output, 1.0, nullptr, false, UncoveredChoice::BlackLines);
        QCOMPARE(result.picture_pages, 3);

        auto out = PdfDocument::open(output);
        QCOMPARE(out->page_count(), 3);
        for (int p = 0; p < 3; ++p) {
            // Asks the reopened copy in three ways: the plain text, the list of words and a search
            // for the value, since each could bring up text that another leaves out.
            QVERIFY2(out->plain_text(p).trimmed().isEmpty(), qPrintable(QStringLiteral("page %1").arg(p + 1)));
            QVERIFY(out->words(p).empty());
            QVERIFY(out->search(p, QStringLiteral("Bianchi")).empty());
        }
        // The raw bytes are checked as well, to catch font objects that no page uses. A byte
        // search cannot look into compressed streams, so it adds to the reading above and does not
        // replace it.
        const QByteArray bytes = read_file(output);
        QVERIFY(!bytes.contains("/Font"));
        QVERIFY(!bytes.contains("/BaseFont"));
        QCOMPARE(jpeg_streams(bytes).size(), size_t(3));
        QVERIFY(!bytes.contains("Bianchi"));
    }

    void no_flagged_value_survives_and_other_pages_keep_text()
    {
        const QString input = three_page_fixture(QStringLiteral("mixed.pdf"));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {1});
        add_located(state, *doc, QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U"), {1});
        // Left unticked on a page that becomes a picture for other reasons. It must not change the
        // count of picture pages, and its text leaves that page with everything else.
        add_located(state, *doc, QStringLiteral("cognome_dizionario"), QStringLiteral("Bianchi"), {1},
                    /*flagged=*/false);
        const QString output = out_path(QStringLiteral("mixed_out.pdf"));
        const AnonymizationResult result = generate(*doc, state, input, output);
        // Only the middle page holds flagged occurrences, so one page turns into a picture and the
        // first and last are copied with their text.
        QCOMPARE(result.picture_pages, 1);
        QCOMPARE(result.vector_pages, 2);

        auto out = PdfDocument::open(output);
        for (int p = 0; p < out->page_count(); ++p) {
            // Parts of the values are searched too, since a value that was cut and not removed
            // would escape a search for the whole.
            for (const QString& value : {QStringLiteral("Mario Rossi"), QStringLiteral("RSSMRA80A01H501U"),
                                         QStringLiteral("Rossi"), QStringLiteral("RSSMRA")})
                QVERIFY2(out->search(p, value).empty(), qPrintable(QStringLiteral("page %1").arg(p + 1)));
        }
        QVERIFY(out->plain_text(1).trimmed().isEmpty());
        QVERIFY(out->plain_text(0).contains(QStringLiteral("Verbale di udienza")));
        // "Bianchi" was unticked and listed for the middle page only, so pages 1 and 3 must keep
        // it, once each, as searchable text.
        QCOMPARE(out->search(0, QStringLiteral("Bianchi")).size(), size_t(1));
        QCOMPARE(out->search(2, QStringLiteral("Bianchi")).size(), size_t(1));
        // Unused fonts of the vector pages are not carried along.
        QVERIFY(!read_file(output).contains("Courier"));
        save_pngs(output, QStringLiteral("anonymized_mixed"));
    }

    // A page whose shared resources also hold the form that draws another,
    // redacted, page: the copy of the kept page must not carry that form.
    void redacted_page_content_does_not_ride_along_in_shared_resources()
    {
        // The two forms use different fonts, and the font name serves as a tracer: Helvetica
        // belongs to the page that is kept, Courier to the one that is redacted.
        const QByteArray kept = "BT /F1 12 Tf 72 700 Td (Testo pubblico) Tj ET";
        const QByteArray hidden = "BT /F2 12 Tf 72 700 Td (Segreto Rossi) Tj ET";
        // The place in this list is the object number: 1 catalogue, 2 page tree, 3 and 4 pages, 5
        // shared resources, 6 and 7 page contents, 8 and 9 forms, 10 and 11 fonts. An entry added
        // in the middle shifts every reference after it. Both pages inherit size and resources
        // from object 2, so each can reach both forms although it draws one.
        const QByteArray pdf = raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] /Resources 5 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
            "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
            "<< /XObject << /Fm1 8 0 R /Fm2 9 0 R >> >>",
            stream_object("", "/Fm1 Do"),
            stream_object("", "/Fm2 Do"),
            stream_object("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 10 0 R >> >>",
                          kept),
            stream_object("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F2 11 0 R >> >>",
                          hidden),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        });
        const QString input = test::write_temp_file(QStringLiteral("shared_resources.pdf"), pdf);
        auto doc = PdfDocument::open(input);
        // Makes sure the value can be read in the input first. Without it, a fixture that draws
        // nothing would pass the checks on the copy.
        QCOMPARE(doc->search(1, QStringLiteral("Segreto Rossi")).size(), size_t(1));
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Segreto Rossi"), {1});
        const QString output = out_path(QStringLiteral("shared_resources_out.pdf"));
        generate(*doc, state, input, output);

        auto out = PdfDocument::open(output);
        QVERIFY(out->plain_text(0).contains(QStringLiteral("Testo pubblico")));
        const QByteArray bytes = read_file(output);
        // Only the form of the redacted page refers to Courier, so the name turning up here would
        // mean that the form, and the hidden text with it, came along with the shared resources.
        QVERIFY(!bytes.contains("Courier"));
        QCOMPARE(bytes.count("/Subtype/Form"), 2);  // the kept page and its own form
    }

    // --- Page sizes and placement -------------------------------------------

    void pages_are_a4_by_orientation_data()
    {
        // Width and height are those of the page before its rotation. The last column says which
        // way the A4 page must lie once the rotation is counted in.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("A4 portrait") << 595.0 << 842.0 << 0 << false;
        QTest::newRow("A4 landscape") << 842.0 << 595.0 << 0 << true;
        QTest::newRow("square counts as portrait") << 500.0 << 500.0 << 0 << false;
        QTest::newRow("Letter") << 612.0 << 792.0 << 0 << false;
        QTest::newRow("long strip") << 300.0 << 1200.0 << 0 << false;
        // 595 × 842 turned by 90 degrees is shown as 842 × 595, so the output has to be landscape.
        // Judging by the unrotated size would give portrait.
        QTest::newRow("portrait turned a quarter") << 595.0 << 842.0 << 90 << true;
    }
    void pages_are_a4_by_orientation()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, rotate);
        QFETCH(bool, landscape);
        FixturePage kept;
        kept.width = width;
        kept.height = height;
        kept.rotate = rotate;
        kept.content = test::text_at(40, 60, 12, QStringLiteral("Ancora leggibile"), height);
        // A copy that differs in its text only. The first page stays vector and the second becomes
        // a picture, so one input checks both kinds of output with the same geometry.
        FixturePage hidden = kept;
        hidden.content = test::text_at(40, 60, 12, QStringLiteral("Nascosto Verdi"), height);
        // The rotation is part of the name because two rows share the size 595 × 842 and would
        // otherwise write to the same files.
        const QString name = QStringLiteral("size_%1x%2_%3").arg(width).arg(height).arg(rotate);
        const QString input = test::write_temp_file(name + QStringLiteral(".pdf"), test::build_pdf({kept, hidden}));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("cognome_dizionario"), QStringLiteral("Verdi"), {1});
        const QString output = out_path(name + QStringLiteral("_out.pdf"));
        const AnonymizationResult result = generate(*doc, state, input, output);

        // Page space is the page as shown, rotation included.
        const double w = doc->page_bounds(0).width();
        const double h = doc->page_bounds(0).height();
        // The A4 sides are swapped for landscape, so the sums below need no case of their own for
        // either orientation.
        const double W = landscape ? A4_H : A4_W;
        const double H = landscape ? A4_W : A4_H;
        auto out = PdfDocument::open(output);
        for (int p = 0; p < 2; ++p) {
            const PageRect b = out->page_bounds(p);
            QVERIFY(qAbs(b.width() - W) < 0.01 && qAbs(b.height() - H) < 0.01);
        }
        QCOMPARE(result.report.orientation_info, landscape ? QStringLiteral("tutte orizzontali (A4 landscape)")
                                                           : QStringLiteral("tutte verticali (A4 portrait)"));

        // Vector page: scaled by min(W / w, H / h) × 0.95 and centred.
        const double s = std::min(W / w, H / h) * 0.95;
        // What the scaled page leaves free is split evenly. For the 300 × 1200 strip the height
        // decides: min(1.984, 0.702) × 0.95 = 0.6665, the page is shown about 200 × 800 points,
        // and 197.7 points stay free at the left and 21 at the top.
        const double left = (W - w * s) / 2;
        const double top = (H - h * s) / 2;
        const PageRect in = doc->words(0).front().box;
        const PageRect shown = out->words(0).front().box;
        // A page point x must land at left + x × s, and likewise for y. Left edge, lower edge and
        // width together fix both the place and the scale of the first word.
        QVERIFY(qAbs(shown.x0 - (left + in.x0 * s)) < 0.05);
        QVERIFY(qAbs(shown.y1 - (top + in.y1 * s)) < 0.05);
        QVERIFY(qAbs(shown.width() - in.width() * s) < 0.05);

        // Picture page: one JPEG of A4 × 1.2 pixels, page picture centred,
        // the box over the value.
        const auto jpegs = jpeg_streams(read_file(output));
        QCOMPARE(jpegs.size(), size_t(1));
        const QImage picture = QImage::fromData(jpegs.front(), "JPEG");
        // 595.276 × 1.2 = 714.33 and 841.89 × 1.2 = 1010.27, with the fractions dropped.
        QCOMPARE(picture.size(), landscape ? QSize(1010, 714) : QSize(714, 1010));
        // Pixels of the picture per point of the source page: 1.2 pixels per output point times
        // the scale of the page on A4.
        const double z = 1.2 * s;
        // The page picture takes a whole number of pixels, hence the rounding up, and is centred
        // on whole pixels, hence the rounding down. For 595 × 842, z is 1.13985: the page is 679 ×
        // 960 pixels and the margins are 17 and 25.
        const int margin_x = int(std::floor((picture.width() - std::ceil(w * z)) / 2));
        const int margin_y = int(std::floor((picture.height() - std::ceil(h * z)) / 2));
        // Both margins have to exist, or the sample taken halfway into the left one would lie on
        // the page and not in the border.
        QVERIFY(margin_x > 0 && margin_y > 0);
        QVERIFY(qGray(picture.pixel(margin_x / 2, picture.height() / 2)) > 250);  // white border
        // The state holds a single entity with a single located occurrence, so the first of each
        // is the hidden value, and add_located has given it a rectangle.
        const PageRect verdi = *state.found_entities.begin()->second.occurrences.front().rect;
        const QPoint centre(margin_x + int((verdi.x0 + verdi.x1) / 2 * z),
                            margin_y + int((verdi.y0 + verdi.y1) / 2 * z));
        QVERIFY(qGray(picture.pixel(centre)) < 16);
    }

    void a4_input_gets_a_margin_of_two_and_a_half_percent()
    {
        const OutputPageLayout layout = output_page_layout(A4_W, A4_H);
        QVERIFY(!layout.landscape);
        // A page that is A4 already fits at 1, so the 0.95 is all that shrinks it. The missing 5%
        // is split between two sides: 595.276 × 0.025 = 14.9 points left and right, 841.89 × 0.025
        // = 21 points above and below.
        QVERIFY(qAbs(layout.fit - 0.95) < 1e-9);
        QVERIFY(qAbs(layout.target.x0 - A4_W * 0.025) < 1e-6);
        QVERIFY(qAbs(layout.target.y0 - A4_H * 0.025) < 1e-6);
        QVERIFY(qAbs(layout.target.x1 - A4_W * 0.975) < 1e-6);
        QVERIFY(qAbs(layout.target.y1 - A4_H * 0.975) < 1e-6);
    }

    // --- Boxes ----------------------------------------------------------------

    void manual_rectangle_covers_the_same_area_at_any_zoom()
    {
        const QString input = three_page_fixture(QStringLiteral("zoom.pdf"));
        auto doc = PdfDocument::open(input);
        // render_scale 2: zoom 0.5 gives S = 1, zoom 1.0 gives S = 2.
        DocumentState at_half;
        at_half.rectangles.push_back(Rectangle{70, 85, 210.5, 104.25, 1});
        DocumentState at_one;
        // Every corner is twice that of the first rectangle. Divided by S, both come to the same
        // page area: 140 / 2 = 70, 170 / 2 = 85, 421 / 2 = 210.5 and 208.5 / 2 = 104.25.
        at_one.rectangles.push_back(Rectangle{140, 170, 421, 208.5, 1});
        const QString out_half = out_path(QStringLiteral("zoom_half.pdf"));
        const QString out_one = out_path(QStringLiteral("zoom_one.pdf"));
        generate(*doc, at_half, input, out_half, display_scale(2.0, 0.5));
        generate(*doc, at_one, input, out_one, display_scale(2.0, 1.0));
        const auto half = jpeg_streams(read_file(out_half));
        const auto one = jpeg_streams(read_file(out_one));
        QCOMPARE(half.size(), size_t(1));
        // Compares the encoded bytes of the whole page picture, so a box that differs by one row
        // of pixels, or a zoom that slips into the picture's size, would show.
        QVERIFY(half == one);

        // And the box sits over the first line of page 2, which is gone.
        auto out = PdfDocument::open(out_half);
        const QImage shown = out->render(1, 1.0);
        const OutputPageLayout layout = output_page_layout(595, 842);
        // The point (140, 95) lies inside the area 70..210.5 × 85..104.25. It is moved to its
        // place on the A4 page by the fit and the corner of the target, and at scale 1.0 one
        // output point is one pixel.
        const QPointF centre(layout.target.x0 + 140 * layout.fit, layout.target.y0 + 95 * layout.fit);
        QVERIFY(qGray(shown.pixel(centre.toPoint())) < 20);
        save_pngs(out_half, QStringLiteral("anonymized_manual_zoom"));
    }

    void box_covers_every_pixel_its_area_touches()
    {
        const QString input = three_page_fixture(QStringLiteral("pixels.pdf"));
        auto doc = PdfDocument::open(input);
        // An area on blank paper with edges that fall inside pixels.
        const PageRect area{200.3, 500.45, 260.71, 530.02};
        // The same page without a box, to show that a pixel far from the area keeps its value.
        const QImage plain = render_redacted_page(*doc, 0, {});
        const QImage boxed = render_redacted_page(*doc, 0, {area});
        QCOMPARE(boxed.size(), QSize(714, 1010));

        // The renderer's own zoom, worked out again here: 1.2 pixels per point times the fit of
        // the page, about 1.13985.
        const double zoom = 1.2 * output_page_layout(595, 842).fit;
        const QImage page = doc->render(0, zoom);
        // The page picture is centred in the 714 × 1010 sheet, so positions on the page need this
        // offset before they are looked up in the boxed picture.
        const int dx = (714 - page.width()) / 2;
        const int dy = (1010 - page.height()) / 2;
        // Near edges round down and far edges round up, so a pixel that is only partly touched is
        // covered. In x, 200.3 × 1.13985 = 228.3 gives 228 and 260.71 gives 297.2, rounded up to
        // 298, so columns 228 to 297 are black before the offset. In y, rows 570 to 604 are.
        const int x0 = int(std::floor(area.x0 * zoom)) + dx;
        const int y0 = int(std::floor(area.y0 * zoom)) + dy;
        const int x1 = int(std::ceil(area.x1 * zoom)) + dx;  // exclusive
        const int y1 = int(std::ceil(area.y1 * zoom)) + dy;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                QVERIFY2(is_black(boxed.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        // The ring one pixel wide around the box, corners included, must still be white: the box
        // covers what its area touches and not a pixel more.
        for (int y = y0 - 1; y <= y1; ++y) {
            QVERIFY(is_white(boxed.pixel(x0 - 1, y)));
            QVERIFY(is_white(boxed.pixel(x1, y)));
        }
        for (int x = x0; x < x1; ++x) {
            QVERIFY(is_white(boxed.pixel(x, y0 - 1)));
            QVERIFY(is_white(boxed.pixel(x, y1)));
        }
        // Outside the box nothing changed.
        QCOMPARE(boxed.pixel(10, 10), plain.pixel(10, 10));
    }

    void box_over_text_leaves_no_glyph_fringe()
    {
        const QString input = three_page_fixture(QStringLiteral("fringe.pdf"));
        auto doc = PdfDocument::open(input);
        // The area is the box the search reports for the name, the same kind of box that a located
        // entity hands to the redaction.
        const PageRect area = union_of(doc->search(1, QStringLiteral("Mario Rossi")).front());
        const QImage boxed = render_redacted_page(*doc, 1, {area});
        const double zoom = 1.2 * output_page_layout(595, 842).fit;
        // Rendered without a box at the same zoom, to learn where the letters put ink. It has no
        // border, so its pixels are read without dx and dy.
        const QImage page = doc->render(1, zoom);
        const int dx = (714 - page.width()) / 2;
        const int dy = (1010 - page.height()) / 2;
        // Every pixel the glyphs inked inside the area's pixel span is black now.
        const QRect span(QPoint(int(std::floor(area.x0 * zoom)), int(std::floor(area.y0 * zoom))),
                         QPoint(int(std::ceil(area.x1 * zoom)) - 1, int(std::ceil(area.y1 * zoom)) - 1));
        int inked = 0;
        for (int y = span.top(); y <= span.bottom(); ++y)
            for (int x = span.left(); x <= span.right(); ++x) {
                if (!is_white(page.pixel(x, y)))
                    ++inked;
                QVERIFY(is_black(boxed.pixel(x + dx, y + dy)));
            }
        // Shows that the area really held letters. On blank paper the loop would find a black box
        // as well and say nothing about a fringe.
        QVERIFY(inked > 50);
    }

    // A flagged occurrence without a rectangle is never written readable:
    // the save refuses, or blacks out the lines where its value reads.
    void occurrence_without_rectangle_is_refused_or_its_lines_blacked()
    {
        const QString input = three_page_fixture(QStringLiteral("unlocated.pdf"));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_unlocated(state, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {1});
        // Located but unticked, on the same page. It must neither stand in for the missing
        // rectangle nor add to the counts below.
        add_located(state, *doc, QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U"), {1},
                    /*flagged=*/false);
        const QString output = out_path(QStringLiteral("unlocated_out.pdf"));
        // The first save uses the default choice and must refuse before anything stands under the
        // output name. The second uses the same state and path and differs in the choice alone.
        QVERIFY_THROWS_EXCEPTION(CoverageError, (void)generate(*doc, state, input, output));
        QVERIFY(!QFileInfo::exists(output));

        const AnonymizationResult result =
            generate(*doc, state, input, output, 1.0, nullptr, false, UncoveredChoice::BlackLines);
        QCOMPARE(result.picture_pages, 1);
        // The occurrence moves from one count to the other: once its line is blacked out it is no
        // longer unlocated but counted as covered by a line.
        QCOMPARE(result.unlocated_occurrences, 0);
        QCOMPARE(result.occurrences_under_lines, 1);
        const PageRect bounds = doc->page_bounds(1);
        std::vector<PageRect> lines;
        // The areas the save is expected to use: for each part of each hit, a strip over the full
        // page width that reaches one point above and one below the text.
        for (const SearchHit& hit : doc->search(1, QStringLiteral("Mario Rossi")))
            for (const PageRect& r : hit)
                lines.push_back({bounds.x0, r.y0 - 1.0, bounds.x1, r.y1 + 1.0});
        QVERIFY(!lines.empty());
        const auto jpegs = jpeg_streams(read_file(output));
        QCOMPARE(jpegs.size(), size_t(1));
        // Draws the page again with the expected strips and asks for the same bytes, which checks
        // the position and height of the black lines exactly and not at a few sample points.
        QCOMPARE(jpegs.front(), encode_page_jpeg(render_redacted_page(*doc, 1, lines)));
        QVERIFY2(completion_message(result).contains(
                     QStringLiteral("\nOccorrenze coperte oscurando la riga intera: 1 (pagina 2)\n")),
                 qPrintable(completion_message(result)));
    }

    void unticked_entity_leaves_its_page_as_vector_content()
    {
        const QString input = three_page_fixture(QStringLiteral("unticked.pdf"));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        // The unticked name is on page index 1 and the rectangle on index 0, so the plan must hold
        // page 0 and nothing for the page of the name.
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {1}, false);
        state.rectangles.push_back(Rectangle{60, 80, 300, 110, 0});
        const RedactionPlan plan = plan_redactions(state, 1.0, 3);
        QCOMPARE(plan.size(), size_t(1));
        QVERIFY(plan.contains(0));
        const AnonymizationResult result = generate(*doc, state, input, out_path(QStringLiteral("unticked_out.pdf")));
        QCOMPARE(result.picture_pages, 1);
        // The picture page comes from the rectangle alone. Rectangles are not counted as entities,
        // so this stays 0.
        QCOMPARE(result.flagged_entities, 0);
    }

    // Regression: two missing files compared equal.
    void same_file_test_on_missing_files()
    {
        // Neither file exists, so the answer has to come from the paths. Two different names must
        // differ, and one name written with a "/./" in it must still be equal to itself.
        const QString missing = out_path(QStringLiteral("assente_a.pdf"));
        QVERIFY(!is_same_file(missing, out_path(QStringLiteral("assente_b.pdf"))));
        QVERIFY(is_same_file(missing, QFileInfo(missing).absolutePath() + QStringLiteral("/./assente_a.pdf")));
    }

    void occurrence_over_a_line_end_is_covered_on_every_line()
    {
        DocumentState state;
        const QString key = entity_key(QStringLiteral("telefono"), QStringLiteral("333 1234567"));
        // The value begins at the end of one line and ends at the start of the next: the first
        // rectangle is the occurrence's main one, the list after it holds those on further lines.
        state.found_entities[key] =
            EntityData{QStringLiteral("telefono"),
                       QStringLiteral("333 1234567"),
                       {EntityOccurrence(0, 10, 21, PageRect{400, 90, 430, 104}, {PageRect{72, 110, 130, 124}})}};
        state.anonymization_flags[key] = true;
        const RedactionPlan plan = plan_redactions(state, 1.0, 1);
        // Each piece stays an area of its own. One box around both would run from x 72 to 430 and
        // from y 90 to 124 and black out the neighbours on both lines.
        QCOMPARE(plan.at(0), (std::vector<PageRect>{{400, 90, 430, 104}, {72, 110, 130, 124}}));
    }

    // A box on a page read by OCR takes in a point of margin on every side:
    // the engine's word boxes hug the ink, and the scanned letters' grey
    // fringe must not show. It also takes in the blank beside it, up to the
    // next word on its line and at most two line heights: the engine's box of
    // a letter-spaced word can leave out its first letter. A value inside a
    // longer word keeps that side. A page with a text layer keeps its boxes
    // exact.
    void boxes_on_scanned_pages_take_a_margin_and_the_blank_beside_them()
    {
        DocumentState state;
        const QString phone = entity_key(QStringLiteral("telefono"), QStringLiteral("333 1234567"));
        // The same phone number, with the same box, on two pages. Page 0 gets a text layer below
        // and page 1 a scan, so any difference between their areas comes from how the page was
        // read.
        state.found_entities[phone] = EntityData{QStringLiteral("telefono"),
                                                 QStringLiteral("333 1234567"),
                                                 {EntityOccurrence(0, 0, 11, PageRect{400, 90, 430, 104}, {}),
                                                  EntityOccurrence(1, 0, 11, PageRect{400, 90, 430, 104}, {})}};
        state.anonymization_flags[phone] = true;
        const QString cap = entity_key(QStringLiteral("cap"), QStringLiteral("00142"));
        // The postcode sits inside the longer word "x00142—Roma", which spans 290 to 340. Its box
        // from 300 to 320 has letters of that word on both sides and no blank to take in.
        state.found_entities[cap] = EntityData{QStringLiteral("cap"),
                                               QStringLiteral("00142"),
                                               {EntityOccurrence(1, 0, 5, PageRect{300, 90, 320, 104}, {})}};
        state.anonymization_flags[cap] = true;
        // The engine's table counts pixels at two to the point.
        OcrWordTable scanned;
        scanned.append(QString(), 0, 0, 1190, 1684, -1);                       // the page, no word
        scanned.append(QStringLiteral("x00142—Roma"), 580, 180, 100, 28, 90);  // 290..340
        scanned.append(QStringLiteral("Tel."), 740, 180, 40, 28, 90);          // 370..390
        scanned.append(QStringLiteral("333"), 800, 180, 30, 28, 90);           // 400..415
        scanned.append(QStringLiteral("1234567"), 834, 180, 26, 28, 90);       // 417..430
        scanned.append(QStringLiteral("fax"), 940, 180, 20, 28, 90);           // 470..480
        // Lies below the phone number, at y 120 to 134, and overlaps it in x. It must not be taken
        // for a neighbour, as only words on the same line limit how far the box may grow.
        scanned.append(QStringLiteral("sotto"), 700, 240, 200, 28, 90);        // the next line
        state.page_ocr_data[1] = scanned;
        OcrWordTable text_layer;
        text_layer.append(QStringLiteral("333"), 800, 180, 60, 28, 100);
        // read_pages is left empty, so for the plan the two pages differ just by what these tables
        // hold.
        state.page_ocr_data[0] = text_layer;
        const RedactionPlan plan = plan_redactions(state, 1.0, 2);
        QCOMPARE(plan.at(0), (std::vector<PageRect>{{400, 90, 430, 104}}));
        const std::vector<PageRect>& scanned_areas = plan.at(1);
        QCOMPARE(scanned_areas.size(), size_t(2));
        // The phone's box is 14 points high, so it may grow by 28 points on a side. On the left
        // "Tel." ends at 390, which is nearer, and on the right 430 + 28 = 458 comes before "fax"
        // at 470. One point of margin on every side then gives 389, 89, 459, 105.
        QVERIFY(std::find(scanned_areas.begin(), scanned_areas.end(), PageRect{389, 89, 459, 105}) !=
                scanned_areas.end());
        // Margin only: 300 - 1 and 320 + 1, with 90 - 1 and 104 + 1. Both areas are looked up
        // without regard to their order, because they belong to different entities.
        QVERIFY(std::find(scanned_areas.begin(), scanned_areas.end(), PageRect{299, 89, 321, 105}) !=
                scanned_areas.end());
    }

    void redaction_plan_data()
    {
        // A rect_page of -1 means that there is no manual rectangle. The last column counts the
        // areas on the first planned page and goes unused when no page is planned.
        QTest::addColumn<int>("rect_page");
        QTest::addColumn<int>("occurrence_page");
        QTest::addColumn<bool>("located");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("areas_on_first");
        QTest::newRow("manual and located on one page") << 0 << 0 << true << QList<int>{0} << 2;
        QTest::newRow("on different pages") << 2 << 1 << true << QList<int>{1, 2} << 1;
        // The page has to be in the plan although it has no area, so that a flagged occurrence
        // without a rectangle still marks its page for redaction.
        QTest::newRow("unlocated: page without area") << -1 << 1 << false << QList<int>{1} << 0;
        // The plan is made for three pages, indexes 0 to 2, so a rectangle on 7 and an occurrence
        // on 9 leave it empty.
        QTest::newRow("pages past the end are ignored") << 7 << 9 << true << QList<int>{} << 0;
    }
    void redaction_plan()
    {
        QFETCH(int, rect_page);
        QFETCH(int, occurrence_page);
        QFETCH(bool, located);
        QFETCH(QList<int>, pages);
        QFETCH(int, areas_on_first);
        DocumentState state;
        if (rect_page >= 0)
            state.rectangles.push_back(Rectangle{20, 40, 60, 80, rect_page});
        // Stays without a value for the row that is not located; that is how an occurrence says
        // that its place on the page is unknown.
        std::optional<PageRect> rect;
        if (located)
            rect = PageRect{1, 2, 3, 4};
        state.found_entities.insert_or_assign(QStringLiteral("email_a@b.it"),
                                              EntityData{QStringLiteral("email"),
                                                         QStringLiteral("a@b.it"),
                                                         {EntityOccurrence{occurrence_page, 0, 6, rect}}});
        state.anonymization_flags.insert_or_assign(QStringLiteral("email_a@b.it"), true);

        const RedactionPlan plan = plan_redactions(state, 2.0, 3);
        QList<int> planned;
        // The expected lists are in rising order. In the second row the rectangle on page 2 is
        // matched by an occurrence on page 1, and the plan must still give 1 before 2.
        for (const auto& [page, areas] : plan)
            planned << page;
        QCOMPARE(planned, pages);
        if (!pages.isEmpty())
            QCOMPARE(int(plan.at(pages.front()).size()), areas_on_first);
        // With a scale of 2 the rectangle 20, 40, 60, 80 becomes 10, 20, 30, 40 in page points.
        // Taking the front also fixes that manual rectangles come before the areas of entities.
        if (rect_page == 0)
            QCOMPARE(plan.at(0).front(), (PageRect{10, 20, 30, 40}));  // display pixels / S
    }

    void jpeg_uses_quality_85_and_optimised_huffman_tables()
    {
        const QString input = three_page_fixture(QStringLiteral("jpeg.pdf"));
        auto doc = PdfDocument::open(input);
        const QImage picture = render_redacted_page(*doc, 1, {PageRect{70, 85, 210, 104}});
        const QByteArray optimised = encode_page_jpeg(picture);

        // Black text on white paper: one grey channel.
        QVERIFY(is_grey_picture(picture));
        // The same picture written straight through Qt at quality 85 without the optimised tables,
        // as a yardstick for the encoder.
        QByteArray standard;
        QBuffer buffer(&standard);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // If the JPEG plugin did not know this option, the tables would not be optimised and the
        // size comparison at the end would fail for a reason hard to see.
        QVERIFY(writer.supportsOption(QImageIOHandler::OptimizedWrite));
        writer.setQuality(85);
        // Turned to one grey channel first, since the encoder is expected to do so with a grey
        // picture. Comparing grey with colour would make the size check meaningless.
        QVERIFY(writer.write(picture.convertToFormat(QImage::Format_Grayscale8)));
        // Huffman coding is lossless: same pixels, fewer bytes.
        QCOMPARE(QImage::fromData(optimised, "JPEG"), QImage::fromData(standard, "JPEG"));
        QVERIFY(optimised.size() < standard.size());
    }

    // --- Picture quality, grey pictures and sizes ------------------------------

    void picture_size_and_channels_follow_quality_and_colour_data()
    {
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("coloured");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("grey");
        QTest::newRow("standard portrait, black text") << false << false << false << QSize(714, 1010) << true;
        QTest::newRow("standard landscape, black text") << false << true << false << QSize(1010, 714) << true;
        // At 150 dpi, 595.276 × 150 / 72 = 1240.16 and 841.89 × 150 / 72 = 1753.94. The fraction
        // is dropped, not rounded, which is why the height is 1753.
        QTest::newRow("high portrait, black text") << true << false << false << QSize(1240, 1753) << true;
        // One line of red text is enough to keep the colour channels. The size must stay that of
        // the same quality without it.
        QTest::newRow("high portrait, a red line") << true << false << true << QSize(1240, 1753) << false;
        QTest::newRow("standard portrait, a red line") << false << false << true << QSize(714, 1010) << false;
    }

    void picture_size_and_channels_follow_quality_and_colour()
    {
        QFETCH(bool, high);
        QFETCH(bool, landscape);
        QFETCH(bool, coloured);
        QFETCH(QSize, size);
        QFETCH(bool, grey);
        // Built with PdfWriter because these rows need text of a chosen colour.
        PdfWriter source;
        const int page = landscape ? source.new_page(842, 595) : source.new_page(595, 842);
        source.insert_text(page, QPointF(72, 100), QStringLiteral("Mario Rossi nato a Roma"), 12, Qt::black);
        if (coloured)
            source.insert_text(page, QPointF(72, 140), QStringLiteral("Timbro dell'ufficio"), 12, Qt::red);
        const QString input = out_path(QStringLiteral("quality_%1_%2_%3.pdf").arg(high).arg(landscape).arg(coloured));
        write_file_atomically(input, source.save());
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {0});
        const QString output =
            out_path(QStringLiteral("quality_out_%1_%2_%3.pdf").arg(high).arg(landscape).arg(coloured));
        // Put together by hand because generate has no parameter for the quality. The state goes
        // through as_read here too, or its page would not count as read.
        AnonymizationJob job{*doc, 1, as_read(state, 1), 1.0, input, output, {}, detection_.sources()};
        job.quality = high ? OutputQuality::High : OutputQuality::Standard;
        const AnonymizationResult result = write_anonymized_pdf(job);
        QCOMPARE(result.picture_pages, 1);
        QCOMPARE(result.grayscale_pages, grey ? 1 : 0);
        const auto jpegs = jpeg_streams(read_file(output));
        QCOMPARE(jpegs.size(), size_t(1));
        const QImage picture = QImage::fromData(jpegs.front(), "JPEG");
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.format() == QImage::Format_Grayscale8, grey);
        // The box is there at either resolution.
        const double ppp = high ? HIGH_RESOLUTION_FACTOR : RESOLUTION_FACTOR;
        const OutputPageLayout layout = output_page_layout(landscape ? 842 : 595, landscape ? 595 : 842);
        const PageRect hit = union_of(doc->search(0, QStringLiteral("Mario Rossi")).front());
        const QPoint centre(int((layout.target.x0 + (hit.x0 + hit.x1) / 2 * layout.fit) * ppp),
                            int((layout.target.y0 + (hit.y0 + hit.y1) / 2 * layout.fit) * ppp));
        QVERIFY(qGray(picture.pixel(centre)) < 30);
        QVERIFY(result.report.picture_settings.startsWith(high ? QStringLiteral("Alta qualità (150 dpi)")
                                                               : QStringLiteral("Standard (86,4 dpi)")));
        save_pngs(output, QStringLiteral("quality_%1_%2_%3").arg(high).arg(landscape).arg(coloured));
    }

    // --- Keeping the text ----------------------------------------------------

    void keeping_the_text_removes_what_lies_under_the_box_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("resources");
        QTest::addColumn<QByteArray>("extra");
        const QByteArray neighbour = test::show(72, 600, "Tribunale di Milano");
        // The name is cut into "Ma", "rio ", "Ros" and "si" with small shifts in between, so no
        // string in the content holds it whole. The removal has to go by where the glyphs stand.
        QTest::newRow("kerned TJ array") << neighbour +
                                                "BT /F1 12 Tf 72 700 Td [(Ma) -20 (rio ) 15 (Ros) -10 (si)] TJ ET\n"
                                         << QByteArray() << QByteArray();
        // Each glyph placed on its own, advancing by Helvetica's widths.
        QByteArray glyphs = "BT /F1 12 Tf 72 700 Td ";
        // Widths in thousandths of the font size: the M moves on by 833 × 12 / 1000 = 9.996
        // points. Td counts from the start of the current line, which it moves as well, so the
        // steps add up and the letters join into a readable name.
        const std::pair<char, double> widths[] = {{'M', 833}, {'a', 556}, {'r', 333}, {'i', 222},
                                                  {'o', 556}, {' ', 278}, {'R', 722}, {'o', 556},
                                                  {'s', 500}, {'s', 500}, {'i', 222}};
        for (const auto& [c, width] : widths)
            glyphs += "(" + QByteArray(1, c) + ") Tj " + QByteArray::number(width * 12 / 1000, 'f', 3) + " 0 Td ";
        QTest::newRow("glyph by glyph") << neighbour + "\n" + glyphs + "ET\n" << QByteArray() << QByteArray();
        // The clipping rectangle runs from x 60 to 360 and y 680 to 720 around the text at y 700,
        // so the name stays visible and can be found, but is drawn inside a saved graphics state.
        QTest::newRow("under a clipping path")
            << neighbour + "\nq 60 680 300 40 re W n " + test::show(72, 700, "Mario Rossi") + " Q\n"
            << QByteArray() << QByteArray();
        // The page content only calls /X1. The name is in object 6, the extra object, so cleaning
        // the page's own stream would not reach it.
        QTest::newRow("inside a form XObject")
            << neighbour + "\nq /X1 Do Q\n"
            << QByteArray("/XObject << /X1 6 0 R >>")
            << test::stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>",
                            test::show(72, 700, "Mario Rossi"));
    }

    void keeping_the_text_removes_what_lies_under_the_box()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, resources);
        QFETCH(QByteArray, extra);
        test::OnePage one;
        one.content = content;
        one.resources = resources;
        if (!extra.isEmpty())
            one.extra.push_back(extra);
        // The row's name goes into the file name with blanks turned into underscores, so each row
        // leaves its own input and output to look at.
        const QString input = out_path(QStringLiteral("keep_%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        write_file_atomically(input, test::build(one));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {0});
        const QString output =
            out_path(QStringLiteral("keep_out_%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        AnonymizationJob job{*doc, 1, as_read(state, 1), 1.0, input, output, {}, detection_.sources()};
        // The switch under test: the page should stay vector content with the text under the box
        // removed, instead of becoming a picture.
        job.keep_text_selectable = true;
        const AnonymizationResult result = write_anonymized_pdf(job);
        // The result counts pages from 0 and the report text counts them from 1, so the same page
        // is 0 here and "1" there.
        QCOMPARE(result.redacted_vector_pages, std::set<int>{0});
        QCOMPARE(result.picture_pages, 0);
        QVERIFY(result.report.redacted_vector_pages == QStringLiteral("1"));

        auto out = PdfDocument::open(output);
        // Gone from what tools extract and from the strings the file carries.
        const QString text = out->structured_text(0, TextPurpose::Everything).plain_text();
        QVERIFY2(!text.contains(QStringLiteral("Mario")) && !text.contains(QStringLiteral("Rossi")), qPrintable(text));
        // Joins the strings and drops the blanks, so that a name left in pieces would come
        // together again. The first letters are left out of the search to catch a remainder whose
        // capital alone was removed.
        const QString strings = out->content_strings(0).join(QString()).remove(QLatin1Char(' '));
        QVERIFY(!strings.contains(QStringLiteral("ario")) && !strings.contains(QStringLiteral("ossi")));
        // The neighbour is still text, where it was.
        const OutputPageLayout layout = output_page_layout(595, 842);
        const PageRect before = union_of(doc->search(0, QStringLiteral("Tribunale di Milano")).front());
        const auto after = out->search(0, QStringLiteral("Tribunale di Milano"));
        QCOMPARE(after.size(), size_t(1));
        // The neighbour may move only as the whole page does, by the fit and the corner of the
        // target. Half a point of tolerance leaves room for the rounding of positions in the file.
        QVERIFY(qAbs(union_of(after.front()).x0 - (layout.target.x0 + before.x0 * layout.fit)) < 0.5);
        QVERIFY(qAbs(union_of(after.front()).y0 - (layout.target.y0 + before.y0 * layout.fit)) < 0.5);
        // And the box is black.
        const PageRect hidden = union_of(doc->search(0, QStringLiteral("Mario Rossi")).front());
        const QImage shown = out->render(0, 1.0);
        const QPoint centre(int(layout.target.x0 + (hidden.x0 + hidden.x1) / 2 * layout.fit),
                            int(layout.target.y0 + (hidden.y0 + hidden.y1) / 2 * layout.fit));
        QVERIFY(qGray(shown.pixel(centre)) < 30);
        save_pngs(output, QStringLiteral("keep_text_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    }

    // A form XObject that two pages share, holding the value on both: once
    // the copy is written, neither page carries the value, whether its
    // page kept its text or became a picture, and each page's own text
    // stays.
    void keeping_the_text_with_a_form_shared_by_two_pages()
    {
        // Both pages have resources of their own, but each names the same object 6 as /X1.
        // Cleaning that form for one page therefore touches what the other page draws.
        const QByteArray resources = "/Resources << /Font << /F1 3 0 R >> /XObject << /X1 6 0 R >> >>";
        const QByteArray form =
            test::stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>",
                         test::show(72, 700, "Mario Rossi"));
        const QByteArray first = test::show(72, 600, "Tribunale di Milano") + "\nq /X1 Do Q\n";
        const QByteArray second = test::show(72, 600, "Corte di Appello") + "\nq /X1 Do Q\n";
        const QString input = out_path(QStringLiteral("keep_shared_form.pdf"));
        // Object numbers follow the list: 1 catalogue, 2 page tree, 3 font, 4 and 5 the first page
        // and its content, 6 the shared form, 7 and 8 the second page and its content.
        write_file_atomically(
            input,
            test::assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>",
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + resources + " /Contents 5 0 R >>",
                            test::stream("", first), form,
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + resources + " /Contents 8 0 R >>",
                            test::stream("", second)}));
        auto doc = PdfDocument::open(input);
        QCOMPARE(doc->page_count(), 2);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {0, 1});
        const QString output = out_path(QStringLiteral("keep_shared_form_out.pdf"));
        AnonymizationJob job{*doc, 2, as_read(state, 2), 1.0, input, output, {}, detection_.sources()};
        job.keep_text_selectable = true;
        const AnonymizationResult result = write_anonymized_pdf(job);
        // Either way is accepted for each page, kept text or picture, but the two must add up to
        // both pages, each handled once.
        QCOMPARE(int(result.redacted_vector_pages.size()) + result.picture_pages, 2);

        auto out = PdfDocument::open(output);
        const QString kept[] = {QStringLiteral("Tribunale di Milano"), QStringLiteral("Corte di Appello")};
        for (int page = 0; page < 2; ++page) {
            const QString text = out->structured_text(page, TextPurpose::Everything).plain_text();
            QVERIFY2(!text.contains(QStringLiteral("Mario")) && !text.contains(QStringLiteral("Rossi")),
                     qPrintable(text));
            const QString strings = out->content_strings(page).join(QString()).remove(QLatin1Char(' '));
            QVERIFY(!strings.contains(QStringLiteral("ario")) && !strings.contains(QStringLiteral("ossi")));
            // A page that became a picture has no text to look for, so its own line is asked for
            // only where the page kept its text.
            if (result.redacted_vector_pages.count(page))
                QVERIFY2(text.contains(kept[page]), qPrintable(text));
        }
        save_pngs(output, QStringLiteral("keep_text_shared_form"));
    }

    // A grey image under the value (a stamp, a scanned strip): the value
    // goes, the image stays beside the box, and under the box there is
    // only black.
    void keeping_the_text_over_an_image()
    {
        // A hundred by ten pixels, every one of them 0x80, a middle grey. It can be told apart
        // both from the white paper and from the black box.
        const QByteArray image = test::stream(
            "/Type /XObject /Subtype /Image /Width 100 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8",
            QByteArray(100 * 10, char(0x80)));
        test::OnePage one;
        // The image spans 60..360 x 690..720, the name sits on it from x 72.
        one.content = test::show(72, 600, "Tribunale di Milano") + "\nq 300 0 0 30 60 690 cm /Im1 Do Q\n" +
                      test::show(72, 700, "Mario Rossi");
        one.resources = "/XObject << /Im1 6 0 R >>";
        one.extra.push_back(image);
        const QString input = out_path(QStringLiteral("keep_image.pdf"));
        write_file_atomically(input, test::build(one));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {0});
        const QString output = out_path(QStringLiteral("keep_image_out.pdf"));
        AnonymizationJob job{*doc, 1, as_read(state, 1), 1.0, input, output, {}, detection_.sources()};
        job.keep_text_selectable = true;
        const AnonymizationResult result = write_anonymized_pdf(job);
        // The page may be cleaned or turned into a picture; the checks that follow hold for both.
        QCOMPARE(int(result.redacted_vector_pages.size()) + result.picture_pages, 1);

        auto out = PdfDocument::open(output);
        const QString text = out->structured_text(0, TextPurpose::Everything).plain_text();
        QVERIFY2(!text.contains(QStringLiteral("Mario")) && !text.contains(QStringLiteral("Rossi")), qPrintable(text));
        const OutputPageLayout layout = output_page_layout(595, 842);
        const PageRect hidden = union_of(doc->search(0, QStringLiteral("Mario Rossi")).front());
        const QImage shown = out->render(0, 1.0);
        // Takes a point of the source page, counted from the top, to its pixel in the copy
        // rendered at one pixel per point.
        const auto at = [&](double x, double y) {
            return qGray(shown.pixel(int(layout.target.x0 + x * layout.fit), int(layout.target.y0 + y * layout.fit)));
        };
        QVERIFY(at((hidden.x0 + hidden.x1) / 2, (hidden.y0 + hidden.y1) / 2) < 30);
        // The image right of the box is still there, grey (page y 705 is
        // 137 from the top).
        const int beside = at(330, 842 - 705);
        // The image's grey is 128. The range 100 to 160 allows for scaling and JPEG and still
        // shuts out both black and white.
        QVERIFY2(beside > 100 && beside < 160, qPrintable(QString::number(beside)));
        save_pngs(output, QStringLiteral("keep_text_over_image"));
    }

    // A page whose drawing lies under a box cannot be cleaned so: it is
    // written as a picture, and the report says which. (A plain rule that
    // runs across the box would not count: its hidden middle shows nothing.)
    void keeping_the_text_gives_way_to_a_picture_over_drawings()
    {
        test::OnePage one;
        // A blue curve two points wide from x 70 to 150, running through the name written at y
        // 700. Its shape under the box would remain in the page content even with the letters
        // gone.
        one.content = test::show(72, 700, "Mario Rossi") + "\n0 0 1 RG 2 w 70 702 m 100 712 120 696 150 706 c S\n";
        const QString input = out_path(QStringLiteral("keep_drawing.pdf"));
        write_file_atomically(input, test::build(one));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_located(state, *doc, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), {0});
        const QString output = out_path(QStringLiteral("keep_drawing_out.pdf"));
        AnonymizationJob job{*doc, 1, as_read(state, 1), 1.0, input, output, {}, detection_.sources()};
        job.keep_text_selectable = true;
        const AnonymizationResult result = write_anonymized_pdf(job);
        QCOMPARE(result.picture_pages, 1);
        QVERIFY(result.redacted_vector_pages.empty());
        // The report names pages counted from 1, and an empty set reads "nessuna" and not as an
        // empty field.
        QCOMPARE(result.report.picture_pages, QStringLiteral("1"));
        QCOMPARE(result.report.redacted_vector_pages, QStringLiteral("nessuna"));
        QVERIFY(PdfDocument::open(output)->plain_text(0).trimmed().isEmpty());
    }

    void sizes_read_as_a_person_reads_them_data()
    {
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("output");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("comparison");
        const qint64 mb = 1024 * 1024;
        // 24.7 / 0.9 = 27.44, told as a factor with a decimal comma and one digit.
        QTest::newRow("pictures of a text document") << qint64(0.9 * mb) << qint64(24.7 * mb) << "0,9 MB → 24,7 MB"
                                                     << "27,4 volte più grande";
        // 2.5 / 2 = 1.25 is told as a percentage. A growth this small would say little as "1,3
        // times".
        QTest::newRow("a little bigger") << 2 * mb << qint64(2.5 * mb) << "2,0 MB → 2,5 MB"
                                         << "più grande del 25,0%";
        QTest::newRow("smaller") << 10 * mb << 4 * mb << "10,0 MB → 4,0 MB"
                                 << "più piccolo del 60,0%";
        // 85 / 12 = 7.08, rounded to 7,1. Sizes this small are given in whole KB, as they would
        // read 0,0 and 0,1 in MB.
        QTest::newRow("tiny files in KB") << qint64(12 * 1024) << qint64(85 * 1024) << "12 KB → 85 KB"
                                          << "7,1 volte più grande";
        QTest::newRow("same size") << mb << mb << "1,0 MB → 1,0 MB"
                                   << "invariato";
    }

    void sizes_read_as_a_person_reads_them()
    {
        QFETCH(qint64, input);
        QFETCH(qint64, output);
        QFETCH(QString, change);
        QFETCH(QString, comparison);
        QCOMPARE(size_change_text(input, output), change);
        QCOMPARE(size_comparison_text(input, output), comparison);
    }

    // --- Figures, summary and status ------------------------------------------

    void orientation_text_data()
    {
        QTest::addColumn<int>("portrait");
        QTest::addColumn<int>("landscape");
        QTest::addColumn<QString>("text");
        // Counts appear only when both orientations occur. With one of them at zero the text says
        // that all pages lie the same way.
        QTest::newRow("mixed") << 2 << 1 << "2 verticali, 1 orizzontali";
        QTest::newRow("landscape only") << 0 << 3 << "tutte orizzontali (A4 landscape)";
        QTest::newRow("portrait only") << 4 << 0 << "tutte verticali (A4 portrait)";
    }
    void orientation_text()
    {
        QFETCH(int, portrait);
        QFETCH(int, landscape);
        QFETCH(QString, text);
        // The namespace is spelled out because the test slot has the same name and would be found
        // first inside the class.
        QCOMPARE(celanto::orientation_text(portrait, landscape), text);
    }

    void type_labels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("dictionary names") << "nome_dizionario"
                                          << "Nomi (dizionario)";
        QTest::newRow("dictionary surnames") << "cognome_dizionario"
                                             << "Cognomi (dizionario)";
        QTest::newRow("dictionary companies") << "azienda_dizionario"
                                              << "Aziende (dizionario)";
        QTest::newRow("e-mail") << "email"
                                << "E-mail";
        QTest::newRow("iban") << "iban"
                              << "IBAN";
        QTest::newRow("cap") << "cap"
                             << "CAP";
        QTest::newRow("tax code") << "codice_fiscale"
                                  << "Codici fiscali";
        QTest::newRow("vat") << "partita_iva"
                             << "Partite IVA";
        QTest::newRow("phone") << "telefono"
                               << "Numeri di telefono";
        QTest::newRow("web") << "sito_web"
                             << "URL/siti web";
        QTest::newRow("docket") << "numero_ruolo"
                                << "Numeri di ruolo";
        QTest::newRow("rea") << "numero_rea"
                             << "Numeri REA";
        QTest::newRow("repertory") << "numero_repertorio"
                                   << "Numeri di repertorio";
        QTest::newRow("dates") << "data_il_giorno"
                               << "Date";
        QTest::newRow("birth dates") << "data_nascita"
                                     << "Date di nascita";
        QTest::newRow("proper nouns") << "nome_proprio"
                                      << "Nomi propri";
        QTest::newRow("blacklist") << "blacklist"
                                   << "Parole in blacklist";
        QTest::newRow("manual custom") << "custom"
                                       << "Entità manuali";
        QTest::newRow("address") << "indirizzo"
                                 << "Indirizzi";
        // A type that matches no known key, here the value itself, falls back to the label of
        // manual entities and is not shown raw.
        QTest::newRow("typed by the user") << "Mario Rossi"
                                           << "Entità manuali";
    }
    void type_labels()
    {
        QFETCH(QString, type);
        QFETCH(QString, label);
        QCOMPARE(entity_type_label(type), label);
    }

    void figures_report_data_and_summary()
    {
        const QString input = three_page_fixture(QStringLiteral("atto.pdf"), /*middle_landscape=*/true);
        auto doc = PdfDocument::open(input);
        DocumentState state;
        // The ticked entities give 3 + 1 + 1 = 5 occurrences on three pages: "Bianchi" on each
        // page, the tax code and "Rossi" on the middle one.
        add_located(state, *doc, QStringLiteral("cognome_dizionario"), QStringLiteral("Bianchi"), {0, 1, 2});
        add_located(state, *doc, QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U"), {1});
        // Unticked, to show that it stays out of the types, the entities and the occurrences
        // counted further down.
        add_located(state, *doc, QStringLiteral("nome_dizionario"), QStringLiteral("Mario"), {1}, false);
        add_located(state, *doc, QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"), {1});
        // Falls on a page that "Bianchi" already turns into a picture, so it adds one to the
        // manual count and nothing to the pages.
        state.rectangles.push_back(Rectangle{10, 10, 50, 50, 2});

        QCOMPARE(proposed_output_name(input), QStringLiteral("atto_anonimizzato.pdf"));
        const QString output = out_path(proposed_output_name(input));
        QCOMPARE(report_path_for(output), out_path(QStringLiteral("atto_anonimizzato_report.pdf")));
        QStringList statuses;
        const AnonymizationResult result = generate(*doc, state, input, output, 1.0, &statuses);

        // The order matters as much as the wording: the pages come first, then the check of the
        // written copy, then the report.
        QCOMPARE(statuses,
                 QStringList({"Generazione PDF anonimizzato in corso...", "Elaborazione pagina 1 di 3...",
                              "Elaborazione pagina 2 di 3...", "Elaborazione pagina 3 di 3...",
                              "Verifica del PDF anonimizzato in corso...", "Generazione report PDF in corso..."}));
        const ReportData& data = result.report;
        QCOMPARE(data.version, QStringLiteral("1.3.1.1"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(data.timestamp)
                    .hasMatch());
        QCOMPARE(data.original_filename, QStringLiteral("atto.pdf"));
        QCOMPARE(data.output_filename, QStringLiteral("atto_anonimizzato.pdf"));
        QCOMPARE(data.total_pages, 3);
        QCOMPARE(data.orientation_info, QStringLiteral("2 verticali, 1 orizzontali"));
        QCOMPARE(data.auto_entity_types_count, 2);  // cognome_dizionario, codice_fiscale
        QCOMPARE(data.auto_entities_total, 3);
        QCOMPARE(data.auto_occurrences_total, 3 + 1 + 1);
        QCOMPARE(data.manual_count, 1);
        QList<QString> labels;
        for (const auto& [label, count] : data.entity_type_stats)
            labels << label;
        // Surnames come before tax codes, so the list is not in alphabetical order of the labels.
        QCOMPARE(labels, QList<QString>({"Cognomi (dizionario)", "Codici fiscali"}));
        // Two surnames, "Bianchi" and "Rossi", with 3 + 1 occurrences.
        QCOMPARE(*data.entity_type_stats.find(QStringLiteral("Cognomi (dizionario)")), (EntityTypeCount{2, 4}));

        // Read from the disk after the save, so the figures in the report have to match the file
        // that was really left there.
        const qint64 in_bytes = QFileInfo(input).size();
        const qint64 out_bytes = QFileInfo(output).size();
        QCOMPARE(data.original_size_mb, in_bytes / 1024.0 / 1024.0);
        QCOMPARE(data.output_size_mb, out_bytes / 1024.0 / 1024.0);
        QCOMPARE(data.reduction_pct, double(in_bytes - out_bytes) / in_bytes * 100.0);
        QVERIFY(data.reduction_pct < 0);  // pictures make a tiny input bigger
        // Worked out here from the bytes on disk. The hash of the output holds only if the copy is
        // not touched any more after it was taken.
        QCOMPARE(data.original_hash,
                 QString::fromLatin1(QCryptographicHash::hash(read_file(input), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(data.output_hash,
                 QString::fromLatin1(QCryptographicHash::hash(read_file(output), QCryptographicHash::Sha256).toHex()));
        QVERIFY(result.report_written);

        // Every page is a picture here, so the check reports no vector page. The two sizes go in
        // through one call of arg, which does not look for placeholders in text it has just put
        // in, such as a percentage.
        const QString expected =
            QStringLiteral("Documento anonimizzato salvato con successo!\n\n"
                           "File: atto_anonimizzato.pdf\n"
                           "Formato output: A4 (210x297 mm / 297x210 mm)\n"
                           "Orientamento: 2 verticali, 1 orizzontali\n"
                           "Entità automatiche anonimizzate: 3\n"
                           "Rettangoli manuali applicati: 1\n"
                           "Pagine elaborate: 3\n"
                           "Verifica del file scritto: superata (nessuna pagina vettoriale)\n"
                           "Immagini di pagina: Standard (86,4 dpi), JPEG qualità 85%\n"
                           "Pagine in immagine: 3 (3 in scala di grigi)\n"
                           "Dimensione: %1 (%2)\n"
                           "Report: atto_anonimizzato_report.pdf")
                .arg(size_change_text(in_bytes, out_bytes), size_comparison_text(in_bytes, out_bytes));
        QCOMPARE(completion_message(result), expected);

        auto out = PdfDocument::open(output);
        QCOMPARE(out->metadata(QStringLiteral("info:Producer")), QStringLiteral("Dariduv ed Avivizuvuzirida VED"));
        QCOMPARE(out->metadata(QStringLiteral("info:Creator")), QStringLiteral("RERAduverozid"));
        QCOMPARE(out->metadata(QStringLiteral("info:Title")), QStringLiteral("Documento Anonimizzato"));
        QCOMPARE(out->metadata(QStringLiteral("info:Subject")),
                 QStringLiteral("Documento con dati personali oscurati"));
        QCOMPARE(out->metadata(QStringLiteral("info:Keywords")), QStringLiteral("anonimizzato, privacy, GDPR"));
        save_pngs(output, QStringLiteral("anonymized_atto"));
    }

    // The copy and its report are one promise: without the report, the copy
    // is not left either.
    void failing_report_leaves_no_copy()
    {
        const QString input = three_page_fixture(QStringLiteral("noreport.pdf"));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        state.rectangles.push_back(Rectangle{60, 80, 300, 110, 1});
        const QString output = out_path(QStringLiteral("noreport_out.pdf"));
        // A folder where the report should go: it cannot be written.
        QVERIFY(QDir().mkpath(report_path_for(output)));
        QVERIFY_THROWS_EXCEPTION(FileError, (void)generate(*doc, state, input, output));
        // The pages themselves could be written, so a copy did exist for a while at least as data.
        // Once the report fails, nothing may remain under its name.
        QVERIFY(!QFileInfo::exists(output));
        // The folder in the way belongs to someone else as far as the save knows, so it must still
        // be there.
        QVERIFY(QFileInfo(report_path_for(output)).isDir());
        // Hidden files are listed too, since a leftover working file whose name starts with a dot
        // would not show up otherwise.
        const QStringList left = QDir(out_dir_).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            QVERIFY2(!name.startsWith(QStringLiteral(".noreport")), qPrintable(name));
    }

    // --- Questions and refusals ------------------------------------------------

    void selected_redaction()
    {
        DocumentState state;
        QVERIFY(!has_selected_redaction(state));
        // Without any occurrence: the question is whether something is ticked, not whether it can
        // be found on a page.
        state.found_entities.insert_or_assign(QStringLiteral("cap_00100"),
                                              EntityData{QStringLiteral("cap"), QStringLiteral("00100"), {}});
        state.anonymization_flags.insert_or_assign(QStringLiteral("cap_00100"), false);
        QVERIFY(!has_selected_redaction(state));
        state.anonymization_flags.insert_or_assign(QStringLiteral("cap_00100"), true);
        QVERIFY(has_selected_redaction(state));
        state.anonymization_flags.insert_or_assign(QStringLiteral("cap_00100"), false);
        // The entity is unticked again first, so the answer can only come from the rectangle. A
        // rectangle has no tick and counts as soon as it is there.
        state.rectangles.push_back(Rectangle{1, 1, 10, 10, 0});
        QVERIFY(has_selected_redaction(state));
    }

    void uncovered_question_names_the_entities_data()
    {
        QTest::addColumn<QList<int>>("first_pages");
        QTest::addColumn<QList<int>>("second_pages");
        QTest::addColumn<QString>("first_line");
        QTest::newRow("one") << QList<int>{2} << QList<int>{}
                             << "1 occorrenza di 1 entità selezionata non è coperta (pagina 3):";
        // Pages {0, 1, 4} and {1, 1} make five occurrences on three different pages, which read
        // from 1 are 1, 2 and 5. Neighbours are joined into "1-2" and the repeated page is named
        // once.
        QTest::newRow("several") << QList<int>{0, 1, 4} << QList<int>{1, 1}
                                 << "5 occorrenze di 2 entità selezionate non sono coperte (pagine 1-2, 5):";
    }
    void uncovered_question_names_the_entities()
    {
        QFETCH(QList<int>, first_pages);
        QFETCH(QList<int>, second_pages);
        QFETCH(QString, first_line);
        DocumentState state;
        add_unlocated(state, QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"),
                      std::vector<int>(first_pages.begin(), first_pages.end()));
        add_unlocated(state, QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U"),
                      std::vector<int>(second_pages.begin(), second_pages.end()));
        // The gaps are written by hand to match the state. They carry only keys and pages; the
        // label and value of an entity have to come from the state.
        std::vector<CoverageGap> gaps;
        for (int page : first_pages)
            gaps.push_back({entity_key(QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi")), page, 0, {}});
        for (int page : second_pages)
            gaps.push_back(
                {entity_key(QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U")), page, 0, {}});

        const QString question = uncovered_question(gaps, state);
        QCOMPARE(question.section(QLatin1Char('\n'), 0, 0), first_line);
        // Each entity by its label and value, so that the user can find it.
        QVERIFY2(question.contains(QStringLiteral("• Nomi propri: Mario Rossi (pagin")), qPrintable(question));
        // Both gaps of the tax code are on one page, so it reads "pagina 2" in the singular. In
        // the row without gaps the entity is still in the state and ticked, and must not be named.
        QCOMPARE(question.contains(QStringLiteral("• Codici fiscali: RSSMRA80A01H501U (pagina 2)")),
                 !second_pages.isEmpty());
        // The error a refused save gives: counts and pages, no value.
        const QString refusal = QString::fromUtf8(CoverageError(gaps).what());
        // The refusal has no list after it, so the line is compared without its final colon.
        QVERIFY(refusal.startsWith(first_line.chopped(1)));
        QVERIFY(!refusal.contains(QStringLiteral("Rossi")) && !refusal.contains(QStringLiteral("RSSMRA")));
    }

    void refuses_to_overwrite_the_input_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << "same";
        QTest::newRow("another spelling") << "spelling";
        QTest::newRow("a symbolic link") << "symlink";
        QTest::newRow("a hard link") << "hardlink";
        QTest::newRow("the report would land on the input") << "report";
    }
    void refuses_to_overwrite_the_input()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        // In the report row the input carries the very name that the report of x_anonimizzato.pdf
        // would get, so the copy itself would land elsewhere and only its report would hit the
        // original.
        const QString name = how == QLatin1String("report") ? QStringLiteral("x_anonimizzato_report.pdf")
                                                            : QStringLiteral("originale.pdf");
        const QString input = QDir(dir.path()).filePath(name);
        // Works on a copy in a temporary folder, which is removed with everything in it when the
        // test ends.
        QFile::copy(three_page_fixture(QStringLiteral("refuse_%1.pdf").arg(how)), input);
        const QByteArray before = read_file(input);
        QString output = input;
        // Each branch sets output to another way of reaching the input. A symbolic link can be
        // followed to its target, while a hard link is a second name of equal rank and can be told
        // only by comparing the files themselves.
        if (how == QLatin1String("spelling"))
            output = dir.path() + QStringLiteral("/./sub/../") + name;
        else if (how == QLatin1String("symlink"))
            QVERIFY(QFile::link(input, output = QDir(dir.path()).filePath(QStringLiteral("link.pdf"))));
        else if (how == QLatin1String("hardlink"))
            QVERIFY(
                ::link(QFile::encodeName(input).constData(),
                       QFile::encodeName(output = QDir(dir.path()).filePath(QStringLiteral("hard.pdf"))).constData()) ==
                0);
        else if (how == QLatin1String("report"))
            output = QDir(dir.path()).filePath(QStringLiteral("x_anonimizzato.pdf"));
        // The spelling row goes through "sub/..", which the file system can follow only if the
        // folder exists.
        QDir(dir.path()).mkdir(QStringLiteral("sub"));

        // Asked twice on purpose: here the question a caller can put beforehand, and below the
        // save itself, which has to refuse without relying on that.
        QVERIFY(output_path_problem(input, output).has_value());
        auto doc = PdfDocument::open(input);
        DocumentState state;
        state.rectangles.push_back(Rectangle{60, 80, 300, 110, 1});
        QVERIFY_THROWS_EXCEPTION(FileError, generate(*doc, state, input, output));
        QCOMPARE(read_file(input), before);
        // Checked for the report row alone, since in the other rows the output path leads to the
        // input, which must exist.
        if (how == QLatin1String("report"))
            QVERIFY(!QFileInfo::exists(output));
    }

    void accepts_a_different_file()
    {
        const QString input = three_page_fixture(QStringLiteral("accept.pdf"));
        // The same file name in two different folders is no conflict, so a comparison of names
        // alone would be wrong here.
        QVERIFY(!output_path_problem(input, out_path(QStringLiteral("accept.pdf"))).has_value());
    }

    void write_that_breaks_halfway_keeps_the_old_file()
    {
        const QString path = out_path(QStringLiteral("halfway.pdf"));
        write_file_atomically(path, QByteArray("old content"));
        // The writer has put down part of the new content when it throws. Its own exception must
        // reach the caller as a FileError, and the old content must still be in place because the
        // new one never took over the name.
        QVERIFY_THROWS_EXCEPTION(FileError, write_file_atomically(path, [](QIODevice& device) {
                                     device.write("%PDF-1.7 half of a");
                                     throw std::runtime_error("disk full");
                                 }));
        QCOMPARE(read_file(path), QByteArray("old content"));
        // No second file beginning with "halfway" may be left next to the old one.
        QCOMPARE(QDir(out_dir_).entryList({QStringLiteral("halfway*")}, QDir::Files), QStringList{"halfway.pdf"});
    }

    void sha256_of_a_file()
    {
        const QString path = test::write_temp_file(QStringLiteral("abc.txt"), "abc");
        // The well-known SHA-256 value of "abc", so this case does not depend on Qt's hash being
        // right.
        QCOMPARE(sha256_file(path),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // Larger than one 64 KiB chunk.
        const QByteArray big(200000, 'x');
        const QString big_path = test::write_temp_file(QStringLiteral("big.bin"), big);
        QCOMPARE(sha256_file(big_path),
                 QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
        // A file that cannot be opened is an error and not the hash of empty content.
        QVERIFY_THROWS_EXCEPTION(FileError, (void)sha256_file(out_path(QStringLiteral("missing.bin"))));
    }

    void failed_write_leaves_nothing_under_the_name()
    {
        const QString input = three_page_fixture(QStringLiteral("nowrite.pdf"));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        state.rectangles.push_back(Rectangle{60, 80, 300, 110, 1});
        // The folder is not created beforehand, and the save is expected not to create it but to
        // fail, leaving neither a copy nor a report.
        const QString output = out_path(QStringLiteral("missing_folder/out.pdf"));
        QVERIFY_THROWS_EXCEPTION(FileError, generate(*doc, state, input, output));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(!QFileInfo::exists(report_path_for(output)));
    }
};

int main(int argc, char** argv)
{
    // Runs before the application object exists, so whatever it prepares is in place when Qt
    // starts; keep the two in this order.
    celanto::test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestAnonymizedPdf test;
    // Returns the number of failed tests as the exit code, so the test runner sees 0 only when
    // every case passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_anonymized_pdf.moc"

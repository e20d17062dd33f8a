// Hostile files through the whole pipeline: the real analysis (real
// Tesseract), detection with every find ticked, and the save. For each file
// the value planted in it is either nowhere in the copy (not in the text any
// tool extracts, not in the inflated bytes, not in what OCR reads on the
// rendered pages) or nothing is written and the failure says why.

#include "base/files.h"
#include "detection/document_pipeline.h"
#include "document/analysis.h"
#include "document/pdf_document.h"
#include "document/tesseract_runner.h"
#include "output/anonymized_pdf_writer.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"
#include "tests/support/readable_copy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <optional>

using namespace celanto;
using namespace celanto::test;

namespace {

// The planted value, and a second one on a plain page of every file, so that
// there is always something ticked to hide.
const QString CODE = QStringLiteral("RSSMRA80A01H501U");
// The tax code here is found and ticked in every test that uses this page, so the page is never
// kept as vector content. The vector_pages checks count on that: 0 when the page beside it holds a
// planted value, 1 when that page is clean.
const QByteArray PLAIN_PAGE = show(72, 700, "Il ricorrente, codice fiscale BNCLRA85M41F205Z, chiede quanto segue.", 14);
// Long enough for a text-layer page, with nothing to detect.
const QByteArray CLEAN_TEXT =
    show(72, 780, "Il presente atto viene depositato presso la cancelleria del tribunale.", 12);

// Builds a form XObject that draws the literal, for use as an annotation's appearance. It takes
// its font from object 3, and the callers refer to it as object 7, so both depend on the order in
// which build() numbers objects: the entries of extra start at 6. begin and end go around the
// drawing, for fields that need marked content there.
QByteArray text_appearance(const QByteArray& literal, const QByteArray& begin = {}, const QByteArray& end = {})
{
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 300 30] /Resources << /Font << /F1 3 0 R >> >>",
                  begin + show(2, 10, literal, 14) + end);
}

// True while the process exists and has not ended (a zombie has ended).
bool is_running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that is gone has no entry under /proc, so a failed open counts as ended.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in brackets and may itself hold spaces or brackets, so the state
    // letter is looked up from the last one. In "42 (sh) S 1" that bracket is at index 6 and the
    // state at index 8. An empty read gives -1 and counts as ended.
    const qsizetype name_end = line.lastIndexOf(')');
    return name_end >= 0 && line.mid(name_end + 2, 1) != "Z";
}

// What one run of analyse_and_save leaves. result is set when the writer returned and stays empty
// when it threw, in which case error holds the message. output is filled in either way, so a test
// can check that no file stands at that path.
struct Saved {
    DocumentState state;
    std::optional<AnonymizationResult> result;
    QString error;  // the failure when nothing was written
    QString output;
};

}  // namespace

// Each test builds a PDF, passes it to analyse_and_save and inspects the Saved it gets back;
// full_disk_leaves_nothing runs the same steps itself, because it changes the process limits
// around the save. Qt Test calls initTestCase first and runs a slot once for each row of its
// "_data" partner. Inputs, copies and fake engines share one temporary folder, so file names must
// differ between tests.
class TestFailClosed : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The third and fourth lists supply the first names and surnames that detection knows. The
    // second holds the words a user asks to hide and is filled only in
    // blacklisted_words_are_hidden.
    DetectionFixture detection_{{{}, {}, {QStringLiteral("Mario")}, {QStringLiteral("Rossi")}, {}}};

    QString write_input(const QString& name, const QByteArray& pdf)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // A short write counts as failure too: half a PDF would make a later check fail for the
        // wrong reason. qFatal ends the whole run, since no test can go on without its input.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A broken OCR engine: a shell script that notes its process number, and
    // those of what it starts, in "{script}.pids", then runs body.
    QString fake_engine(const QString& name, const QByteArray& body)
    {
        // A folder of their own keeps the scripts and their ".pids" files apart from the inputs
        // and copies.
        const QString path = dir_.filePath(QStringLiteral("motori/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile script(path);
        // The process number is appended, so several runs of one script are all on record. The
        // script must be executable, and it is closed when the function returns, before anyone
        // starts it: Linux refuses to execute a file that is still open for writing.
        if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\necho $$ >> \"$0.pids\"\n" + body) < 0 ||
            !script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Reads the file as the window does, ticks everything detection found,
    // and saves the copy beside it.
    Saved analyse_and_save(const QString& input, bool black_out_unread, const TesseractSettings& tesseract = {},
                           DetectionFixture* lists = nullptr)
    {
        DetectionFixture& detection = lists ? *lists : detection_;
        Saved saved;
        saved.output = dir_.filePath(QFileInfo(input).completeBaseName() + QStringLiteral("_out.pdf"));
        // One test saves the same input twice, and both runs use the same output path. Removing
        // the old copy and report first means that whatever exists afterwards came from this run.
        QFile::remove(saved.output);
        QFile::remove(report_path_for(saved.output));
        auto doc = PdfDocument::open(input);
        const int pages = doc->page_count();
        PipelineSettings settings;
        settings.tesseract = tesseract;
        settings.workers = 2;
        {
            // The pipeline fills saved.state by reference, so it lives in a block of its own and
            // is gone before the writer reads that state. The order matters: wait() lets the page
            // reading finish before detect() searches what was read.
            DocumentPipeline pipeline(*doc, pages, saved.state, settings);
            pipeline.start();
            pipeline.wait();
            const DetectionOutcome outcome = pipeline.detect(detection.sources());
            // A detection error means the set-up is broken, so it ends the run. A refused save is
            // an outcome the tests look for, so the catch below records it instead.
            if (outcome.error)
                qFatal("detection failed: %s", qPrintable(*outcome.error));
        }
        try {
            saved.result = write_anonymized_pdf(
                {*doc, pages, saved.state, 1.0, input, saved.output, {}, detection_.sources(), black_out_unread});
        } catch (const std::exception& error) {
            saved.error = QString::fromUtf8(error.what());
        }
        return saved;
    }

    // Looks for an entity with exactly this value, whatever its type. With located set, at least
    // one occurrence must also have a rectangle: a value known only as text has no place on the
    // page that could be covered. An entity without occurrences does not count in either case.
    static bool has_entity(const DocumentState& state, const QString& value, bool located)
    {
        for (const auto& [key, entity] : state.found_entities) {
            if (entity.value != value)
                continue;
            for (const EntityOccurrence& occurrence : entity.occurrences) {
                if (!located || occurrence.rect)
                    return true;
            }
        }
        return false;
    }

private slots:
    // Skipping here skips the whole class, as the tests need the real engine both to read pages
    // and to check the copies.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QProcess probe;
        probe.start(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")});
        // Both output streams are searched, as Tesseract releases differ in where they print the
        // list. Whole lines are compared, so "ita_old" alone does not pass for "ita". A program
        // that cannot be started also leads to the skip.
        if (!probe.waitForFinished() || !QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError())
                                             .split(QLatin1Char('\n'))
                                             .contains(QStringLiteral("ita")))
            QSKIP("tesseract with Italian data is needed to read the copies back");
    }

    // Files whose copy is written: each hides the value in a way an earlier
    // copy let through.
    void hidden_values_never_reach_the_copy_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("drawn");   // the value shows on the rendered input
        QTest::addColumn<QString>("how");  // the path that must have caught it

        const QByteArray code = CODE.toLatin1();

        // The value is in no page content: it stands in the annotation's /Contents (object 6) and
        // in its appearance stream (object 7). A reading of the page's own content stream would
        // miss both.
        OnePage free_text;
        free_text.content = CLEAN_TEXT;
        free_text.page_entries = "/Annots [6 0 R]";
        free_text.extra = {"<< /Type /Annot /Subtype /FreeText /Rect [100 600 400 630] /F 4 /Contents (" + code +
                               ") /DA (/Helv 14 Tf 0 g) /AP << /N 7 0 R >> >>",
                           text_appearance(code)};
        free_text.further_pages = {PLAIN_PAGE};
        QTest::newRow("free text annotation") << build(free_text) << true << "detected";

        // Object 6 is both the form field and its widget, so it is listed in /Fields and in
        // /Annots. The value is stored twice, as /V and as the drawn appearance, and covering the
        // drawing alone would leave /V in the file.
        OnePage field;
        field.content = CLEAN_TEXT;
        field.page_entries = "/Annots [6 0 R]";
        field.catalog_entries =
            "/AcroForm << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>";
        field.extra = {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (codice) /V (" + code +
                           ") /Rect [100 500 400 530] /F 4 /P 4 0 R /DA (/Helv 14 Tf 0 g) /AP << /N 7 0 R >> >>",
                       text_appearance(code, "/Tx BMC\n", "EMC\n")};
        field.further_pages = {PLAIN_PAGE};
        QTest::newRow("filled text field") << build(field) << true << "detected";

        // The default configuration lists the layer under /OFF, so viewers do not draw what stands
        // between BDC and EMC. The text is still in the content stream, which is why drawn is
        // false while the bytes hold the value.
        OnePage layer;
        layer.content = CLEAN_TEXT + "/OC /L1 BDC\n" + show(72, 600, code, 14) + "EMC\n";
        layer.catalog_entries = "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>";
        layer.resources = "/Properties << /L1 6 0 R >>";
        layer.extra = {"<< /Type /OCG /Name (Livello nascosto) >>"};
        layer.further_pages = {PLAIN_PAGE};
        QTest::newRow("layer hidden by default") << build(layer) << false << "picture";

        // The page starts at y = 0, so text at y = -200 is never visible yet remains in the
        // content stream. The row expects the save's own verification to notice it and turn the
        // page into a picture.
        OnePage outside;
        outside.content = CLEAN_TEXT + show(72, -200, code, 14);
        outside.further_pages = {PLAIN_PAGE};
        QTest::newRow("text below the media box") << build(outside) << false << "verification";

        // The crop box begins at y = 300, so the text at y = 100 is inside the media box but not
        // shown.
        OnePage cropped;
        cropped.content = CLEAN_TEXT + show(72, 100, code, 14);
        cropped.page_entries = "/CropBox [0 300 595 842]";
        cropped.further_pages = {PLAIN_PAGE};
        QTest::newRow("text outside the crop box") << build(cropped) << false << "verification";

        // Six dashes are drawn, while /ActualText tells text extractors to report the tax code in
        // their place. What is seen and what is copied out therefore differ.
        OnePage actual;
        actual.content =
            CLEAN_TEXT + "/Span << /ActualText (" + code + ") >> BDC\n" + show(72, 600, "------", 14) + "EMC\n";
        actual.further_pages = {PLAIN_PAGE};
        QTest::newRow("replacement text") << build(actual) << false << "verification";

        // Helvetica whose glyphs extract as other characters: the page shows
        // the value, a text reading gets something else; the page is read
        // by OCR once its text is found to disagree with its drawing.
        const auto remapped = [&](const QByteArray& ranges) {
            OnePage page;
            // The value uses /F2, the font with the altered mapping. CLEAN_TEXT keeps its normal
            // font, so the page still has enough readable text to look like an ordinary text page.
            page.content = CLEAN_TEXT + "BT /F2 14 Tf 72 600 Td (" + code + ") Tj ET\n";
            page.fonts = "/F2 6 0 R";
            page.extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                          "/ToUnicode 7 0 R >>",
                          stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                     "/CMapName /Shifted def /CMapType 2 def\n"
                                     "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                                         ranges + "endcmap CMapName currentdict /CMap defineresource pop end end\n")};
            page.further_pages = {PLAIN_PAGE};
            return build(page);
        };
        // The range maps code 0x20 to U+0041, which moves each character up by 0x21. "R" (0x52)
        // extracts as "s" (0x73) and "S" as "t", so "RSS" reads "stt": believable letters that
        // match no tax code.
        QTest::newRow("font mapping to other letters")
            << remapped("1 beginbfrange <20> <7E> <0041> endbfrange\n") << true << "ocr";
        QByteArray unknown = "1 beginbfrange <20> <7E> [";
        // The array form of bfrange needs one target for each code in the range, both ends
        // included: 0x7E - 0x20 + 1 = 95 entries. All of them are U+FFFD, the replacement
        // character, so the extracted value carries no letters at all.
        for (int c = 0x20; c <= 0x7E; ++c)
            unknown += "<FFFD> ";
        unknown += "] endbfrange\n";
        QTest::newRow("font mapping to nothing") << remapped(unknown) << true << "picture";

        // Rendering mode 3 neither fills nor strokes the glyphs. CLEAN_TEXT is left out here and
        // in the rows below, so the page has too little text to be taken as a text-layer page and
        // goes to OCR.
        OnePage invisible;
        invisible.content = "BT 3 Tr /F1 14 Tf 72 700 Td (" + code + ") Tj ET\n";
        invisible.further_pages = {PLAIN_PAGE};
        QTest::newRow("short page, invisible text") << build(invisible) << false << "ocr";

        // "1 g" sets the fill to white before the text is drawn, so it is white on white.
        OnePage white;
        white.content = "1 g\n" + show(72, 700, code, 14);
        white.further_pages = {PLAIN_PAGE};
        QTest::newRow("short page, white text") << build(white) << false << "ocr";

        // This text is painted, but too small to count on OCR reading it, so drawn is false and
        // the input check does not ask for it.
        OnePage tiny;
        tiny.content = show(72, 700, code, 3);
        tiny.further_pages = {PLAIN_PAGE};
        QTest::newRow("short page, 3-pt text") << build(tiny) << false << "ocr";

        // The grey box is painted after the text and so lies over it. It spans x 60 to 360 and y
        // 690 to 720, around the baseline at 700.
        OnePage covered;
        covered.content = show(72, 700, code, 14) + "0.5 g 60 690 300 30 re f\n";
        covered.further_pages = {PLAIN_PAGE};
        QTest::newRow("short page, covered text") << build(covered) << false << "ocr";

        // 14,400 points are 200 inches, which at 300 dpi would make an image 60,000 pixels wide.
        // The letters are 400 points, 1/36 of the page height, so they remain legible when the
        // page is rendered at a much smaller scale.
        OnePage huge;
        huge.media_box = "[0 0 14400 14400]";
        huge.content = show(400, 10000, code, 400);
        huge.further_pages = {PLAIN_PAGE};
        QTest::newRow("14,400-pt page") << build(huge) << true << "ocr";
    }

    // Proves first that the value can be found in the input, then saves, checks which stage caught
    // it, and last searches the copy. Without the first step an empty search of the copy would
    // prove nothing.
    void hidden_values_never_reach_the_copy()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, drawn);
        QFETCH(QString, how);
        // Makes a file name from the row name: each run of characters other than a-z and 0-9
        // becomes one underscore, so "14,400-pt page" gives "14_400_pt_page". Capitals are
        // replaced too, so rows must differ in more than those.
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
        const QString input = write_input(tag + QStringLiteral(".pdf"), pdf);
        const QStringList in_input = places_of(input, CODE);
        QVERIFY2(in_input.contains(QStringLiteral("bytes")), qPrintable(in_input.join(QLatin1Char(','))));
        if (drawn)  // the check below can see a value that shows
            QVERIFY2(in_input.contains(QStringLiteral("OCR 1")), qPrintable(in_input.join(QLatin1Char(','))));

        const Saved saved = analyse_and_save(input, false);
        QVERIFY2(saved.result, qPrintable(saved.error));
        QVERIFY(unread_pages(saved.state, 2).empty());
        // The copy could come out right by way of a different stage, so the stage named in the row
        // is checked as well: a located entity, a page that verification turned into a picture, or
        // a first page read by OCR.
        if (how == QLatin1String("detected"))
            QVERIFY(has_entity(saved.state, CODE, true));
        else if (how == QLatin1String("verification"))
            QVERIFY2(saved.result->pictures_after_verification == 1,
                     qPrintable(entity_keys(saved.state).join(QLatin1Char(','))));
        else if (how == QLatin1String("ocr"))
            QCOMPARE(saved.state.read_pages.at(0), PageSource::Ocr);
        QCOMPARE(saved.result->vector_pages, 0);  // the plain page has its tax code ticked

        const QStringList left = places_of(saved.output, CODE);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
        QVERIFY(places_of(saved.output, QStringLiteral("BNCLRA85M41F205Z")).isEmpty());
    }

    // A name drawn only as a picture beside ordinary text: read from the
    // drawing, found and covered, it is nowhere in the copy.
    void a_pictured_name_beside_text_never_reaches_the_copy()
    {
        // A small page with the name as real text is rendered at twice its size, which leaves
        // pixels and no characters to embed below.
        auto name = PdfDocument::open_bytes(
            build_pdf({FixturePage{176, 30, text_at(4, 22, 20, QStringLiteral("Mario Rossi"), 30), 0}}),
            QStringLiteral("nome.pdf"));
        const QImage picture = name->render(0, 2.0).convertToFormat(QImage::Format_RGB888);
        QByteArray rgb;
        // QImage pads each scan line to a multiple of four bytes, while PDF image data has no such
        // padding. Copying width * 3 bytes per row drops it: a row 353 pixels wide has 1059 bytes
        // of colour but takes 1060 in memory.
        for (int y = 0; y < picture.height(); ++y)
            rgb.append(reinterpret_cast<const char*>(picture.constScanLine(y)), qsizetype(picture.width()) * 3);
        OnePage page;
        // The matrix stretches the unit square in which images are drawn to 160 by 30 points, with
        // its lower left corner at (72, 600).
        page.content = CLEAN_TEXT + "q 160 0 0 30 72 600 cm /Im1 Do Q\n";
        page.resources = "/XObject << /Im1 6 0 R >>";
        // Hex digits keep the image data plain ASCII; the ">" is the end mark that ASCIIHexDecode
        // expects.
        page.extra = {stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width()) +
                                 " /Height " + QByteArray::number(picture.height()) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                             rgb.toHex() + '>')};
        page.further_pages = {PLAIN_PAGE};
        const QString input = write_input(QStringLiteral("nome_in_immagine.pdf"), build(page));
        const QString value = QStringLiteral("MARIOROSSI");
        // The value is written as places_of matches it here, in capitals and without the space.
        // OCR must be the one place that finds it: a hit in the text or the bytes would let the
        // test pass without the drawing being read.
        QCOMPARE(places_of(input, value), QStringList{QStringLiteral("OCR 1")});

        const Saved saved = analyse_and_save(input, false);
        QVERIFY2(saved.result, qPrintable(saved.error));
        QVERIFY(saved.state.drawn_ink_pages.count(0));
        QVERIFY(has_entity(saved.state, QStringLiteral("Rossi"), true));
        // The surname is searched on its own as well, since covering just the first name would
        // already break up the joined value.
        const QStringList left = places_of(saved.output, value) + places_of(saved.output, QStringLiteral("ROSSI"));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
    }

    // A clean page stays vector content, and is read back in the copy.
    void clean_pages_stay_vector_and_are_verified()
    {
        OnePage clean;
        clean.content = CLEAN_TEXT;
        clean.further_pages = {PLAIN_PAGE};
        const Saved saved = analyse_and_save(write_input(QStringLiteral("pulito.pdf"), build(clean)), false);
        QVERIFY2(saved.result, qPrintable(saved.error));
        // One of two pages: the other holds a ticked tax code and is not kept as vector content.
        QCOMPARE(saved.result->vector_pages, 1);
        QCOMPARE(saved.result->verified_pages, 1);
        QCOMPARE(saved.result->pictures_after_verification, 0);
        QVERIFY(
            saved.result->report.verification_info.startsWith(QStringLiteral("superata (1 pagina vettoriale riletta")));
        // Text that can still be extracted shows that the page was really kept and not replaced by
        // a picture of itself.
        auto copy = PdfDocument::open(saved.output);
        QVERIFY(copy->plain_text(0).contains(QStringLiteral("cancelleria del tribunale")));
    }

    // Pages that were not read: the save refuses them, naming page and
    // reason, and leaves nothing; asked to, it writes them black and says so.
    // The engine fails in every way it can, on the first page only: the
    // second page is read and searched as usual, no engine process outlives
    // its page, and nothing the engine printed reaches the log. The real
    // engine reads the same page.
    void unread_pages_are_refused_or_blacked_out_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("timeout_ms");
        QTest::addColumn<QString>("reason");  // empty: the page is read

        // The last argument names the pages turned into scans, counted from 0. The first page can
        // therefore be read only by OCR, while the second keeps its text layer and needs no
        // engine.
        const QString scanned =
            scanned_pdf(QStringLiteral("scansione"),
                        {FixturePage{595, 842, text_at(72, 120, 16, QStringLiteral("Codice fiscale ") + CODE), 0},
                         FixturePage{595, 842, PLAIN_PAGE, 0}},
                        {0});
        // Whatever a broken engine prints carries the value on the page, as
        // an engine that had read it might.
        const QByteArray code = CODE.toLatin1();
        // The heading of Tesseract's table output, with its twelve columns, and a row for the page
        // itself. 1190 by 1684 is a 595 by 842 point page at two pixels a point.
        const QByteArray heading = "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight"
                                   "\tconf\ttext\n1\t1\t0\t0\t0\t0\t0\t0\t1190\t1684\t-1\t\n";
        const int quick = 1500;  // ms; every fake answers at once or never

        // The control row: same page, working engine, normal time limit. It shows that the
        // refusals in the other rows come from the engine and not from the page.
        QTest::newRow("real engine") << scanned << QStringLiteral("tesseract") << TesseractSettings().timeout_ms
                                     << QString();
        QTest::newRow("OCR engine missing") << scanned << QStringLiteral("/nonexistent/tesseract") << quick
                                            << QStringLiteral("motore OCR non disponibile");
        QTest::newRow("OCR engine failing")
            << scanned << QStringLiteral("/bin/false") << quick << QStringLiteral("errore del motore OCR");
        // Each fake first drains its standard input with cat, then misbehaves. This one repeats
        // the value on its error stream, which must not turn up in the log.
        QTest::newRow("OCR engine failing with a message")
            << scanned
            << fake_engine(QStringLiteral("messaggio"),
                           "cat > /dev/null\necho \"Errore su " + code + "\" >&2\nexit 3\n")
            << quick << QStringLiteral("errore del motore OCR");
        // A proper start of a table is printed before the process kills itself, so the output
        // alone looks acceptable and the way the process ended has to decide.
        QTest::newRow("OCR engine killed by a signal")
            << scanned
            << fake_engine(QStringLiteral("segnale"),
                           "cat > /dev/null\necho \"" + code + "\" >&2\nprintf '" + heading + "'\nkill -SEGV $$\n")
            << quick << QStringLiteral("errore del motore OCR");
        // The shell waits on a sleeping child that outlasts the time limit by far. Ending the
        // shell alone would leave the child running, so its number ($!) is noted too and
        // engine_is_gone looks for both.
        QTest::newRow("OCR engine hanging, with a child")
            << scanned
            << fake_engine(QStringLiteral("bloccato"),
                           "cat > /dev/null\nsleep 300 &\necho $! >> \"$0.pids\"\necho \"" + code + "\"\nwait\n")
            << quick << QStringLiteral("motore OCR senza risposta");
        // The exit status is 0 here and in the rows below, so success has to be judged by the
        // shape of the output.
        QTest::newRow("OCR engine printing text")
            << scanned
            << fake_engine(QStringLiteral("testo"),
                           "cat > /dev/null\necho \"Codice fiscale " + code + "\"\necho \"" + code + "\" >&2\n")
            << quick << QStringLiteral("errore del motore OCR");
        // The word row stops after 8 of its 12 fields, before width, height, confidence and text.
        QTest::newRow("OCR engine printing half a table")
            << scanned
            << fake_engine(QStringLiteral("tronca"),
                           "cat > /dev/null\nprintf '" + heading + "5\\t1\\t1\\t1\\t1\\t1\\t144\\t240'\n")
            << quick << QStringLiteral("errore del motore OCR");
        // The row is complete, with all 12 fields, but nothing says what its columns are.
        QTest::newRow("OCR engine printing a table without its heading")
            << scanned
            << fake_engine(QStringLiteral("senza_intestazione"),
                           "cat > /dev/null\nprintf '5\\t1\\t1\\t1\\t1\\t1\\t144\\t240\\t300\\t30\\t96\\t" + code +
                               "\\n'\n")
            << quick << QStringLiteral("errore del motore OCR");
        // These octal escapes spell the eight-byte PNG signature, so the output is binary data and
        // no table.
        QTest::newRow("OCR engine printing a picture")
            << scanned << fake_engine(QStringLiteral("immagine"), "cat > /dev/null\nprintf '\\211PNG\\r\\n\\032\\n'\n")
            << quick << QStringLiteral("errore del motore OCR");
        // Silence with exit status 0 must count as a failure. Taken as a page without words, the
        // scan would be passed as read with the value still on it.
        QTest::newRow("OCR engine printing nothing")
            << scanned << fake_engine(QStringLiteral("muto"), "cat > /dev/null\n") << quick
            << QStringLiteral("errore del motore OCR");
    }

    // For a broken engine the same input is saved twice: first the save must refuse and leave no
    // file, then, with black_out_unread set, it must write the first page black. The row without a
    // reason takes the other branch and checks that the page is read, searched and hidden as
    // usual.
    void unread_pages_are_refused_or_blacked_out()
    {
        QFETCH(QString, input);
        QFETCH(QString, engine);
        QFETCH(int, timeout_ms);
        QFETCH(QString, reason);
        TesseractSettings tesseract;
        tesseract.program = engine;
        tesseract.timeout_ms = timeout_ms;
        // Only the fakes note their processes.
        const QString pids = engine.startsWith(dir_.path()) ? engine + QStringLiteral(".pids") : QString();
        if (!pids.isEmpty())
            QFile::remove(pids);
        const QString other_code = QStringLiteral("BNCLRA85M41F205Z");

        // Must exist before the first save, as the checks at the end look at the lines logged by
        // all the saves of this row.
        const LogCapture log;
        // Every page but the first is read and searched as if nothing had
        // happened.
        const auto rest_is_read = [&](const Saved& saved) {
            QCOMPARE(saved.state.read_pages.at(1), PageSource::TextLayer);
            QVERIFY(has_entity(saved.state, other_code, true));
        };
        // Neither the engine nor anything it started is still running.
        const auto engine_is_gone = [&] {
            // The file has one process number per line, so the split leaves an empty piece after
            // the last newline, skipped below. The check is retried for a while because a killed
            // process may take a moment to disappear.
            const QList<QByteArray> started = read_file(pids).split('\n');
            for (const QByteArray& pid : started) {
                if (!pid.isEmpty())
                    QTRY_VERIFY2(!is_running(pid.toLongLong()), pid.constData());
            }
        };

        if (reason.isEmpty()) {
            const Saved read = analyse_and_save(input, false, tesseract);
            QVERIFY2(read.result, qPrintable(read.error));
            QCOMPARE(read.state.read_pages.at(0), PageSource::Ocr);
            QVERIFY(has_entity(read.state, CODE, true));
            rest_is_read(read);
            const QStringList left = places_of(read.output, CODE);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
        } else {
            const Saved refused = analyse_and_save(input, false, tesseract);
            QVERIFY(!refused.result);
            // Messages count pages from 1 while the state counts from 0, so page 0 appears here as
            // "1", for example "Pagina non letta: 1 (errore del motore OCR)".
            QCOMPARE(refused.error, QStringLiteral("Pagina non letta: 1 (%1)").arg(reason));
            QVERIFY(!QFileInfo::exists(refused.output));
            QVERIFY(!QFileInfo::exists(report_path_for(refused.output)));
            QCOMPARE(unread_pages(refused.state, 2).size(), size_t(1));
            rest_is_read(refused);
            // Checked before the second save, so that a process left over from the first cannot be
            // confused with one started later.
            engine_is_gone();

            const Saved black = analyse_and_save(input, true, tesseract);
            QVERIFY2(black.result, qPrintable(black.error));
            rest_is_read(black);
            // The result holds page indexes from 0, the report holds page numbers from 1, hence
            // {0} here and "1" below. total_pages leaves out the blackened page: 2 - 1 = 1, which
            // the report prints as "1 di 2".
            QCOMPARE(black.result->black_pages, std::set<int>{0});
            QCOMPARE(black.result->report.total_pages, 1);
            QCOMPARE(black.result->report.black_pages, QStringLiteral("1"));
            const QStringList left = places_of(black.output, CODE);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
            auto copy = PdfDocument::open(black.output);
            // A quarter of the size is enough, as only the pixel in the middle is looked at.
            const QImage first = copy->render(0, 0.25);
            QCOMPARE(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::black));
            // The report's sentences may wrap, so line ends are turned into spaces before whole
            // sentences are searched.
            const QString report = PdfDocument::open(report_path_for(black.output))
                                       ->plain_text(0)
                                       .replace(QLatin1Char('\n'), QLatin1Char(' '));
            QVERIFY2(report.contains(QStringLiteral("Pagine elaborate: 1 di 2")), qPrintable(report));
            QVERIFY(report.contains(QStringLiteral("Pagine oscurate per intero: 1 (non lette)")));
            QVERIFY(report.contains(QStringLiteral("La pagina 1 non è stata letta ed è stata oscurata per intero.")));
            // One line for each of the two saves: the page is analysed afresh each time and fails
            // each time.
            QCOMPARE(log.lines_with(QStringLiteral("Errore lettura pagina 1:")).size(), 2);
        }
        engine_is_gone();
        // The log names pages and counts, never a value.
        for (const QString& value : {CODE, other_code, QStringLiteral("RSSMRA"), QStringLiteral("BNCLRA")})
            QVERIFY2(log.lines_with(value).isEmpty(), qPrintable(log.lines_with(value).join(QLatin1Char('\n'))));
    }

    // Words and phrases the user listed to hide are hidden wherever they
    // stand, though no pattern or dictionary finds them: on a text page, a
    // phrase over a line end, and on a scanned page.
    void blacklisted_words_are_hidden()
    {
        DetectionFixture lists({{}, {QStringLiteral("ricorso"), QStringLiteral("Villa Serena")}, {}, {}, {}});
        // The first page breaks the phrase across two lines: "Villa" ends one and "Serena" starts
        // the next. A search line by line would find neither half as the listed phrase.
        const std::vector<FixturePage> pages{
            FixturePage{595, 842,
                        text_at(72, 120, 14, QStringLiteral("Il ricorso riguarda la casa detta Villa")) +
                            text_at(72, 150, 14, QStringLiteral("Serena, in via dei Tigli, e il suo giardino.")),
                        0},
            FixturePage{595, 842, text_at(72, 120, 16, QStringLiteral("Copia del ricorso per Villa Serena")), 0},
        };
        const QString input = scanned_pdf(QStringLiteral("blacklist"), pages, {1});
        const Saved saved = analyse_and_save(input, false, {}, &lists);
        QVERIFY2(saved.result, qPrintable(saved.error));
        QCOMPARE(saved.state.read_pages.at(1), PageSource::Ocr);
        // The words are searched one at a time. Looking for the whole phrase would miss a copy in
        // which only one half of it was covered.
        for (const QString& value : {QStringLiteral("RICORSO"), QStringLiteral("VILLA"), QStringLiteral("SERENA")}) {
            const QStringList left = places_of(saved.output, value);
            QVERIFY2(left.isEmpty(), qPrintable(value + QStringLiteral(": ") + left.join(QLatin1Char(','))));
        }
        // The words around them stay.
        QVERIFY(places_of(saved.output, QStringLiteral("GIARDINO")).contains(QStringLiteral("OCR 1")));
    }

    // Nothing drawn, nothing to read: no engine is needed for blank pages.
    void blank_pages_need_no_engine()
    {
        // Three pages: two with nothing on them, then the plain one with its text layer.
        OnePage blank;
        blank.further_pages = {QByteArray(), PLAIN_PAGE};
        TesseractSettings missing;
        // With no engine to start, any page sent to OCR would be left unread and the save would
        // refuse, as black_out_unread is false.
        missing.program = QStringLiteral("/nonexistent/tesseract");
        const Saved saved = analyse_and_save(write_input(QStringLiteral("bianche.pdf"), build(blank)), false, missing);
        QVERIFY2(saved.result, qPrintable(saved.error));
        QCOMPARE(saved.state.read_pages.at(0), PageSource::Blank);
        QCOMPARE(saved.state.read_pages.at(1), PageSource::Blank);
        QCOMPARE(saved.state.read_pages.at(2), PageSource::TextLayer);
    }

    // A value in the file's name reaches neither the report nor the name
    // proposed for the copy.
    void values_in_the_file_name_are_left_out()
    {
        OnePage page;
        // The same values stand on the page and in the file name. They are detected on the page,
        // and the resulting state is what proposed_output_name works from.
        page.content = show(72, 700, "Il sig. Mario Rossi, codice fiscale " + CODE.toLatin1() + ", chiede.", 14);
        const QString input = write_input(QStringLiteral("ricorso Rossi Mario %1.pdf").arg(CODE), build(page));
        const Saved saved = analyse_and_save(input, false);
        QVERIFY2(saved.result, qPrintable(saved.error));
        // Three hidden values in a row, surname, first name and tax code, shrink to a single mark,
        // so the name does not tell how many there were.
        QCOMPARE(proposed_output_name(input, saved.state), QStringLiteral("ricorso […]_anonimizzato.pdf"));
        QCOMPARE(saved.result->report.original_filename, QStringLiteral("ricorso […].pdf"));
        const QString report = PdfDocument::open(saved.result->report_path)->plain_text(0);
        for (const QString& value : {QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("RSSMRA")})
            QVERIFY2(!report.contains(value, Qt::CaseInsensitive), qPrintable(value));
    }

    void file_name_redaction_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("words apart") << "ricorso Rossi Mario.pdf"
                                     << "ricorso […].pdf";
        // The underscore separates words here, and case is ignored. The separators on both sides
        // of the mark and the year stay.
        QTest::newRow("underscores and case") << "RICORSO_ROSSI_mario_2024.pdf"
                                              << "RICORSO_[…]_2024.pdf";
        // "Rossi" is ticked, but here it is only the start of a longer word, so the name stays as
        // it is.
        QTest::newRow("inside a longer word stays") << "Rossini.pdf"
                                                    << "Rossini.pdf";
        QTest::newRow("tax code") << "cf RSSMRA80A01H501U.pdf"
                                  << "cf […].pdf";
        QTest::newRow("full name with a dot") << "atto mario.rossi.pdf"
                                              << "atto […].pdf";
        QTest::newRow("nothing to hide") << "atto.pdf"
                                         << "atto.pdf";
        QTest::newRow("unticked value stays") << "Bianchi.pdf"
                                              << "Bianchi.pdf";
    }
    // Fills the state by hand, without a document. The entities have no occurrences, so
    // redact_file_name has to work from the values and their ticks alone.
    void file_name_redaction()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DocumentState state;
        const auto add = [&](const QString& type, const QString& value, bool flagged) {
            // The entity and its tick are stored under the same key, made of type and value.
            // Bianchi and Rossi share a type and still get separate entries, which lets one be
            // ticked and the other not.
            state.found_entities.insert_or_assign(entity_key(type, value), EntityData{type, value, {}});
            state.anonymization_flags.insert_or_assign(entity_key(type, value), flagged);
        };
        add(QStringLiteral("nome_dizionario"), QStringLiteral("Mario"), true);
        add(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"), true);
        add(QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), true);
        add(QStringLiteral("codice_fiscale"), CODE, true);
        add(QStringLiteral("cognome_dizionario"), QStringLiteral("Bianchi"), false);
        QCOMPARE(redact_file_name(name, state), expected);
    }

    // A disk that fills up during the save: no success, and neither the copy
    // nor its report is left.
    void full_disk_leaves_nothing()
    {
        OnePage page;
        page.content = CLEAN_TEXT;
        page.further_pages = {PLAIN_PAGE};
        const QString input = write_input(QStringLiteral("disco.pdf"), build(page));
        // A folder of its own, so that the listing at the end shows everything the save left
        // behind and nothing from other tests.
        const QString folder = dir_.filePath(QStringLiteral("pieno"));
        QVERIFY(QDir().mkpath(folder));
        auto doc = PdfDocument::open(input);
        DocumentState state;
        {
            DocumentPipeline pipeline(*doc, 2, state, {});
            pipeline.start();
            pipeline.wait();
            QVERIFY(!pipeline.detect(detection_.sources()).error);
        }
        const QString output = QDir(folder).filePath(QStringLiteral("copia.pdf"));

        // Files may not grow past 4 KB: the copy, with its page picture,
        // does not fit, as on a full disk.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored because by default it ends the process when a write passes the limit.
        // Ignored, the write returns an error that the writer can report.
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit small = old_limit;
        // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
        // limit, but could not restore a hard limit once reduced.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The message is kept and checked after the limit and the signal handler are restored. A
        // failing QVERIFY returns from the test at once, and the 4 KB limit would then hold for
        // the tests that follow.
        QString error;
        try {
            (void)write_anonymized_pdf({*doc, 2, state, 1.0, input, output, {}, detection_.sources()});
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        QVERIFY2(error.contains(QStringLiteral("disco pieno")), qPrintable(error));
        // Hidden files are listed too, so a temporary file left by the save would also be noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFailClosed)
#include "test_fail_closed.moc"

// The analysis core: word tables, Tesseract's TSV, the accessors, page
// ranges, and whole runs with the real Tesseract on pages the test scans.

#include "detection/document_pipeline.h"
#include "document/analysis.h"
#include "document/ocr_words.h"
#include "document/pdf_writer.h"
#include "document/tesseract_runner.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QTest>

#include <limits>

using namespace celanto;
using namespace celanto::ocr;
using celanto::test::FixturePage;

// QTest stores column values as QVariant, so the type has to be registered before
// is_real_ocr_page_data can use it as a column.
Q_DECLARE_METATYPE(OcrData)

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Two lines of 16 point text, the second 40 points below the first. For a page meant to be read
// from its text layer, both lines together must reach the 50 characters that text_layer_threshold
// checks.
FixturePage letter_page(const QString& first_line, const QString& second_line)
{
    FixturePage page;
    page.content = test::text_at(72, 120, 16, first_line) + test::text_at(72, 160, 16, second_line);
    return page;
}

// Starts the workers, turns the event loop until they have ended, and only then moves their
// results into state. A timeout returns before collect(), so state then stays as it was.
void run_to_end(AnalysisRun& run, DocumentState& state, bool compact = false)
{
    run.start();
    // A guard against a hung engine, not a measure of speed.
    QTRY_VERIFY_WITH_TIMEOUT(!run.workers_running(), 300000);
    run.collect(state, compact);
}

}  // namespace

// text_layer_threshold, scanned_pages_are_read_by_tesseract and
// stopping_kills_the_engine_under_way start the real engine, so they need Tesseract installed. The
// others work on ready-made tables, on text layers, or with an engine that must not or cannot
// start.
class TestAnalysis : public QObject {
    Q_OBJECT

private slots:
    void page_ranges_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("workers");
        QTest::addColumn<Ranges>("expected");
        // Ends are exclusive. Each worker gets pages / workers, cut to a whole number, and the
        // last one takes the rest: 10 / 4 is 2, so three workers get two pages and the last gets 6
        // to 10.
        QTest::newRow("10 pages, 4 workers") << 10 << 4 << Ranges{{0, 2}, {2, 4}, {4, 6}, {6, 10}};
        // The share is 1 / 4 = 0, so the first three ranges are empty and the last holds the
        // single page.
        QTest::newRow("1 page, 4 workers") << 1 << 4 << Ranges{{0, 0}, {0, 0}, {0, 0}, {0, 1}};
        QTest::newRow("8 pages, 2 workers") << 8 << 2 << Ranges{{0, 4}, {4, 8}};
        // No pages still gives one range per worker, all empty.
        QTest::newRow("0 pages") << 0 << 2 << Ranges{{0, 0}, {0, 0}};
    }

    void page_ranges()
    {
        QFETCH(int, pages);
        QFETCH(int, workers);
        QFETCH(Ranges, expected);
        // The qualified name is needed because this test method hides the function of the same
        // name.
        QCOMPARE(celanto::page_ranges(pages, workers), expected);
        // The count may differ between machines, so just its bounds are checked.
        const int n = analysis_worker_count();
        QVERIFY(n >= 1 && n <= 4);
    }

    void text_layer_rows_and_their_boxes()
    {
        // Text-layer boxes are already in page points. Left and top are cut to whole numbers, and
        // the extents come from the uncut edges: 40.2 - 10.9 = 29.3 gives 29, 31.1 - 20.5 = 10.6
        // gives 10.
        const OcrWordTable table =
            table_from_words({PdfWord{{10.9, 20.5, 40.2, 31.1}, QStringLiteral("Rossi"), 0, 0, 0}});
        QCOMPARE(table.left, std::vector<int>{10});
        QCOMPARE(table.top, std::vector<int>{20});
        QCOMPARE(table.width, std::vector<int>{29});
        QCOMPARE(table.height, std::vector<int>{10});
        // 100 is the mark of a text-layer word; engine words are kept below it, as
        // tesseract_tsv_rows checks.
        QCOMPARE(table.conf, std::vector<int>{100});
        // The rectangle is rebuilt from the whole numbers, 10 + 29 and 20 + 10, and is not scaled,
        // unlike the engine boxes in accessors_on_table_and_compact_form.
        QCOMPARE(_ocr_rect_index(table, 0), (PageRect{10, 20, 39, 30}));
    }

    // Text a hostile file places far off the page still gives a table, its
    // numbers held within int.
    void text_layer_box_beyond_int()
    {
        const int most = std::numeric_limits<int>::max();
        const OcrWordTable table =
            table_from_words({PdfWord{{-1e12, 5.5, 1e12, 1e300}, QStringLiteral("lontano"), 0, 0, 0}});
        // Converting an out-of-range double to int is undefined in C++, so the values have to be
        // clamped first: -1e12 becomes the smallest int, and the width of 2e12 the largest.
        QCOMPARE(table.left, std::vector<int>{std::numeric_limits<int>::min()});
        QCOMPARE(table.top, std::vector<int>{5});
        QCOMPARE(table.width, std::vector<int>{most});
        QCOMPARE(table.height, std::vector<int>{most});
        // The edges are added as doubles. The right one is -2147483648 + 2147483647 = -1, and the
        // bottom one, 5 + 2147483647, would overflow an int.
        QCOMPARE(_ocr_rect_index(table, 0), (PageRect{-2147483648.0, 5, -1, 5.0 + most}));
    }

    // Boxes of a picture drawn at a lower resolution than OCR_SCALE, brought
    // to OCR image space; a huge page drawn small takes them beyond int.
    void tesseract_boxes_from_a_smaller_picture_data()
    {
        QTest::addColumn<double>("pixels_per_point");
        QTest::addColumn<QByteArray>("box");  // left top width height
        QTest::addColumn<std::vector<int>>("expected");
        const int most = std::numeric_limits<int>::max();
        // At 2 pixels per point the factor is 1 and the numbers pass through untouched, even the
        // negative width.
        QTest::newRow("at OCR_SCALE") << 2.0 << QByteArray("10\t-3\t-5\t7") << std::vector<int>{10, -3, -5, 7};
        // One pixel per point is half the OCR resolution, so positions and extents double: 10
        // becomes 20 and -3 becomes -6.
        QTest::newRow("half") << 1.0 << QByteArray("10\t-3\t5\t7") << std::vector<int>{20, -6, 10, 14};
        // Once scaling takes place, a negative width is held at 0, while the position still
        // scales.
        QTest::newRow("negative extent") << 1.0 << QByteArray("10\t3\t-5\t7") << std::vector<int>{20, 6, 0, 14};
        // The factor is 2 / 0.000001 = 2,000,000. 4000 becomes 8,000,000,000 and is clamped to the
        // int limit, as is its negative, while the height of 1 still fits as 2,000,000.
        QTest::newRow("beyond int") << 1e-6 << QByteArray("4000\t-4000\t4000\t1")
                                    << std::vector<int>{most, std::numeric_limits<int>::min(), most, 2000000};
    }

    void tesseract_boxes_from_a_smaller_picture()
    {
        QFETCH(double, pixels_per_point);
        QFETCH(QByteArray, box);
        QFETCH(std::vector<int>, expected);
        const OcrWordTable table = table_from_tesseract_tsv(
            "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
            "5\t1\t1\t1\t1\t1\t" +
                box + "\t91\tRossi\n",
            pixels_per_point);
        QCOMPARE(table.text, QStringList{QStringLiteral("Rossi")});
        QCOMPARE((std::vector<int>{table.left[0], table.top[0], table.width[0], table.height[0]}), expected);
    }

    void accessors_on_table_and_compact_form()
    {
        OcrWordTable table;
        // A row like the one Tesseract prints for the page itself: no text, confidence -1. It
        // counts in the table's length but must not reach the page text.
        table.append(QString(), 0, 0, 1190, 1684, -1);
        table.append(QStringLiteral("Mario"), 200, 300, 80, 30, 91);
        // Has text but confidence 0, so the page text and the compact form both leave it out.
        table.append(QStringLiteral("rumore"), 10, 10, 10, 10, 0);
        table.append(QStringLiteral("Rossi"), 300, 300, 90, 30, 96);

        QCOMPARE(_ocr_len(table), 4);
        QCOMPARE(_ocr_word(table, 1), QStringLiteral("Mario"));
        // Engine boxes are in image pixels, two per point: 200 and 300 become 100 and 150, and the
        // far edges 280 and 330 become 140 and 165.
        QCOMPARE(_ocr_rect_index(table, 1), (PageRect{100, 150, 140, 165}));
        QCOMPARE(_build_page_text_from_ocr(table), QStringLiteral("Mario Rossi"));
        QVERIFY(!ocr_is_compact(table));

        // Compacting drops the blank and the zero-confidence row, so indexes shift: Mario moves
        // from 1 to 0. An index taken from the full table must not be used on the compact form.
        const CompactOcr compact = _compact_ocr(table);
        QCOMPARE(_ocr_len(compact), 2);
        QVERIFY(ocr_is_compact(compact));
        QCOMPARE(_ocr_word(compact, 0), QStringLiteral("Mario"));
        // The same page rectangle as before, so callers need not know which form they hold.
        QCOMPARE(_ocr_rect_index(compact, 0), (PageRect{100, 150, 140, 165}));
        QCOMPARE(_build_page_text_from_ocr(compact), QStringLiteral("Mario Rossi"));
        // The form is told by the type held, not by its content: without any words it is still
        // compact.
        QVERIFY(ocr_is_compact(CompactOcr{}));
    }

    void is_real_ocr_page_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::addColumn<OcrData>("ocr");
        QTest::addColumn<bool>("real");
        OcrWordTable text_layer = table_from_words({PdfWord{{1, 1, 5, 5}, QStringLiteral("a"), 0, 0, 0}});
        OcrWordTable scanned;
        scanned.append(QString(), 0, 0, 10, 10, -1);
        scanned.append(QStringLiteral("a"), 0, 0, 10, 10, 95);
        OcrWordTable no_conf;
        // Text with no matching confidence entry, so the check may not take the columns to be
        // equally long.
        no_conf.text << QStringLiteral("a");
        // The empty OcrData just fills the column here; the absent flag makes the test pass a null
        // pointer instead.
        QTest::newRow("absent") << true << OcrData{} << false;
        QTest::newRow("empty table") << false << OcrData{OcrWordTable{}} << false;
        QTest::newRow("empty compact") << false << OcrData{CompactOcr{}} << false;
        QTest::newRow("text layer") << false << OcrData{text_layer} << false;
        QTest::newRow("scanned") << false << OcrData{scanned} << true;
        QTest::newRow("no confidences") << false << OcrData{no_conf} << false;
        // Compacting must keep enough to tell the source: the scanned page stays real, and the
        // text layer below stays not real.
        QTest::newRow("compact scanned") << false << OcrData{_compact_ocr(scanned)} << true;
        QTest::newRow("compact text layer") << false << OcrData{_compact_ocr(text_layer)} << false;
    }

    void is_real_ocr_page()
    {
        QFETCH(bool, absent);
        QFETCH(OcrData, ocr);
        QFETCH(bool, real);
        QCOMPARE(_is_real_ocr_page(absent ? nullptr : &ocr), real);
    }

    void tesseract_tsv_rows_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("conf");
        QTest::newRow("structural row") << QByteArray("1\t1\t0\t0\t0\t0\t0\t0\t1190\t1684\t-1\t") << "" << 0 << -1;
        // The fraction of the confidence is cut, so 96.58 gives 96.
        QTest::newRow("word") << QByteArray("5\t1\t1\t1\t1\t1\t200\t300\t80\t30\t96.58\tRossi") << "Rossi" << 200 << 96;
        // An engine confidence of 100 is lowered to 99, since 100 marks text-layer words and the
        // page could otherwise pass for one with a text layer.
        QTest::newRow("hundred kept apart from text layer")
            << QByteArray("5\t1\t1\t1\t1\t2\t5\t5\t5\t5\t100\tvia") << "via" << 5 << 99;
        // Text of blanks alone is trimmed to nothing, yet the row stays in the table with its box
        // and confidence.
        QTest::newRow("blank text") << QByteArray("5\t1\t1\t1\t1\t1\t7\t7\t7\t7\t30.1\t ") << "" << 7 << 30;
        // Unreadable numbers become 0 and the word is kept. Confidence 0 then keeps it out of the
        // page text, as with the noise row in accessors_on_table_and_compact_form.
        QTest::newRow("not numbers") << QByteArray("5\t1\t1\t1\t1\t1\tx\t7\t7\t7\tabc\tparola") << "parola" << 0 << 0;
        // The carriage return would otherwise stay on the last field, which is the word.
        QTest::newRow("CR LF") << QByteArray("5\t1\t1\t1\t1\t1\t1\t2\t3\t4\t90\tfine\r") << "fine" << 1 << 90;
        // Both the position and the confidence are clamped to the limits of int.
        QTest::newRow("beyond int") << QByteArray("5\t1\t1\t1\t1\t1\t3000000000\t2\t3\t4\t-1e12\tfar") << "far"
                                    << std::numeric_limits<int>::max() << std::numeric_limits<int>::min();
    }

    void tesseract_tsv_rows()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, text);
        QFETCH(int, left);
        QFETCH(int, conf);
        const QByteArray tsv =
            "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n" + row +
            "\n";
        const OcrWordTable table = parse_tesseract_tsv(tsv);
        QCOMPARE(table.text.size(), 1);
        QCOMPARE(table.text[0], text);
        QCOMPARE(table.left[0], left);
        QCOMPARE(table.conf[0], conf);
    }

    // What the engine printed is a whole table, or its page was not read.
    void whole_tesseract_tsv_data()
    {
        const QByteArray heading =
            "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
        const QByteArray page = "1\t1\t0\t0\t0\t0\t0\t0\t1190\t1684\t-1\t\n";
        const QByteArray word = "5\t1\t1\t1\t1\t1\t200\t300\t80\t30\t96.58\tRossi\n";
        QTest::addColumn<QByteArray>("tsv");
        QTest::addColumn<bool>("whole");
        // A page without words still prints its page row, which sets a blank page apart from
        // output that stopped after the heading.
        QTest::newRow("blank page") << heading + page << true;
        QTest::newRow("one word") << heading + page + word << true;
        QTest::newRow("CR LF lines") << QByteArray(heading + page + word).replace("\n", "\r\n") << true;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("heading only") << heading << false;
        QTest::newRow("no heading") << page + word << false;
        // Just the final line break is gone and all the fields are there, but without it nobody
        // can tell whether the last word was cut.
        QTest::newRow("last line cut") << heading + page + word.chopped(1) << false;
        // This row has 8 of the 12 fields.
        QTest::newRow("row cut short") << heading + page + "5\t1\t1\t1\t1\t1\t200\t300\n" << false;
        // The parser would turn the x into 0 and go on, as tesseract_tsv_rows shows; this check is
        // stricter and refuses the whole output.
        QTest::newRow("row not numbers") << heading + page + "5\t1\t1\t1\t1\t1\tx\t300\t80\t30\t96\tRossi\n" << false;
        QTest::newRow("blank line") << heading + page + "\n" + word << false;
        QTest::newRow("text") << QByteArray("Tesseract Open Source OCR Engine\n") << false;
    }

    void whole_tesseract_tsv()
    {
        QFETCH(QByteArray, tsv);
        QFETCH(bool, whole);
        QCOMPARE(is_whole_tesseract_tsv(tsv), whole);
    }

    void text_layer_threshold_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("by_ocr");
        // The limit is inclusive: 50 characters are enough for the text layer, 49 send the page to
        // the engine.
        QTest::newRow("49 characters: OCR") << 49 << true;
        QTest::newRow("50 characters: text layer") << 50 << false;
    }

    void text_layer_threshold()
    {
        QFETCH(int, length);
        QFETCH(bool, by_ocr);
        FixturePage page;
        // One unbroken run of x, so the length of the page's text is exactly the number under
        // test. At 49 the engine must make out a word in the drawn page for it to count as real
        // OCR.
        page.content = test::text_at(72, 100, 10, QString(length, QLatin1Char('x')));
        auto doc =
            PdfDocument::open(test::write_temp_file(QStringLiteral("t%1.pdf").arg(length), test::build_pdf({page})));
        const OcrData data{read_page(*doc, 0, TesseractRunner{}).table};
        QCOMPARE(_is_real_ocr_page(&data), by_ocr);
    }

    void scanned_pages_are_read_by_tesseract()
    {
        const std::vector<FixturePage> pages = {
            letter_page(QStringLiteral("Tribunale Ordinario di Milano"), QStringLiteral("Sentenza del giudice Rossi")),
            letter_page(QStringLiteral("Questa pagina ha un vero strato di testo"),
                        QStringLiteral("con abbastanza caratteri per non usare OCR")),
        };
        // Page 0 becomes a picture and page 1 keeps its text, so one run goes both ways.
        const QString path = test::scanned_pdf(QStringLiteral("mixed"), pages, {0});
        auto doc = PdfDocument::open(path);
        int progress_calls = 0;
        std::mutex progress_mutex;
        // The callback may come from several workers at once, hence the mutex. The count is read
        // without it further down, after run_to_end has seen the workers end.
        AnalysisRun run(*doc, 2, [&](int) {
            std::lock_guard<std::mutex> lock(progress_mutex);
            ++progress_calls;
        });
        DocumentState state;
        run_to_end(run, state);
        QCOMPARE(run.pages_collected(), 2);
        QCOMPARE(progress_calls, 2);

        const OcrData& scanned = state.page_ocr_data.at(0);
        QVERIFY(_is_real_ocr_page(&scanned));
        QVERIFY(!_is_real_ocr_page(&state.page_ocr_data.at(1)));
        QVERIFY2(state.page_texts.at(0).contains(QStringLiteral("Tribunale")), qPrintable(state.page_texts.at(0)));
        QVERIFY(state.page_texts.at(0).contains(QStringLiteral("Rossi")));
        // Lines are joined with spaces, so text running over a line end can be searched as one
        // string.
        QVERIFY(!state.page_texts.at(0).contains(QLatin1Char('\n')));

        // The recognised word's box, in page space, covers the printed word.
        const auto printed =
            PdfDocument::open(test::write_temp_file(QStringLiteral("mixed_text.pdf"), test::build_pdf(pages)))
                ->search(0, QStringLiteral("Tribunale"));
        // The same pages saved as plain text give the true place of the word, against which the
        // engine's box is measured.
        QCOMPARE(int(printed.size()), 1);
        const PageRect expected = printed[0][0];
        bool found = false;
        // The full table also holds rows without words, so the word is looked for by its text, not
        // at a fixed index.
        for (int i = 0; i < _ocr_len(scanned); ++i) {
            if (_ocr_word(scanned, i) != QLatin1String("Tribunale"))
                continue;
            found = true;
            const PageRect box = _ocr_rect_index(scanned, i);
            // Left and right must agree to within 3 points. For the height an overlap is enough,
            // as the two sources need not measure a letter's height alike.
            QVERIFY2(qAbs(box.x0 - expected.x0) < 3 && qAbs(box.x1 - expected.x1) < 3,
                     qPrintable(QString::number(box.x0)));
            QVERIFY(box.y0 < expected.y1 && box.y1 > expected.y0);
        }
        // Without this the test would pass when the word was not found and the loop compared
        // nothing.
        QVERIFY(found);
    }

    void failing_engine_leaves_pages_empty_and_goes_on()
    {
        const std::vector<FixturePage> pages = {
            letter_page(QStringLiteral("Pagina scansionata"), QStringLiteral("uno")),
            letter_page(QStringLiteral("Pagina scansionata"), QStringLiteral("due"))};
        auto doc = PdfDocument::open(test::scanned_pdf(QStringLiteral("no_engine"), pages, {0, 1}));
        TesseractSettings missing;
        // A path that cannot be started makes each reading fail, whether or not Tesseract is
        // installed.
        missing.program = QStringLiteral("/nonexistent/tesseract");
        AnalysisRun run(*doc, 2, {}, missing, 2);
        DocumentState state;
        run_to_end(run, state, true);
        // A page whose reading failed is still collected, with empty text and an empty table, so
        // one failure does not hold up the rest.
        QCOMPARE(run.pages_collected(), 2);
        QCOMPARE(state.page_texts.at(0), QString());
        QCOMPARE(state.page_texts.at(1), QString());
        QCOMPARE(_ocr_len(state.page_ocr_data.at(0)), 0);
        // Even an empty result takes the compact form when run_to_end asks for it.
        QVERIFY(ocr_is_compact(state.page_ocr_data.at(0)));
    }

    // Why a page whose reading threw stays unread, as the save names it.
    void reading_failures_name_their_reason()
    {
        QCOMPARE(unread_reason_of(OcrError(OcrError::Reason::EngineMissing, QStringLiteral("x"))),
                 UnreadReason::EngineMissing);
        QCOMPARE(unread_reason_of(OcrError(OcrError::Reason::TimedOut, QStringLiteral("x"))), UnreadReason::TimedOut);
        QCOMPARE(unread_reason_of(OcrError(OcrError::Reason::Failed, QStringLiteral("x"))), UnreadReason::EngineFailed);
        QCOMPARE(unread_reason_of(OcrError(OcrError::Reason::Cancelled, QStringLiteral("x"))), UnreadReason::Cancelled);
        // A page too large to draw and memory running out share one reason.
        QCOMPARE(unread_reason_of(PageTooLargeError(0, 1'000'000'000)), UnreadReason::TooLarge);
        QCOMPARE(unread_reason_of(std::bad_alloc()), UnreadReason::TooLarge);
        // The type of the exception decides, not its message: the word overflow here does not turn
        // it into TooLarge.
        QCOMPARE(unread_reason_of(PdfError(1, QStringLiteral("exception stack overflow"))), UnreadReason::Damaged);
        QCOMPARE(unread_reason_of(std::runtime_error("x")), UnreadReason::Damaged);
    }

    // A cancelled run leaves the pages it did not reach unread, as
    // cancelled; the pages read are recorded with how they were read.
    void cancelled_pages_stay_unread()
    {
        std::vector<FixturePage> pages;
        for (int i = 0; i < 6; ++i)
            pages.push_back(letter_page(QStringLiteral("Pagina di testo numero %1 con parecchie parole").arg(i + 1),
                                        QStringLiteral("e una seconda riga")));
        auto doc = PdfDocument::open(test::write_temp_file(QStringLiteral("six.pdf"), test::build_pdf(pages)));
        DocumentState state;
        // The callback has to reach the pipeline that is being built with it, so it goes through
        // this pointer, which is set before start().
        DocumentPipeline* handle = nullptr;
        PipelineSettings settings;
        // A single worker reads the pages in order and one at a time, so stopping at the second
        // leaves exactly pages 0 and 1 read. With more, another page could be finished in the
        // meantime.
        settings.workers = 1;
        DocumentPipeline pipeline(*doc, 6, state, settings, [&](int read, int) {
            if (read == 2)
                handle->stop();
        });
        handle = &pipeline;
        pipeline.start();
        pipeline.wait();
        QVERIFY(pipeline.cancelled());
        QCOMPARE(pipeline.pages_read(), 2);
        QCOMPARE(pipeline.pages_unread(), 4);
        QCOMPARE(state.read_pages, (std::map<int, PageSource>{{0, PageSource::TextLayer}, {1, PageSource::TextLayer}}));
        const std::map<int, UnreadReason> unread = unread_pages(state, 6);
        QCOMPARE(int(unread.size()), 4);
        for (const auto& [page, reason] : unread)
            QCOMPARE(reason, UnreadReason::Cancelled);
        // Page numbers count from 0 inside and from 1 in the text, so 2 to 5 are shown as one
        // range, 3-6.
        QCOMPARE(unread_pages_text(unread), QStringLiteral("3-6 (analisi annullata)"));

        // Reading only those pages again completes the document.
        PipelineSettings again;
        // The second run takes the indexes counted from 0 and fills the same state. Its own count
        // is 4, while the state then holds all six pages.
        again.pages = {2, 3, 4, 5};
        DocumentPipeline rest(*doc, 6, state, again);
        rest.start();
        rest.wait();
        QCOMPARE(rest.pages_read(), 4);
        QVERIFY(unread_pages(state, 6).empty());
        QCOMPARE(int(state.page_texts.size()), 6);
    }

    // Stopping kills the engines under way and returns without waiting for
    // them: their pages are not read, not queued, and count as cancelled.
    void stopping_kills_the_engine_under_way()
    {
        const std::vector<FixturePage> pages = {
            letter_page(QStringLiteral("Pagina scansionata"), QStringLiteral("Tribunale Ordinario di Milano"))};
        auto doc = PdfDocument::open(test::scanned_pdf(QStringLiteral("ferma"), pages, {0}));
        DocumentState state;
        // Atomic because the callback may run on another thread than the test.
        std::atomic<int> counted{0};
        DocumentPipeline pipeline(*doc, 1, state, {}, [&counted](int, int) { ++counted; });
        pipeline.start();
        // Waits until the engine's process is seen. Stopping earlier could cancel the page before
        // an engine existed, and the kill would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(test::child_processes_named("tesseract") == 1, 300000);
        pipeline.stop();
        // Checked before wait(), so it is stop() that must end the process.
        QTRY_COMPARE(test::child_processes_named("tesseract"), 0);
        pipeline.wait();
        QCOMPARE(counted.load(), 0);
        QCOMPARE(pipeline.pages_collected(), 0);
        QCOMPARE(pipeline.pages_read(), 0);
        QVERIFY(state.read_pages.empty());
        QVERIFY(state.page_texts.empty());
        // A single page is shown as a plain number, not as a range.
        QCOMPARE(unread_pages_text(unread_pages(state, 1)), QStringLiteral("1 (analisi annullata)"));
    }

    // A cancel already given starts no engine.
    void recognising_after_a_cancel_starts_nothing()
    {
        // The flag is set before the call, so recognise() has to look at it before it starts a
        // process.
        const std::atomic<bool> cancel{true};
        QImage picture(100, 100, QImage::Format_RGB888);
        picture.fill(Qt::white);
        try {
            (void)TesseractRunner().recognise(picture, OCR_SCALE, &cancel);
            // Reached when recognise() returns normally, which would mean the cancel was ignored.
            QFAIL("no error");
        } catch (const OcrError& error) {
            QCOMPARE(error.reason(), OcrError::Reason::Cancelled);
        }
        QCOMPARE(test::child_processes_named("tesseract"), 0);
    }

    void stopping_keeps_what_was_collected()
    {
        std::vector<FixturePage> pages;
        for (int i = 0; i < 10; ++i)
            pages.push_back(letter_page(QStringLiteral("Pagina di testo numero %1 con parecchie parole").arg(i + 1),
                                        QStringLiteral("e una seconda riga")));
        auto doc = PdfDocument::open(test::write_temp_file(QStringLiteral("ten.pdf"), test::build_pdf(pages)));
        std::atomic<int> done{0};
        AnalysisRun* handle = nullptr;
        // One worker again makes the count exact: the third page's callback stops the run, and no
        // other thread can add a fourth.
        AnalysisRun run(
            *doc, 10,
            [&](int) {
                if (++done == 3)
                    handle->stop();
            },
            {}, 1);
        handle = &run;
        DocumentState state;
        // Collecting comes after the stop, so this shows that results already queued survive it.
        run_to_end(run, state);
        QCOMPARE(run.pages_collected(), 3);
        QCOMPARE(int(state.page_texts.size()), 3);
    }
};

// These tests show no window, so a core application without a display is enough; its event loop
// still serves the QTRY checks.
QTEST_GUILESS_MAIN(TestAnalysis)
#include "test_analysis.moc"

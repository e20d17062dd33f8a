// The report beside the anonymised PDF, read back through the real PDF layer:
// digests, the absence of entity values, the layout at its stated baselines
// and colours, the logo and its absence.

#include "base/environment.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "output/anonymized_pdf_writer.h"
#include "output/report_writer.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/readable_copy.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>

using namespace celanto;
using celanto::test::read_file;
using celanto::test::FixturePage;

namespace {

// The maker's web site as shipped, and the given logo (none when empty).
ReportBranding branding(const QString& logo)
{
    return {logo, service_addresses(QString()).website_url};
}

// Reads the file from disk and gives its digest as 64 lowercase hex digits, the form in which the
// report is searched for it.
QString sha256_of(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(read_file(path), QCryptographicHash::Sha256).toHex());
}

// Fixed figures, so that the layout tests can name exact words and positions. The totals agree
// with the two rows of statistics: 2 + 1 = 3 entities and 5 + 1 = 6 occurrences. Without
// statistics those fields keep their defaults, while the two manual rectangles remain.
ReportData sample_data(bool with_stats)
{
    ReportData data;
    data.version = QStringLiteral("1.3.1.1");
    data.timestamp = QStringLiteral("27/02/2026 14:03:09");
    data.original_filename = QStringLiteral("atto.pdf");
    data.original_path = QStringLiteral("/tmp/atto.pdf");
    data.original_size_mb = 0.0123;
    // A hex SHA-256 digest has 64 characters, so this takes up the real width. The output's digest
    // uses another letter, which lets the layout table tell the two rows apart.
    data.original_hash = QString(64, QLatin1Char('a'));
    data.output_filename = QStringLiteral("atto_anonimizzato.pdf");
    data.output_path = QStringLiteral("/tmp/atto_anonimizzato.pdf");
    data.output_size_mb = 0.01388;
    // Negative because the output grew: (0.0123 - 0.01388) / 0.0123 is about -12.846 %. The
    // wording for the reader, set below, gives the growth without a sign.
    data.reduction_pct = -12.846;
    data.size_change = QStringLiteral("12 KB → 14 KB");
    data.size_comparison = QStringLiteral("più grande del 12,8%");
    data.output_hash = QString(64, QLatin1Char('b'));
    data.total_pages = 3;
    data.orientation_info = QStringLiteral("2 verticali, 1 orizzontali");
    data.manual_count = 2;
    if (with_stats) {
        data.entity_type_stats[QStringLiteral("Nomi (dizionario)")] = EntityTypeCount{2, 5};
        data.entity_type_stats[QStringLiteral("Codici fiscali")] = EntityTypeCount{1, 1};
        data.auto_entity_types_count = 2;
        data.auto_entities_total = 3;
        data.auto_occurrences_total = 6;
    }
    return data;
}

// Baseline of a word from its box: MuPDF's character boxes reach a fixed
// fraction of the font size below the baseline, measured once here.
double descent_per_point()
{
    // The lambda runs on the first call and the static keeps its result, so the calibration file
    // is written once per process.
    static const double ratio = [] {
        PdfWriter writer;
        // The word is set at 10 points on baseline 100. What its box reaches below 100, divided by
        // 10, is therefore the descent for one point of size: a box ending at 102.5 would give
        // 0.25.
        writer.insert_text(writer.new_page(300, 300), QPointF(20, 100), QStringLiteral("Misura"), 10, Qt::black);
        const QString path = test::write_temp_file(QStringLiteral("calibration.pdf"), writer.save());
        const PdfWord word = PdfDocument::open(path)->words(0).front();
        return (word.box.y1 - 100) / 10;
    }();
    return ratio;
}

// The size must be the one the word was set in, since the descent grows with it. With a ratio of
// 0.25, a 9 point word has its baseline 2.25 above the bottom of its box.
double baseline_of(const PdfWord& word, double size)
{
    return word.box.y1 - descent_per_point() * size;
}

// The n-th word with this text, in content order.
std::optional<PdfWord> nth_word(const std::vector<PdfWord>& words, const QString& text, int n)
{
    // The count starts at 0 and goes down on a match alone, because && does not reach n-- for
    // other words. With n = 1 the first match lowers it to 0 and the second is returned.
    for (const PdfWord& word : words)
        if (word.text == text && n-- == 0)
            return word;
    // Reached when the page holds n or fewer such words.
    return std::nullopt;
}

// Writes a PNG of one opaque red that fills the whole picture, so that the logo's edges on the
// rendered page can be probed by colour.
QString write_logo(const QString& name, QSize size)
{
    QImage logo(size, QImage::Format_ARGB32);
    // A new QImage has undefined content until it is filled.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(200, 0, 0));
    painter.end();
    const QString path = QDir(test::output_dir()).filePath(name);
    logo.save(path);
    return path;
}

// The names are fixed, so a later run or test using the same name replaces the file. A test that
// reads a report has to generate it first, whatever an earlier test left there.
QString report_path(const QString& name)
{
    return QDir(test::output_dir()).filePath(name);
}

}  // namespace

// The first test runs the whole anonymisation. Most of the others call the report generator
// directly with sample data, reopen the file and look at its words, text, pixels or bytes. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void report_of_a_real_run_has_true_digests_and_no_values()
    {
        FixturePage first;
        first.content = test::text_at(72, 100, 12, QStringLiteral("Mario Rossi RSSMRA80A01H501U"));
        FixturePage second;
        second.content = test::text_at(72, 100, 12, QStringLiteral("Via Zanetti 4, Milano"));
        const QString input =
            test::write_temp_file(QStringLiteral("certificato.pdf"), test::build_pdf({first, second}));
        auto doc = PdfDocument::open(input);

        DocumentState state;
        // Lists a value as found and ticked, under one key in both maps. Its rectangle is the
        // first one of the first hit, so the value has to stand on the given page, counted from 0;
        // front() on an empty result would be undefined.
        const auto add = [&](const QString& type, const QString& value, int page) {
            const PageRect rect = doc->search(page, value).front().front();
            state.found_entities.insert_or_assign(entity_key(type, value),
                                                  EntityData{type, value, {EntityOccurrence{page, 0, 0, rect}}});
            state.anonymization_flags.insert_or_assign(entity_key(type, value), true);
        };
        add(QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"), 0);
        add(QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U"), 0);
        // A type typed by hand in the manual-entity window.
        add(QStringLiteral("Zanetti"), QStringLiteral("Via Zanetti 4"), 1);

        state.read_pages = {{0, PageSource::TextLayer}, {1, PageSource::TextLayer}};
        const test::DetectionFixture detection({});
        const QString output = report_path(QStringLiteral("certificato_anonimizzato.pdf"));
        const AnonymizationResult result = write_anonymized_pdf(AnonymizationJob{
            *doc, 2, state, 1.0, input, output, ReportBranding::of(Environment::from_process()), detection.sources()});
        // Checked before the path is used: a run without a report would otherwise show up as an
        // error in opening it.
        QVERIFY(result.report_written);
        // The report's name is the output's base name with _report added.
        QCOMPARE(result.report_path, report_path(QStringLiteral("certificato_anonimizzato_report.pdf")));

        auto report = PdfDocument::open(result.report_path);
        QCOMPARE(report->page_count(), 1);
        const QString text = report->plain_text(0);
        // The digests are taken again from the files as they now lie on disk. The output's can
        // match only if the report took it from the finished file. Finding it in one piece also
        // means the 64 digits were not broken over two lines.
        QVERIFY(text.contains(sha256_of(input)));
        QVERIFY(text.contains(sha256_of(output)));
        QCOMPARE(result.report.original_hash, sha256_of(input));
        QCOMPARE(result.report.output_hash, sha256_of(output));
        // Parts of the values are searched, regardless of case, so that a shortened or respelled
        // value is caught too. Zanetti is here twice over: it is part of a value and also the name
        // of the type entered by hand, which must not be printed as a row label.
        for (const QString& value :
             {QStringLiteral("Mario"), QStringLiteral("Rossi"), QStringLiteral("RSSMRA"), QStringLiteral("Zanetti")})
            QVERIFY2(!text.contains(value, Qt::CaseInsensitive), qPrintable(value));
        // Label and value are separate lines of text.
        QVERIFY(text.contains(QStringLiteral("Entità manuali:\n1 entità, 1 occorrenza")));
        // The internal type names appear as headings for the reader: nome_proprio becomes Nomi
        // propri.
        QVERIFY(text.contains(QStringLiteral("Nomi propri:\n1 entità, 1 occorrenza")));
        QVERIFY(text.contains(QStringLiteral("Codici fiscali:\n1 entità, 1 occorrenza")));
        // A picture to look at; no check depends on it.
        report->render(0, 1.5).save(QDir(test::output_dir()).filePath(QStringLiteral("report_real_run.png")));
    }

    // The columns nth, size, baseline and x give which equal word is meant, counted from 0, its
    // font size, and its place in points from the top left. An x of -1 marks a word inside a line,
    // whose left edge depends on the text before it. Rows follow one rhythm: 13 points from row to
    // row, 21 from a section's last row to the next heading, 16 from the heading to its first row,
    // as in 152, 165, 178, 199, 215.
    void rows_sit_at_their_baselines_data()
    {
        QTest::addColumn<bool>("with_stats");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("nth");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("x");

        // The left edge of the value column; labels start at the margin, 50.
        const double value_x = 225;
        QTest::newRow("product name") << true << "Celanto" << 0 << 22.0 << 50.0 << 50.0;
        QTest::newRow("version line") << true << "v.1.3.1.1" << 0 << 8.0 << 72.0 << 50.0;
        QTest::newRow("certificate title") << true << "CERTIFICATO" << 0 << 14.0 << 96.0 << 50.0;
        QTest::newRow("date line") << true << "27/02/2026" << 0 << 9.0 << 114.0 << -1.0;
        QTest::newRow("original section") << true << "DOCUMENTO" << 0 << 10.0 << 136.0 << 50.0;
        QTest::newRow("original name label") << true << "Nome" << 0 << 9.0 << 152.0 << 50.0;
        QTest::newRow("original name value") << true << "atto.pdf" << 0 << 9.0 << 152.0 << value_x;
        QTest::newRow("original size") << true << "12" << 0 << 9.0 << 165.0 << value_x;
        QTest::newRow("original digest") << true << QString(64, 'a') << 0 << 9.0 << 178.0 << value_x;
        // The second word DOCUMENTO on the page; the heading of the original's section is number
        // 0.
        QTest::newRow("output section") << true << "DOCUMENTO" << 1 << 10.0 << 199.0 << 50.0;
        QTest::newRow("output name") << true << "atto_anonimizzato.pdf" << 0 << 9.0 << 215.0 << value_x;
        QTest::newRow("size change, from the input") << true << "da" << 0 << 9.0 << 228.0 << value_x;
        QTest::newRow("size change, output") << true << "14" << 0 << 9.0 << 228.0 << -1.0;
        QTest::newRow("size compared, never negative") << true << "più" << 0 << 9.0 << 241.0 << value_x;
        QTest::newRow("output digest") << true << QString(64, 'b') << 0 << 9.0 << 254.0 << value_x;
        QTest::newRow("details section") << true << "DETTAGLI" << 0 << 10.0 << 275.0 << 50.0;
        QTest::newRow("pages") << true << "Pagine" << 0 << 9.0 << 291.0 << 50.0;
        QTest::newRow("format") << true << "A4" << 0 << 9.0 << 304.0 << value_x;
        QTest::newRow("orientation") << true << "verticali," << 0 << 9.0 << 317.0 << -1.0;
        QTest::newRow("jpeg quality") << true << "85%" << 0 << 9.0 << 330.0 << value_x;
        QTest::newRow("summary section") << true << "RIEPILOGO" << 0 << 10.0 << 351.0 << 50.0;
        QTest::newRow("types") << true << "Tipi" << 0 << 9.0 << 367.0 << 50.0;
        QTest::newRow("entities") << true << "Totale" << 0 << 9.0 << 380.0 << 50.0;
        QTest::newRow("occurrences") << true << "Totale" << 1 << 9.0 << 393.0 << 50.0;
        QTest::newRow("manual rectangles") << true << "Rettangoli" << 0 << 9.0 << 406.0 << 50.0;
        QTest::newRow("distribution section") << true << "DISTRIBUZIONE" << 0 << 10.0 << 427.0 << 50.0;
        QTest::newRow("privacy note") << true << "(I" << 0 << 7.5 << 443.0 << 50.0;
        // Type rows are indented by 10 points. The type with 5 occurrences is expected before the
        // one with 1, so this row and the one for Codici fix the order too.
        QTest::newRow("first type row, indented") << true << "Nomi" << 0 << 9.0 << 455.0 << 60.0;
        // The fourth "2" standing alone: before it come the orientation (2 verticali), the number
        // of types and the manual rectangles. A further lone 2 higher up in the sample would shift
        // this index.
        QTest::newRow("first type counts") << true << "2" << 3 << 9.0 << 455.0 << value_x;
        QTest::newRow("second type row") << true << "Codici" << 0 << 9.0 << 468.0 << 60.0;
        QTest::newRow("statement after the rows") << true << "NOTE" << 0 << 10.0 << 489.0 << 50.0;
        QTest::newRow("first statement line") << true << "Il" << 0 << 8.0 << 505.0 << 50.0;
        // Statement lines are 11 points apart: 505 + 4 * 11 = 549.
        QTest::newRow("fifth statement line") << true << "Il" << 1 << 8.0 << 549.0 << 50.0;
        // The footer is tied to the bottom of the page, 45 points above 841.89. The last row of
        // the table expects the same place in the shorter report.
        QTest::newRow("footer version") << true << "Celanto" << 1 << 7.0 << 796.89 << 50.0;
        QTest::newRow("footer address") << true << "www.velisto.example" << 0 << 7.0 << 796.89 << 445.276;
        // Without the distribution section the statement takes that section's place at 427, and
        // its sixth line comes at 443 + 5 * 11 = 498.
        QTest::newRow("manual only: statement at 427") << false << "NOTE" << 0 << 10.0 << 427.0 << 50.0;
        QTest::newRow("manual only: first line") << false << "Il" << 0 << 8.0 << 443.0 << 50.0;
        QTest::newRow("manual only: last line") << false << "L'elenco" << 0 << 8.0 << 498.0 << 50.0;
        QTest::newRow("manual only: footer") << false << "Celanto" << 1 << 7.0 << 796.89 << 50.0;
    }
    void rows_sit_at_their_baselines()
    {
        QFETCH(bool, with_stats);
        QFETCH(QString, word);
        QFETCH(int, nth);
        QFETCH(double, size);
        QFETCH(double, baseline);
        QFETCH(double, x);
        const QString path =
            report_path(with_stats ? QStringLiteral("report_layout.pdf") : QStringLiteral("report_manual_only.pdf"));
        _generate_report_pdf(path, sample_data(with_stats), branding(QString()));
        const auto words = PdfDocument::open(path)->words(0);
        const std::optional<PdfWord> found = nth_word(words, word, nth);
        QVERIFY2(found.has_value(), qPrintable(word));
        // The measured baseline goes into the message, so a moved row can be read off the failure.
        QVERIFY2(qAbs(baseline_of(*found, size) - baseline) < 0.05,
                 qPrintable(QString::number(baseline_of(*found, size))));
        // A negative x means the position is not compared.
        if (x >= 0)
            QVERIFY2(qAbs(found->box.x0 - x) < 0.05, qPrintable(QString::number(found->box.x0)));
    }

    // Long page lists, in the rows and in the statement, go on over further
    // lines: no word runs past the right margin and every page is named, up
    // to six lines a row.
    void long_page_lists_wrap_inside_the_margin()
    {
        QStringList odd;
        // The odd numbers 1 to 119, sixty of them. Being odd, no two are neighbours that could be
        // drawn together into a range.
        for (int page = 1; page < 120; page += 2)
            odd << QString::number(page);
        const QString list = odd.join(QStringLiteral(", "));
        ReportData data = sample_data(true);
        data.black_pages = list;
        // Past six lines a list is cut, and says so.
        QStringList every;
        // Three hundred numbers, up to 599: too many for six lines.
        for (int page = 1; page < 600; page += 2)
            every << QString::number(page);
        data.drawn_ink_pages = every.join(QStringLiteral(", "));
        data.drawn_ink_page_count = int(every.size());
        data.text_kept_option = true;
        data.redacted_vector_pages = list;
        data.picture_pages = QStringLiteral("2, 4");
        data.pages_with_black_lines = list;
        const QString path = report_path(QStringLiteral("report_long_lists.pdf"));
        _generate_report_pdf(path, data, branding(QString()));
        const auto words = PdfDocument::open(path)->words(0);
        // A multi-hash keeps an entry for each time a number is seen, so count() tells how often a
        // page is named.
        QMultiHash<QString, double> seen;
        for (const PdfWord& word : words) {
            // The page is 595.276 wide with a margin of 50; half a point is allowed for the
            // character boxes, which makes the limit 545.776.
            QVERIFY2(word.box.x1 <= 595.276 - 50 + 0.5, qPrintable(QStringLiteral("%1 ends at %2")
                                                                        .arg(word.text)
                                                                        .arg(word.box.x1)));
            QVERIFY2(word.box.y1 <= 841.89, qPrintable(word.text));
            // Keeps the digits alone, so that "13," from a list counts as 13. Words without a
            // digit become empty and are passed over.
            QString bare = word.text;
            bare.remove(QRegularExpression(QStringLiteral("[^0-9]")));
            if (!bare.isEmpty())
                seen.insert(bare, word.box.y0);
        }
        // Each page number in each of the four lists that fit: the row and
        // the statement of unread pages, kept text, blacked-out lines.
        for (const QString& page : odd)
            QVERIFY2(seen.count(page) >= 4, qPrintable(page));
        const QString text = PdfDocument::open(path)->plain_text(0);
        QVERIFY(text.contains(QStringLiteral("Pagine in immagine:\n2, 4")));
        // The mark of the cut list. The 599 sought next is that list's last number, and so the
        // first to go when the end is cut.
        QVERIFY(text.contains(QStringLiteral(" …")));
        QVERIFY(!text.contains(QStringLiteral("599")));
    }

    void distribution_section_only_with_flagged_entities()
    {
        const QString with = report_path(QStringLiteral("report_layout.pdf"));
        const QString without = report_path(QStringLiteral("report_manual_only.pdf"));
        _generate_report_pdf(with, sample_data(true), branding(QString()));
        _generate_report_pdf(without, sample_data(false), branding(QString()));
        QVERIFY(PdfDocument::open(with)->plain_text(0).contains(QStringLiteral("DISTRIBUZIONE PER TIPO DI ENTITÀ")));
        const QString text = PdfDocument::open(without)->plain_text(0);
        QVERIFY(!text.contains(QStringLiteral("DISTRIBUZIONE")));
        QVERIFY(!text.contains(QStringLiteral("privacy)")));
        // Rectangles drawn by hand are counted apart from the entities, so their row stays when
        // there are no statistics.
        QVERIFY(text.contains(QStringLiteral("Rettangoli manuali applicati:\n2")));
        QVERIFY(text.contains(QStringLiteral("Formato output:\nA4 (210 × 297 mm / 297 × 210 mm)")));
        QVERIFY(
            text.contains(QStringLiteral("Il report è generato automaticamente e attesta le operazioni effettuate.")));
    }

    // Pages whose drawing was read besides their text layer are named, and
    // only when there are some.
    void pages_read_from_their_drawing()
    {
        const QString with = report_path(QStringLiteral("report_drawn_ink.pdf"));
        ReportData data = sample_data(true);
        // The count and the list are separate fields and have to agree: 1, 4-5 stands for three
        // pages. The row shows both.
        data.drawn_ink_page_count = 3;
        data.drawn_ink_pages = QStringLiteral("1, 4-5");
        _generate_report_pdf(with, data, branding(QString()));
        QVERIFY(
            PdfDocument::open(with)->plain_text(0).contains(QStringLiteral("Pagine lette anche con OCR:\n3 (1, 4-5)")));
        const QString without = report_path(QStringLiteral("report_no_drawn_ink.pdf"));
        _generate_report_pdf(without, sample_data(true), branding(QString()));
        QVERIFY(!PdfDocument::open(without)->plain_text(0).contains(QStringLiteral("Pagine lette anche con OCR")));
    }

    void colours_and_rules_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("product name, dark") << "Celanto" << 0 << QColor::fromRgbF(0.1f, 0.1f, 0.3f);
        QTest::newRow("section title, mid") << "RIEPILOGO" << 0 << QColor::fromRgbF(0.25f, 0.25f, 0.45f);
        QTest::newRow("row label, light") << "Orientamento:" << 0 << QColor::fromRgbF(0.5f, 0.5f, 0.65f);
        QTest::newRow("value, body") << "atto_anonimizzato.pdf" << 0 << QColor::fromRgbF(0.15f, 0.15f, 0.15f);
    }
    void colours_and_rules()
    {
        QFETCH(QString, word);
        QFETCH(int, nth);
        QFETCH(QColor, colour);
        const QString path = report_path(QStringLiteral("report_colours.pdf"));
        _generate_report_pdf(path, sample_data(true), branding(QString()));
        auto doc = PdfDocument::open(path);
        // At four pixels a point the strokes are thick enough to hold pixels of full ink. At a
        // small scale, smoothing would mix the colour with the white of the page.
        const double scale = 4;
        const QImage page = doc->render(0, scale);
        const PdfWord found = *nth_word(doc->words(0), word, nth);
        // The darkest pixel inside the word is solid ink of the text colour.
        QColor darkest(Qt::white);
        // Word boxes are in points and pixels are points times the scale, so a box from 100 to 109
        // covers the pixel rows 400 to 435.
        for (int y = int(found.box.y0 * scale); y < int(found.box.y1 * scale); ++y)
            for (int x = int(found.box.x0 * scale); x < int(found.box.x1 * scale); ++x)
                if (qGray(page.pixel(x, y)) < qGray(darkest.rgb()))
                    darkest = page.pixelColor(x, y);
        // Three steps of 255 per channel leave room for rounding between the PDF's fractions and
        // the rendered bytes.
        QVERIFY2(qAbs(darkest.red() - colour.red()) <= 3 && qAbs(darkest.green() - colour.green()) <= 3 &&
                     qAbs(darkest.blue() - colour.blue()) <= 3,
                 qPrintable(darkest.name()));

        // The heavy rule under the header, 1.5 pt at y 82, and the footer rule.
        const QColor line = QColor::fromRgbF(0.2f, 0.4f, 0.7f);
        for (double y : {82.0, 788.89}) {
            // Sampled at x 300, well inside the rules. Vertically 82 gives pixel 328, in the
            // middle of a rule 6 pixels thick.
            const QColor at = page.pixelColor(int(300 * scale), int(y * scale));
            QVERIFY2(qAbs(at.red() - line.red()) <= 3 && qAbs(at.blue() - line.blue()) <= 3, qPrintable(at.name()));
        }
        // 30 lies left of the margin at 50, so the page has to be white there.
        QVERIFY(qGray(page.pixel(int(30 * scale), int(82 * scale))) > 250);  // starts at the margin
    }

    void logo_is_fitted_into_its_box_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRectF>("expected");  // points
        // The expected rectangles come from a box 130 by 40 at (415.276, 40). A 260 by 40 logo is
        // halved to 130 by 20 and centred in height, so its top is 40 + 10. A 100 by 100 logo
        // shrinks to 40 by 40 and is centred in width: 415.276 + 45 = 460.276.
        QTest::newRow("wide logo fills the width") << QSize(260, 40) << QRectF(415.276, 50, 130, 20);
        QTest::newRow("square logo fills the height") << QSize(100, 100) << QRectF(460.276, 40, 40, 40);
    }
    void logo_is_fitted_into_its_box()
    {
        QFETCH(QSize, size);
        QFETCH(QRectF, expected);
        const QString logo = write_logo(QStringLiteral("logo_%1x%2.png").arg(size.width()).arg(size.height()), size);
        const QString path = report_path(QStringLiteral("report_logo.pdf"));
        _generate_report_pdf(path, sample_data(true), branding(logo));
        const double scale = 2;
        const QImage page = PdfDocument::open(path)->render(0, scale);
        // Thresholds instead of the exact (200, 0, 0), as scaling and rendering may change the
        // colour a little.
        const auto red = [&](double x, double y) {
            const QColor c = page.pixelColor(int(x * scale), int(y * scale));
            return c.red() > 180 && c.green() < 30 && c.blue() < 30;
        };
        QVERIFY(red(expected.center().x(), expected.center().y()));
        // The probes lie one point, here two pixels, inside two opposite corners and outside the
        // left, top and right edges. Together they catch a logo that is too large, too small or
        // moved sideways.
        QVERIFY(red(expected.left() + 1, expected.top() + 1));
        QVERIFY(red(expected.right() - 1, expected.bottom() - 1));
        QVERIFY(!red(expected.left() - 1, expected.center().y()));
        QVERIFY(!red(expected.center().x(), expected.top() - 1));
        QVERIFY(!red(expected.right() + 1, expected.center().y()));
        page.save(QDir(test::output_dir())
                      .filePath(QStringLiteral("report_logo_%1x%2.png").arg(size.width()).arg(size.height())));
    }

    // Two ways to have no usable logo: the path leads nowhere, or the file is there but cannot be
    // decoded. Neither may stop the report.
    void missing_logo_still_gives_a_complete_report_data()
    {
        QTest::addColumn<QString>("logo");
        QTest::newRow("no file") << QDir(test::output_dir()).filePath(QStringLiteral("no_such_logo.png"));
        QTest::newRow("not a picture") << test::write_temp_file(QStringLiteral("broken.png"), "not a png");
    }
    void missing_logo_still_gives_a_complete_report()
    {
        QFETCH(QString, logo);
        const QString path = report_path(QStringLiteral("report_without_logo.pdf"));
        // Both rows use the same name. Removing the file first makes sure that what is read was
        // written by this row.
        QFile::remove(path);
        _generate_report_pdf(path, sample_data(true), branding(logo));
        auto doc = PdfDocument::open(path);
        const QString text = doc->plain_text(0);
        for (const QString& part :
             {QStringLiteral("CERTIFICATO DI ANONIMIZZAZIONE"), QStringLiteral("DOCUMENTO ORIGINALE"),
              QStringLiteral("RIEPILOGO ANONIMIZZAZIONE"), QStringLiteral("NOTE E CERTIFICAZIONE"), VERSION_STRING})
            QVERIFY2(text.contains(part), qPrintable(part));
        const QImage page = doc->render(0, 1);
        // Goes over the logo's box in steps of 4 points, one pixel each at scale 1, so that a
        // frame or placeholder drawn there would show.
        for (int y = 40; y < 80; y += 4)
            for (int x = 416; x < 545; x += 4)
                QVERIFY(qGray(page.pixel(x, y)) > 250);
        // Looks in the raw bytes for a picture object. The test of the shipped logo expects the
        // same bytes to be present, which shows that the search can find them.
        QVERIFY(!read_file(path).contains("/Subtype/Image"));
        page.save(QDir(test::output_dir()).filePath(QStringLiteral("report_without_logo.png")));
    }

    void shipped_logo_is_used_when_present()
    {
        const ReportBranding shipped = ReportBranding::of(Environment::from_process());
        // A missing resource skips the test instead of failing it, because the report is complete
        // without a logo too.
        if (!QFileInfo::exists(shipped.logo_path))
            QSKIP("the shipped logo is not in the resource folder yet");
        const QString path = report_path(QStringLiteral("report_shipped_logo.pdf"));
        _generate_report_pdf(path, sample_data(true), shipped);
        QVERIFY(read_file(path).contains("/Subtype/Image"));
        PdfDocument::open(path)->render(0, 1.5).save(
            QDir(test::output_dir()).filePath(QStringLiteral("report_shipped_logo.png")));
    }

    void document_information()
    {
        const QString path = report_path(QStringLiteral("report_info.pdf"));
        _generate_report_pdf(path, sample_data(false), branding(QString()));
        auto doc = PdfDocument::open(path);
        QCOMPARE(doc->metadata(QStringLiteral("info:Producer")), VERSION_STRING);
        QCOMPARE(doc->metadata(QStringLiteral("info:Creator")), QStringLiteral("Celanto"));
        QCOMPARE(doc->metadata(QStringLiteral("info:Title")), QStringLiteral("Certificato di Anonimizzazione"));
        QCOMPARE(doc->metadata(QStringLiteral("info:Subject")),
                 QStringLiteral("Report operazione di anonimizzazione PDF"));
        QCOMPARE(doc->metadata(QStringLiteral("info:Keywords")),
                 QStringLiteral("anonimizzazione, GDPR, certificato, Celanto"));
        // A4 in points: 210 / 25.4 * 72 = 595.276 and 297 / 25.4 * 72 = 841.89.
        const PageRect bounds = doc->page_bounds(0);
        QVERIFY(qAbs(bounds.width() - 595.276) < 0.01 && qAbs(bounds.height() - 841.89) < 0.01);
    }

    void unwritable_report_path_throws_and_leaves_nothing()
    {
        // The folder is absent, and the generator is expected to throw instead of creating it or
        // returning quietly.
        const QString path = report_path(QStringLiteral("no_such_folder/report.pdf"));
        QVERIFY_THROWS_EXCEPTION(std::exception, _generate_report_pdf(path, sample_data(true), branding(QString())));
        QVERIFY(!QFileInfo::exists(path));
    }

    void address_without_scheme_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("https") << "https://www.velisto.example"
                               << "www.velisto.example";
        // The slash at the end goes together with the scheme; an address without either comes back
        // unchanged.
        QTest::newRow("http with slash") << "http://velisto.example/"
                                         << "velisto.example";
        QTest::newRow("no scheme") << "www.velisto.example"
                                   << "www.velisto.example";
    }
    void address_without_scheme()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(celanto::address_without_scheme(url), shown);
    }
};

// Written out instead of using a QTEST macro, because the process has to be prepared before the
// application object exists. The result of qExec, the number of failed tests, becomes the exit
// code.
int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_report.moc"

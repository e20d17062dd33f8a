// The coverage check: a ticked occurrence that no box hides is found, glyph
// by glyph, whatever rectangle locating gave it; the save then refuses, or
// hides it by blacking out its lines or its page, and the copy shows it
// nowhere (text extraction, inflated bytes, OCR of the rendered pages).

#include "detection/document_pipeline.h"
#include "document/analysis.h"
#include "document/pdf_document.h"
#include "document/tesseract_runner.h"
#include "output/anonymized_pdf_writer.h"
#include "output/coverage_check.h"
#include "output/report_writer.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/readable_copy.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;
using namespace celanto::test;

namespace {

const QString IBAN = QStringLiteral("IT48X0306901000CC9948363073");
const QString CODE = QStringLiteral("RSSMRA80A01H501U");

// A letter in which the tax code stands twice and the surname twice, each on
// its own line, among ordinary words.
const QStringList LETTER = {
    QStringLiteral("Spettabile banca, il sottoscritto chiede il saldo del conto."),
    QStringLiteral("Conto IBAN ") + IBAN + QStringLiteral(" intestato al richiedente."),
    QStringLiteral("Codice fiscale ") + CODE + QStringLiteral(" come da documento."),
    QStringLiteral("Si ripete il codice ") + CODE + QStringLiteral(" per conferma."),
    QStringLiteral("Firmato Rossi, e per presa visione ancora Rossi."),
};

EntityOccurrence at_offset(const DocumentState& state, const QString& value, int nth, std::optional<PageRect> rect)
{
    const QString& text = state.page_texts.at(0);
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i)
        at = text.indexOf(value, at + 1);
    if (at < 0)
        qFatal("value not in the page text");
    return EntityOccurrence(0, int(at), int(at + value.size()), rect);
}

void add_entity(DocumentState& state, const QString& type, const QString& value,
                std::vector<EntityOccurrence> occurrences)
{
    const QString key = entity_key(type, value);
    state.found_entities[key] = EntityData{type, value, std::move(occurrences)};
    state.anonymization_flags[key] = true;
}

bool tesseract_reads_italian()
{
    QProcess probe;
    probe.start(QStringLiteral("tesseract"), {QStringLiteral("--list-langs")});
    return probe.waitForFinished() && QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError())
                                          .split(QLatin1Char('\n'))
                                          .contains(QStringLiteral("ita"));
}

}  // namespace

class TestCoverage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    DetectionFixture detection_{{{}, {}, {QStringLiteral("Mario")}, {QStringLiteral("Rossi")}, {}}};

    // The letter as a one-page PDF, typed or scanned.
    static QString letter_pdf(const QString& name, bool scanned)
    {
        std::vector<FixturePage> pages(1);
        for (int i = 0; i < LETTER.size(); ++i)
            pages[0].content += text_at(72, 100 + 30 * i, 12, LETTER[i]);
        return scanned_pdf(name, pages, scanned ? std::set<int>{0} : std::set<int>{});
    }

    // The real analysis and detection of the document, on one worker.
    bool analysed(PdfDocument& doc, DocumentState& state)
    {
        PipelineSettings settings;
        settings.workers = 1;
        DocumentPipeline pipeline(doc, 1, state, settings);
        pipeline.start();
        pipeline.wait();
        return !pipeline.detect(detection_.sources()).error;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Occurrences built by hand over a real page: which ones the boxes
    // leave readable.
    void gaps_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("gaps");
        QTest::addColumn<int>("gap_occurrence");
        QTest::addColumn<bool>("place_known");
        QTest::newRow("located") << "located" << 0 << -1 << true;
        QTest::newRow("found, never located") << "no rect" << 1 << 0 << true;
        QTest::newRow("two occurrences, one box") << "shared rect" << 1 << 1 << true;
        QTest::newRow("a word twice, one box") << "word shared" << 1 << 1 << true;
        QTest::newRow("a word once, listed twice") << "word once" << 0 << -1 << true;
        QTest::newRow("hidden by a drawn rectangle") << "manual rect" << 0 << -1 << true;
        QTest::newRow("a box that misses half the value") << "short rect" << 1 << 0 << true;
        QTest::newRow("nowhere on the page") << "absent" << 1 << 0 << false;
        // A pattern that matched a label with the value: the label stays
        // readable, the value must not.
        QTest::newRow("a label matched with the value") << "labelled" << 0 << -1 << true;
        QTest::newRow("a label matched, its value unboxed") << "labelled, label boxed" << 1 << 0 << true;
    }

    void gaps()
    {
        QFETCH(QString, how);
        QFETCH(int, gaps);
        QFETCH(int, gap_occurrence);
        QFETCH(bool, place_known);

        auto doc = open_lines_pdf(QStringLiteral("letter.pdf"), LETTER);
        DocumentState state;
        add_text_layer_page(state, *doc, 0);
        state.read_pages[0] = PageSource::TextLayer;
        const std::vector<SearchHit> code_hits = doc->search(0, CODE);
        const std::vector<SearchHit> iban_hits = doc->search(0, IBAN);
        const std::vector<SearchHit> name_hits = doc->search(0, QStringLiteral("Rossi"));
        QCOMPARE(code_hits.size(), size_t(2));
        QCOMPARE(iban_hits.size(), size_t(1));
        QCOMPARE(name_hits.size(), size_t(2));

        if (how == "located") {
            add_entity(state, QStringLiteral("codice_fiscale"), CODE,
                       {at_offset(state, CODE, 0, code_hits[0][0]), at_offset(state, CODE, 1, code_hits[1][0])});
        } else if (how == "no rect") {
            add_entity(state, QStringLiteral("iban"), IBAN, {at_offset(state, IBAN, 0, std::nullopt)});
        } else if (how == "shared rect") {
            add_entity(state, QStringLiteral("codice_fiscale"), CODE,
                       {at_offset(state, CODE, 0, code_hits[0][0]), at_offset(state, CODE, 1, code_hits[0][0])});
        } else if (how == "word shared") {
            add_entity(state, QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"),
                       {EntityOccurrence(0, 0, 0, name_hits[0][0]), EntityOccurrence(0, 0, 0, name_hits[0][0])});
        } else if (how == "word once") {
            add_entity(state, QStringLiteral("nome_dizionario"), QStringLiteral("Spettabile"),
                       {EntityOccurrence(0, 0, 0, doc->search(0, QStringLiteral("Spettabile"))[0][0]),
                        EntityOccurrence(0, 0, 0, doc->search(0, QStringLiteral("Spettabile"))[0][0])});
        } else if (how == "manual rect") {
            add_entity(state, QStringLiteral("iban"), IBAN, {at_offset(state, IBAN, 0, std::nullopt)});
            const PageRect r = iban_hits[0][0];
            state.rectangles.push_back(Rectangle{r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1, 0});
        } else if (how == "short rect") {
            PageRect r = code_hits[0][0];
            r.x1 = (r.x0 + r.x1) / 2;
            add_entity(state, QStringLiteral("codice_fiscale"), CODE, {at_offset(state, CODE, 0, r)});
        } else if (how.startsWith(QStringLiteral("labelled"))) {
            const QString& text = state.page_texts.at(0);
            const QString label = QStringLiteral("Codice fiscale ");
            const int start = int(text.indexOf(label + CODE));
            QVERIFY(start >= 0);
            const PageRect label_box = doc->search(0, QStringLiteral("Codice fiscale"))[0][0];
            add_entity(state, QStringLiteral("codice_fiscale"), CODE,
                       {EntityOccurrence(0, start, start + int(label.size() + CODE.size()),
                                         how == QStringLiteral("labelled") ? code_hits[0][0] : label_box)});
        } else if (how == "absent") {
            add_entity(state, QStringLiteral("persona"), QStringLiteral("Giulia Verdi"),
                       {EntityOccurrence(0, 0, 0, std::nullopt)});
        }

        const std::vector<CoverageGap> found = uncovered_occurrences(*doc, state, 1.0, 1);
        QCOMPARE(int(found.size()), gaps);
        if (gaps == 0)
            return;
        QCOMPARE(found[0].occurrence, gap_occurrence);
        QCOMPARE(found[0].page, 0);
        QCOMPARE(!found[0].uncovered.empty(), place_known);
        // Blacking out the lines that hold it leaves nothing readable.
        const PageRect bounds = doc->page_bounds(0);
        const std::vector<PageRect> lines = lines_holding(found[0], bounds);
        if (!place_known) {
            QCOMPARE(lines.size(), size_t(1));
            QCOMPARE(lines[0], bounds);
        }
        for (const PageRect& line : lines)
            state.rectangles.push_back(Rectangle{line.x0, line.y0, line.x1, line.y1, 0});
        QVERIFY(uncovered_occurrences(*doc, state, 1.0, 1).empty());
        // An unread page is written black: nothing on it is checked.
        state.rectangles.clear();
        state.read_pages.clear();
        state.unread_reasons[0] = UnreadReason::Cancelled;
        QVERIFY(uncovered_occurrences(*doc, state, 1.0, 1).empty());
    }

    // The whole road: the real analysis and detection, then one ticked
    // occurrence loses its place (as a locator that fails would leave it).
    // The save refuses, writing nothing; or, told to, blacks out the lines
    // and the copy shows the value nowhere.
    void refused_or_hidden_data()
    {
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<int>("choice");
        for (const bool scanned : {false, true}) {
            const QString form = scanned ? QStringLiteral("scanned") : QStringLiteral("text");
            QTest::newRow(qPrintable(form + QStringLiteral(", refused"))) << scanned << int(UncoveredChoice::Refuse);
            QTest::newRow(qPrintable(form + QStringLiteral(", lines blacked out")))
                << scanned << int(UncoveredChoice::BlackLines);
            QTest::newRow(qPrintable(form + QStringLiteral(", page blacked out")))
                << scanned << int(UncoveredChoice::BlackPages);
        }
    }

    void refused_or_hidden()
    {
        QFETCH(bool, scanned);
        QFETCH(int, choice);
        if (!tesseract_reads_italian())
            QSKIP("tesseract with Italian data is needed to read the copies back");

        const QString input =
            letter_pdf(scanned ? QStringLiteral("scanned_letter.pdf") : QStringLiteral("letter.pdf"), scanned);
        auto doc = PdfDocument::open(input);
        DocumentState state;
        QVERIFY(analysed(*doc, state));
        QCOMPARE(state.read_pages.at(0), scanned ? PageSource::Ocr : PageSource::TextLayer);
        EntityData* iban = state.found_entities.find(entity_key(QStringLiteral("iban"), IBAN));
        QVERIFY2(iban, "the IBAN is found");
        for (auto& [key, entity] : state.found_entities)
            state.anonymization_flags[key] = true;
        for (EntityOccurrence& occurrence : iban->occurrences) {
            occurrence.rect.reset();
            occurrence.more_rects.clear();
        }

        const QString output =
            dir_.filePath(QFileInfo(input).completeBaseName() + QStringLiteral("_%1_out.pdf").arg(choice));
        AnonymizationJob job{*doc, 1, state, 1.0, input, output, {}, detection_.sources()};
        job.uncovered = UncoveredChoice(choice);
        if (job.uncovered == UncoveredChoice::Refuse) {
            try {
                (void)write_anonymized_pdf(job);
                QFAIL("a copy was written with the IBAN uncovered");
            } catch (const CoverageError& error) {
                QCOMPARE(summarize(error.gaps()).pages, (std::set<int>{0}));
                // Counts and pages only: the value is not in the message.
                QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("IT48")));
            }
            QVERIFY(!QFile::exists(output));
            QVERIFY(!QFile::exists(report_path_for(output)));
            return;
        }
        const AnonymizationResult result = write_anonymized_pdf(job);
        QCOMPARE(places_of(output, IBAN), QStringList());
        QCOMPARE(places_of(output, CODE), QStringList());
        QCOMPARE(result.pages.size(), size_t(1));
        QCOMPARE(result.pages[0].form, PageOutcome::Form::Picture);
        const QStringList statement = report_statement(result.report);
        if (job.uncovered == UncoveredChoice::BlackLines) {
            QVERIFY(result.occurrences_under_lines >= 1);
            QCOMPARE(result.pages_with_black_lines, (std::set<int>{0}));
            QVERIFY(statement.join(QLatin1Char(' ')).contains(QStringLiteral("oscurando le righe")));
            // Only the lines: the first line of the letter, which holds
            // nothing, stays readable.
            const double scale =
                scale_within_budget(PdfDocument::open(output)->page_bounds(0), OCR_SCALE, OCR_PIXEL_BUDGET);
            auto copy = PdfDocument::open(output);
            const OcrWordTable words = TesseractRunner().recognise(copy->render(0, scale), scale);
            QVERIFY(words.text.join(QLatin1Char(' ')).contains(QStringLiteral("saldo")));
        } else {
            QCOMPARE(result.pages_blacked_for_gaps, (std::set<int>{0}));
            QVERIFY(statement.join(QLatin1Char(' ')).contains(QStringLiteral("oscurate per intero")));
        }
        QVERIFY(completion_message(result).contains(QStringLiteral("con successo")));
    }

    // A picture page is read again by OCR as the copy shows it: a surname
    // the analysis did not list is found there and boxed before the copy is
    // kept; one the user left visible stays as it is.
    void picture_pages_are_read_again_data()
    {
        QTest::addColumn<bool>("unticked");
        QTest::newRow("missed by the analysis") << false;
        QTest::newRow("left visible by the user") << true;
    }

    void picture_pages_are_read_again()
    {
        QFETCH(bool, unticked);
        if (!tesseract_reads_italian())
            QSKIP("tesseract with Italian data is needed to read the copies back");

        const QString input = letter_pdf(QStringLiteral("reread_letter.pdf"), true);
        auto doc = PdfDocument::open(input);
        DocumentState state;
        QVERIFY(analysed(*doc, state));
        QCOMPARE(state.read_pages.at(0), PageSource::Ocr);
        QStringList surname_keys;
        for (const auto& [key, entity] : state.found_entities) {
            if (entity.value == QStringLiteral("Rossi"))
                surname_keys << key;
        }
        QVERIFY2(!surname_keys.isEmpty(), "the surname is found");
        for (const QString& key : surname_keys) {
            if (unticked) {
                state.anonymization_flags[key] = false;
            } else {
                state.found_entities.erase(key);
                state.anonymization_flags.erase(key);
            }
        }

        const QString output = dir_.filePath(QStringLiteral("reread_%1.pdf").arg(unticked));
        AnonymizationJob job{*doc, 1, state, 1.0, input, output, {}, detection_.sources()};
        job.quality = OutputQuality::High;  // a picture the engine reads as well as the scan
        const AnonymizationResult result = write_anonymized_pdf(job);
        QCOMPARE(result.pictures_rechecked, (std::set<int>{0}));
        QCOMPARE(places_of(output, CODE), QStringList());
        QVERIFY(result.report.verification_info.contains(QStringLiteral("1 pagina immagine riletta con OCR")));
        if (unticked) {
            QCOMPARE(places_of(output, QStringLiteral("ROSSI")), QStringList({QStringLiteral("OCR 1")}));
        } else {
            QCOMPARE(places_of(output, QStringLiteral("ROSSI")), QStringList());
            QVERIFY2(result.pages[0].reason.contains(QStringLiteral("verifica")), qPrintable(result.pages[0].reason));
        }
    }

    // A document with nothing ticked is written as it is, and its report
    // claims no anonymisation.
    void nothing_to_hide_is_a_clean_copy()
    {
        std::vector<FixturePage> pages(1);
        pages[0].content = text_at(72, 100, 12,
                                   QStringLiteral("il presente atto chiede il saldo del conto, come da "
                                                  "accordi presi in precedenza."));
        const QString input = scanned_pdf(QStringLiteral("plain.pdf"), pages, {});
        auto doc = PdfDocument::open(input);
        DocumentState state;
        add_text_layer_page(state, *doc, 0);
        state.read_pages[0] = PageSource::TextLayer;
        detection_.run(state, doc.get());
        QVERIFY(!has_selected_redaction(state));
        const QString output = dir_.filePath(QStringLiteral("plain_out.pdf"));
        const AnonymizationResult result =
            write_anonymized_pdf({*doc, 1, state, 1.0, input, output, {}, detection_.sources()});
        QVERIFY(result.nothing_to_hide);
        QCOMPARE(result.pages[0].form, PageOutcome::Form::Text);
        const QString statement = report_statement(result.report).join(QLatin1Char(' '));
        QVERIFY(!statement.contains(QStringLiteral("certifica l'avvenuta anonimizzazione")));
        QVERIFY(statement.contains(QStringLiteral("non ha rilevato dati personali")));
        QVERIFY(PdfDocument::open(output)->plain_text(0).contains(QStringLiteral("saldo del conto")));
    }
};

QTEST_GUILESS_MAIN(TestCoverage)
#include "test_coverage.moc"

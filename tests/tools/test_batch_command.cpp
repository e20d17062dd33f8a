// celanto-batch run as a separate process on documents the test writes: the
// JSON result of a text and a scanned page, the first run for a user, several
// inputs with a refused one, usage errors, outputs that would overwrite an
// input, --analyse-only, and what large archives need: input lists, shards,
// the run log, mirrored output folders, --skip-done and the summary of run
// logs.

#include "base/environment.h"
#include "base/files.h"
#include "document/pdf_document.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/tools/batch_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

#include <memory>

using namespace celanto;
using namespace celanto::test;

namespace {

// Takes the edges in the order rect_json writes them: x0, y0, x1, y1. A null value becomes an
// empty array, and reading past its end gives 0 for each edge, so a missing rectangle turns into
// one of zeros.
PageRect rect_of(const QJsonValue& value)
{
    const QJsonArray edges = value.toArray();
    return {edges.at(0).toDouble(), edges.at(1).toDouble(), edges.at(2).toDouble(), edges.at(3).toDouble()};
}

// OCR boxes hug the ink; the text layer's boxes span the font's ascent and
// descent. A word read by OCR lies inside its drawn box and spans its width.
bool covers_drawn_word(const PageRect& read, const PageRect& drawn)
{
    // In page units. For a word drawn from x = 100 to 200, the box read may reach from 98 to 202
    // and must be at least 96 wide, so a box around just a part of the word does not pass.
    constexpr double tolerance = 2.0;
    return read.x0 >= drawn.x0 - tolerance && read.x1 <= drawn.x1 + tolerance && read.y0 >= drawn.y0 - tolerance &&
           read.y1 <= drawn.y1 + tolerance && read.width() >= drawn.width() - 2 * tolerance && !read.is_empty();
}

// Both boxes go into one failure message, so a misplaced word can be judged from the test's
// output.
QString describe(const PageRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x0).arg(r.y0).arg(r.x1).arg(r.y1);
}

}  // namespace

// Each test runs celanto-batch in a temporary folder of its own and judges it from outside: by
// exit code, the two output streams and the files left behind. Exit code 0 stands for success, 1
// for a document that failed and 2 for arguments that were refused before any work. Page numbers
// in the JSON count from 0, those in messages from 1.
class TestBatchCommand : public QObject {
    Q_OBJECT

    std::unique_ptr<BatchWorkspace> work;

    // The two helpers go through work, which is set only between init and cleanup.
    QString in_work(const QString& name) const { return work->in_work(name); }
    BatchRun run_batch(const QStringList& arguments, bool with_data_dir = true) const
    {
        return work->run(arguments, with_data_dir);
    }

private slots:
    // QtTest calls this before each test function and again before each row of its data, so no row
    // sees the files of another. When the check fails, the test function itself is not run.
    void init()
    {
        work = std::make_unique<BatchWorkspace>();
        QVERIFY(work->is_valid());
    }

    // Deletes the temporary folder with all outputs as soon as the row is over, whether it passed
    // or not.
    void cleanup() { work.reset(); }

    // The first run for a user: the data folder is seeded, and its notice
    // goes to standard error, so that standard output carries only the JSON.
    void first_run_keeps_standard_output_for_json()
    {
        const QString data = in_work(QStringLiteral("nuovi dati"));
        // The folder has to exist: a missing one given to --data-dir is a usage error, as
        // usage_errors checks. It stays empty, unlike the one BatchWorkspace prepares, and its
        // name has a space in it.
        QVERIFY(QDir().mkpath(data));
        make_text_document(work->path(), QStringLiteral("atto.pdf"));
        // The arguments bring their own --data-dir, so the workspace's prepared folder must not be
        // added in front.
        const BatchRun run =
            run_batch({QStringLiteral("--data-dir"), data, QStringLiteral("--json"), QStringLiteral("-"),
                       QStringLiteral("--analyse-only"), QStringLiteral("atto.pdf")},
                      false);
        QVERIFY2(run.exit_code == 0, run.err.constData());
        QVERIFY(!run.out.isEmpty());
        // Each line is parsed by itself first so that a stray notice is shown in the failure
        // message; json_lines would just return an empty list.
        for (const QByteArray& line : run.out.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            QVERIFY2(QJsonDocument::fromJson(line, &error).isObject(), line.constData());
        }
        QCOMPARE(json_lines(run.out).size(), 1);
        // The notice is compared whole, path included, so the separators must be the platform's
        // own.
        const QString seeded = QDir::toNativeSeparators(QDir(data).filePath(QStringLiteral("whitelist.dat")));
        QVERIFY2(run.err.contains(QStringLiteral("[INFO] Copiata whitelist.dat in %1").arg(seeded).toUtf8()),
                 run.err.constData());
        QVERIFY(QFileInfo::exists(seeded));
    }

    // One run over a text page and a scanned page, checked from several sides: the shape of the
    // JSON, its values, the rectangles against the PDF the deed was made from, and the messages.
    // --black-unlocated is needed because part of the scanned page's text cannot be placed, and
    // without it nothing would be written.
    void text_layer_and_scanned_page()
    {
        const QString folder = in_work(QStringLiteral("documenti"));
        QVERIFY(QDir().mkpath(folder));
        const QString input = make_mixed_deed(folder, QStringLiteral("atto.pdf"));
        QVERIFY(!input.isEmpty());
        // Compared again after the run, to show that the original was left as it was.
        const QString input_hash = sha256_file(input);

        const BatchRun run =
            run_batch({QStringLiteral("--black-unlocated"), QStringLiteral("--json"), QStringLiteral("-"), input});
        QVERIFY2(run.exit_code == 0, run.err.constData());
        const QList<QJsonObject> results = json_lines(run.out);
        QCOMPARE(results.size(), 1);
        const QJsonObject result = results.front();

        // The members in their documented order.
        const QStringList members{"file",
                                  "pages",
                                  "page_texts",
                                  "ocr_pages",
                                  "drawn_ink_pages",
                                  "unread_pages",
                                  "entities",
                                  "tree_rows",
                                  "status",
                                  "pages_to_rasterize",
                                  "page_plan",
                                  "pictures_rechecked",
                                  "black_pages",
                                  "unlocated",
                                  "entity_type_stats",
                                  "output",
                                  "report",
                                  "timings"};
        // QJsonObject keeps its keys sorted, so the parsed result can show how many members there
        // are but not their order. The order is looked for in the raw bytes below.
        QCOMPARE(QStringList(result.keys()).size(), members.size());
        qsizetype position = 0;
        for (const QString& member : members) {
            // Each search starts where the previous member was found, so a member written too
            // early gives -1 and fails. The closing quote and the colon keep "pages" from matching
            // "pages_to_rasterize".
            const qsizetype found = run.out.indexOf(QByteArray("\"" + member.toUtf8() + "\":"), position);
            QVERIFY2(found >= position, qPrintable(member));
            position = found;
        }
        // The raw bytes also show the order inside an occurrence: the page comes first, then the
        // start.
        QVERIFY(run.out.contains(R"({"page":0,"start":)"));

        // The input was given with its full path, and the result carries just the file name.
        QCOMPARE(result.value(QStringLiteral("file")).toString(), QStringLiteral("atto.pdf"));
        QCOMPARE(result.value(QStringLiteral("pages")).toInt(), 2);
        QCOMPARE(result.value(QStringLiteral("page_texts")).toObject().keys(), QStringList({"0", "1"}));
        QCOMPARE(result.value(QStringLiteral("ocr_pages")).toArray(), QJsonArray({1}));
        QCOMPARE(result.value(QStringLiteral("drawn_ink_pages")).toArray(), QJsonArray());
        const QString output = QDir(folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_anonimizzato_report.pdf"));
        QCOMPARE(result.value(QStringLiteral("output")).toString(), output);
        QCOMPARE(result.value(QStringLiteral("report")).toString(), report);
        // Page 0 becomes a picture as well, although it had a text layer, because there are values
        // to hide on it.
        QCOMPARE(result.value(QStringLiteral("pages_to_rasterize")).toArray(), QJsonArray({0, 1}));
        // The scanned page's picture was read again in the copy.
        QCOMPARE(result.value(QStringLiteral("pictures_rechecked")).toArray(), QJsonArray({1}));
        const QJsonObject timings = result.value(QStringLiteral("timings")).toObject();
        // keys() returns the names sorted, so this list is alphabetical and says nothing about the
        // order in the output.
        QCOMPARE(timings.keys(), QStringList({"analysis_s", "detection_s", "output_s"}));
        // A number here means that the writing step ran; with --analyse-only the same member is
        // null.
        QVERIFY(timings.value(QStringLiteral("output_s")).isDouble());
        QCOMPARE(sha256_file(input), input_hash);

        // Text layer: the tax code's rectangle is the box of its word on the
        // page (the comma after it included).
        auto source = PdfDocument::open(QDir(folder).filePath(QStringLiteral("source_atto.pdf")));
        const QJsonObject tax_code = entity_of(result, QStringLiteral("codice_fiscale_RSSMRA80A01H501U"));
        QVERIFY(tax_code.value(QStringLiteral("flag")).toBool());
        // The first occurrence is enough, as the code stands once in the deed.
        const QJsonObject located = tax_code.value(QStringLiteral("occurrences")).toArray().at(0).toObject();
        QCOMPARE(located.value(QStringLiteral("page")).toInt(), 0);
        std::optional<PageRect> word_box;
        for (const PdfWord& word : source->words(0)) {
            // The text layer splits words at spaces, so the word carries its comma, and the
            // rectangle expected for the tax code is that of the word with the comma.
            if (word.text == QLatin1String("RSSMRA80A01H501U,"))
                word_box = word.box;
        }
        // rect_json turns a missing box into null, which would equal a missing rectangle in the
        // result. The box must therefore be there before the two are compared.
        QVERIFY(word_box);
        QCOMPARE(located.value(QStringLiteral("rect")), rect_json(word_box));

        // Scanned page: the name read by OCR sits where the text was drawn.
        const QJsonObject surname = entity_of(result, QStringLiteral("persona_Giuseppe Bianchi"));
        // If OCR read the name differently, the key does not exist; the whole output is shown so
        // that the reading can be looked up.
        QVERIFY2(!surname.isEmpty(), run.out.constData());
        const QJsonObject read = surname.value(QStringLiteral("occurrences")).toArray().at(0).toObject();
        QCOMPARE(read.value(QStringLiteral("page")).toInt(), 1);
        // The scanned page in atto.pdf is just a picture, so the expected place comes from the
        // same page of source_atto.pdf, which still has its text.
        const PageRect drawn = source->search(1, QStringLiteral("Giuseppe Bianchi")).at(0).at(0);
        QVERIFY2(covers_drawn_word(rect_of(read.value(QStringLiteral("rect"))), drawn),
                 qPrintable(describe(rect_of(read.value(QStringLiteral("rect")))) + QStringLiteral(" vs ") +
                            describe(drawn)));

        // The parts of a hyphenated word are found in the scanned page's text
        // but match no OCR word: listed, and counted with their page on
        // standard error. "Versalis", a capitalised word that is no known
        // name, is listed unticked, so it is no warning.
        QCOMPARE(result.value(QStringLiteral("unlocated")).toArray(),
                 QJsonArray({QJsonObject{{"key", "nome_dizionario_Eni"}, {"page", 1}},
                             QJsonObject{{"key", "azienda_dizionario_Eni"}, {"page", 1}}}));
        // Two occurrences of two entities: the same word "Eni" is listed under a name key and
        // under a company key. The message says page 2 for the page that the JSON calls 1.
        QVERIFY2(run.err.contains("atto.pdf: attenzione: 2 occorrenze di 2 entità selezionate non sono coperte "
                                  "(pagina 2): le righe che le contengono vengono oscurate"),
                 run.err.constData());
        QCOMPARE(result.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        // The copy's pages as written, each picture with its reason.
        const QJsonArray plan = result.value(QStringLiteral("page_plan")).toArray();
        QCOMPARE(plan.size(), 2);
        // Both pages must have been written as pictures, and a picture without a reason counts as
        // a failure.
        for (const QJsonValue& page : plan) {
            QCOMPARE(page.toObject().value(QStringLiteral("form")).toString(), QStringLiteral("picture"));
            QVERIFY(!page.toObject().value(QStringLiteral("reason")).toString().isEmpty());
        }

        // Standard error carries counts and pages, never a value or a text.
        for (const QJsonValue& entity : result.value(QStringLiteral("entities")).toArray()) {
            // The values come from the result itself, so whatever was found in the deed is
            // checked, without a list to keep in step with the fixture.
            const QString value = entity.toObject().value(QStringLiteral("value")).toString();
            QVERIFY2(!QString::fromUtf8(run.err).contains(value), qPrintable(value));
        }
        // File 1 of 1, and both pages analysed.
        QVERIFY(run.err.contains("[1/1] atto.pdf: analisi 2/2 pagine"));
    }

    // Each row makes the middle one of three inputs unusable in another way. The reason is
    // compared as the beginning of the message, so the row for a missing file can stop before the
    // path.
    void several_inputs_go_on_after_a_refused_one_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a PDF") << "not_pdf"
                                   << "Errore: Il file non è un PDF valido o è corrotto.";
        QTest::newRow("missing") << "missing"
                                 << "Errore apertura PDF: Impossibile aprire il PDF: File non trovato: ";
        // 1001 pages is one more than the limit, the smallest number that has to be refused.
        QTest::newRow("too many pages") << "pages"
                                        << "Troppe pagine: Il PDF contiene 1001 pagine. Limite massimo: 1000 pagine.";
    }

    void several_inputs_go_on_after_a_refused_one()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString first = make_text_document(work->path(), QStringLiteral("primo.pdf"));
        const QString second = make_text_document(work->path(), QStringLiteral("secondo.pdf"));
        const QString refused = in_work(QStringLiteral("respinto.pdf"));
        // For "missing" neither branch runs, so the path stays without a file.
        if (kind == QLatin1String("not_pdf")) {
            QFile file(refused);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("questo non è un documento PDF\n");
        } else if (kind == QLatin1String("pages")) {
            QFile file(refused);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Default pages are enough, since the number of pages is what counts.
            file.write(test::build_pdf(std::vector<FixturePage>(1001)));
        }
        const QString outputs = in_work(QStringLiteral("uscita"));
        const QString results = in_work(QStringLiteral("risultati"));
        // Both folders must exist beforehand: with several inputs, -o and --json accept nothing
        // but an existing folder.
        QVERIFY(QDir().mkpath(outputs) && QDir().mkpath(results));

        // The refused file stands between two good ones, so that there is one to finish before it
        // and one after. It is given by relative name and the others by full path.
        const BatchRun run = run_batch({QStringLiteral("-o"), outputs, QStringLiteral("--json"), results, first,
                                        QStringLiteral("respinto.pdf"), second});
        // A single failed document is enough for exit code 1, even though the other two were
        // completed.
        QCOMPARE(run.exit_code, 1);
        // The full listing is compared, so a leftover of the refused document, even a partial one,
        // would show up here. The same holds for the results folder below.
        QCOMPARE(entries(outputs), QStringList({"primo_anonimizzato.pdf", "primo_anonimizzato_report.pdf",
                                                "secondo_anonimizzato.pdf", "secondo_anonimizzato_report.pdf"}));
        QCOMPARE(entries(results), QStringList({"primo.json", "secondo.json"}));
        QFile json(QDir(results).filePath(QStringLiteral("secondo.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        // The JSON for a document must name the copy written under the -o folder, not one beside
        // the input.
        QCOMPARE(QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("output")).toString(),
                 QDir(outputs).filePath(QStringLiteral("secondo_anonimizzato.pdf")));

        const QStringList lines = QString::fromUtf8(run.err).split(QLatin1Char('\n'));
        const QStringList failures = lines.filter(QStringLiteral("respinto.pdf: "));
        // The failure is reported once, in one line that starts with the file's name.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.front().startsWith(QStringLiteral("respinto.pdf: ") + reason), qPrintable(failures.front()));
        QVERIFY(lines.contains(QStringLiteral("Documenti completati: 2 su 3, non riusciti: 1.")));
    }

    // Each row is one set of arguments that must be refused before any document is touched. The
    // error is the text right after "celanto-batch: " and may stop early, where the rest of the
    // message is of no interest.
    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no input") << QStringList{} << "Nessun documento indicato.";
        // An empty string among good paths is an error in itself and is not skipped.
        QTest::newRow("empty input path") << QStringList{"a.pdf", ""} << "Percorso vuoto tra i documenti.";
        QTest::newRow("unknown option") << QStringList{"--colore", "a.pdf"} << "Unknown option 'colore'.";
        QTest::newRow("option without value") << QStringList{"a.pdf", "-o"} << "Missing value after '-o'.";
        QTest::newRow("no workers") << QStringList{"--jobs", "0", "a.pdf"} << "--jobs: serve un numero intero";
        QTest::newRow("workers not a number") << QStringList{"--jobs", "tre", "a.pdf"} << "--jobs: serve un numero";
        QTest::newRow("empty engine path") << QStringList{"--tesseract=", "a.pdf"} << "--tesseract: percorso vuoto.";
        QTest::newRow("missing data folder")
            << QStringList{"--data-dir", "nessuna", "a.pdf"} << "--data-dir: la cartella non esiste: nessuna";
        // "uscita" does not exist. With a single input the name could be that of the output file,
        // but two inputs cannot share one file, so a folder is required.
        QTest::newRow("output not a folder") << QStringList{"-o", "uscita", "a.pdf", "b.pdf"}
                                             << "-o/--output: con più documenti serve una cartella esistente";
        QTest::newRow("JSON not a folder") << QStringList{"--json", "risultati.json", "a.pdf", "b.pdf"}
                                           << "--json: con più documenti serve una cartella esistente";
        // Shared by three rows: a word, a negative number and a value above the range must all
        // lead to the same message. The upper end, 604800 seconds, is 7 days of 86400 seconds, so
        // 604801 is the first value refused.
        const QString timeout_form = QStringLiteral("--file-timeout: serve un numero intero di secondi da 0 a 604800.");
        QTest::newRow("file timeout not a number") << QStringList{"--file-timeout", "dieci", "a.pdf"} << timeout_form;
        QTest::newRow("negative file timeout") << QStringList{"--file-timeout=-5", "a.pdf"} << timeout_form;
        QTest::newRow("file timeout past a week") << QStringList{"--file-timeout", "604801", "a.pdf"} << timeout_form;
        QTest::newRow("unknown picture quality")
            << QStringList{"--quality", "ottima", "a.pdf"} << "--quality: serve \"standard\" o \"high\".";
        // Both would be written as a_anonimizzato.pdf in the same folder. The test does not write
        // a.PDF itself; the clash of names has to be reported as a usage error, before any work
        // starts.
        QTest::newRow("same name but for the extension's case")
            << QStringList{"-o", ".", "a.pdf", "a.PDF"} << "Due documenti porterebbero allo stesso file";
        // With N = 2, K may be 0 or 1, so "2/2" is the first value past the end. "0/0" fails on N,
        // "-1/3" on K, and the last two rows on their form.
        const QString shard_form = QStringLiteral("--shard: serve K/N, con N almeno 1 e K da 0 a N-1.");
        QTest::newRow("shard past the last") << QStringList{"--shard", "2/2", "a.pdf"} << shard_form;
        QTest::newRow("no shards") << QStringList{"--shard", "0/0", "a.pdf"} << shard_form;
        QTest::newRow("negative shard") << QStringList{"--shard", "-1/3", "a.pdf"} << shard_form;
        QTest::newRow("shard without a count") << QStringList{"--shard", "1", "a.pdf"} << shard_form;
        QTest::newRow("shard not numbers") << QStringList{"--shard", "uno/tre", "a.pdf"} << shard_form;
        // The list itself is missing here; a listed document that is missing would instead fail
        // just that document.
        QTest::newRow("missing list") << QStringList{"--files-from", "elenco.txt"}
                                      << "--files-from: impossibile leggere l'elenco elenco.txt";
        QTest::newRow("empty list path") << QStringList{"--files-from", "", "a.pdf"} << "--files-from: percorso vuoto.";
        // The log has to be writable from the start, so this fails as a usage error and not after
        // the first document.
        QTest::newRow("log in a missing folder")
            << QStringList{"--log", "manca/log.jsonl", "a.pdf"} << "--log: Impossibile scrivere manca/log.jsonl";
        // --skip-done looks at outputs written earlier, and --analyse-only writes none, so the two
        // are refused together.
        QTest::newRow("skip done without writing")
            << QStringList{"--skip-done", "--analyse-only", "a.pdf"} << "--skip-done: non si usa con --analyse-only";
    }

    // Both documents named in most rows exist and are good, so the refusal can be put down to the
    // arguments.
    void usage_errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        make_text_document(work->path(), QStringLiteral("a.pdf"));
        make_text_document(work->path(), QStringLiteral("b.pdf"));
        const QStringList before = entries(work->path());

        // The row about a missing data folder brings its own --data-dir; adding the workspace's as
        // well would give the option twice.
        const BatchRun run = run_batch(arguments, !arguments.contains(QStringLiteral("--data-dir")));
        // 2 tells wrong arguments from documents that failed, which give 1.
        QCOMPARE(run.exit_code, 2);
        // A script reading the JSON from standard output must not find an error message there.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(QByteArray("celanto-batch: " + error.toUtf8())), run.err.constData());
        // No output, log or folder may have been created before the arguments were refused.
        QCOMPARE(entries(work->path()), before);
    }

    // The expected text is a part of the output, so the help may be reworded as long as it still
    // lists the option. The version is taken from the program's own constant and needs no change
    // here when it moves on.
    void help_and_version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << "--help"
                              << "--analyse-only";
        QTest::newRow("version") << "--version" << VERSION_TEXT;
    }

    void help_and_version()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        // Run without a document and without a data folder: neither option may insist on them.
        const BatchRun run = run_batch({option}, false);
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(QString::fromUtf8(run.out).contains(expected), run.out.constData());
    }

    // Each row lets a path that would be written meet one of the inputs. Each input is given by
    // its plain name, while the path that hits it comes from -o, from the report's name, from the
    // default output name or from --json.
    void output_over_an_input_is_refused_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        const QString overwritten =
            QStringLiteral("Errore: Il file scelto è il documento originale, che verrebbe sovrascritto.");
        // "./atto.pdf" is the same file spelled another way, so comparing the two strings would
        // not notice it.
        QTest::newRow("output is the input")
            << QStringList{"atto.pdf"} << QStringList{"-o", "./atto.pdf"} << overwritten;
        // The report's name is built from the output's: atto.pdf leads to atto_report.pdf, which
        // is the input.
        QTest::newRow("report is the input")
            << QStringList{"atto_report.pdf"} << QStringList{"-o", "atto.pdf"}
            << "Errore: Il report del PDF anonimizzato sovrascriverebbe il documento originale.";
        // Without -o, atto.pdf would be written to atto_anonimizzato.pdf, and that is the second
        // input. The whole list has to be considered, not just the document being processed.
        QTest::newRow("output is another input")
            << QStringList{"atto.pdf", "atto_anonimizzato.pdf"} << QStringList{} << overwritten;
        QTest::newRow("JSON is the input") << QStringList{"atto.pdf"} << QStringList{"--json", "atto.pdf"}
                                           << "Errore: Il file JSON scelto è un documento originale";
    }

    void output_over_an_input_is_refused()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, options);
        QFETCH(QString, reason);
        QStringList hashes;
        // Each document is written and hashed in one go; the order matches the second list of
        // hashes below.
        for (const QString& input : inputs)
            hashes << sha256_file(make_text_document(work->path(), input));

        // The options come first, so that the inputs are the last arguments.
        const BatchRun run = run_batch(options + inputs);
        QCOMPARE(run.exit_code, 1);
        QStringList after;
        for (const QString& input : inputs)
            after << sha256_file(in_work(input));
        QCOMPARE(after, hashes);
        const QStringList failures =
            QString::fromUtf8(run.err).split(QLatin1Char('\n')).filter(QStringLiteral(": Errore"));
        // Exactly one document may fail. In the row with two inputs that is the first one, whose
        // output would land on the second.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.front().startsWith(inputs.front() + QStringLiteral(": ") + reason),
                 qPrintable(failures.front()));
    }

    // A page the OCR engine could not read fails the file, naming the page
    // and the reason, and nothing but the JSON, which lists it, is written;
    // --black-unread writes it black instead.
    void unread_pages_fail_the_file_unless_blacked_out()
    {
        // Page 1 of the deed is a scan and depends on the OCR engine; page 0 has a text layer.
        // That makes page 1 the single unread one.
        const QString input = make_mixed_deed(work->path(), QStringLiteral("atto.pdf"));
        QVERIFY(!input.isEmpty());
        // Starts from the real environment and changes PATH alone, as an environment with nothing
        // else in it could make the command fail for other reasons.
        QProcessEnvironment no_engine = QProcessEnvironment::systemEnvironment();
        // The folder "vuota" is not created, so the engine can be found neither through PATH nor
        // at the path given with --tesseract below.
        no_engine.insert(QStringLiteral("PATH"), in_work(QStringLiteral("vuota")));

        const QString missing = QStringLiteral("--tesseract=") + in_work(QStringLiteral("vuota/tesseract"));
        const BatchRun refused = work->run(
            {missing, QStringLiteral("--json"), QStringLiteral("risultato.json"), QStringLiteral("atto.pdf")}, true,
            no_engine);
        QCOMPARE(refused.exit_code, 1);
        // The message has to name the page as a reader counts it, 2, together with the reason, and
        // say that nothing was written.
        QVERIFY2(refused.err.contains("atto.pdf: Pagina non letta: 2 (motore OCR non disponibile): nessun file "
                                      "scritto"),
                 refused.err.constData());
        QVERIFY(!QFileInfo::exists(in_work(QStringLiteral("atto_anonimizzato.pdf"))));
        QVERIFY(!QFileInfo::exists(in_work(QStringLiteral("atto_anonimizzato_report.pdf"))));
        // The JSON is there even though the file failed, so that a later step can see which page
        // went unread.
        QFile json(in_work(QStringLiteral("risultato.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject result = QJsonDocument::fromJson(json.readAll()).object();
        QCOMPARE(result.value(QStringLiteral("unread_pages")).toArray(),
                 QJsonArray({QJsonObject{{QStringLiteral("page"), 1},
                                         {QStringLiteral("reason"), QStringLiteral("motore OCR non disponibile")}}}));
        // The member is present and null; a missing member would be undefined and fail this check.
        QVERIFY(result.value(QStringLiteral("output")).isNull());

        // The same command with the same missing engine: --black-unread is what turns the failure
        // into a success. The JSON goes to standard output this time.
        const BatchRun blacked = work->run({missing, QStringLiteral("--black-unread"), QStringLiteral("--json"),
                                            QStringLiteral("-"), QStringLiteral("atto.pdf")},
                                           true, no_engine);
        QVERIFY2(blacked.exit_code == 0, blacked.err.constData());
        const QList<QJsonObject> results = json_lines(blacked.out);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.front().value(QStringLiteral("black_pages")).toArray(), QJsonArray({1}));
        const QString output = in_work(QStringLiteral("atto_anonimizzato.pdf"));
        auto copy = PdfDocument::open(output);
        // The unread page is blacked out and not dropped, so the copy keeps both pages.
        QCOMPARE(copy->page_count(), 2);
        const QImage second = copy->render(1, 0.25);
        // A quarter of the size is enough to judge a colour. The middle of the page stands for the
        // whole of it.
        QCOMPARE(second.pixelColor(second.width() / 2, second.height() / 2), QColor(Qt::black));
        const QString report = document_text(in_work(QStringLiteral("atto_anonimizzato_report.pdf")));
        // The report has to tell the reader that whole pages were blacked out.
        QVERIFY2(report.contains(QStringLiteral("Pagine oscurate per intero:")), qPrintable(report));
    }

    // A file that is not ready within --file-timeout fails with nothing
    // written for it, and the list goes on. An OCR engine that never answers
    // keeps the first file busy far past its limit.
    void a_file_past_its_time_fails_and_the_list_goes_on()
    {
        // The slow document has a scanned page and so needs the engine; the quick one is text
        // alone and can finish although the engine hangs.
        QVERIFY(!make_mixed_deed(work->path(), QStringLiteral("lento.pdf")).isEmpty());
        QVERIFY(!make_text_document(work->path(), QStringLiteral("rapido.pdf")).isEmpty());
        const QString engines = in_work(QStringLiteral("motore"));
        QVERIFY(QDir().mkpath(engines));
        const QString pids = in_work(QStringLiteral("motore.pids"));
        QFile engine(QDir(engines).filePath(QStringLiteral("tesseract")));
        QVERIFY(engine.open(QIODevice::WriteOnly));
        // $$ is the shell's process id, and exec puts sleep in the shell's place under the same
        // id, so the ids written down are those of the sleeping processes. Without exec, killing
        // them would stop the shells and leave the sleeps behind. sleep has its full path because
        // PATH will hold just this folder.
        engine.write("#!/bin/sh\necho $$ >> '" + pids.toUtf8() + "'\nexec /bin/sleep 600\n");
        // The script must be complete and closed before it is started: Linux refuses to execute a
        // file that is still open for writing.
        engine.close();
        // A newly written file is not executable, and the engine would then fail at once instead
        // of hanging.
        QVERIFY(engine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment hanging = QProcessEnvironment::systemEnvironment();
        hanging.insert(QStringLiteral("PATH"), engines);

        // The limit of 5 seconds is far below the 600 the engine sleeps, so the first file cannot
        // finish in time, while the second has its own 5 seconds.
        const BatchRun run = work->run({QStringLiteral("--tesseract"), QDir(engines).filePath(QStringLiteral("tesseract")),
                                        QStringLiteral("--file-timeout"), QStringLiteral("5"),
                                        QStringLiteral("lento.pdf"), QStringLiteral("rapido.pdf")},
                                       true, hanging);
        // The engines the given-up file started are still waiting.
        QFile started(pids);
        // Done before the checks, since a failed check leaves the function at once and the
        // sleeping processes would stay behind. If no engine was started the file does not exist
        // and there is nothing to stop.
        if (started.open(QIODevice::ReadOnly)) {
            for (const QByteArray& pid : started.readAll().split('\n')) {
                // The file ends with a newline, so the last piece is empty. It would be read as 0,
                // and kill with 0 signals the caller's whole process group, the test included.
                if (!pid.trimmed().isEmpty())
                    ::kill(pid_t(pid.trimmed().toLongLong()), SIGKILL);
            }
        }
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.err.contains("lento.pdf: Tempo massimo superato (5 s): nessun file scritto"), run.err.constData());
        // Neither the copy nor its report may be left from the file that was given up, not even a
        // partial one.
        QVERIFY(!QFileInfo::exists(in_work(QStringLiteral("lento_anonimizzato.pdf"))));
        QVERIFY(!QFileInfo::exists(in_work(QStringLiteral("lento_anonimizzato_report.pdf"))));
        // The time limit is for each file: the first one's delay must not count against the
        // second.
        QVERIFY(QFileInfo::exists(in_work(QStringLiteral("rapido_anonimizzato.pdf"))));
        QVERIFY(QFileInfo::exists(in_work(QStringLiteral("rapido_anonimizzato_report.pdf"))));
        QVERIFY2(run.err.contains("Documenti completati: 1 su 2, non riusciti: 1."), run.err.constData());
    }

    // The copy, its report and the JSON are written together or not at all.
    void files_that_cannot_all_be_written_leave_none_data()
    {
        // json is the path the result should go to, small_disk switches on the limit on file size,
        // and reason is a part of the expected message.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("small_disk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("JSON in a missing folder")
            << QStringLiteral("manca/risultato.json") << false << QStringLiteral("non esiste");
        QTest::newRow("disk full") << QStringLiteral("risultato.json") << true << QStringLiteral("disco pieno");
    }
    void files_that_cannot_all_be_written_leave_none()
    {
        QFETCH(QString, json);
        QFETCH(bool, small_disk);
        QFETCH(QString, reason);
        make_text_document(work->path(), QStringLiteral("atto.pdf"));
        // Taken after the document has been written and before the run, so that any new name in
        // the folder counts.
        const QStringList before = entries(work->path());
        // Files may not grow past 4 KB, as on a disk that is full.
        const auto small = [] {
            // Going past the limit raises SIGXFSZ, which ends a process by default. When it is
            // ignored, the write fails with an error that the command can report. An ignored
            // signal stays ignored when the command takes the child's place.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            // The current values are read first so that the hard limit is passed back unchanged.
            getrlimit(RLIMIT_FSIZE, &limit);
            // Lowers the soft limit alone. As this runs in the child, the test's own process can
            // still write files of any size.
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
        };
        // An empty function makes execute() leave the child as it is, so the row with the missing
        // folder runs without a limit.
        const BatchRun run = work->run({QStringLiteral("--json"), json, QStringLiteral("atto.pdf")}, true, {},
                                       small_disk ? std::function<void()>(small) : std::function<void()>());
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.err.contains(reason.toUtf8()), run.err.constData());
        // If the copy had been reported as written before the JSON failed, this line would find
        // it.
        QVERIFY(!run.err.contains("scritto "));
        // The same listing as before also means that no temporary file was left over.
        QCOMPARE(entries(work->path()), before);
    }

    // A value found in a document is left out of the names made from the
    // document's own; two names that then meet get a number.
    void values_in_input_names_stay_out_of_output_names()
    {
        // Both documents have the same text, in which the surname and the tax code are found.
        // Without those values each name becomes "ricorso […]", so the second document's files
        // need a number.
        make_text_document(work->path(), QStringLiteral("ricorso Rossi.pdf"));
        make_text_document(work->path(), QStringLiteral("ricorso RSSMRA80A01H501U.pdf"));
        const BatchRun run = run_batch({QStringLiteral("--quiet"), QStringLiteral("ricorso Rossi.pdf"),
                                        QStringLiteral("ricorso RSSMRA80A01H501U.pdf")});
        QVERIFY2(run.exit_code == 0, run.err.constData());
        const QStringList files = entries(work->path());
        // The number belongs to the copy's name and its report follows it: "(2).pdf" goes with
        // "(2)_report.pdf", which keeps each pair recognisable.
        for (const QString& name :
             {QStringLiteral("ricorso […]_anonimizzato.pdf"), QStringLiteral("ricorso […]_anonimizzato_report.pdf"),
              QStringLiteral("ricorso […]_anonimizzato (2).pdf"),
              QStringLiteral("ricorso […]_anonimizzato (2)_report.pdf")})
            QVERIFY2(files.contains(name), qPrintable(files.join(QLatin1Char(','))));
        for (const QString& name : files) {
            // The inputs still carry the values in their names and stay in the folder, so the
            // check is limited to the files the command wrote.
            if (name.contains(QStringLiteral("anonimizzato")))
                QVERIFY2(!name.contains(QStringLiteral("Rossi")) && !name.contains(QStringLiteral("RSSMRA")),
                         qPrintable(name));
        }
    }

    // --keep-text keeps the page's other words as text; --quality high
    // draws picture pages finer, so the copy is larger.
    void output_settings_from_the_command_line()
    {
        // The position in this list is the index into sizes and texts below: 0 the defaults, 1
        // high quality, 2 text kept.
        const QStringList settings[] = {
            {}, {QStringLiteral("--quality"), QStringLiteral("high")}, {QStringLiteral("--keep-text")}};
        QList<qint64> sizes;
        QStringList texts;
        for (const QStringList& setting : settings) {
            // sizes grows by one in each round, so the folders are uscita0, uscita1 and uscita2.
            // Each run gets its own copy of the same document and writes beside it, where the
            // other runs do not reach.
            const QString folder = in_work(QStringLiteral("uscita%1").arg(sizes.size()));
            QVERIFY(QDir().mkpath(folder));
            make_text_document(folder, QStringLiteral("atto.pdf"));
            const BatchRun run = run_batch(setting + QStringList{QStringLiteral("--quiet"), folder + "/atto.pdf"});
            QVERIFY2(run.exit_code == 0, run.err.constData());
            const QString output = QDir(folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
            sizes << QFileInfo(output).size();
            // simplified() folds line breaks and runs of spaces, so the search for words does not
            // depend on how the page was laid out.
            texts << PdfDocument::open(output)->plain_text(0).simplified();
        }
        // With the first two settings the page is a picture, so there must be no text at all to
        // select or copy.
        QVERIFY2(texts[0].isEmpty() && texts[1].isEmpty(), qPrintable(texts.join(u'|')));
        QVERIFY2(sizes[1] > sizes[0], qPrintable(QStringLiteral("%1 %2").arg(sizes[0]).arg(sizes[1])));
        // These words stand right beside hidden values, which shows that the page was kept as text
        // and not just in parts far from them.
        QVERIFY2(texts[2].contains(QStringLiteral("abita a")), qPrintable(texts[2]));
        // Pieces of the values are searched for, such as the last seven digits of the telephone
        // number, so that a value removed in part also fails.
        for (const char* hidden : {"Rossi", "RSSMRA", "1234567"})
            QVERIFY2(!texts[2].contains(QLatin1String(hidden)), qPrintable(texts[2]));
    }

    // N commands given the same list, each its shard, do every file exactly
    // once, in the list's order; the list may come from standard input, carry
    // blank lines and end its lines with CR LF.
    void shards_share_out_a_list_data()
    {
        // shards is N; K runs from 0 to N-1 in the test. The second column chooses between
        // elenco.txt and standard input for the same list.
        QTest::addColumn<int>("shards");
        QTest::addColumn<bool>("from_standard_input");
        QTest::newRow("one shard") << 1 << false;
        QTest::newRow("three shards") << 3 << false;
        QTest::newRow("three shards, list on standard input") << 3 << true;
        // Nine shards for seven files: shards 7 and 8 get nothing, and that has to be a success
        // with empty output, not the error for a list without documents.
        QTest::newRow("more shards than files") << 9 << false;
    }

    void shards_share_out_a_list()
    {
        QFETCH(int, shards);
        QFETCH(bool, from_standard_input);
        QStringList files;
        // The same two names in three folders, one inside another, so that files can be told apart
        // by path alone. With uno/c.pdf there are seven.
        for (const QString& folder : {QStringLiteral("uno"), QStringLiteral("due"), QStringLiteral("due/tre")}) {
            QVERIFY(QDir().mkpath(in_work(folder)));
            for (const QString& name : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}) {
                make_text_document(in_work(folder), name);
                files << folder + QLatin1Char('/') + name;
            }
        }
        files << QStringLiteral("uno/c.pdf");
        make_text_document(in_work(QStringLiteral("uno")), QStringLiteral("c.pdf"));
        // Puts the awkward forms in one list: a blank line at the start, three paths ending in CR
        // LF, an empty line, a line of spaces, then paths ending in LF, the last without any line
        // end.
        const QByteArray list = "\n" + files.mid(0, 3).join(QStringLiteral("\r\n")).toUtf8() + "\r\n\n  \n" +
                                files.mid(3).join(QLatin1Char('\n')).toUtf8();
        QFile list_file(in_work(QStringLiteral("elenco.txt")));
        QVERIFY(list_file.open(QIODevice::WriteOnly) && list_file.write(list) == list.size());
        // Closing writes the buffered bytes out; the command would otherwise read an empty list.
        list_file.close();

        QList<QStringList> done_by_shard;
        // The shards run one after the other and add to the same log, so its lines come in the
        // order of the shards. The comparison at the end relies on this; shards run side by side
        // would mix their lines.
        for (int shard = 0; shard < shards; ++shard) {
            const QStringList arguments{QStringLiteral("--analyse-only"),
                                        QStringLiteral("--quiet"),
                                        QStringLiteral("--log"),
                                        QStringLiteral("run.jsonl"),
                                        QStringLiteral("--json"),
                                        QStringLiteral("-"),
                                        QStringLiteral("--shard"),
                                        QStringLiteral("%1/%2").arg(shard).arg(shards),
                                        QStringLiteral("--files-from"),
                                        from_standard_input ? QStringLiteral("-") : QStringLiteral("elenco.txt")};
            // The document list goes to standard input just in the row that asks for it, where
            // --files-from is "-".
            const BatchRun run = from_standard_input ? work->run_with_input(arguments, list) : run_batch(arguments);
            QVERIFY2(run.exit_code == 0, run.err.constData());
            QStringList done;
            // The JSON gives names without folders, so these lists show the order within a shard
            // but cannot tell uno/a.pdf from due/a.pdf. The log is used for that.
            for (const QJsonObject& result : json_lines(run.out))
                done << result.value(QStringLiteral("file")).toString();
            done_by_shard << done;
        }

        // The log says which path each shard did; the JSON agrees on names.
        QFile log(in_work(QStringLiteral("run.jsonl")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QJsonObject> lines = json_lines(log.readAll());
        // As many lines as files: together with the list compared at the end, none is done twice
        // and none left out.
        QCOMPARE(lines.size(), files.size());
        QStringList logged;
        for (const QJsonObject& line : lines) {
            QCOMPARE(line.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
            // The log holds absolute paths, the list relative ones; both are compared relative to
            // the work folder.
            logged << QDir(work->path()).relativeFilePath(line.value(QStringLiteral("file")).toString());
        }
        QStringList expected;
        for (int shard = 0; shard < shards; ++shard) {
            QStringList names;
            // Shard K takes the files at K, K+N, K+2N and so on. With seven files and three
            // shards, shard 0 has 0, 3 and 6, shard 1 has 1 and 4, and shard 2 has 2 and 5. A K
            // past the end gives an empty list.
            for (int i = shard; i < files.size(); i += shards) {
                expected << files[i];
                names << QFileInfo(files[i]).fileName();
            }
            QCOMPARE(done_by_shard[shard], names);
        }
        QCOMPARE(logged, expected);
    }

    void unusable_lists_are_usage_errors_data()
    {
        // A QByteArray with its length given can hold NUL bytes, where a plain C string would end
        // at the first. The second row is 12 bytes long: two names of 5 characters, each followed
        // by a NUL.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("error");
        // Lines with nothing but spaces or a carriage return count as blank, so this list is the
        // same as none.
        QTest::newRow("blank lines") << QByteArray("\n \r\n\n") << QByteArray("Nessun documento indicato.");
        // What find -print0 writes: one line, the paths between NUL bytes.
        QTest::newRow("NUL-separated") << QByteArray("a.pdf\0b.pdf\0", 12)
                                       << QByteArray("--files-from: l'elenco - contiene byte nulli");
    }

    void unusable_lists_are_usage_errors()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, error);
        // The file named in the second row exists, so the refusal is due to the list's form and
        // not to a missing document.
        make_text_document(work->path(), QStringLiteral("a.pdf"));
        const QStringList before = entries(work->path());
        const BatchRun run = work->run_with_input({QStringLiteral("--files-from"), QStringLiteral("-")}, list);
        // A list that cannot be used counts as a wrong argument, 2, and not as a failed document,
        // 1.
        QCOMPARE(run.exit_code, 2);
        const QByteArray expected = "celanto-batch: " + error;
        QVERIFY2(run.err.startsWith(expected), run.err.constData());
        QCOMPARE(entries(work->path()), before);
    }

    // Inputs from several folders: the outputs and results repeat those
    // folders under the chosen ones. The run log has a line per file with
    // counts and never a value. A second run with --skip-done does only what
    // is missing or no longer matches: a removed copy, a copy cut short, a
    // removed report, an input changed since.
    void mirrored_outputs_log_and_skip_done()
    {
        // Each position has its part in the second run: 0 loses its copy, 1 has it cut short, 2
        // loses its report, 3 gets a new input and 4 is left alone. Three inputs differ from the
        // first in nothing but the folder, so outputs put in one place would collide.
        const QStringList inputs{"atti/uno/atto.pdf", "atti/due/atto.pdf", "atti/due/sub/verbale.pdf",
                                 "atti/tre/atto.pdf", "atti/quattro/atto.pdf"};
        for (const QString& input : inputs) {
            QVERIFY(QDir().mkpath(in_work(QFileInfo(input).path())));
            QVERIFY(!make_text_document(in_work(QFileInfo(input).path()), QFileInfo(input).fileName()).isEmpty());
        }
        // The two top folders must exist, while the folders below them are left for the command to
        // create.
        QVERIFY(QDir().mkpath(in_work(QStringLiteral("uscita"))) && QDir().mkpath(in_work(QStringLiteral("json"))));
        // The same arguments serve all three runs. --skip-done is there from the first, where
        // there is nothing to skip yet.
        const QStringList arguments =
            QStringList{QStringLiteral("-o"),         QStringLiteral("uscita"), QStringLiteral("--json"),
                        QStringLiteral("json"),       QStringLiteral("--log"),  QStringLiteral("run.jsonl"),
                        QStringLiteral("--skip-done")} +
            inputs;
        const BatchRun first = run_batch(arguments);
        QVERIFY2(first.exit_code == 0, first.err.constData());

        QStringList outputs;
        QStringList reports;
        for (const QString& input : inputs) {
            // The folder that all inputs share, atti, is left out below the output folder:
            // atti/due/sub/verbale.pdf leads to uscita/due/sub/verbale_anonimizzato.pdf.
            const QString place = QFileInfo(input).path().mid(QStringLiteral("atti/").size());
            const QString stem = QFileInfo(input).completeBaseName();
            outputs << in_work(QStringLiteral("uscita/%1/%2_anonimizzato.pdf").arg(place, stem));
            reports << in_work(QStringLiteral("uscita/%1/%2_anonimizzato_report.pdf").arg(place, stem));
            QVERIFY2(QFileInfo::exists(outputs.back()), qPrintable(outputs.back()));
            QVERIFY2(QFileInfo::exists(reports.back()), qPrintable(reports.back()));
            QVERIFY(QFileInfo::exists(in_work(QStringLiteral("json/%1/%2.json").arg(place, stem))));
        }
        // Nothing but the four folders may be at the top, so no file was written there without its
        // folder.
        QCOMPARE(entries(in_work(QStringLiteral("uscita"))), QStringList({"due", "quattro", "tre", "uno"}));

        QFile log(in_work(QStringLiteral("run.jsonl")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // log stays open and stands at the end of the file after this, so that a later read
        // returns just the lines added since.
        const QByteArray first_log = log.readAll();
        const QList<QJsonObject> first_lines = json_lines(first_log);
        QCOMPARE(first_lines.size(), inputs.size());
        const QStringList members{
            "file",   "status", "reason", "pages",   "ocr_pages", "unread_pages", "black_pages", "entity_type_stats",
            "output", "report", "host",   "started", "timings",   "total_s"};
        for (int i = 0; i < inputs.size(); ++i) {
            const QJsonObject& line = first_lines[i];
            // The equal count together with each name being present means that the line has these
            // members and no others.
            QCOMPARE(line.keys().size(), members.size());
            for (const QString& member : members)
                QVERIFY2(line.contains(member), qPrintable(member));
            // The inputs were given relative to the work folder; the log writes them in full, so
            // that its lines can be used from another folder.
            QCOMPARE(line.value(QStringLiteral("file")).toString(), in_work(inputs[i]));
            QCOMPARE(line.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
            // The member has to be there and null. A missing one would be undefined, which does
            // not count as null.
            QVERIFY(line.value(QStringLiteral("reason")).isNull());
            QCOMPARE(line.value(QStringLiteral("pages")).toInt(), 1);
            QCOMPARE(line.value(QStringLiteral("unread_pages")).toArray(), QJsonArray());
            QCOMPARE(line.value(QStringLiteral("output")).toString(), outputs[i]);
            // The number of types found is checked, so an empty statistic does not pass.
            QVERIFY(line.value(QStringLiteral("entity_type_stats")).toObject().size() >= 2);
        }
        // No value found in the documents reaches the log.
        QFile result(in_work(QStringLiteral("json/uno/atto.json")));
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QJsonArray entities = QJsonDocument::fromJson(result.readAll()).object().value("entities").toArray();
        // Makes sure there are values to look for; with an empty list the loop below would pass
        // without checking anything.
        QVERIFY(entities.size() >= 3);
        for (const QJsonValue& entity : entities) {
            const QByteArray value = entity.toObject().value(QStringLiteral("value")).toString().toUtf8();
            QVERIFY2(!first_log.contains(value), value.constData());
        }

        // What a killed run or a change leaves behind.
        QVERIFY(QFile::remove(outputs[0]));
        QFile cut(outputs[1]);
        // Half a file still exists under the right name, so a command that looked for the name
        // alone would skip it.
        QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(cut.size() / 2));
        cut.close();
        QVERIFY(QFile::remove(reports[2]));
        // Here the copy and its report are whole but belong to the old text. The changed content
        // of the input is the one sign that the work has to be done again.
        make_document(in_work(QStringLiteral("atti/tre")), QStringLiteral("atto.pdf"),
                      {text_page({QStringLiteral("Il sig. Luigi Verdi abita a Roma.")})});
        // Both are kept: equal bytes could also come from writing the same copy again, while the
        // time of the last change shows whether the file was touched.
        const QString untouched_digest = sha256_file(outputs[4]);
        const QDateTime untouched_time = QFileInfo(outputs[4]).lastModified();

        const BatchRun second = run_batch(arguments);
        QVERIFY2(second.exit_code == 0, second.err.constData());
        QVERIFY2(second.err.contains("Già fatti in precedenza, saltati: 1."), second.err.constData());
        // readAll gives just what the second run added, since the first reading stopped at the old
        // end. Putting the first part in front makes the whole log again, which also shows that
        // the earlier lines were kept.
        const QList<QJsonObject> all_lines = json_lines(log.readAll().prepend(first_log));
        QCOMPARE(all_lines.size(), 2 * inputs.size());
        QStringList statuses;
        // Starts behind the first run's five lines, so the statuses are those of the second run in
        // the order of the inputs.
        for (qsizetype i = inputs.size(); i < all_lines.size(); ++i)
            statuses << all_lines[i].value(QStringLiteral("status")).toString();
        QCOMPARE(statuses, QStringList({"done", "done", "done", "done", "skipped"}));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(QFileInfo::exists(outputs[i]) && QFileInfo::exists(reports[i]));
            // Opening the copy shows that the one cut in half was replaced by a complete PDF.
            QVERIFY(PdfDocument::open(outputs[i])->page_count() == 1);
        }
        QCOMPARE(sha256_file(outputs[4]), untouched_digest);
        QCOMPARE(QFileInfo(outputs[4]).lastModified(), untouched_time);
        // The report contains the digest of the document it was made from, so finding the new
        // input's digest proves that it was written anew.
        QVERIFY2(document_text(reports[3]).contains(sha256_file(in_work(inputs[3]))), qPrintable(reports[3]));

        // Nothing missing now: a third run skips everything.
        const BatchRun third = run_batch(arguments);
        QVERIFY2(third.exit_code == 0, third.err.constData());
        QVERIFY2(third.err.contains("Già fatti in precedenza, saltati: 5."), third.err.constData());
    }

    // The cluster's summary merges the run logs: totals on standard error,
    // the failed files on standard output, ready to be the next list; once
    // those are done again, nothing is left.
    void run_log_summary_lists_the_files_to_redo()
    {
        // The summary command needs jq. Where it is missing, the test is skipped and not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
            QSKIP("jq is not installed");
        make_text_document(work->path(), QStringLiteral("buono.pdf"));
        QFile broken(in_work(QStringLiteral("rotto.pdf")));
        // Any text that is no PDF will do: the file has to fail and leave a line saying so in the
        // log.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("non è un PDF\n") > 0);
        broken.close();
        QVERIFY(QDir().mkpath(in_work(QStringLiteral("log"))));
        // The logs get a folder of their own, which is handed to the summary as a whole. The run
        // fails because of the broken file, while the good one is completed and logged.
        const BatchRun first =
            run_batch({QStringLiteral("--quiet"), QStringLiteral("--log"), QStringLiteral("log/primo.jsonl"),
                       QStringLiteral("buono.pdf"), QStringLiteral("rotto.pdf")});
        QCOMPARE(first.exit_code, 1);

        // Runs the summary on the log folder and packs the outcome like a batch run, with -1 when
        // it did not end normally. It is called twice, before and after the second log is added.
        const auto summary = [this] {
            QProcess process;
            process.start(QStringLiteral(CELANTO_RUN_LOG_SUMMARY), {in_work(QStringLiteral("log"))});
            process.waitForFinished(60000);
            return BatchRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                            process.readAllStandardOutput(), process.readAllStandardError()};
        };
        const BatchRun failed = summary();
        // The summary also uses its exit code: 1 while there are files to do again, 0 when none is
        // left.
        QCOMPARE(failed.exit_code, 1);
        // Standard output holds the full path and a line end and nothing else, so it can be saved
        // and used with --files-from unchanged.
        QCOMPARE(failed.out, in_work(QStringLiteral("rotto.pdf")).toUtf8() + '\n');
        // The broken file counts as a file but adds no page, so there is 1 page for 2 files.
        QVERIFY2(failed.err.contains("File: 2, fatti: 1, non riusciti: 1\nPagine: 1, non lette: 0"),
                 failed.err.constData());

        // The bytes are written exactly as they came, without trimming, to show that the output
        // works as a list by itself.
        QFile list(in_work(QStringLiteral("da rifare.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write(failed.out) == failed.out.size());
        list.close();
        // A good document takes the broken one's place under the same path, so that the two logs
        // speak of the same file.
        QVERIFY(QFile::remove(in_work(QStringLiteral("rotto.pdf"))));
        make_text_document(work->path(), QStringLiteral("rotto.pdf"));
        // The second run has its own log beside the first, which still says that the file failed.
        const BatchRun redo =
            run_batch({QStringLiteral("--quiet"), QStringLiteral("--log"), QStringLiteral("log/secondo.jsonl"),
                       QStringLiteral("--files-from"), QStringLiteral("da rifare.txt")});
        QVERIFY2(redo.exit_code == 0, redo.err.constData());
        const BatchRun done = summary();
        QCOMPARE(done.exit_code, 0);
        QVERIFY(done.out.isEmpty());
        // Still 2 files and not 3: the result in the second log takes the place of the earlier
        // failure for the same path. The page count rises to 2 because the file could now be read.
        QVERIFY2(done.err.contains("File: 2, fatti: 2, non riusciti: 0\nPagine: 2, non lette: 0"),
                 done.err.constData());
    }

    // A document with nothing to hide is a success: its copy, every page as
    // it was, and a report saying so; a folder of mixed documents passes.
    void nothing_to_hide_is_done()
    {
        FixturePage page;
        // Plain words with no name, number or code in them, and no capital letter that could be
        // taken for a name.
        page.content = test::text_at(72, 100, 12,
                                     QStringLiteral("il presente atto viene depositato presso la cancelleria in "
                                                    "data odierna per gli usi consentiti"));
        const QString input = make_document(work->path(), QStringLiteral("vuoto.pdf"), {page});
        const BatchRun run = run_batch({QStringLiteral("--json"), QStringLiteral("-"), input});
        QVERIFY2(run.exit_code == 0, run.err.constData());
        const QJsonObject result = json_lines(run.out).front();
        // A status of its own tells this from "done", while the exit code is 0 for both.
        QCOMPARE(result.value(QStringLiteral("status")).toString(), QStringLiteral("nothing_found"));
        const QString output = in_work(QStringLiteral("vuoto_anonimizzato.pdf"));
        QVERIFY(QFileInfo::exists(output));
        QVERIFY(QFileInfo::exists(in_work(QStringLiteral("vuoto_anonimizzato_report.pdf"))));
        // The word can still be read from the copy's text layer, so the page was not turned into a
        // picture; the page plan must say the same.
        QVERIFY(PdfDocument::open(output)->plain_text(0).contains(QStringLiteral("cancelleria")));
        QCOMPARE(result.value(QStringLiteral("page_plan")).toArray().at(0).toObject().value("form").toString(),
                 QStringLiteral("text"));
    }

    void analyse_only_writes_nothing()
    {
        make_text_document(work->path(), QStringLiteral("atto.pdf"));
        const QStringList before = entries(work->path());
        // -o is given on purpose: even with a named output file, --analyse-only must not create
        // it.
        const BatchRun run = run_batch({QStringLiteral("--analyse-only"), QStringLiteral("--quiet"),
                                        QStringLiteral("-o"), QStringLiteral("copia.pdf"), QStringLiteral("--json"),
                                        QStringLiteral("-"), QStringLiteral("atto.pdf")});
        QCOMPARE(run.exit_code, 0);
        // The listing covers the copy, its report and any temporary file at once.
        QCOMPARE(entries(work->path()), before);
        QVERIFY2(run.err.isEmpty(), run.err.constData());  // quiet, and nothing to warn about

        const QList<QJsonObject> results = json_lines(run.out);
        QCOMPARE(results.size(), 1);
        const QJsonObject& result = results.front();
        QVERIFY(!entity_of(result, QStringLiteral("codice_fiscale_RSSMRA80A01H501U")).isEmpty());
        // The plan is still worked out: page 0 is named as one that would become a picture,
        // although nothing is drawn.
        QCOMPARE(result.value(QStringLiteral("pages_to_rasterize")).toArray(), QJsonArray{0});
        // These members stay in the result with the value null, so a reader finds the same members
        // as after a full run.
        QVERIFY(result.value(QStringLiteral("output")).isNull());
        QVERIFY(result.value(QStringLiteral("report")).isNull());
        QVERIFY(result.value(QStringLiteral("timings")).toObject().value(QStringLiteral("output_s")).isNull());
    }
};

// QCoreApplication is enough, since no window is opened here and the commands run in processes of
// their own. The process setup has to come before it.
int main(int argc, char** argv)
{
    test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestBatchCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_batch_command.moc"

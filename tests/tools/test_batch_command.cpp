// celanto-batch run as a separate process on documents the test writes: the
// JSON result against the window's pipeline run in this process, several
// inputs with a refused one, usage errors, outputs that would overwrite an
// input, and --analyse-only.

#include "app/environment.h"
#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/entity_detector.h"
#include "detection/entity_patterns.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/analysis.h"
#include "document/document_loader.h"
#include "document/ocr_words.h"
#include "document/pdf_writer.h"
#include "review/anonymized_pdf_writer.h"
#include "review/output_files.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <set>

using namespace celanto;
using celanto::test::FixturePage;

namespace {

const QString BATCH = QStringLiteral(CELANTO_BATCH_EXECUTABLE);

struct BatchRun {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

FixturePage text_page(const QStringList& lines, double size = 12)
{
    FixturePage page;
    double y = 120;
    for (const QString& line : lines) {
        page.content += test::text_at(72, y, size, line);
        y += size * 2.5;
    }
    return page;
}

// The pages listed in scanned become JPEG pictures of themselves at 144 dpi,
// as a scanner would leave them.
QString make_document(const QString& folder, const QString& name, const std::vector<FixturePage>& pages,
                      const std::set<int>& scanned = {})
{
    const QString source = QDir(folder).filePath(QStringLiteral("source_") + name);
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(test::build_pdf(pages));
    }
    auto text = PdfDocument::open(source);
    PdfWriter writer;
    for (int i = 0; i < int(pages.size()); ++i) {
        const int out = writer.new_page(595, 842);
        if (scanned.count(i)) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            text->render(i, 2.0).save(&buffer, "JPEG", 90);
            writer.insert_jpeg(out, {0, 0, 595, 842}, jpeg);
        } else {
            writer.show_pdf_page(out, {0, 0, 595, 842}, *text, i);
        }
    }
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(writer.save());
    return path;
}

// A one-page document with personal data on its text layer.
QString make_text_document(const QString& folder, const QString& name)
{
    return make_document(folder, name,
                         {text_page({QStringLiteral("Il sig. Mario Rossi, codice fiscale RSSMRA80A01H501U,"),
                                     QStringLiteral("abita a Milano e risponde al telefono 333 1234567.")})});
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QList<QJsonObject> json_lines(const QByteArray& out)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects << document.object();
    }
    return objects;
}

QJsonObject entity_of(const QJsonObject& result, const QString& key)
{
    const QJsonArray entities = result.value(QStringLiteral("entities")).toArray();
    for (const QJsonValue& entity : entities) {
        if (entity.toObject().value(QStringLiteral("key")).toString() == key)
            return entity.toObject();
    }
    return {};
}

QJsonValue rect_json(const std::optional<PageRect>& rect)
{
    if (!rect)
        return QJsonValue::Null;
    QJsonArray edges;
    for (double edge : {rect->x0, rect->y0, rect->x1, rect->y1})
        edges << std::round(edge * 100.0) / 100.0;
    return edges;
}

PageRect rect_of(const QJsonValue& value)
{
    const QJsonArray edges = value.toArray();
    return {edges.at(0).toDouble(), edges.at(1).toDouble(), edges.at(2).toDouble(), edges.at(3).toDouble()};
}

// OCR boxes hug the ink; the text layer's boxes span the font's ascent and
// descent. A word read by OCR lies inside its drawn box and spans its width.
bool covers_drawn_word(const PageRect& read, const PageRect& drawn)
{
    constexpr double tolerance = 2.0;
    return read.x0 >= drawn.x0 - tolerance && read.x1 <= drawn.x1 + tolerance && read.y0 >= drawn.y0 - tolerance &&
           read.y1 <= drawn.y1 + tolerance && read.width() >= drawn.width() - 2 * tolerance && !read.is_empty();
}

QString describe(const PageRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x0).arg(r.y0).arg(r.x1).arg(r.y1);
}

// The text of every page, the report's date of operation left out.
QString document_text(const QString& path)
{
    auto document = PdfDocument::open(path);
    QStringList pages;
    for (int page = 0; page < document->page_count(); ++page) {
        QStringList lines = document->plain_text(page).split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("Data operazione:")); });
        pages << lines.join(QLatin1Char('\n'));
    }
    return pages.join(QStringLiteral("\f"));
}

}  // namespace

class TestBatchCommand : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> work;
    QString data_dir;

    QString in_work(const QString& name) const { return QDir(work->path()).filePath(name); }

    BatchRun run_batch(const QStringList& arguments, bool with_data_dir = true)
    {
        QProcess process;
        process.setWorkingDirectory(work->path());
        process.start(BATCH,
                      with_data_dir ? QStringList{QStringLiteral("--data-dir"), data_dir} + arguments : arguments);
        BatchRun run;
        // A guard against a hung engine, not a measure of speed.
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

private slots:
    void initTestCase() { QVERIFY2(QFileInfo(BATCH).isExecutable(), qPrintable(BATCH)); }

    void init()
    {
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        // The data folder as the window leaves it after its first start, so
        // that no first-start notice reaches standard error.
        data_dir = in_work(QStringLiteral("dati"));
        QVERIFY(QDir().mkpath(data_dir));
        ensure_user_whitelist(
            data_dir, resource_path(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("whitelist.dat")));
        QFile blacklist(QDir(data_dir).filePath(QStringLiteral("blacklist.dat")));
        QVERIFY(blacklist.open(QIODevice::WriteOnly));
    }

    void cleanup() { work.reset(); }

    void text_layer_and_scanned_page_match_the_window_pipeline()
    {
        const QString folder = in_work(QStringLiteral("documenti"));
        QVERIFY(QDir().mkpath(folder));
        const QString input =
            make_document(folder, QStringLiteral("atto.pdf"),
                          {text_page({QStringLiteral("Il sig. Mario Rossi, codice fiscale RSSMRA80A01H501U,"),
                                      QStringLiteral("abita a Milano e risponde al telefono 333 1234567.")}),
                           text_page({QStringLiteral("Contratto di fornitura con Eni-Versalis"),
                                      QStringLiteral("firmato dal sig. Giuseppe Bianchi a Torino.")},
                                     16)},
                          {1});
        QVERIFY(!input.isEmpty());
        const QString input_hash = _sha256_file(input);

        const BatchRun run = run_batch({QStringLiteral("--json"), QStringLiteral("-"), input});
        QVERIFY2(run.exit_code == 0, run.err.constData());
        const QList<QJsonObject> results = json_lines(run.out);
        QCOMPARE(results.size(), 1);
        const QJsonObject result = results.front();

        // The members in their documented order.
        const QStringList members{"file",
                                  "pages",
                                  "page_texts",
                                  "ocr_pages",
                                  "entities",
                                  "tree_rows",
                                  "pages_to_rasterize",
                                  "unlocated",
                                  "entity_type_stats",
                                  "output",
                                  "report",
                                  "timings"};
        QCOMPARE(QStringList(result.keys()).size(), members.size());
        qsizetype position = 0;
        for (const QString& member : members) {
            const qsizetype found = run.out.indexOf(QByteArray("\"" + member.toUtf8() + "\":"), position);
            QVERIFY2(found >= position, qPrintable(member));
            position = found;
        }
        QVERIFY(run.out.contains(R"({"page":0,"start":)"));

        QCOMPARE(result.value(QStringLiteral("file")).toString(), QStringLiteral("atto.pdf"));
        QCOMPARE(result.value(QStringLiteral("pages")).toInt(), 2);
        QCOMPARE(result.value(QStringLiteral("page_texts")).toObject().keys(), QStringList({"0", "1"}));
        QCOMPARE(result.value(QStringLiteral("ocr_pages")).toArray(), QJsonArray({1}));
        const QString output = QDir(folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_anonimizzato_report.pdf"));
        QCOMPARE(result.value(QStringLiteral("output")).toString(), output);
        QCOMPARE(result.value(QStringLiteral("report")).toString(), report);
        QCOMPARE(result.value(QStringLiteral("pages_to_rasterize")).toArray(), QJsonArray({0, 1}));
        const QJsonObject timings = result.value(QStringLiteral("timings")).toObject();
        QCOMPARE(timings.keys(), QStringList({"analysis_s", "detection_s", "output_s"}));
        QVERIFY(timings.value(QStringLiteral("output_s")).isDouble());
        QCOMPARE(_sha256_file(input), input_hash);

        // Text layer: the tax code's rectangle is the box of its word on the
        // page (the comma after it included).
        auto source = PdfDocument::open(QDir(folder).filePath(QStringLiteral("source_atto.pdf")));
        const QJsonObject tax_code = entity_of(result, QStringLiteral("codice_fiscale_RSSMRA80A01H501U"));
        QVERIFY(tax_code.value(QStringLiteral("flag")).toBool());
        const QJsonObject located = tax_code.value(QStringLiteral("occurrences")).toArray().at(0).toObject();
        QCOMPARE(located.value(QStringLiteral("page")).toInt(), 0);
        std::optional<PageRect> word_box;
        for (const PdfWord& word : source->words(0)) {
            if (word.text == QLatin1String("RSSMRA80A01H501U,"))
                word_box = word.box;
        }
        QVERIFY(word_box);
        QCOMPARE(located.value(QStringLiteral("rect")), rect_json(word_box));

        // Scanned page: the surname read by OCR sits where the text was drawn.
        const QJsonObject surname = entity_of(result, QStringLiteral("cognome_dizionario_Bianchi"));
        QVERIFY2(!surname.isEmpty(), run.out.constData());
        const QJsonObject read = surname.value(QStringLiteral("occurrences")).toArray().at(0).toObject();
        QCOMPARE(read.value(QStringLiteral("page")).toInt(), 1);
        const PageRect drawn = source->search(1, QStringLiteral("Bianchi")).at(0).at(0);
        QVERIFY2(covers_drawn_word(rect_of(read.value(QStringLiteral("rect"))), drawn),
                 qPrintable(describe(rect_of(read.value(QStringLiteral("rect")))) + QStringLiteral(" vs ") +
                            describe(drawn)));

        // The parts of a hyphenated word are found in the scanned page's text
        // but match no OCR word: listed, and counted with their page on
        // standard error.
        QCOMPARE(result.value(QStringLiteral("unlocated")).toArray(),
                 QJsonArray({QJsonObject{{"key", "nome_proprio_Versalis"}, {"page", 1}},
                             QJsonObject{{"key", "nome_dizionario_Eni"}, {"page", 1}},
                             QJsonObject{{"key", "azienda_dizionario_Eni"}, {"page", 1}}}));
        QVERIFY2(run.err.contains("atto.pdf: attenzione: 3 occorrenze di 3 entità selezionate non localizzate "
                                  "(pagina 2)"),
                 run.err.constData());

        // Standard error carries counts and pages, never a value or a text.
        for (const QJsonValue& entity : result.value(QStringLiteral("entities")).toArray()) {
            const QString value = entity.toObject().value(QStringLiteral("value")).toString();
            QVERIFY2(!QString::fromUtf8(run.err).contains(value), qPrintable(value));
        }
        QVERIFY(run.err.contains("[1/1] atto.pdf: analisi 2/2 pagine"));

        // The same document through the window's pipeline in this process.
        LoadOutcome loaded = open_checked_pdf(input);
        QVERIFY(loaded.document);
        DocumentState state;
        {
            AnalysisRun analysis(*loaded.document, loaded.page_count, {});
            analysis.start();
            QTRY_VERIFY_WITH_TIMEOUT(!analysis.workers_running(), 240000);
            analysis.collect(state, false);
        }
        EntityPatterns patterns;
        AnonymizationOptions options(QDir(data_dir).filePath(ANONYMIZATION_PREFS_FILE));
        options.load_anonymization_prefs();
        WhitelistManager whitelist(QDir(data_dir).filePath(QStringLiteral("whitelist.dat")));
        BlacklistManager blacklist(QDir(data_dir).filePath(QStringLiteral("blacklist.dat")));
        NamesDictionaryManager dictionaries;
        identify_entities(state, loaded.document.get(), {patterns, options, whitelist, blacklist, dictionaries});

        QJsonArray expected_entities;
        for (const auto& [key, entity] : state.found_entities) {
            QJsonArray occurrences;
            for (const EntityOccurrence& occurrence : entity.occurrences) {
                occurrences << QJsonObject{{"page", occurrence.page},
                                           {"start", occurrence.start},
                                           {"end", occurrence.end},
                                           {"rect", rect_json(occurrence.rect)}};
            }
            expected_entities << QJsonObject{{"key", key},
                                             {"type", entity.type},
                                             {"value", entity.value},
                                             {"flag", state.anonymization_flags.value(key, false)},
                                             {"occurrences", occurrences}};
        }
        QCOMPARE(result.value(QStringLiteral("entities")).toArray(), expected_entities);
        for (const auto& [page, text] : state.page_texts)
            QCOMPARE(result.value(QStringLiteral("page_texts")).toObject().value(QString::number(page)).toString(),
                     text);

        // The window's writer, given the same state, writes the same files.
        const QString window_folder = in_work(QStringLiteral("finestra"));
        QVERIFY(QDir().mkpath(window_folder));
        const QString window_output = QDir(window_folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
        const AnonymizationResult written =
            write_anonymized_pdf({*loaded.document, loaded.page_count, state, 1.0, input, window_output});
        QVERIFY(written.report_written);
        QCOMPARE(_sha256_file(output), _sha256_file(window_output));
        QCOMPARE(document_text(report), document_text(written.report_path));
    }

    void several_inputs_go_on_after_a_refused_one_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a PDF") << "not_pdf"
                                   << "Errore: Il file non è un PDF valido o è corrotto.";
        QTest::newRow("missing") << "missing"
                                 << "Errore apertura PDF: Impossibile aprire il PDF: File non trovato: ";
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
        if (kind == QLatin1String("not_pdf")) {
            QFile file(refused);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("questo non è un documento PDF\n");
        } else if (kind == QLatin1String("pages")) {
            QFile file(refused);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(test::build_pdf(std::vector<FixturePage>(1001)));
        }
        const QString outputs = in_work(QStringLiteral("uscita"));
        const QString results = in_work(QStringLiteral("risultati"));
        QVERIFY(QDir().mkpath(outputs) && QDir().mkpath(results));

        const BatchRun run = run_batch({QStringLiteral("-o"), outputs, QStringLiteral("--json"), results, first,
                                        QStringLiteral("respinto.pdf"), second});
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(entries(outputs), QStringList({"primo_anonimizzato.pdf", "primo_anonimizzato_report.pdf",
                                                "secondo_anonimizzato.pdf", "secondo_anonimizzato_report.pdf"}));
        QCOMPARE(entries(results), QStringList({"primo.json", "secondo.json"}));
        QFile json(QDir(results).filePath(QStringLiteral("secondo.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("output")).toString(),
                 QDir(outputs).filePath(QStringLiteral("secondo_anonimizzato.pdf")));

        const QStringList lines = QString::fromUtf8(run.err).split(QLatin1Char('\n'));
        const QStringList failures = lines.filter(QStringLiteral("respinto.pdf: "));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.front().startsWith(QStringLiteral("respinto.pdf: ") + reason), qPrintable(failures.front()));
        QVERIFY(lines.contains(QStringLiteral("Documenti completati: 2 su 3, non riusciti: 1.")));
    }

    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("no input") << QStringList{} << "Nessun documento indicato.";
        QTest::newRow("unknown option") << QStringList{"--colore", "a.pdf"} << "Unknown option 'colore'.";
        QTest::newRow("option without value") << QStringList{"a.pdf", "-o"} << "Missing value after '-o'.";
        QTest::newRow("no workers") << QStringList{"--jobs", "0", "a.pdf"} << "--jobs: serve un numero intero";
        QTest::newRow("workers not a number") << QStringList{"--jobs", "tre", "a.pdf"} << "--jobs: serve un numero";
        QTest::newRow("missing data folder")
            << QStringList{"--data-dir", "nessuna", "a.pdf"} << "--data-dir: la cartella non esiste: nessuna";
        QTest::newRow("output not a folder") << QStringList{"-o", "uscita", "a.pdf", "b.pdf"}
                                             << "-o/--output: con più documenti serve una cartella esistente";
        QTest::newRow("JSON not a folder") << QStringList{"--json", "risultati.json", "a.pdf", "b.pdf"}
                                           << "--json: con più documenti serve una cartella esistente";
        QTest::newRow("same name in two folders")
            << QStringList{"-o", ".", "uno/a.pdf", "due/a.pdf"} << "Due documenti porterebbero allo stesso file";
    }

    void usage_errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        make_text_document(work->path(), QStringLiteral("a.pdf"));
        make_text_document(work->path(), QStringLiteral("b.pdf"));
        const QStringList before = entries(work->path());

        const BatchRun run = run_batch(arguments, !arguments.contains(QStringLiteral("--data-dir")));
        QCOMPARE(run.exit_code, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(QByteArray("celanto-batch: " + error.toUtf8())), run.err.constData());
        QCOMPARE(entries(work->path()), before);
    }

    void help_and_version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << "--help"
                              << "--analyse-only";
        QTest::newRow("version") << "--version" << VERSION_STRING;
    }

    void help_and_version()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const BatchRun run = run_batch({option}, false);
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(QString::fromUtf8(run.out).contains(expected), run.out.constData());
    }

    void output_over_an_input_is_refused_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        const QString overwritten =
            QStringLiteral("Errore: Il file scelto è il documento originale, che verrebbe sovrascritto.");
        QTest::newRow("output is the input")
            << QStringList{"atto.pdf"} << QStringList{"-o", "./atto.pdf"} << overwritten;
        QTest::newRow("report is the input")
            << QStringList{"atto_report.pdf"} << QStringList{"-o", "atto.pdf"}
            << "Errore: Il report del PDF anonimizzato sovrascriverebbe il documento originale.";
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
        for (const QString& input : inputs)
            hashes << _sha256_file(make_text_document(work->path(), input));

        const BatchRun run = run_batch(options + inputs);
        QCOMPARE(run.exit_code, 1);
        QStringList after;
        for (const QString& input : inputs)
            after << _sha256_file(in_work(input));
        QCOMPARE(after, hashes);
        const QStringList failures =
            QString::fromUtf8(run.err).split(QLatin1Char('\n')).filter(QStringLiteral(": Errore"));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.front().startsWith(inputs.front() + QStringLiteral(": ") + reason),
                 qPrintable(failures.front()));
    }

    void analyse_only_writes_nothing()
    {
        make_text_document(work->path(), QStringLiteral("atto.pdf"));
        const QStringList before = entries(work->path());
        const BatchRun run = run_batch({QStringLiteral("--analyse-only"), QStringLiteral("--quiet"),
                                        QStringLiteral("-o"), QStringLiteral("copia.pdf"), QStringLiteral("--json"),
                                        QStringLiteral("-"), QStringLiteral("atto.pdf")});
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(entries(work->path()), before);
        QVERIFY2(run.err.isEmpty(), run.err.constData());  // quiet, and nothing to warn about

        const QList<QJsonObject> results = json_lines(run.out);
        QCOMPARE(results.size(), 1);
        const QJsonObject& result = results.front();
        QVERIFY(!entity_of(result, QStringLiteral("codice_fiscale_RSSMRA80A01H501U")).isEmpty());
        QCOMPARE(result.value(QStringLiteral("pages_to_rasterize")).toArray(), QJsonArray({0}));
        QVERIFY(result.value(QStringLiteral("output")).isNull());
        QVERIFY(result.value(QStringLiteral("report")).isNull());
        QVERIFY(result.value(QStringLiteral("timings")).toObject().value(QStringLiteral("output_s")).isNull());
    }
};

int main(int argc, char** argv)
{
    test::prepare_test_process();
    QCoreApplication app(argc, argv);
    TestBatchCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_batch_command.moc"

// celanto-batch and the window, on the same document with the same data
// folder, must find the same entities and write the same anonymised copy:
// they share one pipeline, and this holds them to it.

#include "base/environment.h"
#include "base/files.h"
#include "app/gui/reraduverozid.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/test_env.h"
#include "tests/tools/batch_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

using namespace celanto;
using namespace celanto::test;

// The batch runs first, and its JSON and files are the reference. The window then analyses the
// same input inside this process and saves to a folder of its own, so that neither overwrites the
// other's files.
class TestBatchParity : public QObject {
    Q_OBJECT

private slots:
    void text_and_scanned_pages_as_the_window_reads_them()
    {
        BatchWorkspace work;
        QVERIFY(work.is_valid());
        const QString folder = work.in_work(QStringLiteral("documenti"));
        QVERIFY(QDir().mkpath(folder));
        const QString input = make_mixed_deed(folder, QStringLiteral("atto.pdf"));
        QVERIFY(!input.isEmpty());

        // The hyphenated name on the scanned page cannot be located: without
        // --black-unlocated the batch writes nothing.
        const BatchRun refused = work.run({input});
        QCOMPARE(refused.exit_code, 1);
        QVERIFY2(refused.err.contains("--black-unlocated"), refused.err.constData());
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("atto_anonimizzato.pdf"))));

        // "-" sends the JSON to standard output, where json_lines picks it up.
        const BatchRun run =
            work.run({QStringLiteral("--black-unlocated"), QStringLiteral("--json"), QStringLiteral("-"), input});
        QVERIFY2(run.exit_code == 0, run.err.constData());
        const QList<QJsonObject> results = json_lines(run.out);
        QCOMPARE(results.size(), 1);
        const QJsonObject& result = results.front();
        const QString output = QDir(folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
        const QString report = QDir(folder).filePath(QStringLiteral("atto_anonimizzato_report.pdf"));

        // The same document in the window, on the same data folder.
        FakePrompts prompts;
        FakeDesktop desktop;
        RERAduverozid window(prompts, desktop, Environment::from_process(work.data_dir()));
        window.show_summary_on_complete = false;
        window.load_pdf_from_path(input);
        QVERIFY(window.pdf_document);
        window.run_ocr_analysis();
        QVERIFY(window.analysis_running());
        // The macro keeps the event loop turning while it waits, so the window can receive the end
        // of its analysis; a plain blocking wait would hold that up.
        QTRY_VERIFY_WITH_TIMEOUT(!window.analysis_running(), 240000);
        const DocumentState& state = window.document;

        // Rebuilds the JSON's "entities" array from the window's state. Arrays compare element by
        // element, so the order of entities and of their occurrences has to agree as well, while
        // the order of members inside an object does not matter here.
        QJsonArray expected_entities;
        for (const auto& [key, entity] : state.found_entities) {
            QJsonArray occurrences;
            for (const EntityOccurrence& occurrence : entity.occurrences) {
                occurrences << QJsonObject{{"page", occurrence.page},
                                           {"start", occurrence.start},
                                           {"end", occurrence.end},
                                           {"rect", rect_json(occurrence.rect)}};
            }
            // An entity without an entry in anonymization_flags counts as not selected.
            expected_entities << QJsonObject{{"key", key},
                                             {"type", entity.type},
                                             {"value", entity.value},
                                             {"flag", state.anonymization_flags.value(key, false)},
                                             {"occurrences", occurrences}};
        }
        // Two empty arrays would compare equal and prove nothing.
        QVERIFY(!expected_entities.isEmpty());
        QCOMPARE(result.value(QStringLiteral("entities")).toArray(), expected_entities);
        // Sizes first: the loop below walks the window's pages and would not notice an extra page
        // in the JSON.
        QCOMPARE(result.value(QStringLiteral("page_texts")).toObject().size(), qsizetype(state.page_texts.size()));
        for (const auto& [page, text] : state.page_texts)
            QCOMPARE(result.value(QStringLiteral("page_texts")).toObject().value(QString::number(page)).toString(),
                     text);

        // The window's save, answered as a user would (the hyphenated name
        // on the scanned page cannot be located), writes the same files.
        const QString window_folder = work.in_work(QStringLiteral("finestra"));
        QVERIFY(QDir().mkpath(window_folder));
        const QString window_output = QDir(window_folder).filePath(QStringLiteral("atto_anonimizzato.pdf"));
        // The answers are queued before the call because the save asks for them while it runs.
        // This choice matches what --black-unlocated did in the batch.
        prompts.choice_answers = {1};  // "Oscura le righe"
        prompts.file_answers = {window_output};
        window.generate_anonymized_pdf();
        // The last prompt must report completion before the files are worth comparing.
        QCOMPARE(prompts.calls.back().title, QStringLiteral("Completato"));
        // The copies must agree byte for byte. The reports carry a date, so they are compared by
        // their text without that line.
        QCOMPARE(sha256_file(window_output), sha256_file(output));
        QCOMPARE(document_text(QDir(window_folder).filePath(QStringLiteral("atto_anonimizzato_report.pdf"))),
                 document_text(report));
    }
};

// The window needs a full QApplication, and the process setup has to come before it.
int main(int argc, char** argv)
{
    prepare_test_process();
    QApplication app(argc, argv);
    TestBatchParity test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_batch_parity.moc"

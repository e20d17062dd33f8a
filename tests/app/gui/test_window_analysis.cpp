// "Analizza" in the window: text-layer and scanned pages, the summary, the
// extracted-text tab and its search, cancelling, and a missing engine.

#include "app/gui/reraduverozid.h"
#include "document/pdf_writer.h"
#include "output/anonymized_pdf_writer.h"
#include "review/entity_tree_rows.h"
#include "review/gui/entities_tree_panel.h"
#include "review/gui/manual_entity_dialog.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

// Drives a real window through whole analysis runs and checks what the user sees against what the
// document model holds. Each test starts with a fresh window wired to fake prompts, loads a PDF
// built from text fixtures, some of its pages turned into scans, starts the run and spins the
// event loop until it ends. Only then are texts, flags, list rows and recorded prompts compared.
// Answers to questions have to be queued in the fake prompts before the action that asks them.
// Page indices in the model start at 0, while the page numbers shown in Italian texts start at 1.
FixturePage text_page(const QString& first, const QString& second)
{
    FixturePage page;
    page.content = test::text_at(72, 120, 16, first) + test::text_at(72, 160, 16, second);
    return page;
}

}  // namespace

// The slots are independent of one another: init and cleanup run around each of them, so no
// document, flag or recorded prompt passes from one test to the next.
class TestWindowAnalysis : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePrompts> prompts;
    // Declared before the window, as the prompts are: members are destroyed in reverse order, so
    // even without cleanup the window goes before the two objects it was built on.
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RERAduverozid> window;

    // Keeps the event loop turning, up to 240000 ms (four minutes), so the run can report back to
    // the window. A timeout here returns from this helper only: the calling test is marked failed
    // but goes on with its next line.
    void wait_for_end() { QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), 240000); }

private slots:
    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
        window->show();
    }

    // Resets in the reverse order of init, because the window was constructed with references to
    // the other two and must not outlive them.
    void cleanup()
    {
        window.reset();
        desktop.reset();
        prompts.reset();
    }

    void without_a_document_warns()
    {
        window->run_ocr_analysis();
        // Exactly one prompt: the refusal is a single warning, with no summary or error box after
        // it.
        QCOMPARE(prompts->calls.size(), size_t(1));
        QCOMPARE(prompts->calls[0].title, QStringLiteral("Nessun documento"));
        QCOMPARE(prompts->calls[0].text, QStringLiteral("Apri prima il PDF da analizzare (Ctrl+O)."));
    }

    void mixed_document_fills_texts_tab_and_summary()
    {
        // The last argument lists the pages to turn into scans, counted from 0. With {1} the first
        // page keeps its text layer and the second can only be read by OCR.
        const QString path =
            test::scanned_pdf(QStringLiteral("misto"),
                              {text_page(QStringLiteral("Prima pagina con uno strato di testo vero e proprio"),
                                         QStringLiteral("scritta dal programma di videoscrittura.")),
                               text_page(QStringLiteral("Tribunale Ordinario di Milano"),
                                         QStringLiteral("Sentenza Rossi ROSSI rossirossi"))},
                              {1});
        window->load_pdf_from_path(path);
        window->run_ocr_analysis();
        // The call returns while the run is still going, which is what lets the status line below
        // be read in its "in corso" state.
        QVERIFY(window->analysis_running());
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(), QStringLiteral("Analisi in corso... | misto.pdf"));
        wait_for_end();

        QCOMPARE(window->document.page_texts.size(), size_t(2));
        // The text layer gives exact characters, so the start of the page can be compared; for the
        // scanned page below only one word is looked for, as OCR may differ in spacing or letters.
        QVERIFY(window->document.page_texts.at(0).startsWith(QStringLiteral("Prima pagina con")));
        QVERIFY2(window->document.page_texts.at(1).contains(QStringLiteral("Tribunale")),
                 qPrintable(window->document.page_texts.at(1)));
        const QString shown = window->findChild<QPlainTextEdit*>("text_display")->toPlainText();
        QVERIFY(shown.startsWith(QStringLiteral("\n--- Pagina 1 ---\nPrima pagina")));
        QVERIFY(shown.contains(QStringLiteral("\n--- Pagina 2 ---\n")));

        // The summary comes once per run; a second information box would fail the size check
        // before its text is looked at.
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        QCOMPARE(infos[0].title, QStringLiteral("Resoconto analisi"));
        QVERIFY(infos[0].text.startsWith(QStringLiteral("Analisi completata in ")));
        QVERIFY(infos[0].text.contains(QStringLiteral(" s\n\nPagine analizzate: 2\nEntità uniche trovate: ")));
        QVERIFY(infos[0].text.endsWith(QStringLiteral("\n")));
        // Seconds with a decimal comma; the rows of the list beside the entities.
        QVERIFY2(QRegularExpression(QStringLiteral("^Analisi completata in \\d+,\\d\\d s\n"))
                     .match(infos[0].text)
                     .hasMatch(),
                 qPrintable(infos[0].text));
        // The expected count is taken from the panel itself, since what detection finds is not
        // fixed here. One row gives "(1 riga nell'elenco)", five would give "(5 righe
        // nell'elenco)".
        const qsizetype rows = window->entities_panel().rows().size();
        QVERIFY2(infos[0].text.contains(
                     QStringLiteral(" (%1 nell'elenco)\n")
                         .arg(rows == 1 ? QStringLiteral("1 riga") : QStringLiteral("%1 righe").arg(rows))),
                 qPrintable(infos[0].text));
        QVERIFY(window->findChild<QLabel*>("status_label")
                    ->text()
                    .startsWith(QStringLiteral("Analisi completata — entità: ")));

        // Detection ran: the surname on the scanned page is found (alone or
        // in a whole name), flagged, located and shown in the tree.
        bool rossi_located = false;
        // Entities without the surname are skipped. Each one that has it must be flagged, but a
        // single occurrence with a rectangle on page index 1, the scanned page, is enough for the
        // whole loop.
        for (const auto& [key, entity] : window->document.found_entities) {
            if (!entity.value.contains(QStringLiteral("Rossi"), Qt::CaseInsensitive))
                continue;
            // The fallback is false, so an entity with no flag stored fails here just like one
            // stored as unticked.
            QVERIFY(window->document.anonymization_flags.value(key, false));
            for (const EntityOccurrence& occurrence : entity.occurrences)
                rossi_located = rossi_located || (occurrence.page == 1 && occurrence.rect);
        }
        QVERIFY(rossi_located);
        // The model alone is not enough: the tree must have been refilled from it by the end of
        // the run.
        QVERIFY(window->entities_panel().tree()->topLevelItemCount() > 0);
        window->resize(1200, 800);
        // Moves to the scanned page, so that the saved picture shows the OCR result rather than
        // the text-layer page.
        window->next_page();
        QVERIFY(window->grab().save(test::output_dir() + QStringLiteral("/after_analysis.png")));

        // Search in the tab: every case, adjacent matches apart.
        window->findChild<QLineEdit*>("text_search_var")->setText(QStringLiteral("ROSSI"));
        window->on_text_search_changed();
        const auto highlights = window->findChild<QPlainTextEdit*>("text_display")->extraSelections();
        // The second page holds four matches when case is ignored: "Rossi", "ROSSI" and two in
        // "rossirossi". Asking for three leaves room for one misread by OCR.
        QVERIFY2(highlights.size() >= 3, qPrintable(QString::number(highlights.size())));
        QCOMPARE(highlights[0].format.background().color(), QColor(Qt::yellow));
        // Clearing has to empty both the field and the highlights; a field emptied alone would
        // leave yellow marks with no search behind them.
        window->clear_text_search();
        QVERIFY(window->findChild<QLineEdit*>("text_search_var")->text().isEmpty());
        QVERIFY(window->findChild<QPlainTextEdit*>("text_display")->extraSelections().isEmpty());
    }

    // What the user unticked, or marked for a list, stays so when analysing
    // again finds the same entity; what is new comes ticked.
    void analysing_again_keeps_the_review()
    {
        // A plain text page, with no scans, so both runs read the same characters and a changed
        // flag can't be blamed on OCR.
        const QString path = test::write_temp_file(
            QStringLiteral("revisione.pdf"),
            test::build_pdf({text_page(QStringLiteral("Il sig. Mario Rossi, codice fiscale RSSMRA80A01H501U,"),
                                       QStringLiteral("abita a Milano e risponde al telefono 333 1234567."))}));
        window->load_pdf_from_path(path);
        // Without the summary box, the two runs end with no prompt to answer or count.
        window->show_summary_on_complete = false;
        window->run_ocr_analysis();
        wait_for_end();
        const QString code = entity_key(QStringLiteral("codice_fiscale"), QStringLiteral("RSSMRA80A01H501U"));
        QVERIFY(window->document.found_entities.find(code));
        // A row can stand for several entities, hence its list of keys; its id is "group::"
        // followed by the value in lower case. This is a copy, so row.iid stays valid for both
        // toggles even if the first one rebuilds the rows.
        const EntityTreeRow row = window->entities_panel().rows().value(QStringLiteral("group::rssmra80a01h501u"));
        QVERIFY(row.keys.contains(code));
        window->entities_panel().toggle_anonymization_flag(row.iid);
        window->entities_panel().toggle_whitelist_flag(row.iid);
        // The fallback is the opposite of what is expected: a missing flag would read as true and
        // fail, so this passes only if false was really stored. The flag checks after the second
        // run use the same device.
        QCOMPARE(window->document.anonymization_flags.value(code, true), false);
        // A word the user added by hand, then unticked, and one left ticked.
        const auto add_by_hand = [this](const QString& value) {
            window->entities_panel().add_manual_entity();
            // The dialog is open but not waiting: add_manual_entity has already returned. The last
            // match is taken because the second call may find the first dialog still among the
            // window's children.
            auto* dialog = window->findChildren<ManualEntityDialog*>(QStringLiteral("manual_entity_dialog")).back();
            QTest::keyClicks(dialog->value_entry(), value);
            QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
        };
        add_by_hand(QStringLiteral("abita"));
        add_by_hand(QStringLiteral("risponde"));
        const QString lives = entity_key(QStringLiteral("custom"), QStringLiteral("abita"));
        const QString answers = entity_key(QStringLiteral("custom"), QStringLiteral("risponde"));
        QVERIFY(window->document.found_entities.find(lives));
        // Written straight into the model, not through the panel, so the second run has to take
        // the user's choice from the document's flags.
        window->document.anonymization_flags[answers] = false;
        // Counted after every manual change and before the second run, so an entity that came back
        // ticked, or got lost, would shift the total.
        const int flagged_before = summarise_entities(window->document).flagged;
        auto* notebook = window->findChild<QTabWidget*>(QStringLiteral("notebook"));
        // Selects the tab at index 2 before the run, so that the run itself has to bring the
        // entities panel forward.
        notebook->setCurrentIndex(2);

        window->run_ocr_analysis();
        wait_for_end();
        // The results are what the user looks at next.
        QCOMPARE(notebook->currentWidget(), &window->entities_panel());
        QCOMPARE(window->document.anonymization_flags.value(code, true), false);
        QCOMPARE(window->document.whitelist_flags.value(code, false), true);
        QCOMPARE(summarise_entities(window->document).flagged, flagged_before);
        QVERIFY(window->document.found_entities.find(lives));
        // "abita" stands once in the page; a count of 2 would mean the second run had added its
        // finding to the old occurrence instead of replacing it.
        QCOMPARE(window->document.found_entities.find(lives)->count(), 1);
        QCOMPARE(window->document.anonymization_flags.value(lives, false), true);
        QVERIFY(window->document.found_entities.find(answers));
        QCOMPARE(window->document.anonymization_flags.value(answers, true), false);
        // Fetched anew, since the earlier row is a copy from before the second run. Both marks
        // must show in the list as well as in the model.
        const EntityTreeRow again = window->entities_panel().rows().value(QStringLiteral("group::rssmra80a01h501u"));
        QVERIFY(!again.anon_flag);
        QVERIFY(again.wl_flag);
    }

    void missing_engine_leaves_scanned_pages_empty()
    {
        const QString path =
            test::scanned_pdf(QStringLiteral("scansione"),
                              {text_page(QStringLiteral("Solo una immagine"), QStringLiteral("di testo"))}, {0});
        window->load_pdf_from_path(path);
        // Set before the run starts, on a document whose only page is a scan, so nothing can be
        // read without the engine.
        window->set_tesseract_program(QStringLiteral("/nonexistent/tesseract"));
        window->run_ocr_analysis();
        wait_for_end();
        // at() throws when the key is absent, so this also checks that the page has an entry, with
        // empty text. That entry is why the tab still shows the page heading below.
        QCOMPARE(window->document.page_texts.at(0), QString());
        QCOMPARE(window->findChild<QPlainTextEdit*>("text_display")->toPlainText(),
                 QStringLiteral("\n--- Pagina 1 ---\n"));
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        // The page counts as unread, not as analysed: 0 read, 1 of 1 unread, then the page number
        // counted from 1 and the reason.
        QVERIFY2(infos[0].text.contains(QStringLiteral("Pagine analizzate: 0\n"
                                                       "Pagine non lette: 1 di 1 — 1 (motore OCR non disponibile)\n")),
                 qPrintable(infos[0].text));
        // A missing engine is told in the summary only; the run still ends normally and no error
        // box appears.
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Error).size(), size_t(0));
        QCOMPARE(window->document.unread_reasons.at(0), UnreadReason::EngineMissing);
    }

    void cancelling_keeps_what_was_collected()
    {
        std::vector<FixturePage> pages;
        std::set<int> scanned;
        // The indices go from 0 to 9, the printed numbers from 1 to 10, and every page is scanned
        // so that each one takes the engine some time.
        for (int i = 0; i < 10; ++i) {
            pages.push_back(
                text_page(QStringLiteral("Pagina scansionata numero %1").arg(i + 1), QStringLiteral("Rossi")));
            scanned.insert(i);
        }
        window->load_pdf_from_path(test::scanned_pdf(QStringLiteral("dieci"), pages, scanned));
        window->run_ocr_analysis();
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("progress_dialog"));
        QVERIFY(dialog);
        auto* count = dialog->findChild<QLabel*>(QStringLiteral("progress_count"));
        // The counter starts with "0" until a page is in. Cancelling earlier could leave nothing
        // collected and make the checks below meaningless.
        QTRY_VERIFY_WITH_TIMEOUT(!count->text().startsWith(QLatin1Char('0')), 60000);
        // Queued before the click, since the click itself brings up the question that takes this
        // answer.
        prompts->yes_no_answers = {true};
        dialog->findChild<QPushButton*>(QStringLiteral("progress_cancel"))->click();
        wait_for_end();

        const int collected = int(window->document.page_texts.size());
        // How many pages got in depends on the machine, so the later checks are worked out from
        // this number: with 3 collected, the summary must say 3 analysed and 7 of 10 unread.
        QVERIFY2(collected >= 1 && collected < 10, qPrintable(QString::number(collected)));
        QCOMPARE(window->findChild<QPlainTextEdit*>("text_display")->toPlainText().count(QStringLiteral("--- Pagina ")),
                 collected);
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        QVERIFY2(infos[0].text.startsWith(QStringLiteral("Analisi annullata dopo ")), qPrintable(infos[0].text));
        QVERIFY(infos[0].text.contains(QStringLiteral("Pagine analizzate: %1\n").arg(collected)));
        QVERIFY(infos[0].text.contains(QStringLiteral("Pagine non lette: %1 di 10").arg(10 - collected)));
        QVERIFY(infos[0].text.contains(QStringLiteral("(analisi annullata)")));
        QVERIFY(window->findChild<QLabel*>("status_label")->text().startsWith(QStringLiteral("Analisi annullata")));

        // Saving asks about the pages never reached; written black, none of
        // them shows its text, and the others are pictures of what OCR read.
        const std::map<int, UnreadReason> unread = unread_pages(window->document, 10);
        // Read and unread pages must add up to the ten of the document, with none in both groups
        // or in neither.
        QCOMPARE(int(unread.size()), 10 - collected);
        window->toggle_drawing_mode();
        // A small mark in the corner of the page in view. It lies far from the middle of the page,
        // so it can't be what turns the sampled pixel black below.
        window->on_canvas_click({10, 10});
        window->on_canvas_release({20, 20});
        const QString output = QDir(test::output_dir()).filePath(QStringLiteral("annullata_anonimizzato.pdf"));
        // Both answers are queued before saving: 1 for the question about the unread pages, then
        // the path for the file dialog.
        prompts->choice_answers = {1};
        prompts->file_answers = {output};
        window->generate_anonymized_pdf();
        const auto choices = prompts->of_kind(FakePrompts::Kind::Choice);
        QCOMPARE(choices.size(), size_t(1));
        QVERIFY(choices[0].text.contains(QStringLiteral("analisi annullata")));
        auto copy = PdfDocument::open(output);
        QCOMPARE(copy->page_count(), 10);
        for (int page = 0; page < 10; ++page) {
            // No page may keep selectable text, the read ones included: those are pictures in the
            // copy too.
            QVERIFY2(copy->structured_text(page, TextPurpose::Everything).plain_text().trimmed().isEmpty(),
                     qPrintable(QString::number(page)));
            const QImage picture = copy->render(page, 0.2);
            // The fixture's two lines stand away from the middle of the page, so the centre pixel
            // is paper on a page that was read and black on one covered whole.
            const bool black = picture.pixelColor(picture.width() / 2, picture.height() / 2) == QColor(Qt::black);
            // Compares both ways: an unread page left visible fails, and so does a read page
            // blacked out.
            QCOMPARE(black, unread.count(page) == 1);
        }
        // Line breaks become spaces, so a phrase wrapped in the report is still found in one
        // piece.
        const QString report =
            PdfDocument::open(report_path_for(output))->plain_text(0).replace(QLatin1Char('\n'), QLatin1Char(' '));
        QVERIFY2(report.contains(QStringLiteral("Pagine elaborate: %1 di 10").arg(collected)), qPrintable(report));
    }
};

// Supplies main with a QApplication and runs the private slots in the order they are declared. The
// moc include after it is needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestWindowAnalysis)
#include "test_window_analysis.moc"

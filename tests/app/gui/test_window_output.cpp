// "Salva PDF Anonimizzato" in the window: its questions, the files it
// writes, and what it refuses.

#include "base/files.h"
#include "widgets/prompts.h"
#include "app/gui/reraduverozid.h"
#include "document/gui/page_view_panel.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

// Drives the window's save command and checks both what it asks and what it leaves on disk. One
// two-page PDF is written to a temporary folder before the first case; each case then gets a fresh
// window, loads that PDF, prepares an analysis, a rectangle or entity flags, and calls
// generate_anonymized_pdf(). The fake prompts take their answers from lists that must be filled
// before that call, and record each question for the checks that follow. The input and the folder
// are shared by all cases, so a case must leave the input unchanged and write under a name of its
// own.
class TestWindowOutput : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString input;
    // The window is built on the two objects declared before it. Members are destroyed in reverse
    // order, so it also goes first when cleanup() has not run.
    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RERAduverozid> window;

    // Opens the input and reads it as the toolbar's "Analizza" does.
    void open_and_analyse()
    {
        window->load_pdf_from_path(input);
        window->show_summary_on_complete = false;
        window->run_ocr_analysis();
        // The analysis goes on after run_ocr_analysis() returns. The macro keeps the event loop
        // turning while it waits, up to 60 seconds, so that the completion can be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), 60000);
        QVERIFY(unread_pages(window->document, window->total_pages).empty());
    }

    // The analysis comes first so that a later save is not stopped by the question about unread
    // pages. A single toggle is enough because each case starts with a new window that is not yet
    // drawing.
    void open_with_rectangle()
    {
        open_and_analyse();
        window->toggle_drawing_mode();
        window->on_canvas_click({60, 80});
        // Click and release alone make the rectangle, with no drag between them: its corners are
        // (60, 80) and (300, 110), so 240 by 30 on the canvas.
        window->on_canvas_release({300, 110});
        QCOMPARE(window->document.rectangles.size(), size_t(1));
    }

private slots:
    // Qt Test runs this once, before the first init(). The file object closes at the end of the
    // function, so the whole PDF is on disk before a window opens it.
    void initTestCase()
    {
        FixturePage first;
        first.content = test::text_at(72, 100, 12, QStringLiteral("Il sig. Mario Rossi abita a Milano"));
        FixturePage second;
        // Long enough to be read from its text layer: a shorter page is read
        // by OCR and written as a picture.
        second.content = test::text_at(
            72, 100, 12, QStringLiteral("Pagina senza dati da nascondere, letta dal suo strato di testo"));
        input = dir.filePath(QStringLiteral("atto.pdf"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::build_pdf({first, second}));
    }

    // Runs before each case and before each data row, so no recorded prompt, flag or rectangle
    // carries over from one to the next. The window is not shown here.
    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
    }

    // The window goes first because it still refers to the two fakes.
    void cleanup()
    {
        window.reset();
        desktop.reset();
        prompts.reset();
    }

    // Takes the two refusals in turn: no document open, then a document read but with nothing
    // ticked or drawn. Both must come before the save dialog, which the last check confirms for
    // the two calls together.
    void preconditions()
    {
        window->generate_anonymized_pdf();
        QCOMPARE(prompts->calls.back().kind, FakePrompts::Kind::Warning);
        QCOMPARE(prompts->calls.back().title, QStringLiteral("Nessun documento"));
        QCOMPARE(prompts->calls.back().text,
                 QStringLiteral("Apri un PDF e analizzalo prima di salvarne la copia anonimizzata."));
        open_and_analyse();
        // Detection may have found something: nothing is left selected.
        for (auto& [key, flag] : window->document.anonymization_flags)
            flag = false;
        window->generate_anonymized_pdf();
        QCOMPARE(prompts->calls.back().kind, FakePrompts::Kind::Warning);
        QCOMPARE(prompts->calls.back().text,
                 QStringLiteral("Non sono stati selezionati elementi da anonimizzare.\n"
                                "Seleziona entità automatiche o disegna rettangoli manualmente."));
        QVERIFY(prompts->of_kind(FakePrompts::Kind::SaveFile).empty());
    }

    void writes_the_copy_and_its_report()
    {
        open_with_rectangle();
        // The user leaves visible what detection found on the second page:
        // the page stays vector, and the re-read of the copy respects that.
        for (const auto& [key, entity] : window->document.found_entities) {
            // Page indexes start at 0, so 1 is the second page. The flags are kept in a different
            // container from the entities, so writing to them does not disturb the loop. A flag
            // belongs to the entity, so one found on both pages is left visible on both.
            if (entity.pages().count(1))
                window->document.anonymization_flags[key] = false;
        }
        const QString input_hash = sha256_file(input);
        const QString output = dir.filePath(QStringLiteral("copia.pdf"));
        prompts->file_answers = {output};
        window->generate_anonymized_pdf();

        const auto saves = prompts->of_kind(FakePrompts::Kind::SaveFile);
        QCOMPARE(saves.size(), size_t(1));
        // The recorded text is the path the dialog proposed, not the answer given: atto.pdf
        // becomes atto_anonimizzato.pdf, while the file is written as copia.pdf.
        QCOMPARE(QFileInfo(saves[0].text).fileName(), QStringLiteral("atto_anonimizzato.pdf"));
        QVERIFY(QFileInfo(saves[0].text).isAbsolute());
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        QCOMPARE(infos[0].title, QStringLiteral("Completato"));
        QVERIFY(QFileInfo::exists(output));
        // The report takes its name from the chosen copy, not from the input: copia.pdf gives
        // copia_report.pdf.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("copia_report.pdf"))));
        QCOMPARE(sha256_file(input), input_hash);
        // The window is never shown in this case, so isVisible() would be false whatever happened
        // to the bar. isHidden() tells whether the bar itself was hidden.
        QVERIFY(window->findChild<QProgressBar*>("progress")->isHidden());
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("PDF anonimizzato generato con successo | atto.pdf"));

        auto copy = PdfDocument::open(output);
        QCOMPARE(copy->page_count(), 2);
        QVERIFY(copy->plain_text(0).trimmed().isEmpty());  // the redacted page is a picture
        // Text that can still be extracted shows that the second page was not turned into a
        // picture.
        QVERIFY(copy->plain_text(1).contains(QStringLiteral("Pagina senza dati")));
    }

    void refuses_to_overwrite_the_input()
    {
        open_with_rectangle();
        const QString input_hash = sha256_file(input);
        // The user picks the input itself as the destination. The error box alone would not prove
        // the file untouched, so its hash is compared as well.
        prompts->file_answers = {input};
        window->generate_anonymized_pdf();
        QCOMPARE(prompts->calls.back().kind, FakePrompts::Kind::Error);
        QCOMPARE(sha256_file(input), input_hash);
        QVERIFY(prompts->of_kind(FakePrompts::Kind::Information).empty());
    }

    // A ticked occurrence no box would hide: the window asks before the
    // save dialog, and each answer hides it or writes nothing.
    void uncovered_occurrences_ask_first_data()
    {
        // The number is the position of the button in the list checked below: 0 is "Vai e disegna
        // un riquadro" and 3 is "Annulla".
        QTest::addColumn<int>("answer");
        QTest::newRow("go to it and draw") << 0;
        QTest::newRow("black out its lines") << 1;
        QTest::newRow("black out its page") << 2;
        QTest::newRow("cancel") << 3;
    }

    // Plants one ticked occurrence that has no box, then follows each answer to its end. Answers 0
    // and 3 must stop before the save dialog; 1 and 2 must write a copy from which the name is
    // gone.
    void uncovered_occurrences_ask_first()
    {
        QFETCH(int, answer);
        open_and_analyse();
        // Nothing else hides the name: the only box would be its own.
        for (auto& [other, flag] : window->document.anonymization_flags)
            flag = false;
        const QString key = entity_key(QStringLiteral("nome_proprio"), QStringLiteral("Rossi"));
        // indexOf() gives -1 when the name is missing, which the next check also catches. In the
        // sentence as written "Rossi" starts at 14, so the occurrence would run from 14 to 19, the
        // end not included.
        const qsizetype at = window->document.page_texts.at(0).indexOf(QStringLiteral("Rossi"));
        QVERIFY(at > 0);
        // Replaces whatever detection stored under this key, so that the name has exactly one
        // occurrence, on page index 0, and no box. Its flag is set after the loop that clears them
        // all.
        window->document.found_entities[key] = EntityData{
            QStringLiteral("nome_proprio"), QStringLiteral("Rossi"), {{0, int(at), int(at + 5), std::nullopt}}};
        window->document.anonymization_flags[key] = true;
        // Moves to the second page, so that finding page 0 current after answer 0 proves that the
        // window jumped there.
        window->page_view().go_to_page(1);
        // The folder outlives the row, so each answer has its own file name and the check that
        // nothing was written cannot meet another row's copy.
        const QString output = dir.filePath(QStringLiteral("scoperta_%1.pdf").arg(answer));
        prompts->choice_answers = {answer};
        // Scripted even for the answers that must not save: if the dialog did open, a file would
        // be written and the checks below would fail.
        prompts->file_answers = {output};
        window->generate_anonymized_pdf();
        const auto questions = prompts->of_kind(FakePrompts::Kind::Choice);
        QCOMPARE(questions.size(), size_t(1));
        QCOMPARE(questions[0].title, QStringLiteral("Attenzione"));
        // The message counts pages from 1, so index 0 appears as "pagina 1".
        QVERIFY2(questions[0].text.contains(QStringLiteral("Nomi propri: Rossi (pagina 1)")),
                 qPrintable(questions[0].text));
        QCOMPARE(questions[0].filter,
                 QStringLiteral("Vai e disegna un riquadro|Oscura le righe|Oscura le pagine intere|Annulla"));
        if (answer == 0) {
            // Its page, with the pen ready for a rectangle over it.
            QCOMPARE(window->page_view().current_page(), 0);
            QCOMPARE(window->page_view().drawing_mode(), DrawingMode::DRAW);
        }
        if (answer == 0 || answer == 3) {
            QVERIFY(prompts->of_kind(FakePrompts::Kind::SaveFile).empty());
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        // Both totals are 1, but they count different things: one occurrence covered by its line,
        // or one page blacked out whole.
        QVERIFY2(infos[0].text.contains(answer == 1 ? QStringLiteral("Occorrenze coperte oscurando la riga intera: 1")
                                                    : QStringLiteral("Pagine oscurate per intero per occorrenze non "
                                                                     "coperte: 1")),
                 qPrintable(infos[0].text));
        auto copy = PdfDocument::open(output);
        QVERIFY(!copy->plain_text(0).contains(QStringLiteral("Rossi")));
    }

    // The same question in the real box: Italian buttons,
    // the entity named; a picture of it is kept for review.
    void unlocated_question_in_the_real_box()
    {
        QtPrompts real;
        // Declared after the prompts it uses, so it is destroyed before them. The window made by
        // init() stays idle in this case.
        RERAduverozid shown(real, *desktop, Environment::from_process());
        shown.resize(1200, 800);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        shown.show_summary_on_complete = false;
        shown.load_pdf_from_path(input);
        shown.run_ocr_analysis();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.analysis_running(), 60000);
        for (auto& [other, flag] : shown.document.anonymization_flags)
            flag = false;
        const QString key = entity_key(QStringLiteral("nome_proprio"), QStringLiteral("Rossi"));
        const qsizetype at = shown.document.page_texts.at(0).indexOf(QStringLiteral("Rossi"));
        shown.document.found_entities[key] = EntityData{
            QStringLiteral("nome_proprio"), QStringLiteral("Rossi"), {{0, int(at), int(at + 5), std::nullopt}}};
        shown.document.anonymization_flags[key] = true;

        QStringList buttons;
        QString text;
        // Must be set before the save call, which blocks while the box is open. The timer fires in
        // the box's own event loop, when the box is the active modal widget. It reads the text and
        // buttons into locals that are checked once the call has returned.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            QVERIFY(box->grab().save(test::output_dir() + QStringLiteral("/unlocated_question.png")));
            // Lets the blocked save call return, by the same way out as the Escape key.
            box->escapeButton()->click();
        });
        shown.generate_anonymized_pdf();
        QVERIFY2(text.contains(QStringLiteral("• Nomi propri: Rossi (pagina 1)")), qPrintable(text));
        // The order of buttons in a message box depends on the platform's style, so the labels are
        // sorted before they are compared.
        buttons.sort();
        QCOMPARE(buttons,
                 (QStringList{"Annulla", "Oscura le pagine intere", "Oscura le righe", "Vai e disegna un riquadro"}));
        // "Annulla" on the close question too: the review stays unsaved.
        QTimer::singleShot(0, this, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->escapeButton()->click();
        });
        QVERIFY(!shown.close());
    }

    // Pages the analysis never read are analysed again or written black,
    // never copied in clear; the user chooses.
    void unread_pages_are_analysed_or_blacked_out()
    {
        // Loads without analysing, so both pages count as unread. The rectangle drawn next gives
        // the save something to hide.
        window->load_pdf_from_path(input);
        window->show_summary_on_complete = false;
        window->toggle_drawing_mode();
        window->on_canvas_click({60, 80});
        window->on_canvas_release({300, 110});

        window->generate_anonymized_pdf();  // no scripted answer: the way out
        auto choices = prompts->of_kind(FakePrompts::Kind::Choice);
        QCOMPARE(choices.size(), size_t(1));
        QCOMPARE(choices[0].title, QStringLiteral("Attenzione"));
        QVERIFY2(choices[0].text.startsWith(QStringLiteral("Pagine non lette: 1-2 (analisi non eseguita).")),
                 qPrintable(choices[0].text));
        QCOMPARE(choices[0].filter, QStringLiteral("Analizza di nuovo|Oscura per intero|Annulla"));
        QVERIFY(prompts->of_kind(FakePrompts::Kind::SaveFile).empty());

        // Written black: nothing of either page survives, and the report
        // counts no page as processed.
        const QString output = dir.filePath(QStringLiteral("nere.pdf"));
        // Position 1 in the button list above, "Oscura per intero".
        prompts->choice_answers = {1};
        prompts->file_answers = {output};
        window->generate_anonymized_pdf();
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        QVERIFY2(infos[0].text.contains(QStringLiteral("Pagine elaborate: 0 di 2")), qPrintable(infos[0].text));
        QVERIFY(infos[0].text.contains(QStringLiteral("Pagine oscurate per intero (non lette): 1-2")));
        auto copy = PdfDocument::open(output);
        // The rectangle lies on the first page only, so the second can be black only because it
        // was not read.
        for (int page = 0; page < 2; ++page) {
            QVERIFY(copy->plain_text(page).trimmed().isEmpty());
            const QImage picture = copy->render(page, 0.2);
            // Missing text would also fit an ordinary picture of the page. A black pixel at the
            // centre shows that the page was covered.
            QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::black));
        }
        const QString report = PdfDocument::open(dir.filePath(QStringLiteral("nere_report.pdf")))->plain_text(0);
        QVERIFY(report.contains(QStringLiteral("0 di 2")));
        QVERIFY(
            report.contains(QStringLiteral("Le pagine 1-2 non sono state lette e sono state oscurate per intero.")));

        // Analysed again: the next save asks nothing about them.
        prompts->choice_answers = {0};
        // This answer starts an analysis instead of opening the save dialog, so the case waits for
        // it and then saves again.
        window->generate_anonymized_pdf();
        QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), 60000);
        QVERIFY(unread_pages(window->document, window->total_pages).empty());
        window->generate_anonymized_pdf();  // cancelled at the save dialog
        // Four save calls, three questions: cancelled, blacked out, analysed again; the last call
        // asks none. The save dialog opened twice, for the black copy and for the final call.
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Choice).size(), size_t(3));
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::SaveFile).size(), size_t(2));
    }

    void cancelled_save_writes_nothing()
    {
        open_with_rectangle();
        window->generate_anonymized_pdf();  // no scripted answer: cancelled
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::SaveFile).size(), size_t(1));
        QVERIFY(prompts->of_kind(FakePrompts::Kind::Information).empty());
        // Looks for the name the dialog proposes. The folder is shared, so no other case may save
        // a copy under it.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("atto_anonimizzato.pdf"))));
    }
};

QTEST_MAIN(TestWindowOutput)
#include "test_window_output.moc"

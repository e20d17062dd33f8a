// The desktop habits around files: toolbar commands enabled only when they
// can act, the recent-documents list, the folders the dialogs start in, and
// the question before an unsaved review is thrown away.

#include "app/gui/recent_documents.h"
#include "app/gui/reraduverozid.h"
#include "app/ui_prefs.h"
#include "document/gui/page_view_panel.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

QString document_at(const QString& folder, const QString& name)
{
    std::vector<FixturePage> content(1);
    content[0].content = test::text_at(72, 100, 12, QStringLiteral("Atto di citazione, Mario Rossi"));
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(test::build_pdf(content)) <= 0)
        qFatal("cannot write the test document");
    return path;
}

}  // namespace

class TestWindowFiles : public QObject {
    Q_OBJECT

    QTemporaryDir first_folder;
    QTemporaryDir second_folder;
    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RERAduverozid> window;

    bool enabled(const char* name) const { return window->findChild<QAbstractButton*>(name)->isEnabled(); }

    void draw_a_rectangle()
    {
        if (window->page_view().drawing_mode() == DrawingMode::VIEW)
            window->toggle_drawing_mode();
        window->on_canvas_click({40, 40});
        window->on_canvas_drag({80, 60});
        window->on_canvas_release({140, 90});
    }

    void analyse()
    {
        window->show_summary_on_complete = false;
        window->run_ocr_analysis();
        QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), 60000);
    }

    // The "recent" section of the settings file, emptied between cases.
    void forget_recent_files()
    {
        UiPrefs prefs = UiPrefs::read(window->pref_path);
        clear_recent_files(prefs);
        prefs.replace_section(QStringLiteral("folders"), {});
        prefs.write(window->pref_path);
    }

private slots:
    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        forget_recent_files();
    }

    void cleanup()
    {
        window.reset();
        desktop.reset();
        prompts.reset();
    }

    void commands_are_enabled_only_when_they_can_act()
    {
        QVERIFY(enabled("btn_open"));
        QVERIFY(!enabled("analyze_button"));
        QVERIFY(!enabled("btn_save"));
        QVERIFY(!enabled("btn_undo"));
        QVERIFY(!enabled("btn_clear"));
        for (const char* name : {"btn_prev_page", "btn_next_page", "btn_zoom_in", "btn_zoom_out", "btn_fit_width"})
            QVERIFY2(!enabled(name), name);

        window->load_pdf_from_path(document_at(first_folder.path(), QStringLiteral("comandi.pdf")));
        // One page: nowhere to turn to; zoom and fit act.
        QVERIFY(!enabled("btn_prev_page"));
        QVERIFY(!enabled("btn_next_page"));
        for (const char* name : {"btn_zoom_in", "btn_zoom_out", "btn_fit_width", "btn_fit_page"})
            QVERIFY2(enabled(name), name);
        QVERIFY(enabled("analyze_button"));
        QVERIFY(enabled("btn_save"));
        QVERIFY(!enabled("btn_undo"));
        QVERIFY(!enabled("btn_clear"));

        draw_a_rectangle();
        QCOMPARE(window->document.rectangles.size(), size_t(1));
        QVERIFY(enabled("btn_undo"));
        QVERIFY(enabled("btn_clear"));
        window->undo_last_action();
        QVERIFY(!enabled("btn_undo"));
        QVERIFY(!enabled("btn_clear"));

        // While the pages are read, neither analysing again nor saving.
        window->show_summary_on_complete = false;
        window->run_ocr_analysis();
        QVERIFY(window->analysis_running());
        QVERIFY(!enabled("analyze_button"));
        QVERIFY(!enabled("btn_save"));
        // Reached another way (closing the window offers to save), saving
        // waits for the readers.
        window->generate_anonymized_pdf();
        QCOMPARE(prompts->calls.back().title, QStringLiteral("Analisi in corso"));
        QVERIFY(prompts->of_kind(FakePrompts::Kind::SaveFile).empty());
        QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), 60000);
        QVERIFY(enabled("analyze_button"));
        QVERIFY(enabled("btn_save"));
    }

    // Reached by keys or scripts without a document, each command says what
    // it needs in its own words, with the same kind of box.
    void no_document_messages_differ()
    {
        window->run_ocr_analysis();
        window->generate_anonymized_pdf();
        const auto warnings = prompts->of_kind(FakePrompts::Kind::Warning);
        QCOMPARE(warnings.size(), size_t(2));
        QCOMPARE(prompts->calls.size(), size_t(2));
        QVERIFY(warnings[0].text != warnings[1].text);
        QVERIFY(warnings[0].text.contains(QStringLiteral("analizzare")));
        QVERIFY(warnings[1].text.contains(QStringLiteral("salvarne")));
    }

    void recent_files_and_dialog_folders()
    {
        const QString first = document_at(first_folder.path(), QStringLiteral("primo.pdf"));
        const QString second = document_at(second_folder.path(), QStringLiteral("secondo & terzo.pdf"));
        window->load_pdf_from_path(first);
        window->load_pdf_from_path(second);
        QCOMPARE(window->recent_documents().recent_files(), (QStringList{second, first}));

        // The open dialog starts where the last document came from.
        window->load_pdf();
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::OpenFile).back().text, second_folder.path());

        // The open button's menu lists them newest first, and opens them.
        auto* menu = window->findChild<QMenu*>(QStringLiteral("menu_recent"));
        QVERIFY(menu);
        QCOMPARE(window->findChild<QToolButton*>(QStringLiteral("btn_open"))->menu(), menu);
        QMetaObject::invokeMethod(menu, "aboutToShow");
        auto* newest = menu->findChild<QAction*>(QStringLiteral("recent_file_1"));
        QVERIFY(newest);
        QVERIFY2(newest->text().startsWith(QStringLiteral("&1 secondo && terzo.pdf")), qPrintable(newest->text()));
        menu->findChild<QAction*>(QStringLiteral("recent_file_2"))->trigger();
        QCOMPARE(window->current_pdf_name, QStringLiteral("primo.pdf"));
        QCOMPARE(window->recent_documents().recent_files(), (QStringList{first, second}));

        // A document that has gone is said so and leaves the list.
        QVERIFY(QFile::remove(second));
        QMetaObject::invokeMethod(menu, "aboutToShow");
        menu->findChild<QAction*>(QStringLiteral("recent_file_2"))->trigger();
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Warning).back().title, QStringLiteral("File non trovato"));
        QCOMPARE(window->recent_documents().recent_files(), QStringList{first});
        QCOMPARE(window->current_pdf_name, QStringLiteral("primo.pdf"));

        // The save dialog starts beside the original, then where the last
        // copy went.
        analyse();
        draw_a_rectangle();
        const QString output = second_folder.filePath(QStringLiteral("copia.pdf"));
        prompts->file_answers = {output};
        window->generate_anonymized_pdf();
        QVERIFY2(QFile::exists(output), qPrintable(prompts->calls.back().text));
        QCOMPARE(QFileInfo(prompts->of_kind(FakePrompts::Kind::SaveFile).back().text).absolutePath(),
                 first_folder.path());
        draw_a_rectangle();
        window->generate_anonymized_pdf();  // cancelled in the dialog
        QCOMPARE(QFileInfo(prompts->of_kind(FakePrompts::Kind::SaveFile).back().text).absolutePath(),
                 second_folder.path());

        QMetaObject::invokeMethod(menu, "aboutToShow");
        menu->findChild<QAction*>(QStringLiteral("recent_clear"))->trigger();
        QVERIFY(window->recent_documents().recent_files().isEmpty());
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().front()->isEnabled());
    }

    void an_unsaved_review_is_not_thrown_away_silently()
    {
        const QString first = document_at(first_folder.path(), QStringLiteral("revisione.pdf"));
        const QString second = document_at(second_folder.path(), QStringLiteral("altro.pdf"));
        window->load_pdf_from_path(first);
        QVERIFY(!window->recent_documents().review_unsaved());
        draw_a_rectangle();
        QVERIFY(window->recent_documents().review_unsaved());

        // "Annulla": the document and its review stay; nothing else is asked.
        prompts->choice_answers = {2};
        window->load_pdf_from_path(second);
        QCOMPARE(window->current_pdf_name, QStringLiteral("revisione.pdf"));
        QCOMPARE(window->document.rectangles.size(), size_t(1));
        const auto asked = prompts->of_kind(FakePrompts::Kind::Choice);
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].title, QStringLiteral("Revisione non salvata"));
        QVERIFY(asked[0].text.contains(QStringLiteral("revisione.pdf")));

        // Closing the window asks the same; "Annulla" keeps it open.
        prompts->choice_answers = {2};
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());

        // "Salva copia anonimizzata…" saves first, then goes on.
        analyse();
        QVERIFY(window->recent_documents().review_unsaved());
        const QString output = second_folder.filePath(QStringLiteral("revisione_anonimizzato.pdf"));
        prompts->choice_answers = {0};
        prompts->file_answers = {output};
        window->load_pdf_from_path(second);
        QVERIFY(QFile::exists(output));
        QCOMPARE(window->current_pdf_name, QStringLiteral("altro.pdf"));
        QVERIFY(!window->recent_documents().review_unsaved());

        // "Non salvare" lets the review go; a saved or untouched review closes
        // without a question.
        draw_a_rectangle();
        prompts->choice_answers = {1};
        const size_t questions = prompts->of_kind(FakePrompts::Kind::Choice).size();
        window->load_pdf_from_path(first);
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Choice).size(), questions + 1);
        QCOMPARE(window->current_pdf_name, QStringLiteral("revisione.pdf"));
        QVERIFY(window->document.rectangles.empty());
        QVERIFY(window->close());
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Choice).size(), questions + 1);
    }
};

QTEST_MAIN(TestWindowFiles)
#include "test_window_files.moc"

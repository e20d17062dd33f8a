// Cancelling "Analizza" in the window, on scanned pages read by the real
// engine: a cancel answered while the run is finishing leaves the window
// whole and ready for the next run or document, and a cancel ends the
// engines under way, their pages left unread.

#include "app/gui/reraduverozid.h"
#include "document/gui/analysis_session.h"
#include "document/gui/progress_dialog.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

constexpr int RUN_TIMEOUT_MS = 240000;

// A heading and lines of a deed: more lines keep the engine longer.
FixturePage deed_page(int number, int lines)
{
    FixturePage page;
    page.content = test::text_at(72, 100, 16, QStringLiteral("TRIBUNALE ORDINARIO DI MILANO - pagina %1").arg(number));
    for (int line = 0; line < lines; ++line)
        page.content +=
            test::text_at(72, 140 + line * 20, 12,
                          QStringLiteral("Il sig. Mario Rossi, residente in via Roma %1, chiede che il giudice accolga")
                              .arg(line + 1));
    return page;
}

// The first page is short, the others long: the first is in while the
// others are still being read, however many workers share them.
QString scanned_document(const QString& name, int pages)
{
    std::vector<FixturePage> fixture;
    std::set<int> scanned;
    for (int i = 0; i < pages; ++i) {
        fixture.push_back(deed_page(i + 1, i == 0 ? 1 : 30));
        scanned.insert(i);
    }
    return test::scanned_pdf(name, fixture, scanned);
}

int engine_children()
{
    return test::child_processes_named("tesseract");
}

}  // namespace

class TestWindowCancel : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RERAduverozid> window;

    ProgressDialog* progress() const { return window->findChild<ProgressDialog*>(QStringLiteral("progress_dialog")); }

    void wait_for_end() { QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), RUN_TIMEOUT_MS); }

    // Every page is read, by OCR, or unread as cancelled with no text: never
    // both, never neither.
    void check_pages_read_or_cancelled(int pages)
    {
        for (int page = 0; page < pages; ++page) {
            const bool read = window->document.read_pages.count(page) == 1;
            const auto unread = window->document.unread_reasons.find(page);
            QVERIFY2(read != (unread != window->document.unread_reasons.end()), qPrintable(QString::number(page)));
            if (read) {
                QCOMPARE(window->document.read_pages.at(page), PageSource::Ocr);
                QVERIFY(window->document.page_texts.count(page) == 1);
            } else {
                QCOMPARE(unread->second, UnreadReason::Cancelled);
                QVERIFY(window->document.page_texts.count(page) == 0);
            }
        }
    }

private slots:
    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
        window->show();
    }

    void cleanup()
    {
        window.reset();
        desktop.reset();
        prompts.reset();
    }

    // Cancel once a page is in: answered at once, the pages under way are
    // given up; answered only after the run has read every page and
    // detection has ended, the run waits for the answer to end, under the
    // question, and tells the cancel all the same.
    void cancel_when_a_page_is_in_data()
    {
        QTest::addColumn<bool>("answer_late");
        QTest::newRow("answered at once") << false;
        QTest::newRow("answered once the run is done") << true;
    }

    void cancel_when_a_page_is_in()
    {
        QFETCH(bool, answer_late);
        constexpr int pages = 3;
        window->load_pdf_from_path(scanned_document(QStringLiteral("tre_scansioni"), pages));
        QVERIFY(window->pdf_document);
        window->run_ocr_analysis();
        QPointer<ProgressDialog> dialog = progress();
        QVERIFY(dialog);
        auto* session = window->findChild<AnalysisSession*>();
        QVERIFY(session);
        QTRY_VERIFY_WITH_TIMEOUT(!window->document.read_pages.empty(), RUN_TIMEOUT_MS);

        if (answer_late) {
            prompts->while_asking = [this, session] {
                QTRY_VERIFY_WITH_TIMEOUT(session->work_done() || !window->analysis_running(), RUN_TIMEOUT_MS);
                // Ending here would delete the progress window under its
                // question.
                QVERIFY2(window->analysis_running(), "the run ended while its cancel question was open");
            };
        }
        prompts->yes_no_answers = {true};
        dialog->findChild<QPushButton*>(QStringLiteral("progress_cancel"))->click();
        QVERIFY(!QTest::currentTestFailed());
        prompts->while_asking = nullptr;
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Question).size(), size_t(1));
        wait_for_end();
        QTRY_VERIFY(!dialog);  // closed and deleted once the answer was given

        const int read = int(window->document.read_pages.size());
        QVERIFY2(answer_late ? read == pages : read >= 1 && read < pages, qPrintable(QString::number(read)));
        check_pages_read_or_cancelled(pages);
        const auto infos = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(infos.size(), size_t(1));
        QVERIFY2(infos[0].text.startsWith(QStringLiteral("Analisi annullata dopo ")), qPrintable(infos[0].text));
        QVERIFY2(infos[0].text.contains(QStringLiteral("\n\nPagine analizzate: %1\n").arg(read)),
                 qPrintable(infos[0].text));
        QCOMPARE(infos[0].text.contains(QStringLiteral("Pagine non lette: %1 di %2").arg(pages - read).arg(pages)),
                 read < pages);
        QVERIFY(window->findChild<QLabel*>("status_label")->text().startsWith(QStringLiteral("Analisi annullata")));

        // Analysing again reads every page; the review is the new run's.
        prompts->calls.clear();
        window->run_ocr_analysis();
        QVERIFY(progress());
        wait_for_end();
        QCOMPARE(int(window->document.read_pages.size()), pages);
        QVERIFY(window->document.unread_reasons.empty());
        check_pages_read_or_cancelled(pages);
        QVERIFY(!window->document.found_entities.empty());
        const auto again = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(again.size(), size_t(1));
        QVERIFY2(again[0].text.startsWith(QStringLiteral("Analisi completata in ")), qPrintable(again[0].text));
        QVERIFY(again[0].text.contains(QStringLiteral("\n\nPagine analizzate: 3\n")));

        // And another document opens in place of this one, its review
        // discarded.
        const QString other = scanned_document(QStringLiteral("altra_scansione"), 1);
        prompts->choice_answers = {1};
        window->load_pdf_from_path(other);
        QCOMPARE(window->pdf_path, other);
        QCOMPARE(window->total_pages, 1);
        QVERIFY(window->document.read_pages.empty());
        QVERIFY(window->document.found_entities.empty());
        window->run_ocr_analysis();
        wait_for_end();
        QCOMPARE(int(window->document.read_pages.size()), 1);
    }

    // A cancel ends the engine reading a page at once: the page is not read,
    // and no engine is left running after the run.
    void cancel_stops_the_engine()
    {
        window->load_pdf_from_path(scanned_document(QStringLiteral("una_scansione"), 1));
        window->show_summary_on_complete = false;
        QCOMPARE(engine_children(), 0);
        window->run_ocr_analysis();
        QTRY_VERIFY_WITH_TIMEOUT(engine_children() == 1, RUN_TIMEOUT_MS);

        prompts->yes_no_answers = {true};
        progress()->findChild<QPushButton*>(QStringLiteral("progress_cancel"))->click();
        // The cancel did not wait for the page: the run is still on.
        QVERIFY(window->analysis_running());
        QTRY_COMPARE(engine_children(), 0);
        wait_for_end();
        QVERIFY(window->document.read_pages.empty());
        check_pages_read_or_cancelled(1);
        QVERIFY(window->findChild<QLabel*>("status_label")->text().startsWith(QStringLiteral("Analisi annullata")));
    }
};

QTEST_MAIN(TestWindowCancel)
#include "test_window_cancel.moc"

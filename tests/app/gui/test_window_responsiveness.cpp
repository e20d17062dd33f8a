// The window answers while "Analizza" runs: scanned pages read by the real
// engine on the workers, then detection, the tree and the page view. The
// pages are read off the window's thread, the window answers a queued event
// while the workers read, and the progress reaches it in the order it was
// counted. How long its event loop waits between turns is a figure of the
// machine, not asserted here: bench/bench_window_responsiveness prints it.

#include "app/gui/reraduverozid.h"
#include "document/gui/progress_dialog.h"
#include "review/gui/entities_tree_panel.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <numeric>
#include <set>
#include <vector>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

FixturePage deed_page(int number)
{
    static const QStringList people = {QStringLiteral("Mario Rossi"), QStringLiteral("Giulia Bianchi"),
                                       QStringLiteral("Luca Ferrari"), QStringLiteral("Anna Esposito")};
    FixturePage page;
    const QString& person = people.at(number % people.size());
    page.content =
        test::text_at(72, 120, 16, QStringLiteral("TRIBUNALE ORDINARIO DI MILANO - pagina %1").arg(number)) +
        test::text_at(72, 170, 14, QStringLiteral("Il sig. %1, nato a Milano il 5 marzo 1970,").arg(person)) +
        test::text_at(72, 200, 14, QStringLiteral("codice fiscale RSSMRA70C05F205X, residente in via")) +
        test::text_at(72, 230, 14, QStringLiteral("Roma 12, telefono 333 1234567, chiede che il giudice")) +
        test::text_at(72, 260, 14, QStringLiteral("voglia accogliere la domanda proposta nel ricorso."));
    return page;
}

}  // namespace

class TestWindowResponsiveness : public QObject {
    Q_OBJECT

private slots:
    void analysing_scanned_pages_keeps_the_window_answering()
    {
        constexpr int pages = 6;
        std::vector<FixturePage> fixture;
        std::set<int> scanned;
        for (int i = 0; i < pages; ++i) {
            fixture.push_back(deed_page(i + 1));
            scanned.insert(i);
        }
        const QString path = test::scanned_pdf(QStringLiteral("sei_scansioni"), fixture, scanned);

        FakePrompts prompts;
        FakeDesktop desktop;
        RERAduverozid window(prompts, desktop, Environment::from_process());
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.load_pdf_from_path(path);
        QVERIFY(window.pdf_document);

        window.run_ocr_analysis();
        auto* dialog = window.findChild<ProgressDialog*>(QStringLiteral("progress_dialog"));
        QVERIFY(dialog);
        // Pages take the engine far longer than this to read: none is counted
        // before the watchers are in place.
        QCOMPARE(dialog->processed_count(), 0);
        std::atomic<int> counted_on_window_thread{0};
        std::atomic<int> counted{0};
        QThread* const window_thread = window.thread();
        QObject::connect(
            dialog, &ProgressDialog::page_counted, dialog,
            [&, window_thread](int) {
                counted_on_window_thread += QThread::currentThread() == window_thread ? 1 : 0;
                ++counted;
            },
            Qt::DirectConnection);
        std::vector<int> shown;
        QObject::connect(dialog, &ProgressDialog::page_counted, &window,
                         [&shown](int count) { shown.push_back(count); });

        // The command has returned with the pages still to read, and an event
        // posted now is answered while the workers read them.
        QVERIFY(window.analysis_running());
        bool answered = false;
        bool running_when_answered = false;
        int counted_when_answered = -1;
        QTimer::singleShot(0, &window, [&] {
            answered = true;
            running_when_answered = window.analysis_running();
            counted_when_answered = dialog->processed_count();
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 240000);
        QVERIFY(running_when_answered);
        QVERIFY2(counted_when_answered < pages, qPrintable(QString::number(counted_when_answered)));
        QTRY_VERIFY_WITH_TIMEOUT(!window.analysis_running(), 240000);

        // The pages were counted on the workers, and shown in order.
        QCOMPARE(counted.load(), pages);
        QCOMPARE(counted_on_window_thread.load(), 0);
        std::vector<int> in_order(size_t(pages), 0);
        std::iota(in_order.begin(), in_order.end(), 1);
        QCOMPARE(shown, in_order);

        // The run did its work: every page read by OCR, the entities found
        // and shown, the summary given.
        QCOMPARE(int(window.document.read_pages.size()), pages);
        for (const auto& [page, source] : window.document.read_pages)
            QCOMPARE(source, PageSource::Ocr);
        QVERIFY(!window.document.found_entities.empty());
        QVERIFY(window.entities_panel().tree()->topLevelItemCount() > 0);
        QCOMPARE(prompts.of_kind(FakePrompts::Kind::Information).size(), size_t(1));
    }
};

int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestWindowResponsiveness test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_responsiveness.moc"

/*
 * Drives the progress window through its public calls: the text and percentage helpers, a counter
 * fed from other threads, and the question asked before a cancel. The dialog tests hand it fake
 * prompts, which give back prepared answers and record what was asked, so no real message box
 * holds up the run. Labels are found by object name and may change a little after a worker's call,
 * so the first check after one waits. A close request goes through the question, whereas finish()
 * ends the window without needing a yes.
 */
#include "document/analysis.h"
#include "document/gui/progress_dialog.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <thread>

using namespace celanto;

class TestProgressDialog : public QObject {
    Q_OBJECT

private slots:
    void remaining_time_texts_data()
    {
        QTest::addColumn<double>("estimate");
        QTest::addColumn<QString>("text");
        // Minutes start above 60: exactly 60 stays in seconds, while 61 splits into 1m 1s.
        QTest::newRow("60 s") << 60.0 << "Tempo rimanente: ~60s";
        QTest::newRow("61 s") << 61.0 << "Tempo rimanente: ~1m 1s";
        // Fractions are cut, not rounded, so 12.9 shows 12.
        QTest::newRow("fraction") << 12.9 << "Tempo rimanente: ~12s";
        QTest::newRow("zero") << 0.0 << "Tempo rimanente: ~0s";
    }

    void remaining_time_texts()
    {
        QFETCH(double, estimate);
        QFETCH(QString, text);
        QCOMPARE(remaining_time_text(estimate), text);
    }

    void percentages()
    {
        // In binary floating point 0.29 * 100 comes out just under 29, so a helper that scaled and
        // then cut would give 28 here.
        QCOMPARE(progress_percent(29, 100), 29);
        QCOMPARE(progress_percent(1, 3), 33);
        QCOMPARE(progress_percent(3, 3), 100);
        // Nothing to do counts as done, and the zero total must not be divided by.
        QCOMPARE(progress_percent(0, 0), 100);
    }

    void progress_from_worker_threads_reaches_the_labels()
    {
        test::FakePrompts prompts;
        ProgressDialog dialog(nullptr, 3, prompts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Analisi in corso..."));
        QCOMPARE(dialog.size(), QSize(500, 200));
        auto* percent = dialog.findChild<QLabel*>(QStringLiteral("progress_percent"));
        auto* count = dialog.findChild<QLabel*>(QStringLiteral("progress_count"));
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("progress_status"));
        QCOMPARE(status->text(), QStringLiteral("Inizializzazione..."));
        QCOMPARE(count->text(), QStringLiteral("0 / 3 pagine elaborate"));

        // join() proves the call returned, not that the label changed; QTRY_COMPARE turns the
        // event loop until it does. The plain compares after it rely on count and status changing
        // together with the percentage.
        std::thread([&] { dialog.increment_progress(); }).join();
        QTRY_COMPARE(percent->text(), QStringLiteral("33%"));
        QCOMPARE(count->text(), QStringLiteral("1 / 3 pagine elaborate"));
        QCOMPARE(status->text(), QStringLiteral("Elaborazione in corso..."));  // not started: no estimate

        // Starting after the first page separates the two status texts: no estimate before
        // start(), one after it. With 3 of 3 pages done nothing remains, so the estimate is 0 s
        // however long the test took.
        dialog.start();
        std::thread([&] {
            dialog.increment_progress();
            dialog.increment_progress();
        }).join();
        QTRY_COMPARE(percent->text(), QStringLiteral("100%"));
        QCOMPARE(count->text(), QStringLiteral("3 / 3 pagine elaborate"));
        QVERIFY(status->text().startsWith(QStringLiteral("Elaborazione in corso... Tempo rimanente: ~0s")));
        dialog.finish();
        QVERIFY(!dialog.isVisible());
    }

    void cancelling_asks_and_stops_every_worker()
    {
        test::FixturePage page;
        auto doc = PdfDocument::open(test::write_temp_file(QStringLiteral("p.pdf"), test::build_pdf({page})));
        ResultQueue queue;
        TesseractRunner tesseract;
        OCRWorker first(*doc, {0, 0}, queue, {}, tesseract);
        OCRWorker second(*doc, {0, 0}, queue, {}, tesseract);

        test::FakePrompts prompts;
        ProgressDialog dialog(nullptr, 10, prompts);
        // The action holds the workers by reference; they are declared before the dialog and so
        // outlive it.
        dialog.set_cancel_action([&] {
            first.stop();
            second.stop();
        });
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("progress_cancel"));

        // A no must leave the run as it was, with the button ready for another try.
        prompts.yes_no_answers = {false};
        button->click();
        QCOMPARE(prompts.calls.size(), size_t(1));
        QCOMPARE(prompts.calls[0].title, QStringLiteral("Conferma Annullamento"));
        QCOMPARE(prompts.calls[0].text, QStringLiteral("Vuoi davvero interrompere l'analisi?\nLe pagine non ancora "
                                                       "lette non potranno essere salvate in chiaro."));
        QVERIFY(button->isEnabled());

        prompts.yes_no_answers = {true};
        button->click();
        QVERIFY(!button->isEnabled());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("progress_status"))->text(),
                 QStringLiteral("Annullamento in corso..."));
        // Stopped workers end at once: their ranges are never started.
        first.start();
        second.start();
        first.join();
        second.join();
        QVERIFY(queue.take_all().empty());

        // The close box still asks, even with the button disabled, and the
        // window stays open until the run finishes it.
        prompts.yes_no_answers = {false};
        dialog.close();
        // Two clicks and one close request make three questions.
        QCOMPARE(prompts.calls.size(), size_t(3));
        QVERIFY(dialog.isVisible());
        dialog.finish();
        QVERIFY(!dialog.isVisible());
    }

    // The question turns the event loop while it is open: the dialog says so,
    // and a close request meanwhile asks nothing more.
    void the_open_question_is_known_and_not_asked_twice()
    {
        test::FakePrompts prompts;
        ProgressDialog dialog(nullptr, 3, prompts);
        int cancels = 0;
        dialog.set_cancel_action([&cancels] { ++cancels; });
        QVERIFY(!dialog.asking());
        bool asking_inside = false;
        int asked = 0;
        // Runs while the question is open, the moment at which a second close request could
        // arrive. The counter limits this to one nested close, so a dialog that did ask again
        // would not recurse without end.
        prompts.while_asking = [&] {
            asking_inside = dialog.asking();
            if (++asked == 1)
                dialog.close();
        };
        // One answer more than needed: a wrongly repeated question would be answered too and show
        // up as a count of 2 below.
        prompts.yes_no_answers = {true, true};
        dialog.findChild<QPushButton*>(QStringLiteral("progress_cancel"))->click();
        QVERIFY(asking_inside);
        QVERIFY(!dialog.asking());
        QCOMPARE(prompts.of_kind(test::FakePrompts::Kind::Question).size(), size_t(1));
        QCOMPARE(cancels, 1);
        dialog.finish();
    }
};

// Widgets need a full QApplication, which this macro sets up before the tests run.
QTEST_MAIN(TestProgressDialog)
#include "test_progress_dialog.moc"

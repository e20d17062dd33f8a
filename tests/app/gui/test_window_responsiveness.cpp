// The window answers while "Analizza" runs: scanned pages read by the real
// engine on the workers, then detection, the tree and the page view. A
// timer asks the event loop for a turn every 10 ms; the longest wait between
// two turns, from the click until the analysis has ended, stays short. What
// the thread waited for a processor on a busy machine is not the window's
// doing and is not counted.

#include "app/gui/reraduverozid.h"
#include "review/gui/entities_tree_panel.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <set>
#include <vector>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

// A turn of the event loop may wait this long at most. Sanitizers slow
// every step down several times over; the build says when they are on.
#ifdef CELANTO_SANITIZED_BUILD
constexpr qint64 LONGEST_GAP_MS = 400;
#else
constexpr qint64 LONGEST_GAP_MS = 100;
#endif
constexpr int TICK_MS = 10;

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

// Nanoseconds this thread has spent waiting for a processor while it could
// run, from the scheduler's statistics; 0 where they are not kept.
qint64 run_queue_wait_ns()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    return stats.readAll().split(' ').value(1).toLongLong();
}

// The gaps between timer ticks on the user-interface thread. A gap counts
// what the program did or waited for in it; the time the thread was ready
// but the machine gave it no processor (other processes, on a busy machine)
// is taken out, and kept apart.
class TurnWatch : public QObject {
public:
    TurnWatch()
    {
        timer_.setInterval(TICK_MS);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { turn(); });
    }
    void start()
    {
        clock_.start();
        waited_ns_ = run_queue_wait_ns();
        timer_.start();
    }
    void stop()
    {
        timer_.stop();
        turn();
    }
    qint64 longest_gap_ms() const { return longest_; }
    qint64 longest_wall_gap_ms() const { return longest_wall_; }
    int ticks() const { return ticks_; }

private:
    void turn()
    {
        const qint64 wall = clock_.restart();
        const qint64 waited_ns = run_queue_wait_ns();
        const qint64 unscheduled = (waited_ns - waited_ns_) / 1000000;
        waited_ns_ = waited_ns;
        longest_wall_ = std::max(longest_wall_, wall);
        longest_ = std::max(longest_, wall - unscheduled);
        ++ticks_;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 waited_ns_ = 0;
    qint64 longest_ = 0;
    qint64 longest_wall_ = 0;
    int ticks_ = 0;
};

}  // namespace

class TestWindowResponsiveness : public QObject {
    Q_OBJECT

private slots:
    void analysing_scanned_pages_keeps_the_window_answering()
    {
        std::vector<FixturePage> pages;
        std::set<int> scanned;
        for (int i = 0; i < 6; ++i) {
            pages.push_back(deed_page(i + 1));
            scanned.insert(i);
        }
        const QString path = test::scanned_pdf(QStringLiteral("sei_scansioni"), pages, scanned);

        FakePrompts prompts;
        FakeDesktop desktop;
        RERAduverozid window(prompts, desktop, Environment::from_process());
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.load_pdf_from_path(path);
        QVERIFY(window.pdf_document);

        // The window's own event loop runs the whole time, as it does for the
        // user: QTRY's waiting would add pauses of its own between turns.
        TurnWatch watch;
        QElapsedTimer run_time;
        QEventLoop loop;
        bool started = false;
        QTimer end_check;
        QObject::connect(&end_check, &QTimer::timeout, &loop, [&] {
            started = started || window.analysis_running();
            if (started && !window.analysis_running())
                loop.quit();
        });
        QTimer::singleShot(240000, &loop, &QEventLoop::quit);
        watch.start();
        run_time.start();
        // As a click does: the command runs from the event loop, so its own
        // time counts as a gap too.
        QTimer::singleShot(0, &window, [&window] { window.run_ocr_analysis(); });
        end_check.start(TICK_MS);
        loop.exec();
        watch.stop();
        QVERIFY2(started && !window.analysis_running(), "the analysis did not end in time");

        // The run did its work: every page read by OCR, the entities found
        // and shown, the summary given.
        QCOMPARE(int(window.document.read_pages.size()), 6);
        for (const auto& [page, source] : window.document.read_pages)
            QCOMPARE(source, PageSource::Ocr);
        QVERIFY(!window.document.found_entities.empty());
        QVERIFY(window.entities_panel().tree()->topLevelItemCount() > 0);
        QCOMPARE(prompts.of_kind(FakePrompts::Kind::Information).size(), size_t(1));
        qInfo().noquote() << QStringLiteral("analysis %1 ms, %2 timer turns, longest gap %3 ms (%4 ms with the "
                                            "time the machine gave the thread no processor)")
                                 .arg(run_time.elapsed())
                                 .arg(watch.ticks())
                                 .arg(watch.longest_gap_ms())
                                 .arg(watch.longest_wall_gap_ms());
        QVERIFY2(watch.longest_gap_ms() < LONGEST_GAP_MS,
                 qPrintable(QStringLiteral("the event loop waited %1 ms").arg(watch.longest_gap_ms())));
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

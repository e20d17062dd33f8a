// How long the window's event loop waits between two turns while "Analizza"
// reads scanned pages with the real engine, then detection, the tree and the
// page view run: against the same window left idle for as long, in one run.
// A timer asks for a turn every 10 ms; the time the machine gave the thread
// no processor (other processes, on a busy machine) is taken out of each gap
// and shown apart.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_responsiveness [scanned_pages]

#include "app/gui/reraduverozid.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

using namespace celanto;

namespace {

constexpr int TICK_MS = 10;

test::FixturePage deed_page(int number)
{
    static const QStringList people = {QStringLiteral("Mario Rossi"), QStringLiteral("Giulia Bianchi"),
                                       QStringLiteral("Luca Ferrari"), QStringLiteral("Anna Esposito")};
    test::FixturePage page;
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

// The gaps between timer ticks on the user-interface thread.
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
    // The longest gap without the time the thread waited for a processor,
    // and with it.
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

void report(const char* what, const TurnWatch& watch, qint64 ms)
{
    std::printf("%s: %lld ms, %d turns, longest gap %lld ms (%lld ms with the time the thread had no processor)\n",
                what, static_cast<long long>(ms), watch.ticks(), static_cast<long long>(watch.longest_gap_ms()),
                static_cast<long long>(watch.longest_wall_gap_ms()));
}

}  // namespace

int main(int argc, char** argv)
{
    test::prepare_test_process();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 6;

    std::vector<test::FixturePage> fixture;
    std::set<int> scanned;
    for (int i = 0; i < pages; ++i) {
        fixture.push_back(deed_page(i + 1));
        scanned.insert(i);
    }
    const QString path = test::scanned_pdf(QStringLiteral("scansioni_reattivita"), fixture, scanned);

    test::FakePrompts prompts;
    test::FakeDesktop desktop;
    RERAduverozid window(prompts, desktop, Environment::from_process());
    window.resize(1200, 800);
    window.show();
    window.load_pdf_from_path(path);
    if (!window.pdf_document) {
        std::fprintf(stderr, "the scanned document did not open\n");
        return 1;
    }

    // The window's own event loop runs the whole time, as it does for the
    // user; the command runs from it, as a click does, so its own time counts
    // as a gap too.
    TurnWatch analysing;
    QElapsedTimer run_time;
    {
        QEventLoop loop;
        bool started = false;
        QTimer end_check;
        QObject::connect(&end_check, &QTimer::timeout, &loop, [&] {
            started = started || window.analysis_running();
            if (started && !window.analysis_running())
                loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        analysing.start();
        run_time.start();
        QTimer::singleShot(0, &window, [&window] { window.run_ocr_analysis(); });
        end_check.start(TICK_MS);
        loop.exec();
        analysing.stop();
        if (window.analysis_running() || int(window.document.read_pages.size()) != pages) {
            std::fprintf(stderr, "the analysis did not read every page in time\n");
            return 1;
        }
    }
    const qint64 analysis_ms = run_time.elapsed();

    // The baseline: the same window, idle, for as long.
    TurnWatch idle;
    {
        QEventLoop loop;
        QTimer::singleShot(int(analysis_ms), &loop, &QEventLoop::quit);
        idle.start();
        loop.exec();
        idle.stop();
    }

    report("analysis", analysing, analysis_ms);
    report("idle", idle, analysis_ms);
    std::printf("longest gap while analysing %d scanned pages: %.2f x the idle window's\n", pages,
                double(analysing.longest_gap_ms()) / double(std::max<qint64>(1, idle.longest_gap_ms())));
    return 0;
}

// The update check and the OCR engine check in the real window, against a
// real HTTPS server on 127.0.0.1 whose certificates openssl makes for the run
// (trusted through SSL_CERT_FILE): the label, the notices and their buttons,
// the boxes of a manual check, a server that never answers, and "Esci".

#include "base/environment.h"
#include "app/gui/app_exit.h"
#include "app/gui/clickable_label.h"
#include "app/gui/reraduverozid.h"
#include "app/gui/update_notifier.h"
#include "app/update_service.h"
#include "document/gui/notice_dialog.h"
#include "tests/app/https_test_server.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::HttpsTestServer;
using celanto::test::TestPki;

// Drives a real main window against a local HTTPS server and checks what the user gets to see of
// the update check and the engine check. A test sets the server's reply, opens the window, waits
// for the check that starts by itself, then clicks and compares labels, notices, recorded boxes,
// opened addresses and the server's request count. Certificates are made once for the whole run,
// while server, fakes and window are new for each data row. The reply must be set before the
// window opens, because the silent check starts without a click. The metatype declared here lets a
// data column hold an optional text.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Stands in for the real exit, so that pressing "Esci" leaves a status to compare and the test
// process goes on running.
class RecordingExit final : public AppExit {
public:
    // One entry per call to quit, in call order, so a second call or an unexpected status shows up
    // in a comparison.
    std::vector<int> statuses;
    void quit(int status) override { statuses.push_back(status); }
};

// Goes through all descendants of the window and keeps the visible notices only, because a closed
// notice may still exist as a hidden child. An empty list therefore means that none is on screen,
// not that none was ever made.
QList<NoticeDialog*> open_notices(const QWidget* window)
{
    QList<NoticeDialog*> notices;
    for (NoticeDialog* notice : window->findChildren<NoticeDialog*>())
        if (notice->isVisible())
            notices << notice;
    return notices;
}

// Sorts by x position, since findChildren follows the object tree and not the screen. Buttons at x
// 200 and x 90 come back as the one at 90, then the one at 200, whatever order they were created
// in.
QStringList buttons_left_to_right(const QWidget* notice)
{
    QList<QPushButton*> buttons = notice->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QStringList labels;
    for (const QPushButton* button : buttons)
        labels << button->text();
    return labels;
}

// Finds a button by its exact visible text and gives nullptr when there is none, so a reworded
// button also needs its new text in the tests.
QPushButton* button_of(const QWidget* notice, const QString& label)
{
    for (QPushButton* button : notice->findChildren<QPushButton*>())
        if (button->text() == label)
            return button;
    return nullptr;
}

}  // namespace

// The fixture's members last as long as the test object, but init and cleanup renew all except the
// certificates, so request counts and recorded calls start from zero in each data row.
class TestWindowUpdates : public QObject {
    Q_OBJECT

    QTemporaryDir pki_dir;
    // Filled once by initTestCase and handed to every server that init creates. Its files live in
    // pki_dir, which has to outlast all the tests.
    TestPki pki;
    std::unique_ptr<HttpsTestServer> server;
    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RecordingExit> app_exit;
    // Built by open_window from the fakes and the server's address, so those must exist first, and
    // it has to be destroyed before them.
    std::unique_ptr<RERAduverozid> window;

    // A window on the test server; its silent check starts 300 ms later.
    void open_window()
    {
        // Starts from the process environment and replaces only the service addresses, so the
        // window's requests go to the server that init has just started.
        Environment environment = Environment::from_process();
        environment.services = service_addresses(server->base_url());
        // The window receives the fakes by reference and the exit as a bare pointer. The fixture
        // keeps ownership of them and must keep them alive as long as the window.
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, environment, app_exit.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Waits until the silent check after start-up has had its answer.
    void wait_for_silent_check()
    {
        // The request is awaited first because the check is delayed: asking only whether it is
        // running would succeed at once, before it had begun. Any request counts here, so a test
        // that also starts the engine check needs further waits of its own.
        QTRY_VERIFY_WITH_TIMEOUT(server->requests.size() >= 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->updates().update_check_running(), 15000);
    }

    // Looks the label up by object name at each call, so no pointer is kept from one window to the
    // next.
    ClickableLabel* label() const { return window->findChild<ClickableLabel*>(QStringLiteral("update_label")); }

    QString base() const { return server->base_url(); }

    void save_screenshot(QWidget* widget, const QString& name)
    {
        // Pictures go to the test output folder under a fixed name, so a later run writes over the
        // earlier one.
        const QString path = QDir(test::output_dir()).filePath(name);
        QVERIFY2(widget->grab().save(path), qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pki_dir.isValid());
        // Generated once, as all tests can share the same certificates. The error text is checked
        // straight away, since no HTTPS test could work without them.
        pki = TestPki::generate(pki_dir.path());
        QVERIFY2(pki.error.isEmpty(), qPrintable(pki.error));
        // Set before any window exists, so that the test's own authority is in place when the
        // first connection checks the server's certificate.
        qputenv("SSL_CERT_FILE", pki.ca_cert.toLocal8Bit());
    }

    void init()
    {
        // A new server per data row starts with an empty request list, which the exact counts in
        // the tests rely on. It listens before any test body runs, because open_window takes the
        // service addresses from it.
        server = std::make_unique<HttpsTestServer>(pki);
        QVERIFY2(server->listen(), qPrintable(server->errorString()));
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        app_exit = std::make_unique<RecordingExit>();
    }

    void cleanup()
    {
        // The window goes first, as it still refers to the prompts, the desktop and the exit and
        // may have a request open on the server. Resetting a fake earlier would leave the window
        // with a dangling reference.
        window.reset();
        server.reset();
        app_exit.reset();
        desktop.reset();
        prompts.reset();
        // The override cursor belongs to the application, not to the window, so one left behind
        // would carry over into the next test.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // ---- What the service says, and what the user sees ---------------------

    void reply_shapes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("found");  // the version announced; empty: none
        QTest::addColumn<QString>("error");  // the failure a manual check reports; empty: none

        QTest::newRow("object") << 200 << QByteArray(R"({"version": "1.3.2"})") << "1.3.2"
                                << "";
        // A shorter version can still be newer: the second number decides, 4 against 3, before the
        // missing ones matter.
        QTest::newRow("two numbers are newer") << 200 << QByteArray(R"({"version": "1.4"})") << "1.4"
                                               << "";
        // Only the first element counts: 2.0 is announced although the second element offers 9.0.
        QTest::newRow("array whose first element has latest")
            << 200 << QByteArray(R"([{"latest": "2.0"}, {"version": "9.0"}])") << "2.0"
            << "";
        QTest::newRow("blank version, then latest")
            << 200 << QByteArray(R"({"version": "  ", "latest": "1.9"})") << "1.9"
            << "";
        // The field's rank decides, not its place in the reply or its value: latest_version gives
        // 1.5 although ver is written first and holds 7.0.
        QTest::newRow("latest_version and ver in order")
            << 200 << QByteArray(R"({"ver": "7.0", "latest_version": "1.5"})") << "1.5"
            << "";
        // The announced text is the bare number: "v1.4.0-beta" becomes "1.4.0" in both the label
        // and the notice.
        QTest::newRow("prefix and suffix") << 200 << QByteArray(R"({"version": "v1.4.0-beta"})") << "1.4.0"
                                           << "";
        QTest::newRow("the installed version") << 200 << QByteArray(R"({"version": "1.3.1.1"})") << ""
                                               << "";
        QTest::newRow("a fifth number does not count") << 200 << QByteArray(R"({"version": "1.3.1.1.9"})") << ""
                                                       << "";
        // A text without digits is still a valid answer: a manual check reports that there is no
        // update rather than an error.
        QTest::newRow("no digits never newer") << 200 << QByteArray(R"({"version": "latest"})") << ""
                                               << "";
        // A JSON number is not taken as a version. With no other field to use, the reply counts as
        // a failure, unlike the text without digits above.
        QTest::newRow("numeric version is no candidate") << 200 << QByteArray(R"({"version": 2})") << ""
                                                         << "no version field in update response";
        QTest::newRow("empty body") << 200 << QByteArray() << ""
                                    << "no version field in update response";
        QTest::newRow("array of texts") << 200 << QByteArray(R"(["2.0"])") << ""
                                        << "no version field in update response";
        QTest::newRow("broken JSON") << 200 << QByteArray("{\"version\": ") << ""
                                     << "risposta JSON non valida";
        // The body offers 9.0, yet the status alone makes the check fail and the version is not
        // announced.
        QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"version": "9.0"})") << ""
                                  << "il servizio ha risposto con lo stato HTTP 500";
    }
    void reply_shapes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, found);
        QFETCH(QString, error);
        // Set before the window opens and left in place, so the silent check and the later manual
        // one get the same reply.
        server->answer(status, body);
        open_window();
        wait_for_silent_check();

        // The silent check: only a newer version shows anything.
        QVERIFY(prompts->calls.empty());
        // With a newer version the row ends inside this branch. The other rows go on to a manual
        // check, because the silent one gives no sign of whether it failed or found nothing.
        if (!found.isEmpty()) {
            QCOMPARE(label()->text(), QStringLiteral("Aggiornamento disponibile: ") + found);
            QTRY_COMPARE(open_notices(window.get()).size(), 1);
            NoticeDialog* notice = open_notices(window.get()).front();
            QCOMPARE(notice->windowTitle(), QStringLiteral("Aggiornamento disponibile"));
            QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("notice_message"))->text(),
                     QStringLiteral("È disponibile una nuova versione di Celanto.\n\nVersione installata: 1.3.1.1\n"
                                    "Versione disponibile: ") +
                         found);
            QTest::mouseClick(button_of(notice, QStringLiteral("Chiudi")), Qt::LeftButton);
            QTRY_VERIFY(open_notices(window.get()).isEmpty());
            // The label now leads to the download page.
            QTest::mouseClick(label(), Qt::LeftButton);
            QCOMPARE(desktop->opened_urls, QStringList{base() + QStringLiteral("/app/download")});
            // Still one request: once an update is known, a click on the label opens the download
            // page instead of checking again.
            QCOMPARE(server->requests.size(), 1);
            return;
        }
        QCOMPARE(label()->text(), QStringLiteral("Verifica aggiornamenti"));
        QVERIFY(open_notices(window.get()).isEmpty());

        // A manual check says what it found.
        QTest::mouseClick(label(), Qt::LeftButton);
        // The click marks the check as running before it returns, so waiting for the end cannot
        // succeed too early.
        QTRY_VERIFY_WITH_TIMEOUT(!window->updates().update_check_running(), 15000);
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(prompts->calls.size(), size_t(1));
        const FakePrompts::Call& box = prompts->calls.front();
        if (error.isEmpty()) {
            QCOMPARE(box.kind, FakePrompts::Kind::Information);
            QCOMPARE(box.title, QStringLiteral("Aggiornamenti"));
            QCOMPARE(box.text, QStringLiteral("Nessun aggiornamento disponibile.\nVersione installata: 1.3.1.1"));
        } else {
            QCOMPARE(box.kind, FakePrompts::Kind::Warning);
            QCOMPARE(box.title, QStringLiteral("Verifica aggiornamenti"));
            // Only the beginning is compared, which leaves room for further detail after the
            // expected error text.
            QVERIFY2(box.text.startsWith(QStringLiteral("Impossibile controllare aggiornamenti:\n") + error),
                     qPrintable(box.text));
        }
        QCOMPARE(label()->text(), QStringLiteral("Verifica aggiornamenti"));
        QVERIFY(desktop->opened_urls.isEmpty());
    }

    void update_notice_buttons_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QStringList>("opened");
        // The rows hold paths without a host, because Qt Test calls the data function before init
        // has created the server. The test adds the base address itself.
        QTest::newRow("Scarica") << "Scarica" << QStringList{"/app/download"};
        QTest::newRow("Chiudi") << "Chiudi" << QStringList{};
    }
    void update_notice_buttons()
    {
        QFETCH(QString, pressed);
        QFETCH(QStringList, opened);
        server->answer(200, R"({"version": "1.4"})");
        open_window();
        wait_for_silent_check();
        QTRY_COMPARE(open_notices(window.get()).size(), 1);
        NoticeDialog* notice = open_notices(window.get()).front();
        // The first action is the rightmost button.
        QCOMPARE(buttons_left_to_right(notice), (QStringList{QStringLiteral("Chiudi"), QStringLiteral("Scarica")}));
        // The pictures are taken in one row only, and before the click, which closes the notice.
        if (pressed == QLatin1String("Scarica")) {
            save_screenshot(window.get(), QStringLiteral("update_found_window.png"));
            save_screenshot(notice, QStringLiteral("update_found_notice.png"));
        }
        QTest::mouseClick(button_of(notice, pressed), Qt::LeftButton);
        QTRY_VERIFY(open_notices(window.get()).isEmpty());
        QStringList expected;
        for (const QString& path : opened)
            expected << base() + path;
        QCOMPARE(desktop->opened_urls, expected);
    }

    // A manual check that waits: the window keeps working, shows it is
    // waiting, sends no second request on a second click, and gives up at
    // the time-out with a warning.
    void manual_check_waits_without_freezing_the_window()
    {
        server->answer(200, R"({"version": "1.3.1.1"})");
        open_window();
        wait_for_silent_check();
        // Switched over only after the silent check has had its answer, so the request left
        // waiting is the manual one.
        server->hang();

        // The timer fires only while events are handled. If the check blocked the window's thread,
        // the count would stay at zero.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(100);

        QTest::mouseClick(label(), Qt::LeftButton);
        QVERIFY(window->updates().update_check_running());
        QCOMPARE(label()->text(), QStringLiteral("Verifica in corso…"));
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Waits until the manual request has reached the server before clicking again, so the
        // count of 2 below shows that the second click sent nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 2, 10000);
        QTest::mouseClick(label(), Qt::LeftButton);

        // The limit is the program's own time-out plus ten seconds of margin for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!window->updates().update_check_running(), UPDATE_CHECK_TIMEOUT_MS + 10000);
        QVERIFY2(ticks > 0, "the event loop kept turning while the request waited");
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(prompts->calls.size(), size_t(1));
        QCOMPARE(prompts->calls.front().kind, FakePrompts::Kind::Warning);
        QCOMPARE(prompts->calls.front().text,
                 QStringLiteral("Impossibile controllare aggiornamenti:\nnessuna risposta dal servizio entro 6 s"));
        QCOMPARE(label()->text(), QStringLiteral("Verifica aggiornamenti"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A silent check that fails says nothing; a click while it waits turns it
    // into a manual one.
    void click_during_the_silent_check_makes_it_manual()
    {
        server->hang();
        open_window();
        // The click must fall while the silent request is open, so the test first waits for the
        // server to have received it.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 10000);
        QVERIFY(window->updates().update_check_running());
        // A silent check leaves the label as it was. Only the click that follows changes it to the
        // waiting text.
        QCOMPARE(label()->text(), QStringLiteral("Verifica aggiornamenti"));
        QTest::mouseClick(label(), Qt::LeftButton);
        QCOMPARE(label()->text(), QStringLiteral("Verifica in corso…"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->updates().update_check_running(), UPDATE_CHECK_TIMEOUT_MS + 10000);
        // The click took over the request already under way. The warning below is the other half
        // of the proof, since a silent check that fails shows no box.
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(prompts->calls.size(), size_t(1));
        QCOMPARE(prompts->calls.front().kind, FakePrompts::Kind::Warning);
    }

    // ---- The OCR engine check ---------------------------------------------

    void engine_check_data()
    {
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("required");  // tesseract_version in the reply
        QTest::addColumn<QString>("notice");    // title; empty: none
        QTest::addColumn<QString>("printed");
        using O = std::optional<QString>;
        QTest::newRow("missing") << O() << 200 << "5.5.0"
                                 << "Tesseract non è installato"
                                 << "";
        // A missing engine is reported even when the service fails, because that notice needs no
        // required version.
        QTest::newRow("missing, service down") << O() << 500 << ""
                                               << "Tesseract non è installato"
                                               << "";
        // The comparison covers the build number too: 5.5.0 against 5.5.0.20241111 counts as
        // different and also prints a line.
        QTest::newRow("build number differs")
            << O("5.5.0") << 200 << "5.5.0.20241111"
            << "Versione Tesseract non aggiornata"
            << "⚠️ Versione Tesseract diversa da quella prevista (5.5.0.20241111)\n";
        // The blanks and the line break are trimmed before use, so the message and the printed
        // line both show 5.5.0.
        QTest::newRow("required with blanks around")
            << O("5.3.0") << 200 << " 5.5.0 \n"
            << "Versione Tesseract non aggiornata"
            << "⚠️ Versione Tesseract diversa da quella prevista (5.5.0)\n";
        QTest::newRow("v prefix is the same version") << O("v5.5.0") << 200 << "5.5.0"
                                                      << ""
                                                      << "";
        QTest::newRow("nothing required") << O("5.3.0") << 200 << ""
                                          << ""
                                          << "";
        // The body does name a version that differs from 5.3.0, but with status 500 it is ignored
        // and the user is told nothing.
        QTest::newRow("service down") << O("5.3.0") << 500 << "5.5.0"
                                      << ""
                                      << "";
    }
    void engine_check()
    {
        QFETCH(std::optional<QString>, installed);
        QFETCH(int, status);
        QFETCH(QString, required);
        QFETCH(QString, notice);
        QFETCH(QString, printed);
        // Both checks get this reply. It names the installed program version, so the update check
        // stays quiet and any notice on screen comes from the engine check.
        server->answer(status, reply_with(required));
        open_window();
        // Capture begins once the window is open, so what start-up prints is left out of the
        // comparison.
        test::StdoutCapture out;
        window->updates().start_engine_check(installed);
        wait_for_silent_check();
        // The wait above may have been satisfied by the engine's own request. Two requests
        // received and none pending show that both checks are really over.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window->updates().update_service().pending(), 0, 15000);
        // Only the missing-engine notice is waited for here. The one for a differing version must
        // already be open once no request is pending, as the count further down does not wait.
        if (!installed)
            QTRY_COMPARE(open_notices(window.get()).size(), 1);
        // Standard output also carries the test's own log lines.
        QString program_output;
        // Drops the lines that begin with Q, as Qt Test's log lines do, and empty ones. A program
        // line starting with that letter would be lost too.
        for (const QString& line : QString::fromUtf8(out.finish()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1Char('Q')))
                program_output += line + QLatin1Char('\n');
        QCOMPARE(program_output, printed);
        // The required version is kept trimmed, and stays empty when the service did not answer
        // with 200.
        QCOMPARE(window->updates().required_tesseract_version(), status == 200 ? required.trimmed() : QString());

        const QList<NoticeDialog*> notices = open_notices(window.get());
        if (notice.isEmpty()) {
            QVERIFY(notices.isEmpty());
            return;
        }
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.front()->windowTitle(), notice);
        const QLabel* message_label = notices.front()->findChild<QLabel*>(QStringLiteral("notice_message"));
        const QString message = message_label->text();
        // Every wrapped line of the message fits in the notice.
        QVERIFY2(message_label->height() >= message_label->heightForWidth(message_label->width()),
                 qPrintable(QStringLiteral("%1 px for %2 px of text")
                                .arg(message_label->height())
                                .arg(message_label->heightForWidth(message_label->width()))));
        QVERIFY(notices.front()->rect().contains(message_label->geometry()));
        if (installed) {
            QCOMPARE(message,
                     QStringLiteral("Hai installato Tesseract %1, ma è richiesta la versione %2.\n\nSi consiglia "
                                    "di scaricare e installare la versione aggiornata per garantire "
                                    "compatibilità e risultati ottimali.")
                         .arg(*installed, required.trimmed()));
            QCOMPARE(buttons_left_to_right(notices.front()),
                     (QStringList{QStringLiteral("Ignora"), QStringLiteral("Scarica Tesseract")}));
        } else {
            QCOMPARE(message, QStringLiteral("Per utilizzare l'OCR (scansioni/immagini) è necessario installare "
                                             "Tesseract OCR.\n\nPuoi comunque usare l'app per PDF con testo "
                                             "selezionabile.\nInstalla Tesseract e riavvia l'applicazione."));
            QCOMPARE(buttons_left_to_right(notices.front()),
                     (QStringList{QStringLiteral("Esci"), QStringLiteral("Scarica Tesseract")}));
        }
        // The engine check speaks through notices alone, and the silent update check found nothing
        // new, so no message box may have been recorded.
        QVERIFY(prompts->calls.empty());
    }

    void engine_notice_buttons_data()
    {
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("exits");
        using O = std::optional<QString>;
        // Downloading does not end the program, even with no engine installed. Only "Esci" does,
        // as the next row expects.
        QTest::newRow("not installed: Scarica Tesseract")
            << O() << "Scarica Tesseract" << QStringList{"/app/tesseract"} << false;
        QTest::newRow("not installed: Esci") << O() << "Esci" << QStringList{} << true;
        QTest::newRow("outdated: Scarica Tesseract")
            << O("5.5.0") << "Scarica Tesseract" << QStringList{"/app/tesseract"} << false;
        QTest::newRow("outdated: Ignora") << O("5.5.0") << "Ignora" << QStringList{} << false;
    }
    void engine_notice_buttons()
    {
        QFETCH(std::optional<QString>, installed);
        QFETCH(QString, pressed);
        QFETCH(QStringList, opened);
        QFETCH(bool, exits);
        // The build number makes an installed 5.5.0 count as different, so the same reply serves
        // the rows with and without an engine.
        server->answer(200, reply_with(QStringLiteral("5.5.0.20241111")));
        open_window();
        // The window state file as it was before; "Esci" must not touch it.
        const QString prefs = window->pref_path;
        // Written after the window has opened, so start-up cannot alter it and any later
        // difference comes from the notice or the exit.
        test::write_all(prefs, "[window]\ngeometry = 900x700+10+10\n");
        const QByteArray prefs_before = test::read_all(prefs);

        window->updates().start_engine_check(installed);
        QTRY_COMPARE_WITH_TIMEOUT(open_notices(window.get()).size(), 1, 15000);
        NoticeDialog* notice = open_notices(window.get()).front();
        if (pressed == QLatin1String("Esci"))
            save_screenshot(notice, QStringLiteral("engine_missing_notice.png"));
        if (pressed == QLatin1String("Ignora"))
            save_screenshot(notice, QStringLiteral("engine_outdated_notice.png"));
        QTest::mouseClick(button_of(notice, pressed), Qt::LeftButton);
        QTRY_VERIFY(open_notices(window.get()).isEmpty());

        QStringList expected;
        for (const QString& path : opened)
            expected << base() + path;
        QCOMPARE(desktop->opened_urls, expected);
        if (exits) {
            // Exactly one exit with status 0. The recording exit returns to its caller, so the
            // window can still be examined afterwards.
            QCOMPARE(app_exit->statuses, std::vector<int>{0});
            QVERIFY(!window->isVisible());
        } else {
            QVERIFY(app_exit->statuses.empty());
            QVERIFY(window->isVisible());
        }
        // Compared in every row, although it matters most for "Esci", where closing the window
        // must not save its geometry over the 900x700 written above.
        QCOMPARE(test::read_all(prefs), prefs_before);
        // Nothing was asked on the way out.
        QVERIFY(prompts->calls.empty());
        // Lets a silent check that is under way finish before cleanup destroys the window and the
        // server.
        wait_for_silent_check();
    }

private:
    // Builds the reply by text substitution and escapes line breaks only, since JSON forbids them
    // raw inside a string: " 5.5.0 \n" is sent with a backslash and an n, and the parser restores
    // the break. A quote or a backslash in the argument would break the JSON.
    static QByteArray reply_with(const QString& tesseract_version)
    {
        QString escaped = tesseract_version;
        escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
        return QStringLiteral(R"({"version": "1.3.1.1", "tesseract_version": "%1"})").arg(escaped).toUtf8();
    }
};

// The process is prepared before QApplication exists, so its settings are in place when Qt starts.
// The value returned by qExec becomes the exit status, which is non-zero when a test fails.
int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    QApplication application(argc, argv);
    TestWindowUpdates test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_updates.moc"

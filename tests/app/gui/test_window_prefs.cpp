// How the main window reopens and how it looks: the size, place and full
// screen kept in ui_prefs.ini, clamped to the screens the window system
// reports, and the theme chosen, saved and applied. Runs on an offscreen
// screen set up by the test: two monitors side by side.

#include "base/environment.h"
#include "widgets/hover_tooltip.h"
#include "app/gui/reraduverozid.h"
#include "app/gui/theme_controller.h"
#include "app/ui_prefs.h"
#include "app/window_prefs.h"
#include "document/gui/page_canvas.h"
#include "document/gui/page_view_panel.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <stdexcept>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;

namespace {

// Both rectangles repeat the numbers of the screen configuration main() writes, and the expected
// geometries below are worked out from them; a change in one place needs the same change in the
// others. initTestCase() stops the run when they differ.
const QRect FIRST_SCREEN(0, 0, 1920, 1080);
// Starts at x = 1920, right where the first screen ends, so a window on it has offsets from 1920
// up to 3200 less its own width.
const QRect SECOND_SCREEN(1920, 0, 1280, 1024);

// pos() counts from the outer frame while size() leaves the frame out. The two describe one
// rectangle here because main() turns window frame margins off.
QString geometry_of(const QWidget& window)
{
    return geometry_text(QRect(window.pos(), window.size()));
}

}  // namespace

// Each test writes ui_prefs.ini first, then opens the window, since the saved values are taken up
// while the window is being built, then acts on it and compares widgets, palette or file text.
// init() and cleanup() give every test function and every data row new fakes, no window and no
// file, so the rows can run in any order.
class TestWindowPrefs : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePrompts> prompts;
    // The window is built with references to both fakes, so it is declared after them: members are
    // destroyed in reverse order and the window goes first.
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RERAduverozid> window;
    QString pref_path;

    // A null string stands for "no file", which is different from an empty one: the old file is
    // removed in both cases, but an empty text still creates a file.
    void write_prefs(const QString& text)
    {
        QFile::remove(pref_path);
        if (!text.isNull())
            test::write_all(pref_path, text.toUtf8());
    }

    // With no file the tests expect empty text here, which compares equal to a null QString.
    QString prefs_text() const { return QString::fromUtf8(test::read_all(pref_path)); }

    // Call it after write_prefs(): preferences written later are not seen by the window's start.
    // The first screen is where the window is expected when no place is saved.
    void open_window()
    {
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
        // Fixes the answer to "what does the desktop use" at light, so that later switches to
        // "system" give the same result on every machine.
        window->theme().set_system_theme_query([] { return QStringLiteral("light"); });
    }

    // Searches by object name through all descendants and gives null when there is no such button;
    // the callers use the result without a check, so renaming the button breaks them.
    QToolButton* toggle() const { return window->findChild<QToolButton*>(QStringLiteral("theme_toggle_btn")); }

    // Reads the palette of the whole application, not the window's own. Lightness runs from 0 to
    // 255, so 128 splits it in half.
    bool palette_is_dark() const { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

private slots:
    void initTestCase()
    {
        // The offscreen screens are the ones the test asked for.
        const QList<QScreen*> screens = QGuiApplication::screens();
        // The count is compared first because at(0) and at(1) need both screens to exist.
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0)->geometry(), FIRST_SCREEN);
        QCOMPARE(screens.at(1)->geometry(), SECOND_SCREEN);
        // Asked of the process environment, as open_window() does for the window, so that test and
        // window meet at the same file.
        pref_path = Environment::from_process().data_file(QStringLiteral("ui_prefs.ini"));
    }

    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
    }

    void cleanup()
    {
        // The order matters: the window holds on to the fakes, so it goes before them. The file is
        // removed last, after anything the window may still write.
        window.reset();
        desktop.reset();
        prompts.reset();
        QFile::remove(pref_path);
    }

    // --- Size and place -------------------------------------------------------

    void window_opens_where_it_was_left_data()
    {
        QTest::addColumn<QString>("saved");     // the file's text; null: no file
        QTest::addColumn<QString>("geometry");  // the window's, as saved; empty: not checked
        QTest::addColumn<QSize>("size");        // checked when geometry is empty
        QTest::addColumn<QString>("state");     // "normal", "maximized" or "fullscreen"

        // The default is 1200x800. On 1920x1080 that leaves 720 free across and 280 down: x = 360
        // is half of the first, y = 70 a quarter of the second.
        QTest::newRow("no file") << QString() << "1200x800+360+70" << QSize() << "normal";
        // The size is cut to 1920x1080 first; that leaves no room to move, so the offsets 100 and
        // 100 become 0.
        QTest::newRow("larger than the screen") << QStringLiteral("[window]\n"
                                                                  "geometry = 3000x2000+100+100\n")
                                                << "1920x1080+0+0" << QSize() << "normal";
        // The size fits and stays; the offsets go back to the last ones that show the whole
        // window, 1920 - 1100 = 820 and 1080 - 600 = 480.
        QTest::newRow("past the bottom right") << QStringLiteral("[window]\n"
                                                                 "geometry = 1100x600+1800+900\n")
                                               << "1100x600+820+480" << QSize() << "normal";
        QTest::newRow("negative offsets") << QStringLiteral("[window]\n"
                                                            "geometry = 1200x800+-8+-8\n")
                                          << "1200x800+0+0" << QSize() << "normal";
        // The place is left open, so the geometry column is empty and the test compares the size
        // alone.
        QTest::newRow("size without a place") << QStringLiteral("[window]\n"
                                                                "geometry = 1150x700\n")
                                              << "" << QSize(1150, 700) << "normal";
        // The place decides which screen does the clamping: x = 2600 lies on the second. Width
        // 1400 is cut to 1280, which forces x to 1920, and y = 300 goes back to 1024 - 900 = 124.
        QTest::newRow("on the second monitor") << QStringLiteral("[window]\n"
                                                                 "geometry = 1400x900+2600+300\n")
                                               << "1280x900+1920+124" << QSize() << "normal";
        QTest::newRow("keys in any case, blanks around") << QStringLiteral("[window]\n"
                                                                           "  GEOMETRY=1100x600+40+50  \n")
                                                         << "1100x600+40+50" << QSize() << "normal";
        // State rows must all save 1100x600+40+50, because the test compares the restored window
        // with that fixed text and not with a column.
        QTest::newRow("full screen wins over maximised")
            << QStringLiteral("[window]\n"
                              "fullscreen = yes\nmaximized = 1\ngeometry = 1100x600+40+50\n")
            << "" << QSize() << "fullscreen";
        // "On" counts as yes whatever its case, and "0" as no; together with "yes" and "1" in the
        // row above this covers the accepted spellings the test knows.
        QTest::newRow("maximised wins over a geometry")
            << QStringLiteral("[window]\n"
                              "fullscreen = 0\nmaximized = On\ngeometry = 1100x600+40+50\n")
            << "" << QSize() << "maximized";
        // A damaged file never stops the window from opening: what cannot be
        // read takes its default.
        QTest::newRow("text before the first section, a repeated key")
            << "stray line\n[window]\ngeometry = 1200x500+1+1\ngeometry = 1100x600+40+50\n"
            << "1100x600+40+50" << QSize() << "normal";
        // "forse" is neither yes nor no, so full screen takes its default, off, and the good
        // geometry beside it is still used.
        QTest::newRow("a yes/no key with another value")
            << QStringLiteral("[window]\n"
                              "fullscreen = forse\ngeometry = 1100x600+40+50\n")
            << "1100x600+40+50" << QSize() << "normal";
        // One unreadable geometry brings back the whole default, size and place, and not a mix of
        // the two.
        QTest::newRow("a geometry no window system takes") << QStringLiteral("[window]\n"
                                                                             "geometry = grande\n")
                                                           << "1200x800+360+70" << QSize() << "normal";
        // Zero is treated as unreadable and gives the default; it is not raised to the smallest
        // size, 640x400, as 500x300 is in clamping_data().
        QTest::newRow("a zero size") << QStringLiteral("[window]\n"
                                                       "geometry = 0x0\n")
                                     << "1200x800+360+70" << QSize() << "normal";
    }

    // Opens the window on the row's file and checks state before geometry. For a full screen or
    // maximised row it then restores the window, which proves that the saved geometry was kept
    // underneath and not lost to the larger one.
    void window_opens_where_it_was_left()
    {
        QFETCH(QString, saved);
        QFETCH(QString, geometry);
        QFETCH(QSize, size);
        QFETCH(QString, state);
        write_prefs(saved);
        open_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (state == QLatin1String("fullscreen")) {
            // State changes can arrive after the window is exposed, so this check and the ones
            // like it retry instead of looking once.
            QTRY_VERIFY(window->isFullScreen());
            // The full screen window covers the whole first screen, edge to edge.
            QCOMPARE(window->geometry(), FIRST_SCREEN);
        } else if (state == QLatin1String("maximized")) {
            QTRY_VERIFY(window->isMaximized());
            QVERIFY(!window->isFullScreen());
        }
        if (state != QLatin1String("normal")) {
            // Restored, it takes the saved size and place.
            window->setWindowState(Qt::WindowNoState);
            QTRY_COMPARE(geometry_of(*window), QStringLiteral("1100x600+40+50"));
        } else {
            // Rules out maximised, minimised and full screen at once, which a matching geometry
            // alone would not do.
            QCOMPARE(window->windowState(), Qt::WindowNoState);
            if (!geometry.isEmpty())
                QCOMPARE(geometry_of(*window), geometry);
            else
                QCOMPARE(window->size(), size);
        }
    }

    // The clamping rules as text, against both monitors.
    void clamping_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QString>("clamped");
        // A text already inside the limits comes back unchanged.
        QTest::newRow("fits") << "900x600+40+50" << FIRST_SCREEN << "900x600+40+50";
        QTest::newRow("too large") << "3000x2000+100+100" << FIRST_SCREEN << "1920x1080+0+0";
        // Sizes have a floor as well as a ceiling: 500x300 is raised to 640x400, and the place
        // stays because 10 + 640 and 10 + 400 still fit.
        QTest::newRow("too small") << "500x300+10+10" << FIRST_SCREEN << "640x400+10+10";
        // Last offsets that fit: 1920 - 800 = 1120 and 1080 - 600 = 480.
        QTest::newRow("off the right") << "800x600+1800+900" << FIRST_SCREEN << "800x600+1120+480";
        QTest::newRow("negative") << "1200x800+-8+-8" << FIRST_SCREEN << "1200x800+0+0";
        // The screen's own origin counts: x goes back to 1920 + 1280 - 800 = 2400, y to 1024 - 600
        // = 424.
        QTest::newRow("second monitor") << "800x600+3100+900" << SECOND_SCREEN << "800x600+2400+424";
        // The lower bound for x is the screen's left edge, 1920, not 0.
        QTest::newRow("left of the second monitor") << "800x600+100+0" << SECOND_SCREEN << "800x600+1920+0";
        QTest::newRow("no place") << "1000x700" << FIRST_SCREEN << "1000x700";
        // Text that is no geometry passes through untouched. Clamping does not supply a default;
        // that happens elsewhere, as the "grande" row of the window test shows.
        QTest::newRow("not a geometry") << "grande" << FIRST_SCREEN << "grande";
        // 99999999999 does not fit a 32-bit integer. The text must come back as it was, not with a
        // wrapped or cut number.
        QTest::newRow("numbers too long") << "99999999999x2+0+0" << FIRST_SCREEN << "99999999999x2+0+0";
    }

    void clamping()
    {
        QFETCH(QString, saved);
        QFETCH(QRect, screen);
        QFETCH(QString, clamped);
        // The free function gets its screen as an argument, so rows for either monitor can be
        // checked without a window.
        QCOMPARE(clamp_geometry_to_screen(saved, screen), clamped);
        // A new window is on the first screen, so the member function can be compared for those
        // rows only; the second screen's results would differ.
        if (screen == FIRST_SCREEN) {
            // The window takes the screen it is on.
            open_window();
            QCOMPARE(window->_clamp_geometry_to_screen(saved), clamped);
        }
    }

    // Closing writes the window section in its place, keeps every other
    // section and key, and keeps the blank line after each section.
    void closing_keeps_the_other_sections()
    {
        // The window section sits between two others and holds the unknown key "extra". The
        // expected text has no "extra": the section is written whole with its three known keys,
        // while [ui] and [recent] come through as they were.
        write_prefs(QStringLiteral("[ui]\ntheme = dark\n\n[window]\nfullscreen = 1\nextra = x\n\n[recent]\n"
                                   "file1 = /tmp/a.pdf\n"));
        open_window();
        // Already true before show(), so the saved state is applied while the window is built.
        QVERIFY(window->isFullScreen());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Full screen has to end before the resize and move, since those are meant to set the
        // normal geometry that closing saves.
        window->exit_fullscreen();
        QTRY_VERIFY(!window->isFullScreen());
        window->resize(1100, 600);
        window->move(40, 50);
        // Waits for size and place to settle, because closing records what the window reports at
        // that moment.
        QTRY_COMPARE(geometry_of(*window), QStringLiteral("1100x600+40+50"));
        QVERIFY(window->close());
        // The file is read right after close(), so it must be written before close() returns.
        // [recent] gains a blank line at the end, since each section is written with one after it.
        QCOMPARE(prefs_text(), QStringLiteral("[ui]\ntheme = dark\n\n"
                                              "[window]\nfullscreen = 0\nmaximized = 0\ngeometry = 1100x600+40+50\n\n"
                                              "[recent]\nfile1 = /tmp/a.pdf\n\n"));
    }

    void closing_maximised_or_full_screen_keeps_the_normal_geometry_data()
    {
        QTest::addColumn<bool>("fullscreen");
        QTest::newRow("maximised") << false;
        QTest::newRow("full screen") << true;
    }

    // Guards against saving the enlarged size: after a full screen or maximised close, the file
    // must still hold 1100x600+40+50, so that restoring the window in the next session has a
    // normal size to go back to.
    void closing_maximised_or_full_screen_keeps_the_normal_geometry()
    {
        QFETCH(bool, fullscreen);
        write_prefs(QStringLiteral("[window]\ngeometry = 1100x600+40+50\n"));
        open_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (fullscreen) {
            window->enter_fullscreen();
            QTRY_VERIFY(window->isFullScreen());
        } else {
            window->maximize_window();
            QTRY_VERIFY(window->isMaximized());
        }
        // The state flag can change before the size does. Closing too early would find 1100x600
        // still in place and the test would pass without proving anything.
        QTRY_VERIFY(window->size() != QSize(1100, 600));
        QVERIFY(window->close());
        // Read back through the application's own reader, so the check covers writing and reading
        // together.
        const WindowPrefs saved = read_window_prefs(UiPrefs::read(pref_path));
        QCOMPARE(saved.fullscreen, fullscreen);
        // Exactly one of the two flags is set: a full screen close does not also record maximised.
        QCOMPARE(saved.maximized, !fullscreen);
        QCOMPARE(saved.geometry, QStringLiteral("1100x600+40+50"));
    }

    // F11 from any widget switches full screen on and off; Escape in a
    // search field leaves it. Outside full screen Escape is left to the
    // widgets.
    void full_screen_keys_act_from_any_widget()
    {
        open_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("search_var"));
        QVERIFY(search);
        // The keys are sent to a text field with the focus because such a field handles key
        // presses itself; the window's keys must work even from there.
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClick(search, Qt::Key_F11);
        QTRY_VERIFY(window->isFullScreen());
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_VERIFY(!window->isFullScreen());
        // Activation is asked for again after a state change, which may take it away, so that the
        // next key press goes to an active window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(search, Qt::Key_F11);
        QTRY_VERIFY(window->isFullScreen());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(search, Qt::Key_F11);
        QTRY_VERIFY(!window->isFullScreen());
    }

    // A file that cannot be written does not keep the window open.
    void closing_with_an_unwritable_file_still_closes()
    {
        open_window();
        // Changed after opening, so only the write on closing is affected. Linux lets nobody
        // create files or folders under /proc, not even root, whom plain file permissions would
        // not stop.
        window->pref_path = QStringLiteral("/proc/celanto/ui_prefs.ini");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Must be announced before the close that causes it. It is also a check: Qt Test fails the
        // function if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Impossibile salvare le preferenze")));
        QVERIFY(window->close());
    }

    // --- Theme ------------------------------------------------------------------

    void saved_theme_choice_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("dark");
        // Blanks around the value and its case are ignored: "  DARK  " is read as "dark".
        QTest::newRow("DARK with blanks") << "[ui]\ntheme =   DARK  \n"
                                          << "dark" << true;
        QTest::newRow("light") << "[ui]\nTHEME = light\n"
                               << "light" << false;
        // An unknown value falls back to "system", as a missing file does, and the palette is then
        // expected to be light.
        QTest::newRow("an unknown value") << "[ui]\ntheme = blue\n"
                                          << "system" << false;
        QTest::newRow("no file") << QString() << "system" << false;
    }

    // Compares three things after a plain start: the choice as read, the palette it led to, and
    // the file text. "theme = blue" must still be in the file, so the fallback to "system" is not
    // written back.
    void saved_theme_choice()
    {
        QFETCH(QString, saved);
        QFETCH(QString, choice);
        QFETCH(bool, dark);
        write_prefs(saved);
        open_window();
        QCOMPARE(window->theme().ui_theme_style(), choice);
        QCOMPARE(palette_is_dark(), dark);
        // Reading the choice writes nothing.
        QCOMPARE(prefs_text(), saved.isNull() ? QString() : saved);
    }

    // Light, dark, system and light again: the icon of the choice, its
    // tooltip, the tooltip's colours and the file after every press.
    void toggle_cycles_and_saves()
    {
        write_prefs(QStringLiteral("[window]\ngeometry = 900x600+40+50\n\n[ui]\ntheme = light\n"));
        open_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // One entry per press, starting from the saved "light". The "system" step expects a light
        // palette because open_window() makes the desktop answer light.
        const struct {
            const char* choice;
            const char* icon;
            const char* tooltip;
            bool dark;
        } steps[] = {{"dark", "moon", "Tema: Scuro", true},
                     {"system", "system", "Tema: Sistema", false},
                     {"light", "sun", "Tema: Chiaro", false}};
        // The same button and tooltip serve all three presses; they are updated in place, so the
        // pointer is taken once.
        QToolButton* button = toggle();
        QCOMPARE(HoverTooltip::of(button)->text(), QStringLiteral("Tema: Chiaro"));
        for (const auto& step : steps) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(window->theme().ui_theme_style(), QString::fromLatin1(step.choice));
            // Both pictures are brought to one pixel format, since images in different formats
            // would not compare as equal even when they look the same.
            const QImage shown = button->icon().pixmap(14, 14).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage drawn =
                window->theme_icons.at(QString::fromLatin1(step.icon)).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown, drawn);
            QCOMPARE(HoverTooltip::of(button)->text(), QString::fromLatin1(step.tooltip));
            QCOMPARE(palette_is_dark(), step.dark);
            // The tooltip shows in the colours of the theme now in effect.
            const QPoint local(4, 4);
            // The hover is simulated by sending the event straight to the button, so no real
            // pointer is needed. The tooltip window must exist as soon as sendEvent() returns:
            // nothing here waits for a delay.
            QEnterEvent enter(local, local, button->mapToGlobal(local));
            QApplication::sendEvent(button, &enter);
            QFrame* tip = HoverTooltip::of(button)->tip_window();
            QVERIFY(tip);
            const QImage tip_image = tip->grab().toImage();
            QCOMPARE(tip_image.pixelColor(2, 2), tooltip_colors(step.dark).background);
            // Ends the hover, so that the next step's enter event starts a new one under the next
            // theme.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            // The file holds the choice; the other section is where it was.
            QCOMPARE(UiPrefs::read(pref_path).value(QStringLiteral("ui"), QStringLiteral("theme")),
                     QString::fromLatin1(step.choice));
            // [window] stood first and must stay first, byte for byte: saving a theme may change
            // [ui] and nothing before it.
            QVERIFY(prefs_text().startsWith(QStringLiteral("[window]\ngeometry = 900x600+40+50\n\n[ui]\n")));
        }
    }

    // The choice "system" follows the desktop: dark there, dark here, while
    // the button shows the monitor; a desktop that cannot be asked gives
    // light, with a warning.
    void system_choice_follows_the_desktop()
    {
        // Starting from a saved light theme makes the dark palette below the work of the "system"
        // choice alone.
        write_prefs(QStringLiteral("[ui]\ntheme = light\n"));
        open_window();
        // The answer has a blank, a capital and a line end, as the output of a command might; it
        // still has to count as dark.
        window->theme().set_system_theme_query([] { return QStringLiteral(" Dark\n"); });
        window->_apply_theme(QStringLiteral("system"));
        QVERIFY(palette_is_dark());
        QCOMPARE(HoverTooltip::of(toggle())->text(), QStringLiteral("Tema: Sistema"));

        // The exception must not leave _apply_theme(): it is turned into a warning that ends with
        // the exception's own text, and the theme becomes light.
        window->theme().set_system_theme_query([]() -> QString { throw std::runtime_error("portale assente"); });
        QTest::ignoreMessage(QtWarningMsg, "Impossibile rilevare il tema di sistema: portale assente");
        window->_apply_theme(QStringLiteral("system"));
        QVERIFY(!palette_is_dark());
        // An empty answer is no error but is not "dark" either, so the palette is light.
        window->theme().set_system_theme_query([] { return QString(); });
        window->_apply_theme(QStringLiteral("system"));
        QVERIFY(!palette_is_dark());
    }

    // A theme change draws the page again in the new colours, or the
    // placeholder when no document is open.
    void theme_change_redraws_the_canvas_data()
    {
        QTest::addColumn<bool>("with_document");
        QTest::newRow("placeholder") << false;
        QTest::newRow("document") << true;
    }

    void theme_change_redraws_the_canvas()
    {
        QFETCH(bool, with_document);
        write_prefs(QStringLiteral("[ui]\ntheme = light\n"));
        open_window();
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (with_document) {
            // The folder and the PDF in it are deleted at the end of this block, so the redraws
            // below have to work from the document already loaded, with no file at its path.
            QTemporaryDir folder;
            std::vector<test::FixturePage> pages(1);
            pages[0].content = test::text_at(72, 100, 12, QStringLiteral("Atto di citazione"));
            const QString path = folder.filePath(QStringLiteral("atto.pdf"));
            test::write_all(path, test::build_pdf(pages));
            window->load_pdf_from_path(path);
            QVERIFY(window->pdf_document);
        }
        QGraphicsView* canvas = window->page_view().canvas();
        // The corner of the canvas is its background, outside the
        // placeholder's panel; a page is drawn anew as a new picture.
        const auto corner = [canvas] { return canvas->viewport()->grab().toImage().pixelColor(2, 2); };
        // Kept as the reference for the end of the test: going to dark and back must give this
        // very colour.
        const QColor light = corner();
        window->_apply_theme(QStringLiteral("dark"));
        if (with_document)
            QVERIFY(!canvas->scene()->items().isEmpty());  // the page, drawn again
        else
            QTRY_VERIFY(corner().lightness() < 128);

        // The row is part of the name, so the two rows do not overwrite each other's pictures.
        const QString name = with_document ? QStringLiteral("main_window_document") : QStringLiteral("main_window");
        QVERIFY(window->grab().save(QDir(test::output_dir()).filePath(name + QStringLiteral("_dark.png"))));
        window->_apply_theme(QStringLiteral("light"));
        // Retries because the viewport may be repainted only after the call returns.
        QTRY_COMPARE(corner(), light);
        QVERIFY(!palette_is_dark());
        QVERIFY(window->grab().save(QDir(test::output_dir()).filePath(name + QStringLiteral("_light.png"))));
    }
};

// The order is fixed: prepare the process, write the screen file, set the platform variable, then
// create the QApplication, which loads the platform plugin and reads the screens at that moment.
// Later changes would have no effect.
int main(int argc, char** argv)
{
    celanto::test::prepare_test_process();
    // Two monitors side by side, without window frames, so that a window's
    // place is its frame's.
    const QString config = QDir(QDir::tempPath()).filePath(QStringLiteral("celanto_offscreen_screens.json"));
    celanto::test::write_all(
        config, QByteArrayLiteral(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [)"
                                  R"({"name": "primo", "x": 0, "y": 0, "width": 1920, "height": 1080, )"
                                  R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
                                  R"({"name": "secondo", "x": 1920, "y": 0, "width": 1280, "height": 1024, )"
                                  R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"));
    // Replaces any platform set outside, so the run never opens windows on a real display.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    TestWindowPrefs test;
    // The return value is the number of failed checks as Qt Test counts them, so zero means
    // success to the caller.
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_prefs.moc"

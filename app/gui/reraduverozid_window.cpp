// The main window's size, place and full screen, kept in "ui_prefs.ini".

#include "app/error.h"
#include "app/gui/reraduverozid.h"
#include "app/ui_prefs.h"
#include "app/window_prefs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>

#include <utility>

namespace celanto {

namespace {

// The screen a saved place lies on, else the window's own.
QScreen* screen_for(const QWidget& window, const std::optional<QPoint>& place)
{
    if (place) {
        if (QScreen* screen = QGuiApplication::screenAt(*place))
            return screen;
    }
    if (QScreen* screen = window.screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

QString RERAduverozid::_clamp_geometry_to_screen(const QString& geometry) const
{
    const std::optional<ParsedGeometry> parsed = parse_geometry(geometry);
    const QScreen* screen = screen_for(*this, parsed ? parsed->position : std::nullopt);
    if (!screen)
        return geometry;
    return clamp_geometry_to_screen(geometry, screen->geometry());
}

void RERAduverozid::load_window_prefs()
{
    const WindowPrefs saved = read_window_prefs(UiPrefs::read(pref_path));
    // The saved (or the default) size and place come first even when the
    // window opens full screen or maximised: they are where it returns to
    // when the user restores it, and what the next close saves.
    bool applied = false;
    if (!saved.geometry.isEmpty()) {
        const std::optional<ParsedGeometry> parsed = parse_geometry(_clamp_geometry_to_screen(saved.geometry));
        if (parsed) {
            resize(parsed->size);
            if (parsed->position)
                move(*parsed->position);
            applied = true;
        } else {
            qWarning().noquote() << QStringLiteral("Geometria della finestra non valida in ui_prefs.ini: "
                                                   "si usa quella predefinita");
        }
    }
    if (!applied) {
        const QScreen* screen = screen_for(*this, std::nullopt);
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1200, 800);
        const QRect geometry = default_window_geometry(area);
        resize(geometry.size());
        move(geometry.topLeft());
    }
    _normal_geometry = geometry_text(QRect(pos(), size()));
    if (saved.fullscreen) {
        enter_fullscreen();
        open_full_screen_ = true;
    } else if (saved.maximized) {
        maximize_window();
    }
}

void RERAduverozid::save_window_prefs()
{
    UiPrefs prefs = UiPrefs::read(pref_path);
    const bool fullscreen = isFullScreen();
    const bool maximized = isMaximized();
    if (!fullscreen && windowState() == Qt::WindowNoState)
        _normal_geometry = geometry_text(QRect(pos(), size()));
    write_window_prefs(prefs, fullscreen, maximized && !fullscreen, _normal_geometry);
    prefs.write(pref_path);
}

void RERAduverozid::_on_close()
{
    try {
        save_window_prefs();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Impossibile salvare le preferenze della finestra: %1")
                                    .arg(QString::fromUtf8(error.what()));
    }
}

void RERAduverozid::_on_configure()
{
    if (!isFullScreen() && windowState() == Qt::WindowNoState)
        _normal_geometry = geometry_text(QRect(pos(), size()));
}

void RERAduverozid::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    _on_configure();
}

void RERAduverozid::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    _on_configure();
}

void RERAduverozid::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the window from any widget that has no use for it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isFullScreen()) {
        exit_fullscreen();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void RERAduverozid::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Some window systems drop a state set before the window first shows.
    if (std::exchange(open_full_screen_, false) && !isFullScreen())
        enter_fullscreen();
}

void RERAduverozid::enter_fullscreen()
{
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void RERAduverozid::exit_fullscreen()
{
    setWindowState(windowState() & ~Qt::WindowFullScreen);
}

void RERAduverozid::toggle_fullscreen()
{
    if (isFullScreen())
        exit_fullscreen();
    else
        enter_fullscreen();
}

void RERAduverozid::maximize_window()
{
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
}

void RERAduverozid::bind_fullscreen_keys()
{
    // On the main window, so that it acts from any widget in it and not in
    // dialogs. Escape is handled by keyPressEvent: a shortcut would take it
    // from the widgets even when there is no full screen to leave.
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this, &RERAduverozid::toggle_fullscreen);
}

}  // namespace celanto

#include "app/gui/window_geometry.h"

#include "app/ui_prefs.h"
#include "app/window_prefs.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <exception>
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

WindowGeometry::WindowGeometry(QWidget& window, const QString& prefs_path)
    : QObject(&window), window_(window), prefs_path_(prefs_path)
{
    window_.installEventFilter(this);
}

QString WindowGeometry::clamp_geometry_to_screen(const QString& geometry) const
{
    const std::optional<ParsedGeometry> parsed = parse_geometry(geometry);
    const QScreen* screen = screen_for(window_, parsed ? parsed->position : std::nullopt);
    if (!screen)
        return geometry;
    return celanto::clamp_geometry_to_screen(geometry, screen->geometry());
}

void WindowGeometry::load_window_prefs()
{
    const WindowPrefs saved = read_window_prefs(UiPrefs::read(prefs_path_));
    // The saved (or the default) size and place come first even when the
    // window opens full screen or maximised: they are where it returns to
    // when the user restores it, and what the next close saves.
    bool applied = false;
    if (!saved.geometry.isEmpty()) {
        const std::optional<ParsedGeometry> parsed = parse_geometry(clamp_geometry_to_screen(saved.geometry));
        if (parsed) {
            window_.resize(parsed->size);
            if (parsed->position)
                window_.move(*parsed->position);
            applied = true;
        } else {
            qWarning().noquote() << QStringLiteral("Geometria della finestra non valida in ui_prefs.ini: "
                                                   "si usa quella predefinita");
        }
    }
    if (!applied) {
        const QScreen* screen = screen_for(window_, std::nullopt);
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1200, 800);
        const QRect geometry = default_window_geometry(area);
        window_.resize(geometry.size());
        window_.move(geometry.topLeft());
    }
    _normal_geometry = geometry_text(QRect(window_.pos(), window_.size()));
    if (saved.fullscreen) {
        enter_fullscreen();
        open_full_screen_ = true;
    } else if (saved.maximized) {
        maximize_window();
    }
}

void WindowGeometry::save_window_prefs()
{
    UiPrefs prefs = UiPrefs::read(prefs_path_);
    const bool fullscreen = window_.isFullScreen();
    const bool maximized = window_.isMaximized();
    follow_normal_geometry();
    write_window_prefs(prefs, fullscreen, maximized && !fullscreen, _normal_geometry);
    prefs.write(prefs_path_);
}

void WindowGeometry::save_on_close()
{
    try {
        save_window_prefs();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Impossibile salvare le preferenze della finestra: %1")
                                    .arg(QString::fromUtf8(error.what()));
    }
}

void WindowGeometry::follow_normal_geometry()
{
    if (!window_.isFullScreen() && window_.windowState() == Qt::WindowNoState)
        _normal_geometry = geometry_text(QRect(window_.pos(), window_.size()));
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        follow_normal_geometry();
        break;
    case QEvent::KeyPress: {
        // Escape reaches the window from any widget that has no use for it.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && window_.isFullScreen()) {
            exit_fullscreen();
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Show:
        // Some window systems drop a state set before the window first shows.
        if (std::exchange(open_full_screen_, false) && !window_.isFullScreen())
            enter_fullscreen();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowGeometry::enter_fullscreen()
{
    window_.setWindowState(window_.windowState() | Qt::WindowFullScreen);
}

void WindowGeometry::exit_fullscreen()
{
    window_.setWindowState(window_.windowState() & ~Qt::WindowFullScreen);
}

void WindowGeometry::toggle_fullscreen()
{
    if (window_.isFullScreen())
        exit_fullscreen();
    else
        enter_fullscreen();
}

void WindowGeometry::maximize_window()
{
    window_.setWindowState((window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) |
                           Qt::WindowMaximized);
}

void WindowGeometry::bind_fullscreen_keys()
{
    // On the main window, so that it acts from any widget in it and not in
    // dialogs. Escape is handled by the event filter: a shortcut would take
    // it from the widgets even when there is no full screen to leave.
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), &window_);
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this, &WindowGeometry::toggle_fullscreen);
}

}  // namespace celanto

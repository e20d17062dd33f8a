#pragma once

// The main window's size, place and full screen, kept in the window section
// of "ui_prefs.ini": the saved state applied at start, the normal geometry
// followed while the window is neither full screen nor maximised, F11 and
// Escape for full screen, and the state written at close.

#include <QObject>
#include <QString>

class QWidget;

namespace celanto {

class WindowGeometry : public QObject {
    Q_OBJECT

public:
    // Watches window's moves, resizes, key presses and first show; a child
    // of it. prefs_path is read at every use, so that it may be pointed
    // elsewhere later; it must outlive this object.
    WindowGeometry(QWidget& window, const QString& prefs_path);

    // Applies the saved window state; reading never fails.
    void load_window_prefs();
    // Writes the window section of prefs_path. Throws FileError.
    void save_window_prefs();
    // save_window_prefs, with a failure only logged: closing goes on.
    void save_on_close();
    // Follows the normal geometry while the window is neither full screen
    // nor maximised.
    void follow_normal_geometry();
    // A saved geometry pulled onto the screen the window is on (or, for a
    // place on another monitor, that monitor).
    QString clamp_geometry_to_screen(const QString& geometry) const;

    void enter_fullscreen();
    void exit_fullscreen();
    void toggle_fullscreen();
    void maximize_window();
    // F11 toggles full screen from any widget of the window, not from its
    // dialogs; Escape leaves it (through the event filter).
    void bind_fullscreen_keys();

    // The last geometry the window had in its normal state.
    const QString& normal_geometry() const { return _normal_geometry; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    const QString& prefs_path_;
    // "{width}x{height}+{x}+{y}": what the geometry key saves, so that a
    // window closed maximised or full screen reopens, once restored, at its
    // earlier size.
    QString _normal_geometry;
    // The saved state asks for full screen when the window first shows.
    bool open_full_screen_ = false;
};

}  // namespace celanto

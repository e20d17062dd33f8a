#pragma once

// The window's look: the user's theme choice ("light", "dark" or "system",
// the last following the desktop's dark mode), applied as a palette and kept
// in the ui section of "ui_prefs.ini"; the theme toggle button and its three
// drawn icons; the named styles given again after every theme change; the
// platform fonts; the toolbar icons and the hover tooltips in the colours of
// the theme in effect.

#include "base/environment.h"

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <map>

class QToolButton;
class QWidget;

namespace celanto {

class ThemeController : public QObject {
    Q_OBJECT

public:
    // Named styles: a widget carries the name of its style, and
    // configure_app_styles() gives every such widget its look again after a
    // theme change, as a theme change resets custom styles.
    static const QString TITLE_STYLE;
    static const QString TOOLBAR_STYLE;
    static const QString THEME_TOGGLE_STYLE;
    static void set_named_style(QWidget* widget, const QString& style);

    // A child of window, whose widgets it styles. prefs_path (read at every
    // use), theme_icons (filled by create_theme_icons) and environment must
    // outlive it. redraw_canvas draws the page or the placeholder again
    // after a theme change.
    ThemeController(QWidget& window, const Environment& environment, const QString& prefs_path,
                    std::map<QString, QPixmap>& theme_icons, std::function<void()> redraw_canvas);

    // The choice as held, valid or not; set_ui_theme_style only records it.
    const QString& ui_theme_style() const { return ui_theme_style_; }
    void set_ui_theme_style(const QString& choice) { ui_theme_style_ = choice; }
    // Asks the desktop whether it is in dark mode: "dark", "light" or empty;
    // may throw.
    void set_system_theme_query(std::function<QString()> query);

    // The current choice: the one held when valid, otherwise "light".
    QString current_theme() const;
    // "light" or "dark" for a choice; "system" asks the desktop.
    QString resolve_theme(const QString& choice) const;
    // Whether the theme in effect now is the dark one.
    bool dark() const;
    // Applies the palette for an effective theme; never fails.
    void safe_set_theme(const QString& effective);
    // Makes a choice current, saves it and applies it.
    void apply_theme(const QString& choice);
    // Light, then dark, then system, then light again.
    void toggle_theme();
    // Reads the saved choice; a file that cannot be read leaves it as it is.
    void load_saved_theme();

    void configure_app_styles();
    void configure_theme_toggle_style();
    void create_theme_icons(int size);
    // The theme toggle button of the status bar, showing the current choice.
    QToolButton* create_theme_toggle(QWidget* parent);
    void refresh_theme_toggle_button();
    // Arial for every named font; runs before any widget exists.
    void configure_platform_ui() const;

    QPixmap load_icon(const QString& file_name, const QSize& size) const;
    // A hover tooltip in the colours of the theme in effect when it shows.
    void create_tooltip(QWidget* widget, const QString& text) const;

private:
    QWidget& window_;
    const Environment& environment_;
    const QString& prefs_path_;
    std::map<QString, QPixmap>& theme_icons_;
    std::function<void()> redraw_canvas_;
    std::function<QString()> system_theme_query_;
    QString ui_theme_style_ = QStringLiteral("system");
    QToolButton* theme_toggle_btn_ = nullptr;
    // The desktop's last dark-mode answer and when it came (a monotonic
    // clock in ms): a tooltip shown within two seconds of it reuses it.
    mutable QString system_theme_answer_;
    mutable qint64 system_theme_asked_ms_ = -1;
};

}  // namespace celanto

#pragma once

// The window's and the theme's keys in "ui_prefs.ini": how the main window
// reopens (full screen, maximised, or at its last normal size and place) and
// the theme the user chose. GUI-free, so that the rules are tested as data.

#include "app/ui_prefs.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace celanto {

// "1", "yes", "true", "on" are yes and "0", "no", "false", "off" are no, in
// any case; anything else is neither.
std::optional<bool> parse_yes_no(const QString& value);

// The window section as read. A yes/no key with another value reads as no,
// with a warning; nothing here stops the program from starting.
struct WindowPrefs {
    bool fullscreen = false;
    bool maximized = false;
    QString geometry;  // "{width}x{height}+{x}+{y}", or empty
};
WindowPrefs read_window_prefs(const UiPrefs& prefs);
// Replaces the window section with its three keys, in their order.
void write_window_prefs(UiPrefs& prefs, bool fullscreen, bool maximized, const QString& geometry);

// "{width}x{height}+{x}+{y}"; a negative offset follows the plus sign.
QString geometry_text(const QRect& geometry);

// A saved geometry as the window system takes it: a size, and a place when
// the text gives one. Empty when the text is neither form.
struct ParsedGeometry {
    QSize size;
    std::optional<QPoint> position;
};
std::optional<ParsedGeometry> parse_geometry(const QString& text);

// Pulls a saved geometry back onto the screen: the size into [640, screen]
// by [400, screen], then the place so that the whole window is on it. A
// screen whose corner is not at the origin (the second of two monitors)
// keeps the window within its own area. A text without a place, or not a
// geometry at all, comes back unchanged.
QString clamp_geometry_to_screen(const QString& geometry, const QRect& screen);

// Where a window opens with nothing saved: 1200 x 800, centred across the
// screen and a quarter of the free height from its top.
QRect default_window_geometry(const QRect& screen);

// The theme choice: "light", "dark" or "system".
bool is_theme_choice(const QString& value);
// The saved choice, trimmed and in lower case, when it is one of the three;
// otherwise current.
QString read_theme_choice(const UiPrefs& prefs, const QString& current);
void write_theme_choice(UiPrefs& prefs, const QString& choice);

}  // namespace celanto

/*
 * Translates between the text values of the settings' "window" and "ui" sections and the window
 * state, geometry and theme the program works with. It reads and changes only the UiPrefs object
 * it is given; loading and saving the file is up to the caller. Values that make no sense give a
 * default, an empty optional or the caller's own value rather than an error.
 */
#include "app/window_prefs.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

namespace celanto {

namespace {

const QString WINDOW_SECTION = QStringLiteral("window");
const QString UI_SECTION = QStringLiteral("ui");
// Lower limits for a restored window; clamp_geometry_to_screen() applies them even on a smaller
// screen.
constexpr int MIN_WIDTH = 640;
constexpr int MIN_HEIGHT = 400;
constexpr int DEFAULT_WIDTH = 1200;
constexpr int DEFAULT_HEIGHT = 800;

const QRegularExpression& full_geometry()
{
    // The plus signs are separators and a minus belongs to the number: "1200x800+-50+20" means x =
    // -50, while "1200x800-50+20" does not match.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)x(\d+)\+(-?\d+)\+(-?\d+)$)"));
    return pattern;
}

// A missing key is normal and silently reads as false; a value that is present but not understood
// also gives false, with a warning.
bool read_flag(const UiPrefs& prefs, const QString& key)
{
    const std::optional<QString> value = prefs.value(WINDOW_SECTION, key);
    if (!value)
        return false;
    const std::optional<bool> flag = parse_yes_no(*value);
    if (!flag)
        qWarning().noquote() << QStringLiteral("Valore non valido per '%1' in ui_prefs.ini: si usa 0").arg(key);
    return flag.value_or(false);
}

}  // namespace

// An unknown word gives nullopt rather than false, which lets read_flag() warn about it.
std::optional<bool> parse_yes_no(const QString& value)
{
    const QString word = value.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("yes") || word == QLatin1String("true") ||
        word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("0") || word == QLatin1String("no") || word == QLatin1String("false") ||
        word == QLatin1String("off"))
        return false;
    return std::nullopt;
}

WindowPrefs read_window_prefs(const UiPrefs& prefs)
{
    WindowPrefs window;
    window.fullscreen = read_flag(prefs, QStringLiteral("fullscreen"));
    window.maximized = read_flag(prefs, QStringLiteral("maximized"));
    // Kept as raw text, unchecked; parse_geometry() and clamp_geometry_to_screen() judge it later.
    window.geometry = prefs.value(WINDOW_SECTION, QStringLiteral("geometry")).value_or(QString());
    return window;
}

void write_window_prefs(UiPrefs& prefs, bool fullscreen, bool maximized, const QString& geometry)
{
    // Replaces the whole section, so any other key in it is dropped, unlike write_theme_choice(),
    // which sets a single key.
    prefs.replace_section(WINDOW_SECTION,
                          {{QStringLiteral("fullscreen"), fullscreen ? QStringLiteral("1") : QStringLiteral("0")},
                           {QStringLiteral("maximized"), maximized ? QStringLiteral("1") : QStringLiteral("0")},
                           {QStringLiteral("geometry"), geometry}});
}

QString geometry_text(const QRect& geometry)
{
    // A negative position comes out as "+-50", the form full_geometry() reads back.
    return QStringLiteral("%1x%2+%3+%4")
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(geometry.x())
        .arg(geometry.y());
}

std::optional<ParsedGeometry> parse_geometry(const QString& text)
{
    static const QRegularExpression size_only(QStringLiteral(R"(^(\d+)x(\d+)$)"));
    bool width_ok = false;
    bool height_ok = false;
    if (const QRegularExpressionMatch full = full_geometry().match(text); full.hasMatch()) {
        bool x_ok = false;
        bool y_ok = false;
        ParsedGeometry parsed{QSize(full.captured(1).toInt(&width_ok), full.captured(2).toInt(&height_ok)),
                              QPoint(full.captured(3).toInt(&x_ok), full.captured(4).toInt(&y_ok))};
        // The pattern limits neither length nor value, so zero sizes and numbers too big for an
        // int are turned away here.
        if (width_ok && height_ok && x_ok && y_ok && parsed.size.width() > 0 && parsed.size.height() > 0)
            return parsed;
        return std::nullopt;
    }
    // Text with a size alone is accepted too, and the position keeps its default value.
    if (const QRegularExpressionMatch size = size_only.match(text); size.hasMatch()) {
        ParsedGeometry parsed{QSize(size.captured(1).toInt(&width_ok), size.captured(2).toInt(&height_ok)), {}};
        if (width_ok && height_ok && parsed.size.width() > 0 && parsed.size.height() > 0)
            return parsed;
    }
    return std::nullopt;
}

QString clamp_geometry_to_screen(const QString& geometry, const QRect& screen)
{
    const QRegularExpressionMatch match = full_geometry().match(geometry);
    if (!match.hasMatch() || screen.isEmpty())
        return geometry;
    bool ok[4] = {};
    // Numbers too long for an int are not a geometry.
    int width = match.captured(1).toInt(&ok[0]);
    int height = match.captured(2).toInt(&ok[1]);
    int x = match.captured(3).toInt(&ok[2]);
    int y = match.captured(4).toInt(&ok[3]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return geometry;
    // Size comes before position, because the limits for x and y depend on it. On a 1920x1080
    // screen at 0,0, "2500x300+1800+-20" becomes "1920x400+0+0".
    width = std::max(MIN_WIDTH, std::min(width, screen.width()));
    height = std::max(MIN_HEIGHT, std::min(height, screen.height()));
    // The outer max() lets the left edge win when the window is wider than the screen: 640 on a
    // 600-wide screen at 0 gives a limit of -40, so x becomes 0.
    x = std::max(screen.x(), std::min(x, screen.x() + screen.width() - width));
    y = std::max(screen.y(), std::min(y, screen.y() + screen.height() - height));
    return QStringLiteral("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y);
}

QRect default_window_geometry(const QRect& screen)
{
    // Centred across, with a quarter of the spare height above: 1920x1080 gives x = 360 and y =
    // 70. On a smaller screen the offsets stop at 0, but the size is not reduced.
    const int x = std::max(0, (screen.width() - DEFAULT_WIDTH) / 2);
    const int y = std::max(0, (screen.height() - DEFAULT_HEIGHT) / 4);
    return {screen.x() + x, screen.y() + y, DEFAULT_WIDTH, DEFAULT_HEIGHT};
}

bool is_theme_choice(const QString& value)
{
    return value == QLatin1String("light") || value == QLatin1String("dark") || value == QLatin1String("system");
}

QString read_theme_choice(const UiPrefs& prefs, const QString& current)
{
    // Case and outer spaces are forgiven, so " Dark " reads as "dark"; a missing or unknown value
    // gives current back unchanged.
    const QString saved = prefs.value(UI_SECTION, QStringLiteral("theme")).value_or(current).trimmed().toLower();
    return is_theme_choice(saved) ? saved : current;
}

void write_theme_choice(UiPrefs& prefs, const QString& choice)
{
    prefs.set_value(UI_SECTION, QStringLiteral("theme"), choice);
}

}  // namespace celanto

#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>

namespace celanto {

// The three theme toggle icons, drawn on a transparent n × n picture:
// "sun" (light), "moon" (dark) and "system" (a monitor).
QImage draw_sun_icon(int n);
QImage draw_moon_icon(int n);
QImage draw_system_icon(int n);
std::map<QString, QImage> create_theme_icons(int n);

// Folders searched for "assets/icons/{file}", in order: the working folder,
// the resource folder, the executable's folder. Duplicates are dropped.
QStringList icon_search_folders(const QString& resource_dir);

// Loads a shipped toolbar icon scaled to size with smooth filtering. Returns a
// null pixmap, after logging a warning that names the file, when the icon is
// missing or cannot be read.
QPixmap load_icon(const QString& resource_dir, const QString& file_name, const QSize& size = QSize(20, 20));

}  // namespace celanto

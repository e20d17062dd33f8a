/*
 * Paints the theme icons in code and loads the other icons from disk. Each draw function starts
 * from a transparent square and derives its shapes from the side length n, and
 * create_theme_icons() gathers the three results under fixed keys. load_icon() takes the first
 * match among icon_search_folders(), so a file under the working folder wins over one in the
 * resource folder. If that match cannot be read, the later folders are not tried.
 */
#include "app/gui/icons.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace celanto {

namespace {

const QColor AMBER(255, 196, 0);
const QColor MONITOR_OUTLINE(160, 160, 160);
const QColor MONITOR_FILL(210, 210, 210);

QImage transparent_image(int n)
{
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is painted
    // over it.
    image.fill(Qt::transparent);
    return image;
}

// The area of the pixels from (x0, y0) to (x1, y1), both corners included.
QRectF pixel_box(int x0, int y0, int x1, int y1)
{
    // The + 1 counts the far corner's pixel: corners 1 and 18 span 18 pixels, not 17.
    return QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace

QImage draw_sun_icon(int n)
{
    QImage image = transparent_image(n);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // For n = 20, c is 10 and both r and ray are 4: the disc covers pixels 6 to 14, and the
    // upright rays run from 5 to 9 pixels off the centre. The minimums keep the shapes visible at
    // small sizes.
    const int c = n / 2;
    const int r = std::max(3, n / 5);
    const int ray = std::max(2, n / 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AMBER);
    painter.drawEllipse(pixel_box(c - r, c - r, c + r, c + r));

    painter.setPen(QPen(AMBER, 2, Qt::SolidLine, Qt::FlatCap));
    static const int steps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    // Pixel centres lie half a pixel in from their top-left corners.
    const QPointF centre(c + 0.5, c + 0.5);
    for (const auto& step : steps) {
        const QPointF direction(step[0], step[1]);
        painter.drawLine(centre + direction * (r + 1), centre + direction * (r + ray + 1));
    }
    return image;
}

QImage draw_moon_icon(int n)
{
    QImage image = transparent_image(n);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AMBER);
    painter.drawEllipse(pixel_box(1, 1, n - 2, n - 2));
    // A second disc, shifted right, erases all but a crescent open to the right.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode empties the covered pixels whatever the colour; the brush only has to be a solid
    // one.
    painter.setBrush(Qt::black);
    // For n = 20 the amber disc spans columns 1 to 18 and this one 6 to 20, so the crescent
    // remains on the left.
    painter.drawEllipse(pixel_box(n / 3, 1, n, n - 2));
    return image;
}

QImage draw_system_icon(int n)
{
    QImage image = transparent_image(n);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Screen: a 1 px outline drawn along the inside of its box.
    painter.setPen(QPen(MONITOR_OUTLINE, 1));
    painter.setBrush(MONITOR_FILL);
    painter.drawRoundedRect(pixel_box(2, 2, n - 3, n - 5).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MONITOR_OUTLINE);
    // For n = 20 the stand takes rows 15 to 17 and the foot rows 17 to 19. The screen ends at row
    // 15, so each piece shares a row with the one above and no gap shows.
    painter.drawRect(pixel_box(n / 2 - 2, n - 5, n / 2 + 1, n - 3));
    painter.drawRoundedRect(pixel_box(n / 2 - 4, n - 3, n / 2 + 3, n - 1), 1, 1);
    return image;
}

std::map<QString, QImage> create_theme_icons(int n)
{
    return {{QStringLiteral("sun"), draw_sun_icon(n)},
            {QStringLiteral("moon"), draw_moon_icon(n)},
            {QStringLiteral("system"), draw_system_icon(n)}};
}

QStringList icon_search_folders(const QString& resource_dir)
{
    QStringList folders{QDir::currentPath(), QDir::cleanPath(resource_dir)};
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    // Duplicates are compared as text and the first one stays, so the search order is kept.
    folders.removeDuplicates();
    return folders;
}

QPixmap load_icon(const QString& resource_dir, const QString& file_name, const QSize& size)
{
    QString path;
    for (const QString& folder : icon_search_folders(resource_dir)) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("assets/icons/") + file_name);
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Icona non trovata: %1").arg(file_name);
        return {};
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << QStringLiteral("Icona non caricata (%1): %2").arg(file_name, reader.errorString());
        return {};
    }
    // Ignoring the aspect ratio yields exactly the requested size; a picture of other proportions
    // is stretched.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

}  // namespace celanto

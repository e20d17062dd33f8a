/*
 * Turns zoom values, page indices and rectangles into the labels the user reads, and paints
 * overlays on a cached page picture. The functions share no state: each result comes from the
 * arguments and constants alone. Page indices count from 0 and are shown from 1. In compose_page,
 * ui_zoom only sizes the picture, while manual rectangles are painted at their stored coordinates
 * and entity boxes are scaled by display_scale, so the caller must pass both already matching the
 * zoomed size.
 */
#include "document/page_view.h"

#include "document/lanczos.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace celanto {

// Relies on ZOOM_STEPS being in ascending order: the first hit in either scan is the nearest step.
// From 1.03, up gives 1.1 and down gives 1.0. A direction of 0 returns the zoom unchanged.
double zoom_step(double zoom, int direction)
{
    // A zoom within this of a step counts as that step.
    constexpr double same = 1e-6;
    if (direction > 0) {
        for (double step : ZOOM_STEPS) {
            if (step > zoom + same)
                return step;
        }
    } else if (direction < 0) {
        for (auto it = ZOOM_STEPS.rbegin(); it != ZOOM_STEPS.rend(); ++it) {
            if (*it < zoom - same)
                return *it;
        }
    }
    return zoom;
}

QString zoom_label_text(double zoom)
{
    // Rounding matters: 2.3 * 100.0 falls just below 230 in floating point, and truncation would
    // show 229%.
    return QStringLiteral("%1%").arg(std::lround(zoom * 100.0));
}

QString page_label_text(int current_page, int total_pages)
{
    return QStringLiteral("Pagina %1 di %2").arg(current_page + 1).arg(total_pages);
}

QString rectangle_list_text(int page, const PageRect& area, const PageRect& page_bounds)
{
    static const char* const rows[] = {"in alto", "al centro", "in basso"};
    static const char* const columns[] = {"a sinistra", "al centro", "a destra"};
    const auto third = [](double centre, double start, double length) {
        // Written as a negation so that a NaN length also lands in the middle cell, as a zero one
        // does, before the division.
        if (!(length > 0))
            return 1;
        // A centre exactly on the far edge gives 3, which the clamp brings back to the last cell;
        // centres off the page go to the nearest cell.
        return std::clamp(int(std::floor((centre - start) / length * 3.0)), 0, 2);
    };
    const int row = third((area.y0 + area.y1) / 2, page_bounds.y0, page_bounds.height());
    const int column = third((area.x0 + area.x1) / 2, page_bounds.x0, page_bounds.width());
    // The middle cell is just "al centro", not "al centro al centro".
    const QString where = row == 1 && column == 1
                              ? QStringLiteral("al centro")
                              : QStringLiteral("%1 %2").arg(QLatin1String(rows[row]), QLatin1String(columns[column]));

    QLocale italian(QLocale::Italian, QLocale::Italy);
    italian.setNumberOptions(QLocale::OmitGroupSeparator);
    constexpr double cm_per_point = 2.54 / 72.0;
    return QStringLiteral("Pagina %1, %2 — %3 × %4 cm")
        .arg(page + 1)
        .arg(where, italian.toString(area.width() * cm_per_point, 'f', 1),
             italian.toString(area.height() * cm_per_point, 'f', 1));
}

QImage compose_page(const QImage& cached, double ui_zoom, double display_scale, int page,
                    const std::vector<Rectangle>& rectangles, const EntityMap& entities, const FlagMap& flags)
{
    QImage composed = ui_zoom == 1.0
                          ? cached.copy()
                          : lanczos_resize(cached, int(cached.width() * ui_zoom), int(cached.height() * ui_zoom));
    QPainter painter(&composed);

    // Outlines are drawn inside the rectangle's edges, like a canvas item
    // whose outline straddles its border.
    QPen manual_pen(QColor(255, 0, 0));
    manual_pen.setWidthF(2.0);
    manual_pen.setJoinStyle(Qt::MiterJoin);
    for (const Rectangle& r : rectangles) {
        if (r.page != page)
            continue;
        const QRectF area(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2));
        painter.fillRect(area, Qt::black);
        painter.setPen(manual_pen);
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so a left edge at 10 is drawn along 11 and inks 10
        // to 12.
        painter.drawRect(area.adjusted(1, 1, -1, -1));
    }

    QPen entity_pen(QColor(255, 0, 0));
    entity_pen.setWidthF(1.0);
    const QColor translucent(255, 0, 0, 50);
    for (const auto& [key, entity] : entities) {
        // An entity with no entry in flags counts as not flagged.
        if (!flags.value(key, false))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            // Without a main rect the occurrence is skipped whole, its more_rects included.
            if (occurrence.page != page || !occurrence.rect)
                continue;
            std::vector<PageRect> boxes{*occurrence.rect};
            boxes.insert(boxes.end(), occurrence.more_rects.begin(), occurrence.more_rects.end());
            for (const PageRect& box : boxes) {
                const QRectF area = page_to_display(box, display_scale);
                painter.fillRect(area, translucent);
                painter.setPen(entity_pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
    }
    // The painter must let go of the image before it is returned.
    painter.end();
    return composed;
}

}  // namespace celanto

#include "document/page_view.h"

#include "document/lanczos.h"

#include <QPainter>

#include <cmath>

namespace celanto {

double zoom_step(double zoom, int direction)
{
    if (direction > 0 && zoom >= MAX_ZOOM - 1e-9)
        return zoom;
    if (direction < 0 && zoom <= MIN_ZOOM + 1e-9)
        return zoom;
    return std::round((zoom + 0.1 * direction) * 100.0) / 100.0;
}

QString zoom_label_text(double zoom)
{
    return QStringLiteral("%1%").arg(std::lround(zoom * 100.0));
}

QString page_label_text(int current_page, int total_pages)
{
    return QStringLiteral("Pagina %1 di %2").arg(current_page + 1).arg(total_pages);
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
        painter.drawRect(area.adjusted(1, 1, -1, -1));
    }

    QPen entity_pen(QColor(255, 0, 0));
    entity_pen.setWidthF(1.0);
    const QColor translucent(255, 0, 0, 50);
    for (const auto& [key, entity] : entities) {
        if (!flags.value(key, false))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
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
    painter.end();
    return composed;
}

}  // namespace celanto

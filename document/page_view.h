#pragma once

// What the page canvas shows: zoom steps and labels, and the page picture
// composed with its overlays. GUI-free.

#include "document/records.h"

#include <QImage>
#include <QString>

namespace celanto {

inline constexpr double MIN_ZOOM = 0.5;
inline constexpr double MAX_ZOOM = 3.0;

// One zoom step up (+1) or down (-1), rounded to two decimals so the zoom
// stays a multiple of 0.1; the same zoom at the ends of the range.
double zoom_step(double zoom, int direction);
QString zoom_label_text(double zoom);  // 2.3 → "230%"
QString page_label_text(int current_page, int total_pages);

// The cached render resized to the zoom (a plain copy at 1.0), with the
// manual rectangles of the page (opaque black, 2 px red outline, display
// coordinates) and the located occurrences of flagged entities (red at
// 50/255 over the page, 1 px opaque red outline, page coordinates × scale)
// drawn over it, entity boxes last.
QImage compose_page(const QImage& cached, double ui_zoom, double display_scale, int page,
                    const std::vector<Rectangle>& rectangles, const EntityMap& entities, const FlagMap& flags);

}  // namespace celanto

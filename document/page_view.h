#pragma once

// What the page canvas shows: zoom steps and labels, and the page picture
// composed with its overlays. GUI-free.

#include "document/records.h"

#include <QImage>
#include <QString>

#include <array>

namespace celanto {

// Zoom 1.0 is the page at its printed size on screen.
inline constexpr double MIN_ZOOM = 0.25;
inline constexpr double MAX_ZOOM = 4.0;
inline constexpr std::array<double, 15> ZOOM_STEPS{0.25, 0.33, 0.5,  0.67, 0.75, 0.9, 1.0, 1.1,
                                                   1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0};

// The next step above (+1) or below (-1) the zoom, which need not be a step
// itself (a fitted zoom); the same zoom at the ends of the range.
double zoom_step(double zoom, int direction);
QString zoom_label_text(double zoom);  // 2.3 → "230%"
QString page_label_text(int current_page, int total_pages);

// How a drawn rectangle is listed for the user: "Pagina 1, in alto a sinistra
// — 4,2 × 1,1 cm". The position is the cell of a 3 × 3 grid over the page
// that holds the rectangle's centre; the size is the printed one.
QString rectangle_list_text(int page, const PageRect& area, const PageRect& page_bounds);

// The cached render resized to the zoom (a plain copy at 1.0), with the
// manual rectangles of the page (opaque black, 2 px red outline, display
// coordinates) and the located occurrences of flagged entities (red at
// 50/255 over the page, 1 px opaque red outline, page coordinates × scale)
// drawn over it, entity boxes last.
QImage compose_page(const QImage& cached, double ui_zoom, double display_scale, int page,
                    const std::vector<Rectangle>& rectangles, const EntityMap& entities, const FlagMap& flags);

}  // namespace celanto

/*
 * Sizes and centres the empty-canvas panel with its text lines, and picks light or dark colours
 * from a background's luminance, all in pure functions that keep no state.
 */
#include "document/placeholder_layout.h"

#include <algorithm>
#include <cmath>

namespace celanto {

namespace {
constexpr double PANEL_RATIO = 0.7070707070707071;  // 70/99
constexpr double CONTENT_HEIGHT = 20 + 34 + 16 + 26 + 34;
}  // namespace

PlaceholderLayout placeholder_layout(double canvas_width, double canvas_height)
{
    PlaceholderLayout layout;
    const double cw = std::max(canvas_width, 600.0);
    const double ch = std::max(canvas_height, 400.0);
    double h = std::max(260.0, std::min(std::floor(ch * 0.7), 520.0));
    double w = std::floor(h * PANEL_RATIO);
    w = std::max(w, 220.0);
    // The height is taken again from the width, since the 220 minimum may have widened the panel:
    // a canvas height of 400 gives h 280, w 197 raised to 220, then h 311.
    h = std::floor(w / PANEL_RATIO);
    const double x1 = (cw - w) / 2;
    const double y1 = (ch - h) / 2;
    layout.canvas_width = cw;
    layout.canvas_height = ch;
    layout.panel = QRectF(x1, y1, w, h);
    // Centres the 130-high block of title, subtitle and button in the panel; the offsets below
    // count from its top.
    const double content_top = y1 + (h - CONTENT_HEIGHT) / 2;
    layout.title_y = content_top + 10;
    layout.subtitle_y = layout.title_y + 34;
    layout.button_top = layout.subtitle_y + 26;
    return layout;
}

bool is_dark_background(const QColor& background)
{
    // An invalid colour counts as light.
    if (!background.isValid())
        return false;
    const QColor rgb = background.toRgb();
    const double red = rgb.red();
    const double green = rgb.green();
    const double blue = rgb.blue();
    return 0.299 * red + 0.587 * green + 0.114 * blue < 140;
}

PlaceholderPalette placeholder_palette(bool dark)
{
    if (dark)
        return {QColor("#2b2b2b"), QColor("#333333"), QColor("#6f6f6f"), QColor("#f2f2f2"), QColor("#cfcfcf")};
    return {QColor("#d9d9d9"), QColor("#f5f5f5"), QColor("#9aa0a6"), QColor("#222222"), QColor("#555555")};
}

}  // namespace celanto

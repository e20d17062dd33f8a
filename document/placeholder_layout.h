#pragma once

// Geometry and colours of the empty-canvas placeholder: a page-shaped panel
// inviting the user to drop a PDF. GUI-free.

#include <QColor>
#include <QRectF>

namespace celanto {

struct PlaceholderLayout {
    double canvas_width = 0;   // max(canvas width, 600)
    double canvas_height = 0;  // max(canvas height, 400)
    QRectF panel;
    double title_y = 0;     // centre line of the title
    double subtitle_y = 0;  // centre line of the subtitle
    double button_top = 0;  // top edge of the button, centred on canvas_width / 2
};

PlaceholderLayout placeholder_layout(double canvas_width, double canvas_height);

struct PlaceholderPalette {
    QColor canvas_bg;
    QColor panel_fill;
    QColor panel_outline;
    QColor title_fg;
    QColor subtitle_fg;
};

// Dark when the luminance of the theme's background (8-bit components) is
// below 140.
bool is_dark_background(const QColor& background);
PlaceholderPalette placeholder_palette(bool dark);

}  // namespace celanto

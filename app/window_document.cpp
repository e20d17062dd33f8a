// Opening documents, the page view and manual rectangles.

#include "app/reraduverozid.h"

namespace celanto {

// Returns the text exactly as it came in: nothing is trimmed, unquoted or decoded, so a caller
// that needs a clean path must not rely on this step for it.
QString RERAduverozid::_normalize_dropped_path(const QString& raw) { return raw; }
// Always passes false to placeholder_palette(), whatever state the window is in, so the saved
// theme choice is not consulted here.
PlaceholderPalette RERAduverozid::_get_dnd_theme_colors() const { return placeholder_palette(false); }
void RERAduverozid::_configure_dnd_button_style() {}
void RERAduverozid::display_page() {}
void RERAduverozid::update_rect_list() {}
void RERAduverozid::load_pdf_from_path(const QString&) {}
void RERAduverozid::load_pdf() {}
void RERAduverozid::undo_last_action() {}
void RERAduverozid::clear_all_rectangles() {}
void RERAduverozid::toggle_drawing_mode() {}
void RERAduverozid::prev_page() {}
void RERAduverozid::next_page() {}
void RERAduverozid::zoom_in() {}
void RERAduverozid::zoom_out() {}
void RERAduverozid::on_canvas_click(const QPointF&) {}
void RERAduverozid::on_canvas_drag(const QPointF&) {}
void RERAduverozid::on_canvas_release(const QPointF&) {}
void RERAduverozid::_handle_pdf_drop(const QStringList&) {}
void RERAduverozid::_show_empty_canvas_placeholder() {}
void RERAduverozid::delete_selected_rect() {}
void RERAduverozid::goto_rect_page() {}

}  // namespace celanto

// The main window's size, place and full screen, which live in the window
// geometry helper, and its close handler.

#include "app/gui/reraduverozid.h"

#include "app/gui/recent_documents.h"
#include "app/gui/window_geometry.h"

#include <QCloseEvent>

namespace celanto {

QString RERAduverozid::_clamp_geometry_to_screen(const QString& geometry) const
{
    return geometry_->clamp_geometry_to_screen(geometry);
}

void RERAduverozid::load_window_prefs()
{
    geometry_->load_window_prefs();
}

void RERAduverozid::save_window_prefs()
{
    geometry_->save_window_prefs();
}

void RERAduverozid::_on_close()
{
    // Only saves the geometry; asking about the review and accepting the close are left to
    // closeEvent.
    geometry_->save_on_close();
}

void RERAduverozid::on_configure()
{
    geometry_->follow_normal_geometry();
}

void RERAduverozid::enter_fullscreen()
{
    geometry_->enter_fullscreen();
}

void RERAduverozid::exit_fullscreen()
{
    geometry_->exit_fullscreen();
}

void RERAduverozid::maximize_window()
{
    geometry_->maximize_window();
}

void RERAduverozid::bind_fullscreen_keys()
{
    geometry_->bind_fullscreen_keys();
}

void RERAduverozid::closeEvent(QCloseEvent* event)
{
    // The question comes before any saving. Ignoring the event keeps the window open, and the
    // return skips both the geometry save and the base handler.
    if (!recent_->confirm_discard_review()) {
        event->ignore();
        return;
    }
    // Saved while the window still has its size and place, before the base class handles the
    // close.
    _on_close();
    QMainWindow::closeEvent(event);
}

}  // namespace celanto

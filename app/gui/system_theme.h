#pragma once

// Whether the desktop is in dark mode, asked the way the desktop publishes
// it: Qt's own colour-scheme hint where Qt has one, then the freedesktop
// appearance portal over D-Bus, then the GNOME settings.

#include <QString>

namespace celanto {

// "dark", "light", or empty when the desktop says nothing. Throws
// std::runtime_error when asking failed.
QString query_system_color_scheme();

}  // namespace celanto

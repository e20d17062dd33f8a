/*
 * Ends the Qt event loop with the status the caller gives.
 */
#include "app/gui/app_exit.h"

#include <QCoreApplication>

namespace celanto {

void QtAppExit::quit(int status)
{
    QCoreApplication::exit(status);
}

}  // namespace celanto

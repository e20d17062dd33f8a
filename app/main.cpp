/*
 * Sets up environment and logging before QApplication exists, then shows the window and runs the
 * event loop.
 */
#include "app/environment.h"
#include "app/logging.h"
#include "app/reraduverozid.h"

#include <QApplication>

int main(int argc, char** argv)
{
    celanto::init_environment();
    celanto::install_logging();
    QApplication app(argc, argv);
    celanto::RERAduverozid window;
    window.show();
    return app.exec();
}

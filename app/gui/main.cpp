#include "app/gui/desktop.h"
#include "app/environment.h"
#include "app/logging.h"
#include "app/gui/prompts.h"
#include "app/gui/reraduverozid.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Process initialisation: operating system, constants, service addresses
    // (CELANTO_API_BASE is read here, once), then logging.
    celanto::init_environment();
    celanto::install_logging();
    // OCR engine discovery runs here once it exists: it picks the engine
    // program and its language data for the rest of the process.

    QApplication app(argc, argv);

    // Start-up checks, before any window exists, once they exist:
    //  1. the required-versions request to the update service (10 s time-out),
    //     whose tesseract_version sets required_tesseract_version;
    //  2. the installed OCR engine's version against it: missing, outdated or
    //     fine.

    celanto::QtPrompts prompts;
    celanto::QtDesktop desktop;
    celanto::RERAduverozid window(prompts, desktop);

    // Here the OCR engine notice is scheduled with a 300 ms timer when the
    // engine is missing or outdated. It is registered after the window's own
    // silent update check, so it fires after it.

    window.show();
    window.run();
    return 0;
}

#include "app/environment.h"
#include "app/gui/desktop.h"
#include "app/gui/prompts.h"
#include "app/gui/reraduverozid.h"
#include "app/logging.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Logging first, so that the rest of start-up can log.
    celanto::install_logging();

    QApplication app(argc, argv);

    // The operating system, the folders and the service addresses
    // (CELANTO_API_BASE is read here, once).
    const celanto::Environment environment = celanto::Environment::from_process();

    celanto::QtPrompts prompts;
    celanto::QtDesktop desktop(environment.current_os);
    celanto::RERAduverozid window(prompts, desktop, environment);

    window.show();
    window.run();
    return 0;
}

#include "base/environment.h"
#include "app/gui/app_exit.h"
#include "widgets/desktop.h"
#include "widgets/prompts.h"
#include "app/gui/reraduverozid.h"
#include "app/gui/startup.h"
#include "app/gui/update_notifier.h"
#include "base/logging.h"
#include "document/tesseract_setup.h"
#include "detection/detection_setup.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv)
{
    // Logging first, so that the rest of start-up can log.
    celanto::install_logging();

    // --help and --version answer before any window or display is needed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const celanto::StartupRequest request = celanto::parse_startup_arguments(arguments);
    switch (request.action) {
    case celanto::StartupRequest::Action::Help:
    case celanto::StartupRequest::Action::Version:
        print(stdout, request.text);
        return 0;
    case celanto::StartupRequest::Action::UsageError:
        print(stderr, request.text);
        return 2;
    case celanto::StartupRequest::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    celanto::install_qt_translations(app);

    // The operating system, the folders and the service addresses
    // (CELANTO_API_BASE is read here, once). The installed copy of this
    // program is built from this file with its resource folder's path from
    // bin/; the one in the build folder reads the source tree.
#ifdef CELANTO_RESOURCES_FROM_EXECUTABLE
    const celanto::ResourceLayout layout =
        celanto::ResourceLayout::beside_executable(QStringLiteral(CELANTO_RESOURCES_FROM_EXECUTABLE));
#else
    const celanto::ResourceLayout layout = celanto::ResourceLayout::source_tree();
#endif
    const celanto::Environment environment = celanto::Environment::from_process(QString(), layout);

    // The OCR engine is looked for once; TESSDATA_PREFIX and PATH are set for
    // every later engine run. Without a find, the engine's plain name is run.
    celanto::SystemEngineHost engine_host;
    const QString engine_program =
        celanto::discover_engine_program(environment.current_os, environment.resource_dir, engine_host);
    const std::optional<QString> installed_engine = celanto::check_installed_engine(engine_program);

    celanto::QtPrompts prompts;
    // Without its word lists detection would find less and say nothing.
    if (const QStringList missing = celanto::missing_detection_data(environment); !missing.isEmpty()) {
        prompts.error(nullptr, QStringLiteral("Errore"), celanto::missing_detection_data_message(environment, missing));
        return 2;
    }
    celanto::QtDesktop desktop(environment.current_os);
    celanto::QtAppExit app_exit;
    celanto::RERAduverozid window(prompts, desktop, environment, &app_exit);
    window.set_tesseract_program(engine_program);

    window.show();
    // The window is up at once: the required engine version is asked for
    // without waiting, and any engine notice follows the silent update check.
    window.updates().start_engine_check(installed_engine);
    // A file given by a desktop launcher opens once the window is up.
    if (!request.file.isEmpty())
        QTimer::singleShot(0, &window, [&window, file = request.file] { window.load_pdf_from_path(file); });
    window.run();
    return 0;
}

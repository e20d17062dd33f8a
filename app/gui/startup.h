#pragma once

// What the program is asked to do on its command line, and the start-up
// chores of the window program.

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

namespace celanto {

struct StartupRequest {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    QString file;  // a PDF to open once the window is up; empty: none
    QString text;  // what to print for Help, Version and UsageError
};

// arguments as main receives them, the program name first. Needs no
// application object: --help and --version work without a display.
[[nodiscard]] StartupRequest parse_startup_arguments(const QStringList& arguments);

// Qt's own texts (dialog buttons, file dialogs, context menus) in Italian.
// False, after a log line, when the translations are not installed.
bool install_qt_translations(QCoreApplication& application);

// Writes text and a line end on standard output at once: the start-up
// diagnostics that are not log lines.
void print_line(const QString& text);

// Asks the engine program for its version and says on standard output
// whether it was found. nullopt when it could not be run.
std::optional<QString> check_installed_engine(const QString& program);

}  // namespace celanto

/*
 * Opens web addresses and files with the desktop's own programs. In open_in_editor() the stored
 * system name picks the route: Qt's URL service for "Win", the open command for "MacOS", and
 * xdg-open for every other value, "Unknown" included. Both commands go through run_opener(), which
 * blocks the calling thread and turns a failure into an Error, whereas open_url() reports failure
 * through its return value.
 */
#include "app/gui/desktop.h"

#include "app/error.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace celanto {

namespace {

// Runs an opener with the path as one argument (never through a shell) and
// waits for it.
void run_opener(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The -1 lifts QProcess's default limit of 30 seconds, so a slow opener is not taken for a
    // failed one.
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        throw Error(QStringLiteral("%1: %2").arg(program, process.errorString()));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("%1 terminato con codice %2").arg(program).arg(process.exitCode()));
}

}  // namespace

bool QtDesktop::open_url(const QString& address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

void QtDesktop::open_in_editor(const QString& path)
{
    const QString& os = current_os_;
    if (os == QLatin1String("Win")) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            throw Error(QStringLiteral("nessuna applicazione associata a %1").arg(path));
        return;
    }
    if (os == QLatin1String("MacOS")) {
        // List files have extensions with no associated application, so they
        // go to TextEdit explicitly.
        static const QStringList text_suffixes = {QStringLiteral("md"),  QStringLiteral("csv"), QStringLiteral("dat"),
                                                  QStringLiteral("ini"), QStringLiteral("log"), QStringLiteral("txt"),
                                                  QStringLiteral("json")};
        // suffix() is what follows the last dot, so "names.TXT" counts as text and "names.txt.bak"
        // does not.
        const bool is_text = text_suffixes.contains(QFileInfo(path).suffix().toLower());
        const QStringList arguments =
            is_text ? QStringList{QStringLiteral("-a"), QStringLiteral("TextEdit"), path} : QStringList{path};
        run_opener(QStringLiteral("open"), arguments);
        return;
    }
    run_opener(QStringLiteral("xdg-open"), {path});
}

}  // namespace celanto

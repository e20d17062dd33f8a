/*
 * Hands web addresses and files over to the operating system. For files, the current_os_ string
 * picks the route: "Win" goes through QDesktopServices, "MacOS" through the open command, and any
 * other value through xdg-open. Both commands run in run_opener, which blocks the calling thread
 * until the process ends and turns a failure into an Error whose Italian text comes from
 * opener_failure_text.
 */
#include "widgets/desktop.h"

#include "base/error.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace celanto {

QString opener_failure_text(const QString& program, std::optional<int> exit_code)
{
    if (!exit_code)
        return QStringLiteral("il sistema non ha un programma per aprire i file (%1 non trovato). "
                              "Apri il file a mano con un editor di testo.")
            .arg(program);
    // xdg-open's documented exit statuses; "open" on macOS uses 1 for all.
    QString reason;
    // Status 1 has no case of its own, so the single failure code of open gets the general
    // sentence. With xdg-open and 3, the result starts with "manca un programma di sistema" and
    // ends with "(xdg-open, codice 3)".
    switch (*exit_code) {
    case 2:
        reason = QStringLiteral("il file non esiste o non è leggibile.");
        break;
    case 3:
        reason = QStringLiteral("manca un programma di sistema necessario per aprirlo.");
        break;
    case 4:
        reason = QStringLiteral("nessun programma è impostato per aprire i file di questo tipo, oppure il "
                                "programma impostato non è partito.");
        break;
    default:
        reason = QStringLiteral("il programma che apre i file non è riuscito ad aprirlo.");
        break;
    }
    return reason + QStringLiteral(" Apri il file a mano con un editor di testo. (%1, codice %2)")
                        .arg(program)
                        .arg(*exit_code);
}

namespace {

// Runs an opener with the path as one argument (never through a shell) and
// waits for it.
void run_opener(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A process that never started has no exit code, hence nullopt here.
    if (!process.waitForStarted())
        throw Error(opener_failure_text(program, std::nullopt));
    // -1 switches off the default 30-second limit, so a slow opener isn't reported as a failure.
    // The exit status comes first because exitCode() means nothing after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        throw Error(QStringLiteral("il programma che apre i file (%1) si è interrotto.").arg(program));
    if (process.exitCode() != 0)
        throw Error(opener_failure_text(program, process.exitCode()));
}

}  // namespace

bool QtDesktop::open_url(const QString& address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

void QtDesktop::open_in_editor(const QString& path)
{
    const QString& os = current_os_;
    // The comparison is exact and case-sensitive.
    if (os == QLatin1String("Win")) {
        // fromLocalFile() is needed because a plain QUrl would read the drive letter in
        // "C:/lista.csv" as a scheme.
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
        // suffix() takes what follows the last dot, and lowering it makes "Lista.CSV" match "csv".
        // A name without a dot gives an empty suffix and goes to the default application.
        const bool is_text = text_suffixes.contains(QFileInfo(path).suffix().toLower());
        const QStringList arguments =
            is_text ? QStringList{QStringLiteral("-a"), QStringLiteral("TextEdit"), path} : QStringList{path};
        run_opener(QStringLiteral("open"), arguments);
        return;
    }
    run_opener(QStringLiteral("xdg-open"), {path});
}

}  // namespace celanto

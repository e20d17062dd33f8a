/*
 * Works out facts about the running process and keeps them in one static Environment.
 * init_environment() fills that object once, from CELANTO_API_BASE or the built-in address, and
 * environment() hands out a reference to it. The folder functions share no state with it and work
 * out their answer on each call.
 */
#include "app/environment.h"

#include "app/service_defaults.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

namespace celanto {

QString detect_os(const QString& system_name)
{
    const QString name = system_name.toLower();
    if (name == QLatin1String("windows"))
        return QStringLiteral("Win");
    if (name == QLatin1String("darwin"))
        return QStringLiteral("MacOS");
    if (name == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return QStringLiteral("Unknown");
}

QString detect_os()
{
    // Qt names the kernels "winnt", "darwin" and "linux".
    QString kernel = QSysInfo::kernelType();
    // The other overload knows Windows as "windows"; "darwin" and "linux" already match, and any
    // other kernel name ends as "Unknown".
    if (kernel == QLatin1String("winnt"))
        kernel = QStringLiteral("windows");
    return detect_os(kernel);
}

Environment make_environment(const QString& os, const QString& api_base)
{
    Environment env;
    env.current_os = os;
    env.api_base_url = api_base;
    // Each suffix brings its own slash, so the base is expected without a trailing one: "x/" would
    // give "x//app/check".
    env.update_check_url = api_base + QStringLiteral("/app/check");
    env.update_download_url = api_base + QStringLiteral("/app/download");
    env.tesseract_download_url = api_base + QStringLiteral("/app/tesseract");
    env.website_url = QString::fromLatin1(service_defaults::WEBSITE_URL);
    env.manual_url =
        QString::fromLatin1(service_defaults::DOCUMENTATION_HOST) + QString::fromLatin1(service_defaults::MANUAL_PATH);
    return env;
}

namespace {
Environment& environment_storage()
{
    // Built on first use, so a read before init_environment() gets values based on the built-in
    // address.
    static Environment env = make_environment(detect_os(), QString::fromLatin1(service_defaults::API_BASE_URL));
    return env;
}
bool environment_initialised = false;
}  // namespace

void init_environment()
{
    if (environment_initialised)
        return;
    environment_initialised = true;
    const QString base = qEnvironmentVariableIsSet("CELANTO_API_BASE")
                             ? qEnvironmentVariable("CELANTO_API_BASE")
                             : QString::fromLatin1(service_defaults::API_BASE_URL);
    // Assigning into the existing object keeps references handed out earlier valid and shows them
    // the new values.
    environment_storage() = make_environment(detect_os(), base);
}

Environment& environment()
{
    return environment_storage();
}

QString base_dir()
{
#ifdef CELANTO_PACKAGED
    // A packager that unpacks the program into a temporary folder announces it
    // through this variable.
    const QString unpacked = qEnvironmentVariable("CELANTO_BUNDLE_DIR");
    if (!unpacked.isEmpty() && QFileInfo(unpacked).isDir())
        return QDir::cleanPath(unpacked);
    // applicationDirPath() needs the application object; before one exists the working folder
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
#else
    return QStringLiteral(CELANTO_SOURCE_DIR);
#endif
}

QString resource_path(const QStringList& parts)
{
    QString path = base_dir();
    for (const QString& part : parts)
        path += QDir::separator() + part;
    return QDir::toNativeSeparators(path);
}

QString user_data_dir(const QString& appname)
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString base = local.isEmpty() ? QDir::homePath() : local;
    const QString path = QDir(base).filePath(appname);
    // mkpath() also succeeds when the folder already exists. A failure is only logged and the path
    // is still returned, so callers must expect their own file access to fail.
    if (!QDir().mkpath(path))
        qWarning().noquote() << QStringLiteral("Impossibile creare la cartella dati: %1").arg(path);
    return QDir::toNativeSeparators(path);
}

}  // namespace celanto

/*
 * Works out what the program takes from its surroundings: the system's name, the folder of shipped
 * files, the user's data folder and the service addresses. Environment::from_process gathers these
 * into one value, and its resource and data_file then build paths from the stored folders without
 * looking at the process again. The free resource_path instead works out the source-tree folder on
 * each call.
 */
#include "base/environment.h"

#include "base/service_defaults.h"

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
    // The overload below matches whole names, so "winnt" left as it is would come out as
    // "Unknown".
    if (kernel == QLatin1String("winnt"))
        kernel = QStringLiteral("windows");
    return detect_os(kernel);
}

// The base is joined without any check: one ending in a slash gives "//app/check". The website and
// manual addresses don't depend on it.
ServiceAddresses service_addresses(const QString& api_base)
{
    ServiceAddresses addresses;
    addresses.api_base_url = api_base;
    addresses.update_check_url = api_base + QStringLiteral("/app/check");
    addresses.update_download_url = api_base + QStringLiteral("/app/download");
    addresses.tesseract_download_url = api_base + QStringLiteral("/app/tesseract");
    addresses.website_url = QString::fromLatin1(service_defaults::WEBSITE_URL);
    addresses.manual_url =
        QString::fromLatin1(service_defaults::DOCUMENTATION_HOST) + QString::fromLatin1(service_defaults::MANUAL_PATH);
    return addresses;
}

QString base_dir(const ResourceLayout& layout)
{
    if (!layout.packaged)
        return QStringLiteral(CELANTO_SOURCE_DIR);
    // A packager that unpacks the program into a temporary folder announces it
    // through this variable.
    const QString unpacked = qEnvironmentVariable("CELANTO_BUNDLE_DIR");
    // A variable that names a missing folder is passed over, and the executable's folder decides.
    if (!unpacked.isEmpty() && QFileInfo(unpacked).isDir())
        return QDir::cleanPath(unpacked);
    // Relative to the executable rather than to a prefix fixed at build time,
    // so that a tree unpacked anywhere (dpkg -x, a copied install root) finds
    // its own files.
    const QString executable_dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // cleanPath resolves the dots: "/opt/x/bin" with "../share/celanto" gives
    // "/opt/x/share/celanto".
    return QDir::cleanPath(QDir(executable_dir).filePath(layout.from_executable));
}

QString base_dir()
{
    return base_dir(ResourceLayout::source_tree());
}

namespace {

QString joined(QString path, const QStringList& parts)
{
    for (const QString& part : parts)
        path += QDir::separator() + part;
    // Qt's folders use forward slashes, so on Windows the joined path is mixed until this turns
    // them all into backslashes.
    return QDir::toNativeSeparators(path);
}

}  // namespace

QString resource_path(const QStringList& parts)
{
    return joined(base_dir(), parts);
}

QString user_data_dir(const QString& appname)
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString base = local.isEmpty() ? QDir::homePath() : local;
    const QString path = QDir(base).filePath(appname);
    // mkpath also succeeds when the folder already exists. A failure is only logged and the path
    // is still returned, so callers can't take the folder for granted.
    if (!QDir().mkpath(path))
        qWarning().noquote() << QStringLiteral("Impossibile creare la cartella dati: %1").arg(path);
    return QDir::toNativeSeparators(path);
}

Environment Environment::from_process(const QString& data_dir, const ResourceLayout& layout)
{
    Environment env;
    env.current_os = detect_os();
    env.resource_dir = base_dir(layout);
    env.packaged = layout.packaged;
    // A given folder is used as it stands and not created; user_data_dir isn't called then, so the
    // user's own folder is left untouched.
    env.data_dir = data_dir.isEmpty() ? user_data_dir() : data_dir;
    env.services = service_addresses(qEnvironmentVariableIsSet("CELANTO_API_BASE")
                                         ? qEnvironmentVariable("CELANTO_API_BASE")
                                         : QString::fromLatin1(service_defaults::API_BASE_URL));
    return env;
}

QString Environment::resource(const QStringList& parts) const
{
    return joined(resource_dir, parts);
}

QString Environment::data_file(const QString& name) const
{
    return QDir::toNativeSeparators(QDir(data_dir).filePath(name));
}

}  // namespace celanto

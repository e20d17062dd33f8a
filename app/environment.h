#pragma once

#include <QString>
#include <QStringList>

// Process-wide facts: version texts, document limits, the operating system,
// service addresses, the resource folder and the per-user data folder.
namespace celanto {

inline const QString VERSION_NUMBER = QStringLiteral("1.3.1.1");
inline const QString VERSION_DATE = QStringLiteral("27-02-2026");
inline const QString VERSION_STRING = QStringLiteral("Celanto v.%1 (%2)").arg(VERSION_NUMBER, VERSION_DATE);
inline const QString TITLE_STRING = QStringLiteral("Celanto (v.%1 del %2)").arg(VERSION_NUMBER, VERSION_DATE);

inline constexpr int MAX_FILE_MB = 200;
inline constexpr int MAX_PAGES = 1000;
inline constexpr int MAX_XREF_OBJS = 200000;

inline const QString APP_NAME = QStringLiteral("Celanto");

// Maps an operating-system name (any case) to "Win", "MacOS", "Linux" or
// "Unknown". Without an argument, asks the running system.
QString detect_os(const QString& system_name);
QString detect_os();

// Set once by init_environment(); read everywhere else.
struct Environment {
    QString current_os;
    QString ui_theme_style = QStringLiteral("system");
    QString required_tesseract_version;
    QString api_base_url;
    QString update_check_url;
    QString update_download_url;
    QString tesseract_download_url;
    QString website_url;
    QString manual_url;
};

// Reads CELANTO_API_BASE (an empty value counts as set) and fills the
// process-wide environment. Called once at process start; later calls and
// later changes of the variable have no effect.
void init_environment();
Environment& environment();

// Builds the service addresses for a base address (exposed for tests).
Environment make_environment(const QString& os, const QString& api_base);

// Folder of the shipped resources, worked out on every call: in a packaged
// build the announced unpack folder or the executable's folder, in a
// development build the source tree.
QString base_dir();
QString resource_path(const QStringList& parts);
template <typename... Parts>
QString resource_path(const Parts&... parts)
{
    return resource_path(QStringList{QString(parts)...});
}

// The per-user data folder (LOCALAPPDATA when set and not empty, otherwise the
// home folder, joined with the application name). Created on every call.
QString user_data_dir(const QString& appname = APP_NAME);

}  // namespace celanto

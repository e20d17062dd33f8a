#pragma once

#include <QString>
#include <QStringList>

// Process-wide constants, and the environment value: what the program takes
// from the process it runs in (the operating system, the resource folder, the
// per-user data folder, the service addresses). Each front end builds the
// value once at start and hands it to whatever needs a folder or an address;
// nothing else reads these from the process.
namespace celanto {

inline const QString VERSION_NUMBER = QStringLiteral("1.3.1.1");
inline const QString VERSION_DATE = QStringLiteral("27-02-2026");
inline const QString VERSION_STRING = QStringLiteral("Celanto v.%1 (%2)").arg(VERSION_NUMBER, VERSION_DATE);
// What --version prints after the version: the licence the program is
// released under (it links MuPDF, under the same licence).
inline const QString LICENSE_NOTICE =
    QStringLiteral("Licenza: GNU Affero General Public License, versione 3 o successiva (AGPL-3.0-or-later).\n"
                   "Software libero, senza alcuna garanzia: chi lo riceve ha diritto al suo codice sorgente.");
inline const QString VERSION_TEXT = VERSION_STRING + QLatin1Char('\n') + LICENSE_NOTICE + QLatin1Char('\n');
inline const QString TITLE_STRING = QStringLiteral("Celanto (v.%1 del %2)").arg(VERSION_NUMBER, VERSION_DATE);

inline constexpr int MAX_FILE_MB = 200;
inline constexpr int MAX_PAGES = 1000;
inline constexpr int MAX_XREF_OBJS = 200000;

inline const QString APP_NAME = QStringLiteral("Celanto");

// Maps an operating-system name (any case) to "Win", "MacOS", "Linux" or
// "Unknown". Without an argument, asks the running system.
QString detect_os(const QString& system_name);
QString detect_os();

// The outside addresses. The three service paths are appended to the base
// address as plain text.
struct ServiceAddresses {
    QString api_base_url;
    QString update_check_url;
    QString update_download_url;
    QString tesseract_download_url;
    QString website_url;
    QString manual_url;
};
ServiceAddresses service_addresses(const QString& api_base);

// Where a program looks for its shipped files; chosen when the program is
// built, not guessed at run time, so that an installed program never reads a
// source tree that happens to lie where it was built.
struct ResourceLayout {
    // False: a development build, run from its build folder, that reads the
    // source tree it was built from.
    bool packaged = false;
    // For a packaged program: the resource folder relative to the folder
    // that holds the executable ("../share/celanto" for bin/ of an install
    // root, "." for a folder that holds everything).
    QString from_executable;

    static ResourceLayout source_tree() { return {}; }
    static ResourceLayout beside_executable(const QString& relative_path) { return {true, relative_path}; }
};

// Folder of the shipped resources, worked out on every call. Packaged: the
// unpack folder a packager announces in CELANTO_BUNDLE_DIR when it exists,
// otherwise the layout's path from the executable's folder (which needs the
// application object). Development: the source tree. Without an argument,
// the development layout.
QString base_dir(const ResourceLayout& layout);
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

struct Environment {
    QString current_os;     // "Win", "MacOS", "Linux" or "Unknown"
    QString resource_dir;   // the shipped files: assets/, certs/
    QString data_dir;       // the user's settings and word lists
    bool packaged = false;  // resource_dir came from a packaged layout
    ServiceAddresses services;

    // Reads the running system, the folders and CELANTO_API_BASE, which
    // counts as set even when empty. The data folder is data_dir when given,
    // otherwise the user's own, created if missing; the resource folder is
    // the layout's (see base_dir). Called once by each front end at start.
    static Environment from_process(const QString& data_dir = QString(),
                                    const ResourceLayout& layout = ResourceLayout::source_tree());

    // A shipped file: the resource folder joined with the parts.
    QString resource(const QStringList& parts) const;
    template <typename... Parts>
    QString resource(const Parts&... parts) const
    {
        return resource(QStringList{QString(parts)...});
    }
    // A file in the data folder.
    QString data_file(const QString& name) const;

    bool is_macos() const { return current_os == QLatin1String("MacOS"); }
};

}  // namespace celanto

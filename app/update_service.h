#pragma once

// The update service: what it is asked, how its replies are read, which
// certificates its TLS connections trust, and how versions compare. No
// widgets: the window shows what these functions find.

#include "base/environment.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QThread;
class QUrl;

namespace celanto {

// ---- Versions ---------------------------------------------------------------

// Four whole numbers: the text split at every dot, each part read as a whole
// number, padded with zeros; only the first four count. A part that is not a
// whole number makes the whole version read as 0.
[[nodiscard]] std::array<long long, 4> _parse_version(const QString& text);
// Whether remote is greater than local, number by number from the left.
[[nodiscard]] bool _is_newer_version(const QString& remote, const QString& local);
// The first run of one to four dot-separated digit groups in a version text
// ("v1.4.0-beta" gives "1.4.0"); the whole text when it holds no digit.
[[nodiscard]] QString remote_version_of(const QString& candidate);

// ---- Replies ----------------------------------------------------------------

// What the required-versions request yields: both empty when the reply lacks
// them or the request failed.
struct RequiredVersions {
    QString version;
    QString tesseract_version;
};
// Reads "version" and "tesseract_version" of a reply object; anything else (an
// array, broken JSON) gives two empty texts. Undecodable bytes are dropped.
[[nodiscard]] RequiredVersions required_versions_from_reply(const QByteArray& body);

// The latest application version a reply announces, or the description of
// why none could be read. An empty body counts as an empty object.
struct LatestVersion {
    std::optional<QString> version;  // the first usable candidate, trimmed
    QString error;                   // set when version is absent
};
[[nodiscard]] LatestVersion latest_version_from_reply(const QByteArray& body);

// ---- Trusted certificates ---------------------------------------------------

// The bundle test: a regular file of at least 128 bytes whose first 4096
// characters hold a PEM certificate label.
[[nodiscard]] bool is_ca_bundle(const QString& path);

// Where the certificates to trust may come from, in the order they are tried.
struct TrustSources {
    QString current_os;
    bool packaged = false;
    QString ssl_cert_file;  // SSL_CERT_FILE; empty when unset
    // The platform's certificate-bundle package: its name and the places
    // where it may keep its bundle (the first existing one is used). No
    // places: the platform has no such package.
    QString package_name;
    QStringList package_bundles;
    QString shipped_bundle;  // certs/cacert.pem in the resource folder

    // Reads SSL_CERT_FILE now; the package is ca-certificates on Linux.
    static TrustSources from_environment(const Environment& environment);
};

// The TLS client set-up for one request: the system's trusted roots plus the
// certificates of the first candidate bundle that loads, with the server's
// certificate and host name always verified. Logs the diagnostics of the
// shipped bundle and which source was used. nullopt only when not even the
// system's configuration could be built; the request must then fail.
[[nodiscard]] std::optional<QSslConfiguration> get_ssl_context(const TrustSources& sources);

// ---- Requests ---------------------------------------------------------------

inline constexpr int REQUIRED_VERSIONS_TIMEOUT_MS = 10 * 1000;
inline constexpr int UPDATE_CHECK_TIMEOUT_MS = 6 * 1000;

// The outcome of one GET: the body, or the description of the failure
// (network, TLS, HTTP status, time-out).
struct ServiceReply {
    bool ok = false;
    QByteArray body;
    QString error;
};

// Asks the update service without ever blocking the thread it lives on: each
// request returns at once and its callback runs later on that thread, with the
// reply or the failure, when the answer arrives or the time-out passes. A
// callback whose context object has been destroyed is not called.
class UpdateService : public QObject {
    Q_OBJECT
public:
    UpdateService(Environment environment, QObject* parent = nullptr);
    ~UpdateService() override;

    // GET of the service's check address with the program's User-Agent.
    void get(int timeout_ms, QObject* context, std::function<void(const ServiceReply&)> done);

    // The required versions; any failure gives two empty texts.
    void get_backend_required_versions(QObject* context, std::function<void(const RequiredVersions&)> done,
                                       int timeout_ms = REQUIRED_VERSIONS_TIMEOUT_MS);

    // Requests sent and not yet answered.
    int pending() const { return pending_; }

private:
    using Delivery = std::function<void(const ServiceReply&)>;
    // The request itself, once its TLS set-up is ready; counted in pending_.
    void send(const QUrl& url, const QSslConfiguration& tls, int timeout_ms, const Delivery& deliver);

    Environment environment_;
    QNetworkAccessManager* network_;
    int pending_ = 0;
    // Threads reading the trusted certificates for a request.
    QList<QThread*> preparing_;
};

}  // namespace celanto

/*
 * Asks a web service for version information over HTTPS and turns its JSON replies into version
 * texts that can be compared. get() checks the address and builds the TLS set-up on a worker
 * thread; once that thread has finished, send() makes the request on the object's own thread, and
 * one callback receives the body or the failure. pending_ goes up once in get() and down once on
 * whichever path ends the request, just before the callback. The version, reply and certificate
 * functions keep no state between calls.
 */
#include "app/update_service.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace celanto {

// ---------------------------------------------------------------------------
// Versions

std::array<long long, 4> _parse_version(const QString& text)
{
    std::array<long long, 4> numbers{0, 0, 0, 0};
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const long long number = parts[i].trimmed().toLongLong(&ok);
        // An empty part fails as well, so "1..2" reads as all zeros, and so does a number too long
        // for long long.
        if (!ok)
            return {0, 0, 0, 0};
        // Parts after the fourth are still checked, though not stored: "1.2.3.4.5" gives {1, 2, 3,
        // 4}, but "1.2.3.4.x" gives zeros.
        if (i < 4)
            numbers[size_t(i)] = number;
    }
    return numbers;
}

bool _is_newer_version(const QString& remote, const QString& local)
{
    // Arrays compare element by element, so "1.10.0" is newer than "1.9.9" because 10 > 9. A
    // remote text such as "v1.4.0" reads as zeros and would not count as newer than "1.3.0";
    // remote_version_of() strips such a prefix first.
    return _parse_version(remote) > _parse_version(local);
}

QString remote_version_of(const QString& candidate)
{
    static const QRegularExpression version_run(QStringLiteral("(\\d+(?:\\.\\d+){0,3})"));
    const QRegularExpressionMatch match = version_run.match(candidate);
    return match.hasMatch() ? match.captured(1) : candidate;
}

// ---------------------------------------------------------------------------
// Replies

namespace {

// UTF-8 with undecodable bytes either dropped or replaced by U+FFFD.
QString decode_utf8(const QByteArray& bytes, bool drop_undecodable)
{
    if (!drop_undecodable)
        return QString::fromUtf8(bytes);
    // Each invalid sequence becomes a null character, which the removal below then deletes. Null
    // characters that were really in the input go with them.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString text = decoder.decode(bytes);
    text.remove(QChar(u'\0'));
    return text;
}

// A JSON value as the text a reply field stands for; missing, null, empty,
// zero and false give the empty text.
QString field_text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Seventeen significant digits are enough to tell any two doubles apart; a whole number
        // such as 5 still gives plain "5".
        const double number = value.toDouble();
        return number == 0 ? QString() : QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QString();
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return array.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return object.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    // Undefined is what QJsonObject::value() returns for a missing key, so callers need no
    // separate test for presence.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

}  // namespace

RequiredVersions required_versions_from_reply(const QByteArray& body)
{
    // The JSON parser rejects invalid UTF-8, so the body is decoded and encoded again first; one
    // stray byte inside a string then does not cost the whole reply.
    const QJsonDocument document = QJsonDocument::fromJson(decode_utf8(body, true).toUtf8());
    // A failed parse leaves a null document, which is not an object either, so this one test
    // covers both broken JSON and other shapes.
    if (!document.isObject())
        return {};
    const QJsonObject reply = document.object();
    return {field_text(reply.value(QLatin1String("version"))),
            field_text(reply.value(QLatin1String("tesseract_version")))};
}

LatestVersion latest_version_from_reply(const QByteArray& body)
{
    const QString text = decode_utf8(body, false);
    QJsonDocument document;
    // The parser would report an empty body as an error. Skipping it leaves a null document whose
    // object() is empty, so the result is the "no version field" message instead.
    if (!text.isEmpty()) {
        QJsonParseError parse_error{};
        document = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
        if (parse_error.error != QJsonParseError::NoError)
            return {std::nullopt, QStringLiteral("risposta JSON non valida (%1 al carattere %2)")
                                      .arg(parse_error.errorString())
                                      .arg(parse_error.offset)};
    }

    QJsonObject fields;
    QStringList keys;
    // The shape decides which names are looked up. For an array only its first element counts, and
    // only if it is an object; with any other shape keys stays empty, the loop below does nothing
    // and the final error is returned.
    if (text.isEmpty() || document.isObject()) {
        fields = document.object();
        keys = {QStringLiteral("version"), QStringLiteral("latest"), QStringLiteral("latest_version"),
                QStringLiteral("ver")};
    } else if (document.isArray() && !document.array().isEmpty() && document.array().first().isObject()) {
        fields = document.array().first().toObject();
        keys = {QStringLiteral("version"), QStringLiteral("latest")};
    }
    // The order of keys is the order of preference, and only non-blank strings qualify:
    // {"version": 2, "latest": " 1.5 "} passes over the number and gives "1.5".
    for (const QString& key : keys) {
        const QJsonValue value = fields.value(key);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return {value.toString().trimmed(), QString()};
    }
    return {std::nullopt, QStringLiteral("no version field in update response")};
}

// ---------------------------------------------------------------------------
// Trusted certificates

bool is_ca_bundle(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // isFile() follows symbolic links, so a link to a bundle is accepted. The size test comes
    // before opening, so tiny files are never read.
    if (!info.isFile() || info.size() < 128)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 4096 characters are at most 4 bytes each.
    const QByteArray head = file.read(4096 * 4);
    // Also covers a failed read, which returns an empty array.
    if (head.isEmpty())
        return false;
    // Plain ASCII fills the 16384 bytes with more than 4096 characters, hence the cut: a label
    // starting at character 5000 was read but does not count. Only the label is looked for;
    // whether a certificate can be decoded shows later, in get_ssl_context().
    return decode_utf8(head, true).left(4096).contains(QLatin1String("BEGIN CERTIFICATE"));
}

TrustSources TrustSources::from_environment(const Environment& environment)
{
    TrustSources sources;
    sources.current_os = environment.current_os;
    sources.packaged = environment.packaged;
    // An unset variable gives an empty string, so unset and set-but-empty are treated alike.
    sources.ssl_cert_file = qEnvironmentVariable("SSL_CERT_FILE");
    // Set on every system, even where package_bundles stays empty, because candidate_bundles()
    // names it in its warning.
    sources.package_name = QStringLiteral("ca-certificates");
    if (environment.current_os == QLatin1String("Linux"))
        // Where the distributions' ca-certificates packages put their bundle:
        // Debian and its kin, Fedora and its kin, openSUSE.
        sources.package_bundles = {QStringLiteral("/etc/ssl/certs/ca-certificates.crt"),
                                   QStringLiteral("/etc/pki/tls/certs/ca-bundle.crt"),
                                   QStringLiteral("/etc/ssl/ca-bundle.pem")};
    sources.shipped_bundle = environment.resource(QStringLiteral("certs"), QStringLiteral("cacert.pem"));
    return sources;
}

namespace {

QString yes_no(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Only writes to the log; its findings do not influence which bundle is chosen. Exceptions end
// here so that a failed diagnosis cannot stop the TLS set-up that follows it.
void log_shipped_bundle_diagnostics(const TrustSources& sources)
{
    try {
        const QString& path = sources.shipped_bundle;
        const QFileInfo info(path);
        const bool exists = info.isFile();
        const bool valid = is_ca_bundle(path);
        // The four strings fill %1 to %4 in a single call; the size and the last flag then take %5
        // and %6, the lowest markers left.
        qInfo().noquote()
            << QStringLiteral("Diagnostica cacert.pem | OS=%1 | frozen=%2 | path=%3 | exists=%4 | size=%5 | valid=%6")
                   .arg(sources.current_os, yes_no(sources.packaged), path, yes_no(exists))
                   .arg(exists ? info.size() : 0)
                   .arg(yes_no(valid));
        if (!exists)
            qWarning().noquote()
                << QStringLiteral("Il file certs/cacert.pem non risulta incluso o non è raggiungibile nel bundle su %1")
                       .arg(sources.current_os);
        else if (!valid)
            qWarning().noquote()
                << QStringLiteral("Il file certs/cacert.pem è presente ma non sembra un CA bundle valido su %1: %2")
                       .arg(sources.current_os, path);
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("Errore durante la diagnostica di cacert.pem: %1").arg(QString::fromLocal8Bit(e.what()));
    }
}

// The label is for log messages; the path is opened again when the certificates are loaded.
struct Candidate {
    QString label;
    QString path;
};

// Collects every bundle that passes is_ca_bundle(), in order of preference: SSL_CERT_FILE, the
// system package, the shipped file. It does not stop at the first, since get_ssl_context() moves
// on to the next when one fails to load. The list may be empty.
std::vector<Candidate> candidate_bundles(const TrustSources& sources)
{
    std::vector<Candidate> candidates;
    if (is_ca_bundle(sources.ssl_cert_file))
        candidates.push_back({QStringLiteral("SSL_CERT_FILE"), sources.ssl_cert_file});
    else if (!sources.ssl_cert_file.isEmpty())
        qWarning().noquote() << QStringLiteral("SSL_CERT_FILE è impostata ma non punta a un CA bundle valido: %1")
                                    .arg(sources.ssl_cert_file);

    const QString& package = sources.package_name;
    if (sources.package_bundles.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1 non disponibile").arg(package);
    } else {
        QString bundle;
        // The search ends at the first place that exists, even if its file then fails the bundle
        // test; later places are not tried in that case.
        for (const QString& place : sources.package_bundles)
            if (QFileInfo::exists(place)) {
                bundle = place;
                break;
            }
        if (bundle.isEmpty())
            qWarning().noquote() << QStringLiteral("Impossibile ottenere CA bundle da %1: %2")
                                        .arg(package, QStringLiteral("nessun bundle in %1")
                                                          .arg(sources.package_bundles.join(QStringLiteral(", "))));
        else if (!is_ca_bundle(bundle))
            qWarning().noquote() << QStringLiteral("Il bundle restituito da %1 non è valido: %2").arg(package, bundle);
        else
            candidates.push_back({package, bundle});
    }

    // No warning here on failure, because log_shipped_bundle_diagnostics() has already reported
    // it.
    if (is_ca_bundle(sources.shipped_bundle))
        candidates.push_back({QStringLiteral("bundle locale"), sources.shipped_bundle});
    return candidates;
}

// The platform's default client configuration, which verifies the server's
// certificate and host name against the system's trusted roots.
std::optional<QSslConfiguration> system_configuration(QString* error)
{
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("TLS non disponibile (%1)").arg(QSslSocket::activeBackend());
        return std::nullopt;
    }
    // This is a copy, so what is changed on it applies to one request and not to the process-wide
    // default.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Set explicitly so that verification does not depend on the mode the process-wide default
    // happens to carry.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

}  // namespace

std::optional<QSslConfiguration> get_ssl_context(const TrustSources& sources)
{
    log_shipped_bundle_diagnostics(sources);

    // Each candidate starts from a fresh configuration, and the first one that yields at least one
    // certificate ends the search. A file that cannot be opened or decoded costs a warning and the
    // next is tried.
    for (const Candidate& candidate : candidate_bundles(sources)) {
        QString error;
        std::optional<QSslConfiguration> configuration = system_configuration(&error);
        if (configuration) {
            QFile file(candidate.path);
            if (!file.open(QIODevice::ReadOnly)) {
                error = file.errorString();
            } else {
                const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
                if (certificates.isEmpty()) {
                    error = QStringLiteral("nessun certificato PEM leggibile");
                } else {
                    // setCaCertificates() replaces the whole list, so the system's roots are put
                    // back in; without them a server whose root is known only to the system would
                    // be refused.
                    configuration->setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
                    qInfo().noquote() << QStringLiteral("SSL context caricato con CA bundle %1: %2")
                                             .arg(candidate.label, candidate.path);
                    return configuration;
                }
            }
        }
        qWarning().noquote() << QStringLiteral("CA bundle %1 non valido o non caricabile (%2): %3")
                                    .arg(candidate.label, candidate.path, error);
    }

    // Reached when there was no candidate or none loaded. Where TLS is unsupported every candidate
    // fails as well, and this last attempt returns nullopt.
    qInfo().noquote() << QStringLiteral("Uso SSL context di sistema");
    QString error;
    std::optional<QSslConfiguration> configuration = system_configuration(&error);
    if (!configuration)
        qWarning().noquote() << QStringLiteral("Impossibile creare SSL context di sistema: %1").arg(error);
    return configuration;
}

// ---------------------------------------------------------------------------
// Requests

namespace {

// A reply larger than this is not a version answer.
constexpr qint64 MAX_REPLY_BYTES = 1024 * 1024;

}  // namespace

UpdateService::UpdateService(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), network_(new QNetworkAccessManager(this))
{
}

// preparing_ holds just the threads whose finished handler has not run, as that handler removes
// its thread first. Each thread is therefore deleted once, either there or here, and wait() must
// come first because a running QThread may not be destroyed.
UpdateService::~UpdateService()
{
    // A thread still reading certificates has nothing to deliver any more,
    // but it must end before its object goes.
    for (QThread* thread : std::as_const(preparing_)) {
        thread->wait();
        delete thread;
    }
}

void UpdateService::get(int timeout_ms, QObject* context, std::function<void(const ServiceReply&)> done)
{
    // The callback runs only while its context lives, and never before get()
    // has returned.
    const QPointer<QObject> guard(context);
    // QPointer becomes null when its object is destroyed. A null context therefore means that the
    // callback is never called.
    Delivery deliver = [guard, done = std::move(done)](const ServiceReply& reply) {
        if (guard)
            done(reply);
    };
    // Counted before the address is checked, so a request about to fail also shows in pending()
    // until its failure is delivered.
    ++pending_;
    // The zero timer postpones the failure to the next pass of the event loop. The count drops
    // before the callback, which thus no longer finds its own request in pending().
    const auto fail_later = [this, deliver](const QString& error) {
        QTimer::singleShot(0, this, [this, deliver, error] {
            --pending_;
            deliver({false, {}, error});
        });
    };

    const QUrl url(environment_.services.update_check_url);
    // Only TLS: a reply in clear could be altered on the way.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        fail_later(QStringLiteral("indirizzo del servizio non valido o non https: \"%1\"")
                       .arg(environment_.services.update_check_url));
        return;
    }
    // Reading the trusted certificates (the system's and a bundle of a few
    // hundred) takes long enough to freeze a window: it runs on a thread of
    // its own, and the request leaves when it is done. The sources are read
    // here, as they are when get() is called.
    const TrustSources sources = TrustSources::from_environment(environment_);
    // The worker writes this and the finished handler reads it only after the thread has ended, so
    // no lock is needed. Shared ownership keeps it alive for whichever side lasts longer.
    auto tls = std::make_shared<std::optional<QSslConfiguration>>();
    QThread* thread = QThread::create([sources, tls] { *tls = get_ssl_context(sources); });
    preparing_.append(thread);
    // With this as context the handler runs on the service's own thread, so pending_ and
    // preparing_ are touched from one thread only. The thread must leave the list before
    // deleteLater(), or the destructor could wait on a deleted object.
    connect(thread, &QThread::finished, this, [this, thread, tls, url, timeout_ms, deliver] {
        preparing_.removeOne(thread);
        thread->deleteLater();
        if (!*tls) {
            --pending_;
            deliver({false, {}, QStringLiteral("impossibile preparare la connessione TLS")});
            return;
        }
        send(url, **tls, timeout_ms, deliver);
    });
    // Started only after the connection is made, so that the finished signal cannot be missed.
    thread->start();
}

void UpdateService::send(const QUrl& url, const QSslConfiguration& tls, int timeout_ms, const Delivery& deliver)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Celanto/%1").arg(VERSION_NUMBER));
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network_->get(request);

    // Why the reply was cut short, when it was.
    auto abort_reason = std::make_shared<QString>();
    auto tls_errors = std::make_shared<QStringList>();
    // A child of the reply, so it goes when the reply does. It starts here, so the time spent
    // reading certificates does not count towards timeout_ms.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    // The reason is stored before abort(), because aborting raises finished, whose handler reads
    // it. The seconds are rounded down: 6500 ms is reported as 6 s.
    connect(deadline, &QTimer::timeout, reply, [reply, abort_reason, timeout_ms] {
        *abort_reason = QStringLiteral("nessuna risposta dal servizio entro %1 s").arg(timeout_ms / 1000);
        reply->abort();
    });
    deadline->start(timeout_ms);
    connect(reply, &QNetworkReply::sslErrors, reply, [tls_errors](const QList<QSslError>& errors) {
        // Recorded for the failure's description; never ignored.
        for (const QSslError& error : errors)
            *tls_errors << error.errorString();
    });
    // Stops an oversized body while it is still arriving; exactly 1048576 bytes still pass. The
    // isEmpty() test keeps an earlier reason from being overwritten.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, abort_reason](qint64 received, qint64) {
        if (received > MAX_REPLY_BYTES && abort_reason->isEmpty()) {
            *abort_reason = QStringLiteral("risposta del servizio troppo grande");
            reply->abort();
        }
    });
    // Time-out, size limit, TLS failure and normal end all arrive here, so the count drops and the
    // result is delivered in one place.
    connect(reply, &QNetworkReply::finished, this, [this, reply, deliver, abort_reason, tls_errors] {
        --pending_;
        // The reply is still emitting this signal, so it must not be deleted directly.
        reply->deleteLater();
        ServiceReply result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The most specific cause comes first. An aborted reply would otherwise report just a
        // cancelled operation, and a 404 also sets reply->error(), so the generic text is left for
        // failures without a better description.
        if (!abort_reason->isEmpty())
            result.error = *abort_reason;
        else if (!tls_errors->isEmpty())
            result.error =
                QStringLiteral("certificato del servizio non valido: %1").arg(tls_errors->join(QStringLiteral("; ")));
        else if (status.isValid() && status.toInt() >= 400)
            result.error = QStringLiteral("il servizio ha risposto con lo stato HTTP %1").arg(status.toInt());
        else if (reply->error() != QNetworkReply::NoError)
            result.error = reply->errorString();
        else {
            result.ok = true;
            result.body = reply->readAll();
        }
        deliver(result);
    });
}

void UpdateService::get_backend_required_versions(QObject* context, std::function<void(const RequiredVersions&)> done,
                                                  int timeout_ms)
{
    get(timeout_ms, context, [done = std::move(done)](const ServiceReply& reply) {
        // The caller gets two empty texts here, the same as for a reply without the fields; only
        // the log tells the two apart.
        if (!reply.ok) {
            qInfo().noquote() << QStringLiteral("Versioni richieste non disponibili: %1").arg(reply.error);
            done({});
            return;
        }
        done(required_versions_from_reply(reply.body));
    });
}

}  // namespace celanto

// The update service client against a real HTTPS server on 127.0.0.1, with
// certificates made by openssl for the run and trusted through SSL_CERT_FILE:
// the required-versions request, failures (untrusted certificate, HTTP error,
// a server that never answers, an address without TLS), the choice of trusted
// certificates with its log lines, and the version comparison.

#include "base/environment.h"
#include "app/update_service.h"
#include "tests/app/https_test_server.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace celanto;
using celanto::test::HttpsTestServer;
using celanto::test::TestPki;

using celanto::test::ScopedEnv;

namespace {

// Every message logged while it lives.
class LogCapture {
public:
    // Qt's message handler is a plain function without an object, so the lines sit in a static
    // list that all captures share. Each new capture empties it first; use one at a time, as a
    // second would wipe the lines of the first.
    LogCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::record);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    // Messages are recorded and not passed on to previous_, so they do not appear in the test
    // output while a capture is alive.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // The order follows the numeric values of QtMsgType, where QtInfoMsg is 4 and so comes
        // after QtFatalMsg; sorting the names by severity would label lines wrongly.
        static const char* const names[] = {"DEBUG", "WARNING", "CRITICAL", "FATAL", "INFO"};
        lines() << QString::fromLatin1(names[type]) + QStringLiteral(" - ") + message;
    }
    QtMessageHandler previous_ = nullptr;
};

// A failing QVERIFY2 leaves just this helper: the case is marked as failed, but the calling slot
// goes on with its next line.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), qPrintable(path));
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestUpdateService : public QObject {
    Q_OBJECT

    QTemporaryDir pki_dir;
    // Made once in initTestCase() and used by each server. The server is replaced for each row, so
    // that recorded requests and the prepared answer do not carry over.
    TestPki pki;
    std::unique_ptr<HttpsTestServer> server;

    Environment environment_for(const QString& base) const
    {
        // Read anew at each call, so a case can change an environment variable first; the
        // untrusted row of failures() depends on that. Just the service addresses are replaced.
        Environment environment = Environment::from_process();
        environment.services = service_addresses(base);
        return environment;
    }

    // Sends one GET through a fresh client and waits for its outcome.
    ServiceReply fetch(const QString& base, int timeout_ms = UPDATE_CHECK_TIMEOUT_MS)
    {
        UpdateService service(environment_for(base));
        std::optional<ServiceReply> outcome;
        // Declared after outcome and so destroyed before it. The callback writes to outcome by
        // reference; with its context gone, a late answer is dropped instead of reaching a dead
        // variable.
        QObject context;
        service.get(timeout_ms, &context, [&outcome](const ServiceReply& reply) { outcome = reply; });
        // Never answered before get() has returned.
        [&] { QVERIFY(!outcome); }();
        // QVERIFY and its kin contain a bare return, which does not compile in a function with a
        // result, hence the void lambdas. A failure inside them does not leave fetch(). The 10
        // extra seconds let the service's own time-out come first.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), timeout_ms + 10000); }();
        return outcome.value_or(ServiceReply{false, {}, QStringLiteral("no outcome")});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pki_dir.isValid());
        pki = TestPki::generate(pki_dir.path());
        QVERIFY2(pki.error.isEmpty(), qPrintable(pki.error));
        // Has to be set before a service is created, for the server's certificate comes from this
        // authority, which the system does not know.
        qputenv("SSL_CERT_FILE", pki.ca_cert.toLocal8Bit());
    }

    void init()
    {
        server = std::make_unique<HttpsTestServer>(pki);
        QVERIFY2(server->listen(), qPrintable(server->errorString()));
    }

    // The "closed" row of failures() has emptied the pointer already; a second reset() does
    // nothing.
    void cleanup() { server.reset(); }

    // ---- Version comparison --------------------------------------------

    void newer_version_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        // Against the installed 1.3.1.1.
        QTest::newRow("last number higher") << "1.3.1.2"
                                            << "1.3.1.2" << true;
        QTest::newRow("two numbers, padded") << "1.4"
                                             << "1.4" << true;
        QTest::newRow("the same") << "1.3.1.1"
                                  << "1.3.1.1" << false;
        // remote_version_of() itself cuts the text to four numbers, so the 9 is gone before the
        // comparison and the versions are equal.
        QTest::newRow("a fifth number does not count") << "1.3.1.1.9"
                                                       << "1.3.1.1" << false;
        QTest::newRow("three numbers, older") << "1.3.1"
                                              << "1.3.1" << false;
        // As text "1.10" would sort before "1.3"; as numbers 10 beats 3.
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.10" << true;
        QTest::newRow("prefix and suffix") << "v1.4.0-beta"
                                           << "1.4.0" << true;
        QTest::newRow("no digits") << "latest"
                                   << "latest" << false;
        QTest::newRow("older major") << "0.9.9.9"
                                     << "0.9.9.9" << false;
    }
    void newer_version()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        QCOMPARE(remote_version_of(candidate), remote);
        QCOMPARE(_is_newer_version(remote_version_of(candidate), VERSION_NUMBER), newer);
    }

    void parse_version_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<long long>>("numbers");
        QTest::newRow("padded") << "1.4" << QList<long long>{1, 4, 0, 0};
        QTest::newRow("cut at four") << "1.3.1.1.9" << QList<long long>{1, 3, 1, 1};
        QTest::newRow("surrounding blanks") << " 2.0 " << QList<long long>{2, 0, 0, 0};
        QTest::newRow("a part that is no number") << "1.x.3" << QList<long long>{0, 0, 0, 0};
        // The parts are converted before the list is cut to four, so a bad one beyond the cut
        // still gives four zeros, not 1.2.3.4.
        QTest::newRow("a bad fifth part still spoils it") << "1.2.3.4.x" << QList<long long>{0, 0, 0, 0};
    }
    void parse_version()
    {
        QFETCH(QString, text);
        QFETCH(QList<long long>, numbers);
        const std::array<long long, 4> parsed = _parse_version(text);
        QCOMPARE(QList<long long>(parsed.begin(), parsed.end()), numbers);
    }

    // ---- The required-versions request over HTTPS -------------------------

    void required_versions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tesseract_version");
        QTest::newRow("object") << 200 << QByteArray(R"({"version": "1.3.2", "tesseract_version": "5.5.0.20241111"})")
                                << "1.3.2"
                                << "5.5.0.20241111";
        // The top level has to be an object; an array gives empty strings even when its first
        // element holds good values.
        QTest::newRow("array counts as no answer")
            << 200 << QByteArray(R"([{"version": "1.3.2", "tesseract_version": "5.5.0"}])") << ""
            << "";
        // 2 becomes "2" while false becomes "", the same as a missing field; the row after this
        // one expects "" for 0 too.
        QTest::newRow("numbers become text, zero and false are empty")
            << 200 << QByteArray(R"({"version": 2, "tesseract_version": false})") << "2"
            << "";
        QTest::newRow("zero") << 200 << QByteArray(R"({"version": 0, "tesseract_version": "5"})") << ""
                              << "5";
        QTest::newRow("fields missing") << 200 << QByteArray(R"({"other": "x"})") << ""
                                        << "";
        // The byte 0xff is not valid UTF-8. It is left out and the rest joins up: "1.3", then
        // ".2", gives "1.3.2", and the JSON still parses.
        QTest::newRow("undecodable bytes dropped")
            << 200 << QByteArray("{\"version\": \"1.3\xff.2\", \"tesseract_version\": \"5.5.0\"}") << "1.3.2"
            << "5.5.0";
        QTest::newRow("broken JSON") << 200 << QByteArray(R"({"version": )") << ""
                                     << "";
        QTest::newRow("empty body") << 200 << QByteArray() << ""
                                    << "";
        // The body is good JSON with a version in it; the status alone must make it count for
        // nothing.
        QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"version": "9.9", "tesseract_version": "5.5.0"})") << ""
                                  << "";
    }
    void required_versions()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QFETCH(QString, tesseract_version);
        server->answer(status, body);
        UpdateService service(environment_for(server->base_url()));
        std::optional<RequiredVersions> answer;
        QObject context;
        // The callback also runs when the request fails, with both fields empty, so the rows for
        // broken answers wait here in the same way and need not run into the 15 seconds.
        service.get_backend_required_versions(&context, [&answer](const RequiredVersions& got) { answer = got; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 15000);
        QCOMPARE(answer->version, version);
        QCOMPARE(answer->tesseract_version, tesseract_version);
    }

    // GET of /app/check with the program's User-Agent, through TLS with the
    // authority SSL_CERT_FILE names.
    void request_is_the_agreed_one()
    {
        server->answer(200, R"({"version": "1.3.1.1"})");
        const ServiceReply reply = fetch(server->base_url());
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.body, QByteArray(R"({"version": "1.3.1.1"})"));
        QCOMPARE(server->requests.size(), 1);
        const QByteArray head = server->requests.front();
        QVERIFY2(head.startsWith("GET /app/check HTTP/1.1\r\n"), head.constData());
        QVERIFY2(head.contains("\r\nUser-Agent: Celanto/1.3.1.1"), head.constData());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("error_part");
        QTest::newRow("certificate from an authority nobody trusts") << "untrusted"
                                                                     << "certificato del servizio";
        QTest::newRow("HTTP 500") << "500"
                                  << "HTTP 500";
        QTest::newRow("HTTP 404") << "404"
                                  << "HTTP 404";
        QTest::newRow("address in clear") << "http"
                                          << "non https";
        QTest::newRow("empty base address") << "empty"
                                            << "non https";
        // An empty part is contained in any string, so this row asks just for some error text,
        // whatever its wording.
        QTest::newRow("nothing listening") << "closed"
                                           << "";
    }
    void failures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, error_part);
        // Copied before the branches because the "closed" row destroys the server and then still
        // needs its former address, where nothing listens any more.
        QString base = server->base_url();
        // An optional at this level, so the override made in one branch lasts until the slot ends
        // and still holds when fetch() builds its environment.
        std::optional<ScopedEnv> trust;
        if (situation == QLatin1String("untrusted")) {
            server->answer(200, R"({"version": "9.9"})");
            trust.emplace("SSL_CERT_FILE", pki.other_ca_cert);
        } else if (situation == QLatin1String("500")) {
            server->answer(500, R"({"version": "9.9"})");
        } else if (situation == QLatin1String("404")) {
            server->answer(404, "");
        } else if (situation == QLatin1String("http")) {
            // The host and port stay the same and just the scheme changes, so the refusal comes
            // from the address check and not from a dead address.
            base.replace(QLatin1String("https://"), QLatin1String("http://"));
        } else if (situation == QLatin1String("empty")) {
            base.clear();
        } else if (situation == QLatin1String("closed")) {
            server.reset();
        }
        const ServiceReply reply = fetch(base);
        QVERIFY(!reply.ok);
        QVERIFY(reply.body.isEmpty());
        QVERIFY2(!reply.error.isEmpty(), "a failure says why");
        QVERIFY2(reply.error.contains(error_part), qPrintable(reply.error));
        if (situation == QLatin1String("http") || situation == QLatin1String("empty"))
            QVERIFY2(!server || server->requests.isEmpty(), "nothing is sent in clear");
    }

    // A server that takes the request and never answers: the time-out ends
    // the request, and the thread's event loop runs all the while.
    void silent_server_hits_the_time_out_while_the_loop_turns()
    {
        server->hang();
        UpdateService service(environment_for(server->base_url()));
        std::optional<ServiceReply> outcome;
        QObject context;
        int ticks = 0;
        // Starts at -1, so that "greater than 0" fails both when no answer came and when the
        // answer came before the first tick.
        int ticks_at_answer = -1;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        // With a tick each 50 ms and a time-out of 1500 ms about 30 are expected; one is enough
        // for the check.
        ticker.start(50);
        service.get(1500, &context, [&](const ServiceReply& reply) {
            outcome = reply;
            ticks_at_answer = ticks;
        });
        QCOMPARE(service.pending(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        // The request did arrive, so the time-out ran out while waiting for the answer, not while
        // connecting.
        QCOMPARE(server->requests.size(), 1);
        QVERIFY(!outcome->ok);
        // 1500 ms are reported in whole seconds, rounded down: 1500 / 1000 = 1.
        QVERIFY2(outcome->error.contains(QLatin1String("entro 1 s")), qPrintable(outcome->error));
        QVERIFY2(ticks_at_answer > 0, "the event loop kept turning while the request waited");
        QCOMPARE(service.pending(), 0);
    }

    // A request whose context is gone delivers nothing.
    void answer_for_a_destroyed_context_is_dropped()
    {
        server->answer(200, R"({"version": "9.9"})");
        UpdateService service(environment_for(server->base_url()));
        bool called = false;
        {
            // The context dies before the event loop has turned, so the answer cannot have been
            // delivered yet.
            QObject context;
            service.get(UPDATE_CHECK_TIMEOUT_MS, &context, [&called](const ServiceReply&) { called = true; });
        }
        // Zero pending means that the request has ended; checking called earlier would prove
        // nothing, as the answer might still be on its way.
        QTRY_COMPARE_WITH_TIMEOUT(service.pending(), 0, 15000);
        QVERIFY(!called);
    }

    // ---- Trusted certificates ------------------------------------------

    void trust_sources_data()
    {
        QTest::addColumn<QString>("ssl_cert_file");  // "ca", "small", "missing", "" (unset)
        QTest::addColumn<QString>("package");        // "ca", "invalid", "absent", "none" (no package)
        QTest::addColumn<QString>("shipped");        // "ca", "invalid", "garbled", "missing"
        QTest::addColumn<QString>("used");           // the label logged, or "system"
        QTest::addColumn<QStringList>("warnings");   // starts of the warnings, in order

        // Sources are tried in the order SSL_CERT_FILE, package bundle, shipped bundle, system,
        // and the first usable one wins. Here the first three are all usable, so no warning is
        // due.
        QTest::newRow("SSL_CERT_FILE first") << "ca"
                                             << "ca"
                                             << "ca"
                                             << "SSL_CERT_FILE" << QStringList{};
        QTest::newRow("SSL_CERT_FILE too small: the package next")
            << "small"
            << "ca"
            << "ca"
            << "ca-certificates" << QStringList{"SSL_CERT_FILE è impostata ma non punta a un CA bundle valido: "};
        QTest::newRow("SSL_CERT_FILE missing: the package next")
            << "missing"
            << "ca"
            << "ca"
            << "ca-certificates" << QStringList{"SSL_CERT_FILE è impostata ma non punta a un CA bundle valido: "};
        QTest::newRow("no package: the shipped bundle")
            << ""
            << "none"
            << "ca"
            << "bundle locale" << QStringList{"ca-certificates non disponibile"};
        // Here the package lists a path that is not on disk, whereas "none" above lists no path at
        // all; the two give different warnings.
        QTest::newRow("package without its bundle")
            << ""
            << "absent"
            << "ca"
            << "bundle locale" << QStringList{"Impossibile ottenere CA bundle da ca-certificates: "};
        QTest::newRow("package bundle not a bundle")
            << ""
            << "invalid"
            << "ca"
            << "bundle locale" << QStringList{"Il bundle restituito da ca-certificates non è valido: "};
        // The warning about the shipped bundle comes first although that bundle is tried after the
        // package: its diagnosis is logged before the sources are tried.
        QTest::newRow("shipped bundle missing, nothing else")
            << ""
            << "none"
            << "missing"
            << "system"
            << QStringList{"Il file certs/cacert.pem non risulta incluso o non è raggiungibile nel bundle su Linux",
                           "ca-certificates non disponibile"};
        QTest::newRow("shipped bundle not a bundle")
            << ""
            << "none"
            << "invalid"
            << "system"
            << QStringList{"Il file certs/cacert.pem è presente ma non sembra un CA bundle valido su Linux: ",
                           "ca-certificates non disponibile"};
        // The diagnosis finds nothing wrong with this shipped bundle, so the warning about it
        // comes later, from the attempt to load it.
        QTest::newRow("a bundle that passes the test but does not load")
            << ""
            << "none"
            << "garbled"
            << "system"
            << QStringList{"ca-certificates non disponibile", "CA bundle bundle locale non valido o non caricabile ("};
    }
    void trust_sources()
    {
        QFETCH(QString, ssl_cert_file);
        QFETCH(QString, package);
        QFETCH(QString, shipped);
        QFETCH(QString, used);
        QFETCH(QStringList, warnings);

        QTemporaryDir dir;
        // The three bad files fail in different ways. small has the markers but just 59 bytes;
        // invalid has 400 bytes and no markers; garbled has the markers and 355 bytes, so it
        // passes the first test and breaks when its content is decoded.
        const QString small = dir.filePath(QStringLiteral("small.pem"));
        write_file(small, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
        const QString invalid = dir.filePath(QStringLiteral("invalid.pem"));
        write_file(invalid, QByteArray(400, 'x'));
        const QString garbled = dir.filePath(QStringLiteral("garbled.pem"));
        write_file(garbled, "-----BEGIN CERTIFICATE-----\n" + QByteArray(300, '!') + "\n-----END CERTIFICATE-----\n");
        const auto file_for = [&](const QString& kind) -> QString {
            if (kind == QLatin1String("ca"))
                return pki.ca_cert;
            if (kind == QLatin1String("small"))
                return small;
            if (kind == QLatin1String("invalid"))
                return invalid;
            if (kind == QLatin1String("garbled"))
                return garbled;
            if (kind == QLatin1String("missing") || kind == QLatin1String("absent"))
                return dir.filePath(QStringLiteral("nothing.pem"));
            return QString();
        };

        TrustSources sources;
        sources.current_os = QStringLiteral("Linux");
        sources.ssl_cert_file = file_for(ssl_cert_file);
        sources.package_name = QStringLiteral("ca-certificates");
        if (package != QLatin1String("none"))
            sources.package_bundles = {file_for(package)};
        sources.shipped_bundle = file_for(shipped);

        LogCapture log;
        const std::optional<QSslConfiguration> configuration = get_ssl_context(sources);
        QVERIFY(configuration.has_value());
        // Holds in every row: falling back to the system's certificates must not turn off the
        // verification of the server.
        QCOMPARE(configuration->peerVerifyMode(), QSslSocket::VerifyPeer);

        const QStringList lines = LogCapture::lines();
        // value(0) gives an empty string when nothing was logged, so the check fails with a
        // message instead of reading past the list.
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("INFO - Diagnostica cacert.pem | OS=Linux | frozen=false | "
                                                          "path=") +
                                           sources.shipped_bundle + QStringLiteral(" | exists=")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QStringList logged_warnings;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("WARNING - ")))
                logged_warnings << line.mid(10);
        // Compared first: on a mismatch QCOMPARE returns, so the loop below cannot index past
        // logged_warnings.
        QCOMPARE(logged_warnings.size(), warnings.size());
        for (qsizetype i = 0; i < warnings.size(); ++i)
            QVERIFY2(logged_warnings[i].startsWith(warnings[i]), qPrintable(logged_warnings[i]));

        // This authority is made for the run, so the system's store does not hold it; finding it
        // in the configuration shows that the bundle was loaded.
        const QSslCertificate test_ca = QSslCertificate::fromPath(pki.ca_cert).value(0);
        if (used == QLatin1String("system")) {
            QCOMPARE(lines.last(), QStringLiteral("INFO - Uso SSL context di sistema"));
            QVERIFY(!configuration->caCertificates().contains(test_ca));
        } else {
            const QString path = used == QLatin1String("SSL_CERT_FILE")     ? sources.ssl_cert_file
                                 : used == QLatin1String("ca-certificates") ? sources.package_bundles.value(0)
                                                                            : sources.shipped_bundle;
            QCOMPARE(lines.last(), QStringLiteral("INFO - SSL context caricato con CA bundle %1: %2").arg(used, path));
            // The bundle's roots are added to the system's, not put in their place.
            QVERIFY(configuration->caCertificates().contains(test_ca));
            // Skipped on a machine without system certificates, where the bundle's own may be the
            // only ones.
            if (!QSslConfiguration::systemCaCertificates().isEmpty())
                QVERIFY(configuration->caCertificates().size() > 1);
        }
    }

    // The bundle that ships with the program passes its own test, and the
    // diagnostics find it where a development build looks.
    void shipped_bundle_is_found_and_valid()
    {
        const TrustSources sources = TrustSources::from_environment(Environment::from_process());
        QVERIFY2(is_ca_bundle(sources.shipped_bundle), qPrintable(sources.shipped_bundle));
        QFile file(sources.shipped_bundle);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsing the whole file and counting shows up a bundle cut short, which the quick test
        // above could still accept.
        QVERIFY(QSslCertificate::fromData(file.readAll(), QSsl::Pem).size() > 100);
    }
};

QTEST_GUILESS_MAIN(TestUpdateService)
#include "test_update_service.moc"

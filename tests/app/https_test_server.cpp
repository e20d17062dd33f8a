/*
 * Builds a throwaway set of certificates by running the openssl program, then serves canned HTTP
 * replies over TLS on the loopback address. TestPki::generate() has to run first, because the
 * HttpsTestServer constructor loads the certificate and key files it names. listen() then opens
 * the port that base_url() reports. Each accepted connection goes through serve(), which records
 * the request head in requests and replies according to the state last set by answer() or hang().
 */
#include "tests/app/https_test_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace celanto::test {

namespace {

// Runs openssl with the arguments in dir; an empty text on success.
QString openssl(const QString& dir, const QStringList& arguments)
{
    // Merging the channels puts what openssl writes to standard error into the same text as its
    // output, so readAll() below can quote the cause of a failure.
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(10000))
        return QStringLiteral("openssl not found: install the openssl package");
    // The command has 60 seconds to finish; running over that time and a non-zero exit code are
    // both reported as failures.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    return {};
}

// Writes a self-signed CA certificate to name.pem and its key to name.key, both relative to dir.
// The -nodes option leaves the key without a passphrase, so openssl never stops to ask for one,
// and the certificate lasts two days.
QString make_authority(const QString& dir, const QString& name, const QString& subject)
{
    return openssl(
        dir, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
              QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
              name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
              subject, QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
              QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

}  // namespace

// Fills in the paths only after every step has succeeded; on failure error is set and the paths
// stay empty.
TestPki TestPki::generate(const QString& dir)
{
    TestPki pki;
    QFile extensions(QDir(dir).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                         "extendedKeyUsage=serverAuth\n") < 0) {
        pki.error = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return pki;
    }
    extensions.close();

    // A braced list is evaluated from left to right, so ca.pem, ca.key and server.csr are written
    // before the last command signs with them. All four commands run even if an early one fails,
    // and the loop below reports the first failure.
    const QStringList steps_failed = {
        make_authority(dir, QStringLiteral("ca"), QStringLiteral("/CN=Celanto Test CA")),
        make_authority(dir, QStringLiteral("other_ca"), QStringLiteral("/CN=Some Other CA")),
        openssl(dir,
                {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}),
        openssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                      QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                      QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                      QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                      QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")}),
    };
    for (const QString& failure : steps_failed)
        if (!failure.isEmpty()) {
            pki.error = failure;
            return pki;
        }
    const QDir folder(dir);
    pki.ca_cert = folder.filePath(QStringLiteral("ca.pem"));
    pki.other_ca_cert = folder.filePath(QStringLiteral("other_ca.pem"));
    pki.server_cert = folder.filePath(QStringLiteral("server.pem"));
    pki.server_key = folder.filePath(QStringLiteral("server.key"));
    return pki;
}

HttpsTestServer::HttpsTestServer(const TestPki& pki, QObject* parent) : QObject(parent), server_(new QSslServer(this))
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pki.server_cert);
    QFile key_file(pki.server_key);
    if (certificates.isEmpty() || !key_file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read the server's certificate or key");
        return;
    }
    configuration.setLocalCertificate(certificates.front());
    configuration.setPrivateKey(QSslKey(key_file.readAll(), QSsl::Ec));
    // Clients are not asked for a certificate of their own; this has no effect on how a client
    // checks the server's.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_->setSslConfiguration(configuration);
    // One signal may stand for several waiting connections, so the loop takes them until
    // nextPendingConnection() returns null.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
}

HttpsTestServer::~HttpsTestServer() = default;

bool HttpsTestServer::listen()
{
    // A failure in the constructor surfaces here, and error_ keeps its text for errorString().
    if (!error_.isEmpty())
        return false;
    if (!server_->listen(QHostAddress::LocalHost)) {
        error_ = server_->errorString();
        return false;
    }
    return true;
}

QString HttpsTestServer::base_url() const
{
    // The port is chosen by the system during listen(), so the address is usable only after that
    // call has succeeded.
    return QStringLiteral("https://127.0.0.1:%1").arg(server_->serverPort());
}

void HttpsTestServer::answer(int status, const QByteArray& body)
{
    // Also ends an earlier hang(), so a test can go from silence to replies on the same server.
    hang_ = false;
    status_ = status;
    body_ = body;
}

void HttpsTestServer::hang()
{
    hang_ = true;
}

void HttpsTestServer::serve(QSslSocket* socket)
{
    socket->setParent(this);
    // The buffer belongs to this connection and is shared with the handler, since a request head
    // may arrive over several readyRead signals.
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, head] {
        head->append(socket->readAll());
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Recorded before the hang_ check, so tests can also see requests that get no reply.
        requests << head->left(end);
        head->clear();
        if (hang_)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + " Test\r\n" +
                           "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body_.size()) +
                           "\r\nConnection: close\r\n\r\n" + body_;
        socket->write(reply);
        // Closes only after the pending reply has been written; disconnected then schedules the
        // socket's deletion.
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

}  // namespace celanto::test

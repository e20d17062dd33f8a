#pragma once

// A real HTTPS server on 127.0.0.1 for the update-service tests, with a
// certificate authority and a server certificate made by the openssl program
// for each test run.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QSslServer;
class QSslSocket;

namespace celanto::test {

// A certificate authority, a server certificate it signed for 127.0.0.1 and
// localhost, and a second authority that signed nothing the server uses.
struct TestPki {
    QString ca_cert;
    QString server_cert;
    QString server_key;
    QString other_ca_cert;
    QString error;  // why generation failed; empty on success

    // Runs openssl in dir; every file lands there.
    static TestPki generate(const QString& dir);
};

class HttpsTestServer : public QObject {
    Q_OBJECT
public:
    explicit HttpsTestServer(const TestPki& pki, QObject* parent = nullptr);
    ~HttpsTestServer() override;

    // Listens on a free port of 127.0.0.1; false, with errorString(), when it
    // cannot.
    bool listen();
    QString errorString() const { return error_; }
    // "https://127.0.0.1:{port}", the service base address.
    QString base_url() const;

    // Every request after this gets this answer.
    void answer(int status, const QByteArray& body);
    // Every request after this is read and never answered.
    void hang();

    // The head (request line and headers) of every request read so far.
    QList<QByteArray> requests;

private:
    void serve(QSslSocket* socket);

    QSslServer* server_;
    QString error_;
    bool hang_ = false;
    int status_ = 200;
    QByteArray body_;
};

}  // namespace celanto::test

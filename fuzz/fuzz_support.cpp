/*
 * Sets up the process once and serves each input with file writing and cutting, where a failed
 * write or a missing scratch folder ends in the same abort as a broken property.
 */
#include "fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace celanto::fuzz {

namespace {

void drop_message(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void start(int* argc, char*** argv)
{
    // Installed before the application exists, so that messages from its construction are dropped
    // too.
    qInstallMessageHandler(drop_message);
    // QCoreApplication keeps a reference to argc: libFuzzer's and the replay
    // driver's live as long as the process.
    static QCoreApplication application(*argc, *argv);
    (void)scratch_folder();
}

const QString& scratch_folder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/celanto-fuzz-XXXXXX"));
    static const QString path = folder.path();
    if (!folder.isValid())
        fail("no scratch folder");
    return path;
}

void write_file(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        fail("cannot write a scratch file");
}

QList<QByteArrayView> split(QByteArrayView data, char separator, qsizetype max_parts)
{
    QList<QByteArrayView> parts;
    // With max_parts 2, "a,b,c" cut at commas gives "a" and "b,c"; empty data gives one empty
    // part, so callers may take the first unasked. The parts are views into the caller's bytes,
    // which must outlive them.
    while (parts.size() + 1 < max_parts) {
        const qsizetype at = data.indexOf(separator);
        if (at < 0)
            break;
        parts << data.first(at);
        data = data.sliced(at + 1);
    }
    parts << data;
    return parts;
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace celanto::fuzz

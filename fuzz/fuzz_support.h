#pragma once

// What the fuzz targets share: Qt set up once and kept quiet, a scratch
// folder of the process, inputs cut into parts, and the check that turns a
// broken property into a crash the fuzzer keeps.

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// Both are defined by every target; libFuzzer's main or the replay driver
// calls them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace celanto::fuzz {

// Creates the application object the code expects and drops Qt's messages:
// the code logs every refusal, and a line per input would bury the fuzzer's
// report. Call from LLVMFuzzerInitialize.
void start(int* argc, char*** argv);

// An empty folder of this process under the temporary folder, removed when
// the process ends normally.
const QString& scratch_folder();

// Writes bytes as the whole content of path. A failure here is the harness's,
// not the code's: it ends the process with a message.
void write_file(const QString& path, QByteArrayView bytes);

// data cut at each separator, into at most max_parts parts; the last part
// keeps the rest, separators included.
QList<QByteArrayView> split(QByteArrayView data, char separator, qsizetype max_parts);

// Ends the process (SIGABRT) with what did not hold, so that libFuzzer keeps
// the input and the replay test fails on it.
[[noreturn]] void fail(const char* what);
inline void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

}  // namespace celanto::fuzz

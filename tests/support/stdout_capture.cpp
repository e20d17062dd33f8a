/*
 * Points the standard output descriptor at a temporary file and later reads that file back.
 */
#include "tests/support/stdout_capture.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace celanto::test {

StdoutCapture::StdoutCapture()
{
#ifdef Q_OS_UNIX
    // Sends out text buffered earlier, which would otherwise end up in the capture.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDOUT_FILENO);
#endif
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

QByteArray StdoutCapture::finish()
{
#ifdef Q_OS_UNIX
    // file_ is null once finished, so a later call, the destructor's included, just returns the
    // same text.
    if (file_) {
        // Must come before the descriptor is put back, or the last buffered output would miss the
        // file.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::rewind(file_);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text_.append(buffer, qsizetype(n));
        std::fclose(file_);
        file_ = nullptr;
    }
#endif
    return text_;
}

}  // namespace celanto::test

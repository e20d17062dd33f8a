#pragma once

#include <QByteArray>

#include <cstdio>

namespace celanto::test {

// Collects what the process prints on standard output while it lives, or
// until finish(). Unix only: elsewhere nothing is collected.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Puts standard output back and returns what was printed.
    QByteArray finish();

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    QByteArray text_;
};

}  // namespace celanto::test

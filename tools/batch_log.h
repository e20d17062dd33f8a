#pragma once

// The run log of celanto-batch (--log): one JSON line per input, appended.
// Several commands may share one log on the same machine (the shards of a
// list): the file is opened for appending and each line goes out in a single
// write, which the system keeps whole. On a network file system appends from
// several machines may still interleave: each machine keeps its own log
// there. Lines carry counts, page numbers and file names, never a value.

#include <QByteArray>
#include <QString>

namespace celanto::batch {

class RunLog {
public:
    RunLog() = default;
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Opens or creates path for appending. Returns why it cannot, or an
    // empty text.
    [[nodiscard]] QString open(const QString& path);
    bool is_open() const { return descriptor_ >= 0; }

    // Appends line, which must end with its line break, in one write.
    // Returns why it was not written whole, or an empty text.
    [[nodiscard]] QString append(const QByteArray& line);

private:
    int descriptor_ = -1;
};

}  // namespace celanto::batch

#pragma once

// What celanto-batch tells the user on standard error: progress, warnings,
// failures and the log. On a terminal the progress is one line redrawn in
// place, a bar with page counts; otherwise it is plain lines, so that a log
// file stays readable. Only counts, page numbers, file names and reasons are
// written here, never a detected value or a page's text.

#include <QString>
#include <QtGlobal>

#include <mutex>

namespace celanto::batch {

class BatchConsole {
public:
    BatchConsole(bool quiet, bool terminal);
    // A console for one input, passing everything on to main until cut off:
    // an input given up may go on working for a while, and must not speak
    // for the input after it.
    explicit BatchConsole(BatchConsole* main);

    // From now on, nothing said here reaches the main console.
    void cut_off();

    static bool standard_error_is_terminal();

    // Sends every log record through this console, so that a log line never
    // lands in the middle of the progress bar. The console must outlive the
    // log's use. With quiet, information records are dropped.
    void install_as_log();

    // The file now being worked on; index from 1.
    void begin_file(int index, int count, const QString& name);
    // Pages done in a stage of the current file. Any thread; a count lower
    // than one already shown for the stage is dropped.
    void stage_progress(const QString& stage, int done, int total);
    // A progress line about the current file; dropped with quiet.
    void note(const QString& text);
    // A line shown even with quiet: warnings, failures, the final count.
    void message(const QString& line);

    void log(QtMsgType type, const QString& message);

private:
    void write_line(const QString& line);
    void clear_bar();
    QString file_prefix() const;

    const bool quiet_;
    const bool terminal_;
    BatchConsole* const main_ = nullptr;
    bool cut_off_ = false;
    std::mutex mutex_;  // log records also come from analysis workers
    bool bar_shown_ = false;
    int file_index_ = 0;
    int file_count_ = 0;
    QString file_name_;
    QString last_stage_;
    int last_done_ = -1;
    int last_step_ = -1;
};

}  // namespace celanto::batch

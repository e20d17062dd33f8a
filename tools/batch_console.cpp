/*
 * Writes progress, notes, messages and log records to standard error, keeping text from several
 * threads apart. A console either writes by itself or, when built on a main console, hands its
 * calls over to that one. The main console holds the current file, so begin_file has to come
 * before the progress and notes of that file. One mutex guards this state together with the
 * writing, and a line that follows a drawn bar wipes the bar first.
 */
#include "tools/batch_console.h"

#include "base/logging.h"

#include <QDateTime>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace celanto::batch {

namespace {

constexpr int BAR_WIDTH = 24;
constexpr int NAME_WIDTH = 32;
// Plain progress lines come at every tenth of a stage.
constexpr int PLAIN_STEPS = 10;

BatchConsole* log_console = nullptr;

void route_log_record(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (log_console)
        log_console->log(type, message);
}

void write_raw(const QString& text)
{
    // The size passed on is in bytes, after conversion: the ellipsis that elided adds is one
    // character but three bytes.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString elided(const QString& name)
{
    if (name.size() <= NAME_WIDTH)
        return name;
    // A name of 40 characters becomes its first 31 and the ellipsis, 32 in all.
    return name.left(NAME_WIDTH - 1) + QStringLiteral("…");
}

}  // namespace

BatchConsole::BatchConsole(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal) {}

BatchConsole::BatchConsole(BatchConsole* main) : quiet_(main->quiet_), terminal_(main->terminal_), main_(main) {}

void BatchConsole::cut_off()
{
    // Taken, so that a line being passed on is through before this returns.
    std::lock_guard<std::mutex> guard(mutex_);
    cut_off_ = true;
}

bool BatchConsole::standard_error_is_terminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void BatchConsole::install_as_log()
{
    // Set before the handler goes in, so that no record finds a null pointer and is dropped.
    log_console = this;
    qInstallMessageHandler(route_log_record);
}

void BatchConsole::begin_file(int index, int count, const QString& name)
{
    std::lock_guard<std::mutex> guard(mutex_);
    file_index_ = index;
    file_count_ = count;
    file_name_ = name;
    // Without this, the next file's first count in the same stage would be dropped as going back.
    last_stage_.clear();
    last_done_ = -1;
    last_step_ = -1;
}

QString BatchConsole::file_prefix() const
{
    // The name goes in last, so that a "%1" inside it is not taken for a place to fill.
    return QStringLiteral("[%1/%2] %3").arg(file_index_).arg(file_count_).arg(file_name_);
}

void BatchConsole::stage_progress(const QString& stage, int done, int total)
{
    if (quiet_)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (main_) {
        if (!cut_off_)
            main_->stage_progress(stage, done, total);
        return;
    }
    // Workers report their pages in any order: the count never goes back.
    if (stage == last_stage_ && done < last_done_)
        return;
    const bool new_stage = stage != last_stage_;
    last_stage_ = stage;
    last_done_ = done;
    const QString pages = QStringLiteral("%1/%2 pagine").arg(done).arg(total);
    if (terminal_) {
        // 5 of 20 pages fill 5 * 24 / 20 = 6 cells; a stage without pages gets a full bar.
        const int filled = total > 0 ? int(qint64(done) * BAR_WIDTH / total) : BAR_WIDTH;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(BAR_WIDTH - filled, QLatin1Char('-'));
        const QString prefix = QStringLiteral("[%1/%2] %3").arg(file_index_).arg(file_count_).arg(elided(file_name_));
        // Carriage return, the line, then "erase to the end of the line".
        write_raw(QStringLiteral("\r%1  %2 [%3] %4\x1b[K").arg(prefix, stage, bar, pages));
        bar_shown_ = true;
        return;
    }
    // 6 and 7 of 20 pages both give step 3, so the second is not printed; 8 gives step 4 and is. A
    // new stage prints whatever its step.
    const int step = total > 0 ? int(qint64(done) * PLAIN_STEPS / total) : PLAIN_STEPS;
    if (!new_stage && step <= last_step_)
        return;
    last_step_ = step;
    write_raw(QStringLiteral("%1: %2 %3\n").arg(file_prefix(), stage, pages));
}

void BatchConsole::note(const QString& text)
{
    if (quiet_)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (main_) {
        if (!cut_off_)
            main_->note(text);
        return;
    }
    write_line(file_prefix() + QStringLiteral(": ") + text);
}

void BatchConsole::message(const QString& line)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (main_) {
        if (!cut_off_)
            main_->message(line);
        return;
    }
    write_line(line);
}

void BatchConsole::log(QtMsgType type, const QString& message)
{
    if (type == QtDebugMsg || (quiet_ && type == QtInfoMsg))
        return;
    const QString line = format_log_line(QDateTime::currentDateTime(), type, message);
    std::lock_guard<std::mutex> guard(mutex_);
    write_line(line);
}

// Call with mutex_ held. The mutex is not recursive, so locking it again here would block the
// caller.
void BatchConsole::write_line(const QString& line)
{
    // The bar comes back with the next progress update.
    clear_bar();
    write_raw(line + QLatin1Char('\n'));
}

void BatchConsole::clear_bar()
{
    if (!bar_shown_)
        return;
    write_raw(QStringLiteral("\r\x1b[K"));
    bar_shown_ = false;
}

}  // namespace celanto::batch

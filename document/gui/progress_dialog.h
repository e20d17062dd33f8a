#pragma once

// The modal window that accompanies an analysis run: pages processed, a
// percentage, the remaining time, and cancelling.

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <mutex>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace celanto {

class Prompts;

// "{percent}%" as whole numbers, 100 when there are no pages.
int progress_percent(int processed, int total_pages);
// "Tempo rimanente: ~{s}s" up to 60 s, "~{m}m {s}s" above.
QString remaining_time_text(double estimate_seconds);

class ProgressDialog : public QDialog {
    Q_OBJECT

public:
    ProgressDialog(QWidget* parent, int total_pages, Prompts& prompts);

    // What a confirmed cancel does: stop the run, whose workers end after
    // their current page. The window stays open until finish().
    void set_cancel_action(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    void start();
    // Any thread: counts one page and posts the display update.
    void increment_progress();
    void on_cancel();
    // Whether the cancel question is open. It runs an event loop of its own,
    // inside on_cancel: until it is answered the run must not finish, as
    // finishing deletes this window under the question.
    bool asking() const { return asking_; }
    // Releases the grab and closes the window for good.
    void finish();

    int total_pages() const { return total_pages_; }
    int processed_count() const;

signals:
    // Queued to the dialog's own thread, which alone changes the widgets.
    // Emitted on the counting thread under the dialog's lock, in the order
    // of the counts: a slot run in place must not call back into the dialog.
    void page_counted(int count);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape asks too

private:
    void update_display(int count);

    Prompts& prompts_;
    int total_pages_;
    std::function<void()> cancel_;
    mutable std::mutex mutex_;
    int processed_count_ = 0;
    std::optional<QElapsedTimer> start_time_;
    bool finished_ = false;
    bool asking_ = false;

    QLabel* status_label_;
    QProgressBar* bar_;
    QLabel* percent_label_;
    QLabel* count_label_;
    QPushButton* cancel_button_;
};

}  // namespace celanto

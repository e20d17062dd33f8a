/*
 * Shows how far a run over a document's pages has got and lets the user ask to stop it. Worker
 * threads bump a mutex-guarded counter, and each new count is queued to the dialog's thread, where
 * the bar, the labels and the time estimate are redrawn from it. The cancel button, the title bar
 * and Escape all lead to the same question, and a yes calls the stored cancel action but leaves
 * the window up. Only finish() sets the flag that lets the window close.
 */
#include "document/gui/progress_dialog.h"

#include "widgets/prompts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace celanto {

// The division truncates, so 2 of 3 pages gives 66, and 100 appears only once the count reaches
// the total. Multiplying in 64 bits keeps a large page count from overflowing int.
int progress_percent(int processed, int total_pages)
{
    if (total_pages == 0)
        return 100;
    return int((qint64(processed) * 100) / total_pages);
}

// Fractions are cut, not rounded: 125.7 gives 2m 5s. Exactly 60 still takes the short form,
// "~60s".
QString remaining_time_text(double estimate_seconds)
{
    if (estimate_seconds > 60) {
        const int minutes = int(estimate_seconds / 60);
        const int seconds = int(estimate_seconds - minutes * 60.0);
        return QStringLiteral("Tempo rimanente: ~%1m %2s").arg(minutes).arg(seconds);
    }
    return QStringLiteral("Tempo rimanente: ~%1s").arg(int(estimate_seconds));
}

ProgressDialog::ProgressDialog(QWidget* parent, int total_pages, Prompts& prompts)
    : QDialog(parent), prompts_(prompts), total_pages_(total_pages)
{
    setObjectName(QStringLiteral("progress_dialog"));
    setWindowTitle(QStringLiteral("Analisi in corso..."));
    setFixedSize(500, 200);
    // Input to the other windows is blocked, yet show() below returns at once, so the caller can
    // go on to start the run.
    setWindowModality(Qt::ApplicationModal);

    const QFont status_font(QStringLiteral("Segoe UI"), 10);
    const QFont small_font(QStringLiteral("Segoe UI"), 9);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    status_label_ = new QLabel(QStringLiteral("Inizializzazione..."), this);
    status_label_->setObjectName(QStringLiteral("progress_status"));
    status_label_->setFont(status_font);
    layout->addWidget(status_label_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setFixedWidth(400);
    // With no pages the range is 0 to 0, which Qt draws as a busy indicator instead of an empty
    // bar.
    bar_->setRange(0, std::max(total_pages, 0));
    bar_->setValue(0);
    bar_->setTextVisible(false);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    percent_label_ = new QLabel(QStringLiteral("0%"), this);
    percent_label_->setObjectName(QStringLiteral("progress_percent"));
    percent_label_->setFont(small_font);
    layout->addWidget(percent_label_, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    count_label_ = new QLabel(QStringLiteral("0 / %1 pagine elaborate").arg(total_pages), this);
    count_label_->setObjectName(QStringLiteral("progress_count"));
    count_label_->setFont(small_font);
    count_label_->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(count_label_, 0, Qt::AlignHCenter);
    layout->addSpacing(15);

    cancel_button_ = new QPushButton(QStringLiteral("Annulla"), this);
    cancel_button_->setObjectName(QStringLiteral("progress_cancel"));
    // Push buttons in a dialog are auto-default, so without this Enter could trigger the cancel
    // question.
    cancel_button_->setAutoDefault(false);
    layout->addWidget(cancel_button_, 0, Qt::AlignHCenter);
    connect(cancel_button_, &QPushButton::clicked, this, &ProgressDialog::on_cancel);
    // Pages are counted on the workers. The count travels as a copy through
    // the queue, so a worker hands over nothing that this thread reads in
    // place; an update still queued when the dialog goes is dropped with it.
    connect(
        this, &ProgressDialog::page_counted, this,
        [this](int count) {
            // A count queued before finish() may be delivered after it and is ignored.
            if (!finished_)
                update_display(count);
        },
        Qt::QueuedConnection);

    show();
}

void ProgressDialog::start()
{
    start_time_.emplace();
    start_time_->start();
}

int ProgressDialog::processed_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return processed_count_;
}

void ProgressDialog::increment_progress()
{
    // Posted under the lock, so that the counts reach the window in the order
    // they were counted: a later page never shows before an earlier one.
    std::lock_guard<std::mutex> lock(mutex_);
    emit page_counted(++processed_count_);
}

void ProgressDialog::update_display(int count)
{
    bar_->setValue(count);
    percent_label_->setText(QStringLiteral("%1%").arg(progress_percent(count, total_pages_)));
    count_label_->setText(QStringLiteral("%1 / %2 pagine elaborate").arg(count).arg(total_pages_));
    // Without a started clock or a counted page there is no average to work from. For example, 10
    // of 40 pages in 20 s is 2 s per page, so the 30 left are put at 60 s.
    if (start_time_ && count > 0) {
        const double elapsed = double(start_time_->nsecsElapsed()) / 1e9;
        const double per_page = elapsed / count;
        const int remaining = std::max(0, total_pages_ - count);
        status_label_->setText(QStringLiteral("Elaborazione in corso... ") + remaining_time_text(remaining * per_page));
    } else {
        status_label_->setText(QStringLiteral("Elaborazione in corso..."));
    }
}

void ProgressDialog::on_cancel()
{
    // The title bar's close button can ask again while the question is open.
    if (finished_ || asking_)
        return;
    // Set before the question opens, because its event loop can deliver another close or Escape to
    // this method while the first call is still waiting.
    asking_ = true;
    const bool confirmed =
        prompts_.ask_yes_no(this, QStringLiteral("Conferma Annullamento"),
                            QStringLiteral("Vuoi davvero interrompere l'analisi?\nLe pagine non ancora lette non "
                                           "potranno essere salvate in chiaro."));
    asking_ = false;
    if (!confirmed)
        return;
    // The action is optional, and calling an empty std::function would throw.
    if (cancel_)
        cancel_();
    status_label_->setText(QStringLiteral("Annullamento in corso..."));
    cancel_button_->setEnabled(false);
}

void ProgressDialog::finish()
{
    // The flag must come before close(), as closeEvent() refuses and asks the question while it is
    // unset.
    finished_ = true;
    close();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        event->accept();
        return;
    }
    event->ignore();
    on_cancel();
}

void ProgressDialog::reject()
{
    if (finished_)
        QDialog::reject();
    else
        on_cancel();
}

}  // namespace celanto

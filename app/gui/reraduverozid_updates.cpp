// The update check and the OCR engine notices, which live in the update
// notifier.

#include "app/gui/reraduverozid.h"

#include "app/gui/update_notifier.h"

namespace celanto {

void RERAduverozid::check_updates(bool silent)
{
    updates_->check_updates(silent);
}

void RERAduverozid::on_check_updates_click()
{
    updates_->check_updates(false);
}

void RERAduverozid::_set_update_label(const QString& text, const std::optional<QString>& url)
{
    updates_->set_update_label(text, url);
}

void RERAduverozid::_show_update_notice(const QString& latest)
{
    updates_->show_update_notice(latest);
}

void RERAduverozid::open_url(const QString& address)
{
    updates_->open_url(address);
}

void RERAduverozid::_open_tesseract_download()
{
    updates_->open_tesseract_download();
}

void RERAduverozid::_exit_app()
{
    updates_->exit_app();
}

}  // namespace celanto

#pragma once

// The window's side of the update service: the update link in the status
// bar, the silent check after start-up and the manual one on a click, the
// new-version notice, and the OCR engine notices at start-up (missing, or not
// the version the service asks for). Every request returns at once; its
// answer is handled when it arrives.

#include "base/environment.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace celanto {

class AppExit;
class ClickableLabel;
class Desktop;
class Prompts;
class UpdateService;
struct ServiceReply;

class UpdateNotifier : public QObject {
    Q_OBJECT

public:
    // A child of window, on which the notices and boxes are shown and which
    // "Esci" hides. prompts, desktop, app_exit and environment must outlive
    // it.
    UpdateNotifier(QWidget& window, Prompts& prompts, Desktop& desktop, AppExit& app_exit,
                   const Environment& environment);
    ~UpdateNotifier() override;

    // Asks the update service for the latest version and returns at once; the
    // answer is handled when it arrives or its time-out passes. A newer
    // version sets the label and shows the notice, silent or not; otherwise a
    // manual check (silent false) says what it found in a box. While a manual
    // check waits, the label reads "Verifica in corso…" under a busy cursor.
    // One check at a time: a click while the silent one waits makes its
    // answer a manual one.
    void check_updates(bool silent);
    // Whether a check is waiting for its answer.
    bool update_check_running() const { return update_check_running_; }
    // The client of every request to the update service.
    const UpdateService& update_service() const { return *update_service_; }

    // The update link, created on first use; a click then opens url when
    // given, otherwise starts a manual update check.
    ClickableLabel* set_update_label(const QString& text, const std::optional<QString>& url = std::nullopt);
    void show_update_notice(const QString& latest);
    // Opens an address in the browser; a browser that cannot be started is
    // not reported.
    void open_url(const QString& address);

    // installed is the engine's version text, or nullopt when it could not be
    // run. A missing engine gets its notice 300 ms from now (after the silent
    // update check has started). The required versions are asked for without
    // waiting; when they arrive, a required engine version that differs from
    // the installed one is printed and gets its notice.
    void start_engine_check(const std::optional<QString>& installed);
    // The engine version the update service asks for, trimmed; empty until
    // it has answered, or when it gave none.
    const QString& required_tesseract_version() const { return required_tesseract_version_; }
    void show_tesseract_missing_notice();
    void show_tesseract_outdated_notice(const QString& installed, const QString& required);
    void open_tesseract_download();
    // Hides the window without its close handler (the window state is not
    // saved, nothing is asked) and ends the program with status 0.
    void exit_app();

private:
    void finish_update_check(const ServiceReply& reply);
    void set_update_check_busy(bool busy);

    QWidget& window_;
    Prompts& prompts_;
    Desktop& desktop_;
    AppExit& app_exit_;
    const Environment& environment_;
    UpdateService* update_service_ = nullptr;
    ClickableLabel* update_label_ = nullptr;
    // Click action of update_label, replaced by set_update_label.
    std::optional<QString> update_label_url_;
    bool update_check_running_ = false;
    bool update_check_silent_ = true;
    bool update_busy_cursor_ = false;
    QString required_tesseract_version_;
};

}  // namespace celanto

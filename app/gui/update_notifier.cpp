/*
 * Carries update checks and OCR engine checks from request to what the user sees. check_updates
 * starts a request, and finish_update_check turns its answer into a label text, a notice, a box or
 * only a log line, depending on whether the check still counts as silent by then. The running,
 * silent and busy flags link the two, so that one request waits at a time and the busy cursor is
 * set and restored in pairs. The engine check goes through the same service object but uses none
 * of those flags.
 */
#include "app/gui/update_notifier.h"

#include "app/gui/app_exit.h"
#include "app/gui/clickable_label.h"
#include "widgets/desktop.h"
#include "widgets/prompts.h"
#include "app/gui/startup.h"
#include "document/tesseract_setup.h"
#include "app/update_service.h"
#include "document/gui/notice_dialog.h"

#include <QApplication>
#include <QDebug>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <new>

namespace celanto {

namespace {

// Set after a check that found nothing newer or failed, without an address, so that a click on it
// starts a manual check.
const QString IDLE_LABEL = QStringLiteral("Verifica aggiornamenti");
const QString BUSY_LABEL = QStringLiteral("Verifica in corso…");
const QString NEW_VERSION_TITLE = QStringLiteral("Aggiornamento disponibile");
// After the silent update check, which the window registers with the same
// delay when it is built.
constexpr int ENGINE_NOTICE_DELAY_MS = 300;

}  // namespace

UpdateNotifier::UpdateNotifier(QWidget& window, Prompts& prompts, Desktop& desktop, AppExit& app_exit,
                               const Environment& environment)
    : QObject(&window)
    , window_(window)
    , prompts_(prompts)
    , desktop_(desktop)
    , app_exit_(app_exit)
    , environment_(environment)
    , update_service_(new UpdateService(environment, this))
{
}

// Touches only the busy flag and the cursor, not the label, which may already be gone while the
// window deletes its children.
UpdateNotifier::~UpdateNotifier()
{
    // A manual update check still waiting leaves no busy cursor behind.
    set_update_check_busy(false);
}

// ---------------------------------------------------------------------------
// Update check

void UpdateNotifier::open_url(const QString& address)
{
    desktop_.open_url(address);
}

ClickableLabel* UpdateNotifier::set_update_label(const QString& text, const std::optional<QString>& url)
{
    // Created without a parent: the caller that places the label in the window gives it its owner.
    if (!update_label_) {
        update_label_ = new ClickableLabel;
        update_label_->setObjectName(QStringLiteral("update_label"));
        update_label_->setCursor(Qt::PointingHandCursor);
        // A link in the link colour of the theme in effect.
        update_label_->setForegroundRole(QPalette::Link);
        // Connected once. The handler reads update_label_url_ at the time of the click, so later
        // calls change the action just by replacing that value.
        connect(update_label_, &ClickableLabel::clicked, this, [this] {
            if (update_label_url_)
                open_url(*update_label_url_);
            else
                check_updates(false);
        });
    }
    update_label_->setText(text);
    // A call without url clears an earlier address, which turns a download link back into a label
    // that starts a check.
    update_label_url_ = url;
    return update_label_;
}

void UpdateNotifier::set_update_check_busy(bool busy)
{
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Without
    // this return, the destructor running after a finished check would restore a cursor that this
    // object did not set.
    if (busy == update_busy_cursor_)
        return;
    update_busy_cursor_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        set_update_label(BUSY_LABEL);
    } else {
        // The label still shows the busy text here; finish_update_check sets the final text on
        // each of its paths.
        QApplication::restoreOverrideCursor();
    }
}

void UpdateNotifier::check_updates(bool silent)
{
    if (update_check_running_) {
        // No second request is sent: only the flag changes, and finish_update_check reads it when
        // the answer comes. A further click finds the flag already false and has no effect.
        if (!silent && update_check_silent_) {
            update_check_silent_ = false;
            set_update_check_busy(true);
        }
        return;
    }
    // Set before the request goes out, so that the state is complete whenever the answer is
    // handled.
    update_check_running_ = true;
    update_check_silent_ = silent;
    if (!silent)
        set_update_check_busy(true);
    update_service_->get(UPDATE_CHECK_TIMEOUT_MS, this,
                         [this](const ServiceReply& reply) { finish_update_check(reply); });
}

void UpdateNotifier::finish_update_check(const ServiceReply& reply)
{
    // Copied before the reset below, as the rest of the method needs the mode of this check. With
    // the flags cleared before any box, a check asked for while a box is open is not refused as
    // already running.
    const bool silent = update_check_silent_;
    update_check_running_ = false;
    update_check_silent_ = true;
    // The cursor and the label come back before any box is shown.
    set_update_check_busy(false);

    // Two kinds of failure share the end of this method: a failed request keeps reply.error, and
    // an answer without a version takes latest.error.
    QString error = reply.error;
    if (reply.ok) {
        const LatestVersion latest = latest_version_from_reply(reply.body);
        if (latest.version) {
            const QString remote = remote_version_of(*latest.version);
            if (_is_newer_version(remote, VERSION_NUMBER)) {
                // With remote "2.1" judged newer, the label reads "Aggiornamento disponibile: 2.1"
                // and a click opens the download address instead of starting another check.
                set_update_label(QStringLiteral("Aggiornamento disponibile: %1").arg(remote),
                                 environment_.services.update_download_url);
                // show_update_notice itself handles only a failed allocation; another standard
                // exception from it ends here, in a plain box with the same two versions.
                try {
                    show_update_notice(remote);
                } catch (const std::exception&) {
                    prompts_.information(&window_, NEW_VERSION_TITLE,
                                         QStringLiteral("Versione installata: %1\nVersione disponibile: %2")
                                             .arg(VERSION_NUMBER, remote));
                }
                return;
            }
            set_update_label(IDLE_LABEL);
            if (!silent)
                prompts_.information(
                    &window_, QStringLiteral("Aggiornamenti"),
                    QStringLiteral("Nessun aggiornamento disponibile.\nVersione installata: %1").arg(VERSION_NUMBER));
            return;
        }
        error = latest.error;
    }
    qDebug().noquote() << QStringLiteral("check_updates failed: %1").arg(error);
    // A silent failure also resets the label, but leaves no trace for the user beyond that: the
    // reason goes to the log alone.
    set_update_label(IDLE_LABEL);
    if (!silent)
        prompts_.warning(&window_, QStringLiteral("Verifica aggiornamenti"),
                         QStringLiteral("Impossibile controllare aggiornamenti:\n%1").arg(error));
}

void UpdateNotifier::show_update_notice(const QString& latest)
{
    const QString message = QStringLiteral("È disponibile una nuova versione di Celanto.\n\n"
                                           "Versione installata: %1\nVersione disponibile: %2")
                                .arg(VERSION_NUMBER, latest);
    try {
        // Deletes itself when closed.
        new NoticeDialog(&window_, NEW_VERSION_TITLE, message,
                         {{QStringLiteral("Scarica"), [this] { open_url(environment_.services.update_download_url); }},
                          {QStringLiteral("Chiudi"), nullptr}});
    } catch (const std::bad_alloc&) {
        prompts_.information(&window_, NEW_VERSION_TITLE, message);
    }
}

// ---------------------------------------------------------------------------
// OCR engine check

void UpdateNotifier::start_engine_check(const std::optional<QString>& installed)
{
    // installed is captured by value, as the caller's reference may no longer be valid when the
    // answer arrives.
    update_service_->get_backend_required_versions(this, [this, installed](const RequiredVersions& required) {
        // Stored before the comparison, so that required_tesseract_version() gives the answer even
        // when no notice follows.
        required_tesseract_version_ = required.tesseract_version.trimmed();
        if (compare_engine_versions(installed, required_tesseract_version_) != EngineCheck::VersionMismatch)
            return;
        print_line(QStringLiteral("⚠️ Versione Tesseract diversa da quella prevista (%1)")
                       .arg(required_tesseract_version_));
        // Reading *installed relies on compare_engine_versions returning VersionMismatch only when
        // installed holds a value.
        show_tesseract_outdated_notice(*installed, required_tesseract_version_);
    });
    // A missing engine is reported without waiting for the service. The timer is bound to this
    // object, so nothing is shown if it is destroyed within the 300 ms.
    if (!installed)
        QTimer::singleShot(ENGINE_NOTICE_DELAY_MS, this, [this] { show_tesseract_missing_notice(); });
}

void UpdateNotifier::show_tesseract_missing_notice()
{
    new NoticeDialog(&window_, QStringLiteral("Tesseract non è installato"),
                     QStringLiteral("Per utilizzare l'OCR (scansioni/immagini) è necessario installare Tesseract "
                                    "OCR.\n\nPuoi comunque usare l'app per PDF con testo selezionabile.\nInstalla "
                                    "Tesseract e riavvia l'applicazione."),
                     {{QStringLiteral("Scarica Tesseract"), [this] { open_tesseract_download(); }},
                      {QStringLiteral("Esci"), [this] { exit_app(); }}});
}

void UpdateNotifier::show_tesseract_outdated_notice(const QString& installed, const QString& required)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the installed version
    // text would not be taken for a placeholder.
    new NoticeDialog(&window_, QStringLiteral("Versione Tesseract non aggiornata"),
                     QStringLiteral("Hai installato Tesseract %1, ma è richiesta la versione %2.\n\nSi consiglia di "
                                    "scaricare e installare la versione aggiornata per garantire compatibilità e "
                                    "risultati ottimali.")
                         .arg(installed, required),
                     {{QStringLiteral("Scarica Tesseract"), [this] { open_tesseract_download(); }},
                      {QStringLiteral("Ignora"), nullptr}});
}

void UpdateNotifier::open_tesseract_download()
{
    desktop_.open_url(environment_.services.tesseract_download_url);
}

void UpdateNotifier::exit_app()
{
    // hide(), not close(): the close handler, which asks about an unsaved
    // review and keeps the window state, must not run.
    window_.hide();
    app_exit_.quit(0);
}

}  // namespace celanto

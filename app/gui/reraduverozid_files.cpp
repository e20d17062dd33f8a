// The desktop habits around files: the recent-documents list, the folders the
// file dialogs start in, the question before an unsaved review is thrown
// away, and toolbar commands enabled only when they can act.

#include "app/gui/reraduverozid.h"

#include "app/error.h"
#include "app/gui/prompts.h"
#include "app/ui_prefs.h"
#include "document/gui/page_view_panel.h"

#include <QAction>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <functional>

namespace celanto {

namespace {

// The button texts are passed to the prompt as a list and the answer comes back as an index, so
// their order in confirm_discard_review() must match its switch.
const QString UNSAVED_TITLE = QStringLiteral("Revisione non salvata");
const QString UNSAVED_SAVE = QStringLiteral("Salva copia anonimizzata…");
const QString UNSAVED_DISCARD = QStringLiteral("Non salvare");
const QString UNSAVED_CANCEL = QStringLiteral("Annulla");

// Reads the settings file, lets change edit it and writes it back. A failure
// is logged and otherwise ignored: losing a recent-files entry must not get in
// the way of the user's document.
void update_prefs(const QString& path, const std::function<void(UiPrefs&)>& change)
{
    // The settings are read afresh for each change, so an edit to one entry starts from what the
    // file holds now and carries the other settings along.
    UiPrefs prefs = UiPrefs::read(path);
    change(prefs);
    try {
        prefs.write(path);
    } catch (const Error& error) {
        qWarning().noquote() << QStringLiteral("Impostazioni dell'interfaccia non salvate: %1").arg(error.message());
    }
}

}  // namespace

void RERAduverozid::refresh_commands()
{
    // Analysing and saving both need a document that no worker is reading. Their handlers repeat
    // these checks, so the buttons are a hint to the user and not the only guard.
    const bool idle_with_document = pdf_document && !analysis_running();
    analyze_button_->setEnabled(idle_with_document);
    btn_save_->setEnabled(idle_with_document);
    // Undo and clear depend on what the page view holds, not on whether an analysis is running.
    btn_undo_->setEnabled(page_view_->can_undo());
    btn_clear_->setEnabled(page_view_->has_rectangles());
}

// ---------------------------------------------------------------------------
// Recent documents and dialog folders

QStringList RERAduverozid::recent_files() const
{
    // The namespace is spelled out because the member of the same name hides the free function;
    // without it the call would resolve to this method and fail to compile.
    return celanto::recent_files(UiPrefs::read(pref_path));
}

void RERAduverozid::open_recent_file(const QString& path)
{
    // Tested before loading so that a vanished file is taken off the list, instead of ending in an
    // opening error with its entry still there.
    if (!QFileInfo::exists(path)) {
        prompts_.warning(this, QStringLiteral("File non trovato"),
                         QStringLiteral("Il file %1 non esiste più o è stato spostato: viene tolto dall'elenco dei "
                                        "file recenti.")
                             .arg(QDir::toNativeSeparators(path)));
        update_prefs(pref_path, [&](UiPrefs& prefs) { remove_recent_file(prefs, path); });
        return;
    }
    load_pdf_from_path(path);
}

void RERAduverozid::clear_recent_files()
{
    update_prefs(pref_path, [](UiPrefs& prefs) { celanto::clear_recent_files(prefs); });
}

void RERAduverozid::rebuild_recent_menu()
{
    // The menu is rebuilt whole; clear() also deletes the actions the menu owns, so no pointer to
    // an old entry may be kept.
    recent_menu_->clear();
    const QStringList files = recent_files();
    if (files.isEmpty()) {
        // A disabled entry tells the user that the list is empty, where a bare menu would look
        // broken.
        recent_menu_->addAction(QStringLiteral("Nessun file recente"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const QString& file : files) {
        ++number;
        const QFileInfo info(file);
        // "&1 atto.pdf — /home/studio/pratiche": the number is the access
        // key, and an ampersand in a name stays an ampersand.
        QString place = info.fileName() + QStringLiteral(" — ") + QDir::toNativeSeparators(info.absolutePath());
        // Doubled in the name and folder only, before the prefix is added: "Rossi & figli.pdf"
        // becomes "Rossi && figli.pdf" and shows one ampersand, while the one before the number
        // still marks the access key.
        place.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The tenth entry gets 0 as its key (10 % 10), and an eleventh would share 1 with the
        // first. The place is appended after arg(), so a "%1" inside a file name is not taken for
        // a placeholder.
        const QString text = QStringLiteral("&%1 ").arg(number % 10) + place;
        QAction* action = recent_menu_->addAction(text);
        action->setObjectName(QStringLiteral("recent_file_%1").arg(number));
        // The path is captured by value, because the loop reference is gone by the time the entry
        // is clicked.
        connect(action, &QAction::triggered, this, [this, file] { open_recent_file(file); });
    }
    recent_menu_->addSeparator();
    QAction* clear = recent_menu_->addAction(QStringLiteral("Svuota elenco"));
    clear->setObjectName(QStringLiteral("recent_clear"));
    connect(clear, &QAction::triggered, this, &RERAduverozid::clear_recent_files);
}

void RERAduverozid::remember_recent_file(const QString& path)
{
    update_prefs(pref_path, [&](UiPrefs& prefs) { add_recent_file(prefs, path); });
}

void RERAduverozid::remember_folder(const QString& kind, const QString& folder)
{
    update_prefs(pref_path, [&](UiPrefs& prefs) { set_last_folder(prefs, kind, folder); });
}

QString RERAduverozid::remembered_folder(const QString& kind) const
{
    const QString folder = last_folder(UiPrefs::read(pref_path), kind);
    // A folder deleted or unplugged since it was stored comes back as an empty string, which
    // callers treat as nothing remembered.
    return QFileInfo(folder).isDir() ? folder : QString();
}

// ---------------------------------------------------------------------------
// Unsaved review

QByteArray RERAduverozid::review_fingerprint() const
{
    // The digest stands for the user's review: entities with their counts, ticks and rectangles.
    // Anything added to the review that should count as unsaved work must be fed in here too, or
    // closing the window will not ask about it.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        // The zero byte ends each item, so that "ab" followed by "c" does not hash like "a"
        // followed by "bc".
        hash.addData(QByteArrayView("\0", 1));
    };
    for (const auto& [key, entity] : document.found_entities) {
        add(key);
        add(QString::number(entity.count()));
    }
    for (const FlagMap* flags : {&document.anonymization_flags, &document.whitelist_flags, &document.blacklist_flags}) {
        // Marks where each flag map begins, so moving a ticked key from the whitelist to the
        // blacklist changes the digest. Only flags that are on are added: one switched off counts
        // the same as one that is absent.
        add(QStringLiteral("|"));
        for (const auto& [key, on] : *flags)
            if (on)
                add(key);
    }
    // Rectangles go in by page and corners, in list order; page 0 with corners 10,20 and 30,40
    // adds "0 10 20 30 40".
    for (const Rectangle& rectangle : document.rectangles)
        add(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(rectangle.page)
                .arg(rectangle.x1)
                .arg(rectangle.y1)
                .arg(rectangle.x2)
                .arg(rectangle.y2));
    return hash.result();
}

bool RERAduverozid::review_unsaved() const
{
    return pdf_document && review_fingerprint() != saved_review_;
}

bool RERAduverozid::confirm_discard_review()
{
    if (!review_unsaved())
        return true;
    const QString text = QStringLiteral("Le scelte fatte su %1 (entità trovate, spunte, rettangoli) non sono ancora "
                                        "state salvate in una copia anonimizzata.\n\nSe continui andranno perse.")
                             .arg(current_pdf_name.value_or(QString()));
    // The answer is the position in the list: 0 saves, 1 discards, and any other value counts as
    // cancel, so an unexpected answer keeps the review.
    switch (prompts_.choose(this, UNSAVED_TITLE, text, {UNSAVED_SAVE, UNSAVED_DISCARD, UNSAVED_CANCEL})) {
    case 0:
        // This returns nothing, so its success is read from the fingerprint: it marks the review
        // as saved only after the copy has been written.
        generate_anonymized_pdf();
        // A save that was cancelled or failed keeps the document open.
        return !review_unsaved();
    case 1:
        return true;
    default:
        return false;
    }
}

void RERAduverozid::closeEvent(QCloseEvent* event)
{
    if (!confirm_discard_review()) {
        // Ignoring the event keeps the window open; _on_close() must not run before the user has
        // agreed.
        event->ignore();
        return;
    }
    _on_close();
    QMainWindow::closeEvent(event);
}

}  // namespace celanto

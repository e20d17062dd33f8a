/*
 * Keeps the recent-files list and the dialog folders in the settings file, and tells whether the
 * open review has changed since it was last marked as saved. The list and folders are not cached
 * here: reads go back to the file, and changes pass through update_prefs(). For the review,
 * mark_review_saved() stores a fingerprint of the document state and review_unsaved() compares a
 * fresh one with it. mark_review_saved() therefore has to run after a document is opened and after
 * a successful save, or confirm_discard_review() asks about a review that has not changed.
 */
#include "app/gui/recent_documents.h"

#include "base/error.h"
#include "widgets/prompts.h"
#include "app/ui_prefs.h"
#include "document/records.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace celanto {

namespace {

const QString UNSAVED_TITLE = QStringLiteral("Revisione non salvata");
const QString UNSAVED_SAVE = QStringLiteral("Salva copia anonimizzata…");
const QString UNSAVED_DISCARD = QStringLiteral("Non salvare");
const QString UNSAVED_CANCEL = QStringLiteral("Annulla");

// Reads the settings file, lets change edit it and writes it back. A failure
// is logged and otherwise ignored: losing a recent-files entry must not get in
// the way of the user's document.
void update_prefs(const QString& path, const std::function<void(UiPrefs&)>& change)
{
    // The edit starts from what the file holds now, not from a copy read earlier.
    UiPrefs prefs = UiPrefs::read(path);
    change(prefs);
    try {
        prefs.write(path);
    } catch (const Error& error) {
        qWarning().noquote() << QStringLiteral("Impostazioni dell'interfaccia non salvate: %1").arg(error.message());
    }
}

}  // namespace

// The window becomes the QObject parent and so deletes this object. The path is held by reference,
// like the document and the prompts: a temporary string must not be passed, and later changes to
// the caller's string take effect here.
RecentDocuments::RecentDocuments(QWidget& window, const QString& prefs_path, const DocumentState& document,
                                 Prompts& prompts, RecentDocumentsHooks hooks)
    : QObject(&window)
    , window_(window)
    , prefs_path_(prefs_path)
    , document_(document)
    , prompts_(prompts)
    , hooks_(std::move(hooks))
{
}

// ---------------------------------------------------------------------------
// Recent documents and dialog folders

QStringList RecentDocuments::recent_files() const
{
    // The namespace is spelled out because the member of the same name hides the free function.
    return celanto::recent_files(UiPrefs::read(prefs_path_));
}

void RecentDocuments::open_recent_file(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        prompts_.warning(&window_, QStringLiteral("File non trovato"),
                         QStringLiteral("Il file %1 non esiste più o è stato spostato: viene tolto dall'elenco dei "
                                        "file recenti.")
                             .arg(QDir::toNativeSeparators(path)));
        update_prefs(prefs_path_, [&](UiPrefs& prefs) { remove_recent_file(prefs, path); });
        return;
    }
    // The list is left as it is here; recording an opened file is the job of
    // remember_recent_file().
    hooks_.open_document(path);
}

void RecentDocuments::clear_recent_files()
{
    update_prefs(prefs_path_, [](UiPrefs& prefs) { celanto::clear_recent_files(prefs); });
}

void RecentDocuments::remember_recent_file(const QString& path)
{
    update_prefs(prefs_path_, [&](UiPrefs& prefs) { add_recent_file(prefs, path); });
}

QMenu* RecentDocuments::create_recent_menu(QWidget* parent)
{
    recent_menu_ = new QMenu(parent);
    recent_menu_->setObjectName(QStringLiteral("menu_recent"));
    connect(recent_menu_, &QMenu::aboutToShow, this, &RecentDocuments::rebuild_recent_menu);
    return recent_menu_;
}

void RecentDocuments::rebuild_recent_menu()
{
    // The menu owns the actions added below, so clearing it deletes those of the previous showing
    // together with their connections.
    recent_menu_->clear();
    const QStringList files = recent_files();
    if (files.isEmpty()) {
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
        place.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The tenth entry gets the access key 0, since 10 % 10 is 0. The number is filled in
        // before the name is appended, so a "%1" inside a file name stays as it is.
        const QString text = QStringLiteral("&%1 ").arg(number % 10) + place;
        QAction* action = recent_menu_->addAction(text);
        action->setObjectName(QStringLiteral("recent_file_%1").arg(number));
        // The path is captured by value because the local list is gone by the time the action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, file] { open_recent_file(file); });
    }
    recent_menu_->addSeparator();
    QAction* clear = recent_menu_->addAction(QStringLiteral("Svuota elenco"));
    clear->setObjectName(QStringLiteral("recent_clear"));
    connect(clear, &QAction::triggered, this, &RecentDocuments::clear_recent_files);
}

void RecentDocuments::remember_folder(const QString& kind, const QString& folder)
{
    update_prefs(prefs_path_, [&](UiPrefs& prefs) { set_last_folder(prefs, kind, folder); });
}

QString RecentDocuments::remembered_folder(const QString& kind) const
{
    const QString folder = last_folder(UiPrefs::read(prefs_path_), kind);
    return QFileInfo(folder).isDir() ? folder : QString();
}

// ---------------------------------------------------------------------------
// Unsaved review

QByteArray RecentDocuments::review_fingerprint() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        // The zero byte closes each text, so that "ab", "c" and "a", "bc" give different digests.
        // Its length is passed explicitly because as a C string it would count as empty.
        hash.addData(QByteArrayView("\0", 1));
    };
    for (const auto& [key, entity] : document_.found_entities) {
        add(key);
        add(QString::number(entity.count()));
    }
    for (const FlagMap* flags :
         {&document_.anonymization_flags, &document_.whitelist_flags, &document_.blacklist_flags}) {
        // The mark separates the three maps, so a key that moves from one to another changes the
        // digest.
        add(QStringLiteral("|"));
        // Only flags that are on count: a key switched off equals a key that is absent, so ticking
        // and unticking an entry leads back to the saved fingerprint.
        for (const auto& [key, on] : *flags)
            if (on)
                add(key);
    }
    for (const Rectangle& rectangle : document_.rectangles)
        add(QStringLiteral("%1 %2 %3 %4 %5")
                .arg(rectangle.page)
                .arg(rectangle.x1)
                .arg(rectangle.y1)
                .arg(rectangle.x2)
                .arg(rectangle.y2));
    return hash.result();
}

bool RecentDocuments::review_unsaved() const
{
    // With no document open nothing is unsaved, whatever the stored fingerprint. That one starts
    // empty while a SHA-256 digest has 32 bytes, so an open document counts as unsaved until
    // mark_review_saved() has run.
    return hooks_.document_open() && review_fingerprint() != saved_review_;
}

void RecentDocuments::mark_review_saved()
{
    saved_review_ = review_fingerprint();
}

bool RecentDocuments::confirm_discard_review()
{
    if (!review_unsaved())
        return true;
    const QString text = QStringLiteral("Le scelte fatte su %1 (entità trovate, spunte, rettangoli) non sono ancora "
                                        "state salvate in una copia anonimizzata.\n\nSe continui andranno perse.")
                             .arg(hooks_.document_name());
    // The cases follow the order of the buttons: 0 saves, 1 discards, and any other answer, cancel
    // included, keeps the document.
    switch (prompts_.choose(&window_, UNSAVED_TITLE, text, {UNSAVED_SAVE, UNSAVED_DISCARD, UNSAVED_CANCEL})) {
    case 0:
        // The hook returns nothing, so success shows only through the fingerprint: a completed
        // save must have led to mark_review_saved() before the hook returns.
        hooks_.save_review();
        // A save that was cancelled or failed keeps the document open.
        return !review_unsaved();
    case 1:
        return true;
    default:
        return false;
    }
}

}  // namespace celanto

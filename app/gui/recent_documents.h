#pragma once

// The desktop habits around documents: the list of documents opened last
// (the arrow beside the open button), the folders the file dialogs start in,
// and the question before a review that was not saved is thrown away. The
// list and the folders are kept in "ui_prefs.ini".

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

namespace celanto {

struct DocumentState;
class Prompts;

struct RecentDocumentsHooks {
    std::function<bool()> document_open;                // whether a document is open
    std::function<QString()> document_name;             // its file name
    std::function<void(const QString&)> open_document;  // opens a file as the open button does
    std::function<void()> save_review;                  // writes the anonymised copy
};

class RecentDocuments : public QObject {
    Q_OBJECT

public:
    // A child of window, on which its boxes are shown. prefs_path (read at
    // every use), document and prompts must outlive it.
    RecentDocuments(QWidget& window, const QString& prefs_path, const DocumentState& document, Prompts& prompts,
                    RecentDocumentsHooks hooks);

    // The documents opened last, newest first, at most ten, each once.
    QStringList recent_files() const;
    // Opens a listed document; one that has gone is said so and leaves the
    // list.
    void open_recent_file(const QString& path);
    void clear_recent_files();
    void remember_recent_file(const QString& path);
    // The menu of the open button's arrow, filled each time it opens.
    QMenu* create_recent_menu(QWidget* parent);

    // Records the folder a file dialog of the given kind ("open", "save")
    // used; the folder it starts in next time, or empty when that is gone.
    void remember_folder(const QString& kind, const QString& folder);
    QString remembered_folder(const QString& kind) const;

    // Whether what the review holds (entities found, the user's ticks,
    // drawn rectangles) changed since the document was opened or last saved.
    bool review_unsaved() const;
    // The review as it is now counts as saved.
    void mark_review_saved();
    // Asks before an unsaved review is thrown away, offering to save it
    // first; true when the caller may go on.
    bool confirm_discard_review();

private:
    void rebuild_recent_menu();
    QByteArray review_fingerprint() const;

    QWidget& window_;
    const QString& prefs_path_;
    const DocumentState& document_;
    Prompts& prompts_;
    RecentDocumentsHooks hooks_;
    QMenu* recent_menu_ = nullptr;
    // The review as it was when the document was opened or last saved.
    QByteArray saved_review_;
};

}  // namespace celanto

#pragma once

// One word-list tab of the main window, "Whitelist" or "Blacklist": the list
// with its search, the add, remove and reload commands, and the list's own
// window with its file commands. The main window owns one for each list and
// forwards its commands to it.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace celanto {

class Desktop;
class Prompts;
class WordListDialog;

// What a tab shows of its list, and how it reaches the list's manager.
struct WordListBinding {
    QString name;         // "whitelist" or "blacklist", in object names and texts
    QString title;        // "Whitelist" or "Blacklist"
    QString heading;      // above the list
    QString add_prompt;   // the add window's prompt
    QString window_note;  // a paragraph after the counts in the list's window; may be empty
    QString unread_note;  // what the list holds when its file could not be read: "la lista minima"
    std::function<const QSet<QString>&()> entries;
    std::function<QString()> filepath;
    std::function<void(const QString&)> add_word;
    std::function<void(const QString&)> remove_word;
    std::function<void()> reload;
    // Why the last change could not be written to the file; empty when it was.
    std::function<QString()> save_error;
    // Why the file, which exists, could not be read at the last load; empty
    // when it was.
    std::function<QString()> load_error;
};

// "1 parola aggiunta alla whitelist: Zeta", "3 parole aggiunte alla …".
QString added_to_list_text(const QString& list, const QStringList& words);
// What the status bar says instead when the list changed in memory but its
// file could not be written: "Whitelist non salvata …: {error}".
QString unsaved_list_text(const QString& title, const QString& error);

class WordListTab : public QWidget {
    Q_OBJECT

public:
    // Boxes and windows open over the tab's top-level window. show_status
    // tells the user, in the window's status bar, what an addition or a
    // removal did; without it the tab's own list is the only sign.
    WordListTab(WordListBinding list, Prompts& prompts, Desktop& desktop,
                std::function<void(const QString&)> show_status = {}, QWidget* parent = nullptr);

    // Every entry, sorted by code point, or with a search term only those
    // whose lower-case form holds it; and the counts below.
    void update_display(const QString& search_term = QString());
    void on_search_changed();
    void clear_search();
    // The add window; the word is saved and shown when the user confirms,
    // and the status bar says so.
    void add_word();
    // The selected entry, after a yes/no question; the status bar says so.
    void remove_selected();
    // The list again from its file, and a box with the count, or with why
    // the file could not be read and what the list holds instead.
    void reload();

    // The list's own window, with its file commands, not yet shown: the
    // caller may add buttons first.
    WordListDialog* make_window();
    void open_file();
    // Reloads from the file, says so over dialog, then closes dialog.
    void reload_from_dialog(QWidget* dialog);

private:
    // Reloads, shows the list and tells the outcome in a box over parent.
    void reload_and_report(QWidget* parent);
    // done, or what unsaved_list_text says when the change was not written.
    QString status_after_change(const QString& done) const;

    WordListBinding list_;
    Prompts& prompts_;
    Desktop& desktop_;
    std::function<void(const QString&)> show_status_;
    QLineEdit* search_ = nullptr;
    QListWidget* listbox_ = nullptr;
    QLabel* status_ = nullptr;
};

// Closes a list or dictionaries window, handing the dictionaries window's
// input grab back to whoever held it.
void close_list_window(QWidget* dialog);

}  // namespace celanto

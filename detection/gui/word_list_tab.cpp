/*
 * Shows one word list and carries the user's commands to its manager through the callbacks of a
 * WordListBinding, so the same code serves either list. The widget keeps no copy of the words: a
 * command changes the list through a callback, then update_display reads the entries again and
 * refills the list box and the count. The outcome is reported last, because the save and load
 * errors describe the latest change or load and mean nothing before it. The separate list window
 * is a snapshot, which is why reloading from it also closes it.
 */
#include "detection/gui/word_list_tab.h"

#include "base/error.h"
#include "widgets/desktop.h"
#include "widgets/prompts.h"
#include "widgets/widget_builders.h"
#include "base/italian_text.h"
#include "detection/gui/add_word_dialog.h"
#include "detection/gui/dictionaries_dialog.h"
#include "detection/gui/word_list_dialog.h"
#include "detection/word_list_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace celanto {

namespace {

// All entries sorted by code point; with a term, only those whose lower-case
// form contains it.
QStringList listed_words(const QSet<QString>& words, const QString& search_term)
{
    const QStringList sorted = word_list_file::sorted_by_code_point(words);
    if (search_term.isEmpty())
        return sorted;
    // The term has to be lower case already, since only the word is lowered here: "ross" keeps
    // "Rossi", while "Ross" would keep nothing. It may stand anywhere in the word.
    QStringList kept;
    for (const QString& word : sorted)
        if (word.toLower().contains(search_term))
            kept << word;
    return kept;
}

}  // namespace

WordListTab::WordListTab(WordListBinding list, Prompts& prompts, Desktop& desktop,
                         std::function<void(const QString&)> show_status, QWidget* parent)
    : QWidget(parent)
    , list_(std::move(list))
    , prompts_(prompts)
    , desktop_(desktop)
    , show_status_(std::move(show_status))
{
    // Read from the member, not from the parameter, whose contents were moved away in the
    // initialiser list.
    const QString& name = list_.name;
    setObjectName(QStringLiteral("tab_") + name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    layout->addWidget(heading(this, QStringLiteral("lbl_%1_heading").arg(name), list_.heading));

    const SearchRow search = add_search_row(layout, this, name + QStringLiteral("_search_var"),
                                            QStringLiteral("btn_clear_%1_search").arg(name));
    search_ = search.field;
    listbox_ = new QListWidget(this);
    listbox_->setObjectName(name + QStringLiteral("_listbox"));
    listbox_->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(listbox_, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = push_button(this, QStringLiteral("btn_add_to_") + name, QStringLiteral("Aggiungi Parola"));
    QPushButton* remove =
        push_button(this, QStringLiteral("btn_remove_from_") + name, QStringLiteral("Rimuovi Selezionata"));
    QPushButton* reload = push_button(this, QStringLiteral("btn_reload_") + name, QStringLiteral("Ricarica da File"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(reload);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    status_ = label(this, name + QStringLiteral("_status"), QString());
    layout->addWidget(status_);

    // textEdited fires when the user types but not when the code changes the field, so
    // clear_search has to refresh the list itself.
    connect(search_, &QLineEdit::textEdited, this, &WordListTab::on_search_changed);
    connect(search.clear, &QPushButton::clicked, this, &WordListTab::clear_search);
    connect(add, &QPushButton::clicked, this, &WordListTab::add_word);
    connect(remove, &QPushButton::clicked, this, &WordListTab::remove_selected);
    connect(reload, &QPushButton::clicked, this, &WordListTab::reload);
    // The first fill; it needs both listbox_ and status_, so it comes after they are built.
    update_display();
}

// The count picks the singular or the plural, and the words follow in the order given, separated
// by commas.
QString added_to_list_text(const QString& list, const QStringList& words)
{
    return count_text(words.size(), QStringLiteral("parola aggiunta"), QStringLiteral("parole aggiunte")) +
           QStringLiteral(" alla ") + list + QStringLiteral(": ") + words.join(QStringLiteral(", "));
}

QString unsaved_list_text(const QString& title, const QString& error)
{
    return title + QStringLiteral(" non salvata, la modifica vale fino alla chiusura: ") + error;
}

// Rebuilds the whole list box, which also drops the selection. Without a term the status line
// gives the total; with one it gives the matches and the total, so 3 hits among 120 entries show
// both numbers.
void WordListTab::update_display(const QString& search_term)
{
    const QSet<QString>& entries = list_.entries();
    const QStringList shown = listed_words(entries, search_term);
    listbox_->clear();
    listbox_->addItems(shown);
    status_->setText(search_term.isEmpty()
                         ? QStringLiteral("Totale parole in %1: %2").arg(list_.name).arg(entries.size())
                         : plural(shown.size(), QStringLiteral("Trovata "), QStringLiteral("Trovate ")) +
                               count_text(shown.size(), QStringLiteral("parola"), QStringLiteral("parole")) +
                               QStringLiteral(" su %1 totali").arg(entries.size()));
}

void WordListTab::on_search_changed()
{
    // listed_words compares against lower-cased words, so the term is lowered here.
    update_display(search_->text().toLower());
}

void WordListTab::clear_search()
{
    search_->clear();
    update_display();
}

// Returns as soon as the window is shown; the list changes only when the dialog emits
// word_submitted. The connection has this tab as its context, so it ends with the tab even if the
// dialog is still open.
void WordListTab::add_word()
{
    auto* dialog = new AddWordDialog(window(), QStringLiteral("Aggiungi alla ") + list_.title, list_.add_prompt);
    connect(dialog, &AddWordDialog::word_submitted, this, [this, dialog](const QString& word) {
        // The word is added before the status text is built, because status_after_change asks for
        // the error of the latest change.
        list_.add_word(word);
        update_display();
        dialog->close();
        if (show_status_)
            show_status_(status_after_change(added_to_list_text(list_.name, {word})));
    });
    dialog->show();
}

void WordListTab::remove_selected()
{
    const QList<QListWidgetItem*> selected = listbox_->selectedItems();
    if (selected.isEmpty())
        return;
    // Copied out now: update_display clears the list box, which deletes the selected item.
    const QString word = selected.front()->text();
    // Both values go into one arg call, so a "%2" inside the word itself is not taken for a
    // placeholder.
    if (!prompts_.ask_yes_no(window(), QStringLiteral("Conferma"),
                             QStringLiteral("Rimuovere '%1' dalla %2?").arg(word, list_.name)))
        return;
    list_.remove_word(word);
    update_display();
    if (show_status_)
        show_status_(status_after_change(QStringLiteral("Parola '%1' rimossa dalla %2").arg(word, list_.name)));
}

QString WordListTab::status_after_change(const QString& done) const
{
    // save_error may be unset in the binding; the change then counts as written, just as with an
    // empty error text.
    const QString error = list_.save_error ? list_.save_error() : QString();
    return error.isEmpty() ? done : unsaved_list_text(list_.title, error);
}

void WordListTab::reload()
{
    reload_and_report(window());
}

// Shared by the tab's own button and the list window, which differ only in the window the box
// opens over. The list box is refreshed whether or not the file could be read, since the entries
// may have changed either way.
void WordListTab::reload_and_report(QWidget* parent)
{
    list_.reload();
    // The tab always shows the list as it is.
    update_display();
    // Asked only after the reload, as it tells about the last load. An unset callback counts as no
    // error.
    const QString error = list_.load_error ? list_.load_error() : QString();
    if (!error.isEmpty()) {
        // The count would be the fallback's, not the file's.
        prompts_.error(parent, QStringLiteral("Errore"),
                       QStringLiteral("%1 non ricaricata: Impossibile leggere %2: %3. Si usa %4 e il file resta com'è")
                           .arg(list_.title, QDir::toNativeSeparators(list_.filepath()), error, list_.unread_note));
        return;
    }
    prompts_.information(parent, QStringLiteral("Completato"),
                         list_.title + QStringLiteral(" ricaricata: ") +
                             count_text(list_.entries().size(), QStringLiteral("parola"), QStringLiteral("parole")));
}

// The path, the count and the sorted entries are taken once, here. The window is a child of the
// top-level window, and both of its command buttons lead back to this tab.
WordListDialog* WordListTab::make_window()
{
    QString info = QStringLiteral("File %1: %2\nParole caricate: %3")
                       .arg(list_.name, list_.filepath())
                       .arg(list_.entries().size());
    if (!list_.window_note.isEmpty())
        info += QStringLiteral("\n\n") + list_.window_note;
    auto* dialog =
        new WordListDialog(window(), list_.name + QStringLiteral("_window"), QStringLiteral("Gestione ") + list_.title,
                           info, word_list_file::sorted_by_code_point(list_.entries()));
    connect(dialog->add_button(QStringLiteral("btn_open_%1_file").arg(list_.name),
                               QStringLiteral("Apri file ") + list_.name),
            &QPushButton::clicked, this, &WordListTab::open_file);
    // The lambda can hold the bare dialog pointer because the button that triggers it is a child
    // of that dialog and goes with it.
    connect(dialog->add_button(QStringLiteral("btn_reload_%1_file").arg(list_.name),
                               QStringLiteral("Ricarica ") + list_.name),
            &QPushButton::clicked, this, [this, dialog] { reload_from_dialog(dialog); });
    return dialog;
}

void WordListTab::open_file()
{
    const QString path = list_.filepath();
    // Checked first so that a missing file gets a warning of its own, and the editor is not asked
    // to open it.
    if (!QFileInfo::exists(path)) {
        prompts_.warning(window(), QStringLiteral("Attenzione"), QStringLiteral("File %1 non trovato").arg(list_.name));
        return;
    }
    // The confirmation stands inside the try block: when open_in_editor throws an Error, it is
    // skipped and the error box appears in its place.
    try {
        desktop_.open_in_editor(path);
        prompts_.information(window(), QStringLiteral("Info"),
                             QStringLiteral("File %1 aperto nell'editor di sistema").arg(list_.name));
    } catch (const Error& failure) {
        prompts_.error(window(), QStringLiteral("Errore"),
                       QStringLiteral("Impossibile aprire il file: ") + failure.message());
    }
}

void WordListTab::reload_from_dialog(QWidget* dialog)
{
    // The box opens over dialog, so dialog is closed afterwards. It closes after a failed load
    // too, since its text still shows the entries from before.
    reload_and_report(dialog);
    close_list_window(dialog);
}

void close_list_window(QWidget* dialog)
{
    // qobject_cast gives null for a null pointer or another type of window. A dictionaries window
    // must go through its own close_dialog; another window gets a plain close, and null does
    // nothing.
    if (auto* dictionaries = qobject_cast<DictionariesDialog*>(dialog))
        dictionaries->close_dialog();
    else if (dialog)
        dialog->close();
}

}  // namespace celanto

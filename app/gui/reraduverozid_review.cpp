// The commands of the entities tree and of the word-list tabs, which live in
// their panels, and the dictionaries window.

#include "app/gui/reraduverozid.h"

#include "base/error.h"
#include "widgets/desktop.h"
#include "widgets/prompts.h"
#include "detection/gui/dictionaries_dialog.h"
#include "detection/gui/word_list_dialog.h"
#include "detection/gui/word_list_tab.h"
#include "review/gui/entities_tree_panel.h"

#include <QFileInfo>
#include <QPushButton>

namespace celanto {

// ---------------------------------------------------------------------------
// Entities tree

void RERAduverozid::update_entities_tree()
{
    // The commands of this section hold no state and do no checks of their own. They dereference
    // entities_panel_ directly, so the panel must exist before the first of them runs.
    entities_panel_->update_entities_tree();
}

void RERAduverozid::update_stats()
{
    entities_panel_->update_stats();
}

std::vector<EntityOccurrence> RERAduverozid::_get_group_occurrences(const QString& row_id) const
{
    // Comes back by value, so the caller gets its own vector and may keep or change it.
    return entities_panel_->_get_group_occurrences(row_id);
}

void RERAduverozid::on_search_changed()
{
    entities_panel_->on_search_changed();
}

void RERAduverozid::clear_search()
{
    entities_panel_->clear_search();
}

void RERAduverozid::toggle_anonymization_flag(const QString& row_id)
{
    entities_panel_->toggle_anonymization_flag(row_id);
}

void RERAduverozid::toggle_whitelist_flag(const QString& row_id)
{
    entities_panel_->toggle_whitelist_flag(row_id);
}

void RERAduverozid::toggle_blacklist_flag(const QString& row_id)
{
    entities_panel_->toggle_blacklist_flag(row_id);
}

void RERAduverozid::on_tree_click(const QPoint& pos)
{
    // The point goes through unmapped, here as in goto_entity_page and on_entities_tree_motion, so
    // the caller must give it in the coordinates the panel works in.
    entities_panel_->on_tree_click(pos);
}

void RERAduverozid::select_all()
{
    entities_panel_->select_all();
}

void RERAduverozid::deselect_all()
{
    entities_panel_->deselect_all();
}

void RERAduverozid::save_selected_to_whitelist()
{
    entities_panel_->save_selected_to_whitelist();
}

void RERAduverozid::save_selected_to_blacklist()
{
    entities_panel_->save_selected_to_blacklist();
}

void RERAduverozid::sort_entities_tree(const QString& column)
{
    entities_panel_->sort_entities_tree(column);
}

void RERAduverozid::goto_entity_page(const QPoint& pos)
{
    entities_panel_->goto_entity_page(pos);
}

void RERAduverozid::on_entities_tree_motion(const QPoint& pos)
{
    entities_panel_->on_entities_tree_motion(pos);
}

void RERAduverozid::_hide_tree_tooltip()
{
    entities_panel_->_hide_tree_tooltip();
}

void RERAduverozid::add_manual_entity()
{
    entities_panel_->add_manual_entity();
}

// ---------------------------------------------------------------------------
// "Whitelist" and "Blacklist" tabs and windows

void RERAduverozid::update_whitelist_display(const QString& search_term)
{
    whitelist_tab_->update_display(search_term);
}

void RERAduverozid::update_blacklist_display(const QString& search_term)
{
    // Both lists are driven through the same set of calls, so the members of each whitelist and
    // blacklist pair differ only in the tab pointer. A change to one usually belongs in its twin
    // too.
    blacklist_tab_->update_display(search_term);
}

void RERAduverozid::on_whitelist_search_changed()
{
    whitelist_tab_->on_search_changed();
}

void RERAduverozid::clear_whitelist_search()
{
    whitelist_tab_->clear_search();
}

void RERAduverozid::on_blacklist_search_changed()
{
    blacklist_tab_->on_search_changed();
}

void RERAduverozid::clear_blacklist_search()
{
    blacklist_tab_->clear_search();
}

void RERAduverozid::add_to_whitelist()
{
    whitelist_tab_->add_word();
}

void RERAduverozid::add_to_blacklist()
{
    blacklist_tab_->add_word();
}

void RERAduverozid::remove_from_whitelist()
{
    whitelist_tab_->remove_selected();
}

void RERAduverozid::remove_from_blacklist()
{
    blacklist_tab_->remove_selected();
}

void RERAduverozid::reload_whitelist()
{
    whitelist_tab_->reload();
}

void RERAduverozid::reload_blacklist()
{
    blacklist_tab_->reload();
}

// Unlike manage_blacklist, this adds a button of its own before the window is shown. The click
// leads to create_default_whitelist_dialog, which needs the window as parent for its messages and
// closes it at the end.
void RERAduverozid::manage_whitelist()
{
    WordListDialog* dialog = whitelist_tab_->make_window();
    // The lambda copies the pointer because the local variable is gone by the time the button is
    // clicked. With this as context object, the connection ends if the main window is destroyed
    // first.
    connect(dialog->add_button(QStringLiteral("btn_default_whitelist"), QStringLiteral("Crea whitelist di default")),
            &QPushButton::clicked, this, [this, dialog] { create_default_whitelist_dialog(dialog); });
    dialog->show();
}

void RERAduverozid::manage_blacklist()
{
    blacklist_tab_->make_window()->show();
}

void RERAduverozid::open_whitelist_file()
{
    whitelist_tab_->open_file();
}

void RERAduverozid::open_blacklist_file()
{
    blacklist_tab_->open_file();
}

void RERAduverozid::reload_whitelist_from_dialog(QWidget* dialog)
{
    whitelist_tab_->reload_from_dialog(dialog);
}

void RERAduverozid::reload_blacklist_from_dialog(QWidget* dialog)
{
    blacklist_tab_->reload_from_dialog(dialog);
}

// Runs in a fixed order: confirm, replace the list, refresh the tab, report how the save went,
// close the window.
void RERAduverozid::create_default_whitelist_dialog(QWidget* dialog)
{
    // The question comes before anything is touched, so a refusal leaves the list, the tab and the
    // open window as they were.
    if (!prompts_.ask_yes_no(dialog, QStringLiteral("Conferma"),
                             QStringLiteral("Questo sovrascriverà la whitelist esistente. Continuare?")))
        return;
    // The list is replaced before the display is refreshed, otherwise the tab would be redrawn
    // from the old words.
    whitelist_manager().create_default_whitelist();
    update_whitelist_display();
    // The default list is in memory either way; only the file may be missing it.
    const QString unsaved = whitelist_manager().save_error();
    // An empty save_error means the file was written. Any other text goes into the error message,
    // so that the user learns the list on disk differs from the one in use.
    if (unsaved.isEmpty())
        prompts_.information(dialog, QStringLiteral("Completato"),
                             QStringLiteral("Whitelist di default creata con successo"));
    else
        prompts_.error(dialog, QStringLiteral("Errore"),
                       unsaved_list_text(QStringLiteral("Whitelist di default"), unsaved));
    // Reached after a good save and after a failed one; only a refused confirmation keeps the
    // window open. It comes last because the messages above use the window as their parent.
    close_list_window(dialog);
}

// ---------------------------------------------------------------------------
// The dictionaries window

void RERAduverozid::manage_dictionaries(QWidget* parent)
{
    // A null parent falls back to the main window. The parent also owns the dialog, which is why
    // nothing here deletes it.
    auto* dialog = new DictionariesDialog(parent ? parent : this, names_dictionary_manager());
    connect(dialog, &DictionariesDialog::open_file_requested, this, &RERAduverozid::open_dictionary_file);
    // The slot needs to know which window to report in and to close, so a lambda hands the dialog
    // over with the signal.
    connect(dialog, &DictionariesDialog::reload_requested, this,
            [this, dialog] { reload_dictionaries_from_dialog(dialog); });
    // Both signals are connected before the window opens, so the buttons work whether or not this
    // call blocks until it is closed.
    dialog->open_window();
}

void RERAduverozid::open_file_with_system_editor(const QString& filepath)
{
    // Exceptions pass through to the caller; open_dictionary_file relies on that to tell a failure
    // from a success.
    desktop_.open_in_editor(filepath);
}

void RERAduverozid::open_dictionary_file(const QString& filepath)
{
    // A missing file ends here with a warning, and the editor is not started.
    if (!QFileInfo::exists(filepath)) {
        prompts_.warning(
            this, QStringLiteral("Attenzione"),
            QStringLiteral("File %1 non trovato. Verrà creato un file di esempio all'avvio.").arg(filepath));
        return;
    }
    try {
        open_file_with_system_editor(filepath);
        // Reached only when the call above returned without throwing, so the confirmation never
        // follows a failed start.
        prompts_.information(this, QStringLiteral("Info"),
                             QStringLiteral("File %1 aperto nell'editor di sistema").arg(filepath));
    } catch (const Error& failure) {
        // Only Error is turned into a message; an exception of another type leaves this function.
        prompts_.error(this, QStringLiteral("Errore"),
                       QStringLiteral("Impossibile aprire il file: ") + failure.message());
    }
}

void RERAduverozid::reload_dictionaries_from_dialog(QWidget* dialog)
{
    // The reload must come before the counts are read, or the message would give the old sizes.
    // With 120 names, 80 surnames and 5 companies it ends in "Nomi: 120", "Cognomi: 80" and
    // "Aziende: 5", each on its own line.
    names_dictionary_manager().reload();
    prompts_.information(dialog, QStringLiteral("Completato"),
                         QStringLiteral("Dizionari ricaricati:\nNomi: %1\nCognomi: %2\nAziende: %3")
                             .arg(names_dictionary_manager().names().size())
                             .arg(names_dictionary_manager().surnames().size())
                             .arg(names_dictionary_manager().companies().size()));
    // Closed last, since the message above is shown on top of this window.
    close_list_window(dialog);
}

}  // namespace celanto

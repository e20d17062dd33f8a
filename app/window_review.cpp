// The entities tree and its commands, manual entities, and the word-list
// tabs and windows.

#include "app/reraduverozid.h"

#include <QLabel>
#include <QListWidget>

#include <algorithm>

namespace celanto {

void RERAduverozid::on_search_changed() {}
void RERAduverozid::clear_search() {}
void RERAduverozid::select_all() {}
void RERAduverozid::deselect_all() {}
void RERAduverozid::add_manual_entity() {}
void RERAduverozid::save_selected_to_whitelist() {}
void RERAduverozid::save_selected_to_blacklist() {}
void RERAduverozid::sort_entities_tree(const QString&) {}
void RERAduverozid::on_tree_click(const QPoint&) {}
void RERAduverozid::goto_entity_page(const QPoint&) {}
void RERAduverozid::on_entities_tree_motion(const QPoint&) {}
void RERAduverozid::_hide_tree_tooltip() {}
void RERAduverozid::manage_whitelist() {}
void RERAduverozid::manage_blacklist() {}
void RERAduverozid::on_whitelist_search_changed() {}
void RERAduverozid::clear_whitelist_search() {}
void RERAduverozid::add_to_whitelist() {}
void RERAduverozid::remove_from_whitelist() {}
void RERAduverozid::reload_whitelist() {}
void RERAduverozid::on_blacklist_search_changed() {}
void RERAduverozid::clear_blacklist_search() {}
void RERAduverozid::add_to_blacklist() {}
void RERAduverozid::remove_from_blacklist() {}
void RERAduverozid::reload_blacklist() {}
namespace {

// All entries sorted by code point; with a term, only those whose lower-case
// form contains it.
QStringList listed_words(const QSet<QString>& words, const QString& search_term)
{
    // The set has no order of its own, so its entries are copied into a list that can be sorted.
    QStringList sorted(words.begin(), words.end());
    // Capitals come before small letters: "Zeta" (Z is 0x5A) lands ahead of "alfa" (a is 0x61).
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    if (search_term.isEmpty())
        return sorted;
    QStringList kept;
    // Only the word is lowered, so search_term must already be in lower case: "ros" finds "Rossi",
    // while "Ros" finds nothing. Walking the sorted list keeps the matches in order.
    for (const QString& word : sorted)
        if (word.toLower().contains(search_term))
            kept << word;
    return kept;
}

}  // namespace

// Redraws from the manager's current set, so a change to the set shows up only after another call.
// The manager, the list box and the status label must exist by then.
void RERAduverozid::update_whitelist_display(const QString& search_term)
{
    const QStringList shown = listed_words(whitelist_manager->whitelist(), search_term);
    // Counted on the whole set, not on the matches: with 3 hits among 120 words the status reads
    // "Trovate 3 parole su 120 totali".
    const qsizetype total = whitelist_manager->whitelist().size();
    // addItems appends, so without this the old rows would stay above the new ones. The selection
    // goes with them.
    whitelist_listbox->clear();
    whitelist_listbox->addItems(shown);
    whitelist_status->setText(search_term.isEmpty()
                                     ? QStringLiteral("Totale parole in whitelist: %1").arg(total)
                                     : QStringLiteral("Trovate %1 parole su %2 totali").arg(shown.size()).arg(total));
}

// Works on the blacklist as update_whitelist_display does on the whitelist, with the same
// lower-case rule for the term.
void RERAduverozid::update_blacklist_display(const QString& search_term)
{
    const QStringList shown = listed_words(blacklist_manager->blacklist(), search_term);
    const qsizetype total = blacklist_manager->blacklist().size();
    blacklist_listbox->clear();
    blacklist_listbox->addItems(shown);
    // Chosen by the term, not by the hits: a search that finds nothing still reports 0 out of the
    // total.
    blacklist_status->setText(search_term.isEmpty()
                                     ? QStringLiteral("Totale parole in blacklist: %1").arg(total)
                                     : QStringLiteral("Trovate %1 parole su %2 totali").arg(shown.size()).arg(total));
}

}  // namespace celanto

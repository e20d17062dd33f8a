// The entities tree and its commands, manual entities, and the word-list
// tabs and windows.

#include "app/gui/reraduverozid.h"

#include "app/error.h"
#include "app/gui/desktop.h"
#include "app/gui/prompts.h"
#include "detection/gui/add_word_dialog.h"
#include "detection/gui/dictionaries_dialog.h"
#include "detection/gui/word_list_dialog.h"
#include "detection/word_list_file.h"
#include "review/manual_entity.h"
#include "review/gui/manual_entity_dialog.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace celanto {

namespace {

// Where a tree item keeps its row identifier.
constexpr int ROW_ID_ROLE = Qt::UserRole;

// Logical columns of the tree (the tree column is 0).
constexpr int TYPE_COLUMN = 1;
constexpr int ANON_COLUMN = 5;
constexpr int WHITELIST_COLUMN = 6;
constexpr int BLACKLIST_COLUMN = 7;

const QString ARROW_UP = QStringLiteral(" ↑");
const QString ARROW_DOWN = QStringLiteral(" ↓");

constexpr int TOOLTIP_OFFSET = 14;
constexpr int TOOLTIP_SCREEN_MARGIN = 8;
constexpr qsizetype LISTED_WORDS = 10;

QString row_id_of(const QTreeWidgetItem* item)
{
    return item ? item->data(0, ROW_ID_ROLE).toString() : QString();
}

// "Aggiunte {n} parole alla {list}:", an empty line, the first ten words and
// how many more there are.
QString added_words_text(const QString& list, const QStringList& words)
{
    QString text = QStringLiteral("Aggiunte %1 parole alla ").arg(words.size()) + list + QStringLiteral(":\n\n") +
                   words.mid(0, LISTED_WORDS).join(QStringLiteral(", "));
    if (words.size() > LISTED_WORDS)
        text += QStringLiteral("... e altre %1 parole").arg(words.size() - LISTED_WORDS);
    return text;
}

// The words of the marked entities not yet stored exactly so in the list,
// each once: the first word of a proper noun, the whole value otherwise.
QStringList marked_words(const EntityMap& entities, const FlagMap& marks, const QSet<QString>& stored)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    for (const auto& [key, entity] : entities) {
        if (!marks.value(key, false))
            continue;
        const QString word = entity.type == QLatin1String("nome_proprio")
                                 ? entity.value.split(blanks, Qt::SkipEmptyParts).value(0)
                                 : entity.value;
        if (word.isEmpty() || stored.contains(word) || words.contains(word))
            continue;
        words << word;
    }
    return words;
}

// All entries sorted by code point; with a term, only those whose lower-case
// form contains it.
QStringList listed_words(const QSet<QString>& words, const QString& search_term)
{
    const QStringList sorted = word_list_file::sorted_by_code_point(words);
    if (search_term.isEmpty())
        return sorted;
    QStringList kept;
    for (const QString& word : sorted)
        if (word.toLower().contains(search_term))
            kept << word;
    return kept;
}

// Removes the arrows from every heading, then marks the sorted column.
// Returns the column's index, -1 when there is no sort.
int mark_sort_heading(QTreeWidget* tree, const QStringList& column_ids, const std::optional<QString>& sort_column,
                      bool reverse)
{
    QTreeWidgetItem* header = tree->headerItem();
    for (int column = 0; column < tree->columnCount(); ++column) {
        QString text = header->text(column);
        text.remove(ARROW_UP).remove(ARROW_DOWN);
        header->setText(column, text);
    }
    const int column = sort_column ? int(column_ids.indexOf(*sort_column)) : -1;
    if (column >= 0)
        header->setText(column, header->text(column) + (reverse ? ARROW_DOWN : ARROW_UP));
    return column;
}

QList<QTreeWidgetItem*> in_sort_order(const QList<QTreeWidgetItem*>& items, const QString& column_id, int column,
                                      bool reverse)
{
    QStringList cells;
    cells.reserve(items.size());
    for (const QTreeWidgetItem* item : items)
        cells << item->text(column);
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(items.size());
    for (int index : sorted_tree_order(column_id, cells, reverse))
        sorted << items.at(index);
    return sorted;
}

void close_window(QWidget* dialog)
{
    if (auto* dictionaries = qobject_cast<DictionariesDialog*>(dialog))
        dictionaries->close_dialog();
    else if (dialog)
        dialog->close();
}

}  // namespace

// ---------------------------------------------------------------------------
// Entities tree

void RERAduverozid::update_entities_tree()
{
    if (!entities_tree)
        return;

    QSet<QString> selected;
    const QList<QTreeWidgetItem*> selected_items = entities_tree->selectedItems();
    for (const QTreeWidgetItem* item : selected_items)
        selected.insert(row_id_of(item));
    const int scroll = entities_tree->verticalScrollBar()->value();

    const QString search = search_var->text().toLower();
    if (search.isEmpty()) {
        filtered_entities = document.found_entities;
    } else {
        filtered_entities.clear();
        for (const auto& [key, entity] : document.found_entities) {
            if (entity.value.toLower().contains(search))
                filtered_entities.insert_or_assign(key, entity);
        }
    }

    // One repaint at the end rather than one per change.
    entities_tree->setUpdatesEnabled(false);
    entities_tree->clear();
    tree_row_map.clear();
    _hide_tree_tooltip();

    std::vector<EntityTreeRow> rows = _group_entities_for_tree(filtered_entities, document.anonymization_flags,
                                                               document.whitelist_flags, document.blacklist_flags);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    tree_row_map.reserve(qsizetype(rows.size()));
    int running_number = 0;
    for (EntityTreeRow& row : rows) {
        auto* item = new QTreeWidgetItem(row.cells(++running_number));
        item->setData(0, ROW_ID_ROLE, row.iid);
        for (int column : {0, 3, ANON_COLUMN, WHITELIST_COLUMN, BLACKLIST_COLUMN})
            item->setTextAlignment(column, Qt::AlignCenter);
        items << item;
        const QString iid = row.iid;
        tree_row_map.insert(iid, std::move(row));
    }
    // The last sort applies to the new rows as well, so that the heading's
    // arrow always describes the order shown.
    const int sorted_column = mark_sort_heading(entities_tree, TREE_COLUMNS, sort_column, sort_reverse);
    entities_tree->addTopLevelItems(
        sorted_column < 0 ? items : in_sort_order(items, *sort_column, sorted_column, sort_reverse));

    if (!selected.isEmpty()) {
        for (QTreeWidgetItem* item : std::as_const(items)) {
            if (selected.contains(row_id_of(item)))
                item->setSelected(true);
        }
    }
    entities_tree->verticalScrollBar()->setValue(scroll);
    entities_tree->setUpdatesEnabled(true);
}

void RERAduverozid::update_stats()
{
    const auto selected = std::count_if(document.anonymization_flags.begin(), document.anonymization_flags.end(),
                                        [](const auto& entry) { return entry.second; });
    stats_label->setText(QStringLiteral("Totale entità: %1 | Selezionate: %2")
                             .arg(document.found_entities.size())
                             .arg(qsizetype(selected)));
}

std::vector<EntityOccurrence> RERAduverozid::_get_group_occurrences(const QString& row_id) const
{
    const auto row = tree_row_map.constFind(row_id);
    return row == tree_row_map.cend() ? std::vector<EntityOccurrence>{} : row->occurrences;
}

void RERAduverozid::on_search_changed()
{
    update_entities_tree();
}

void RERAduverozid::clear_search()
{
    search_var->clear();
    update_entities_tree();
}

namespace {

// Sets the flag of every key of the row: cleared when all were set, set
// otherwise. False when the row is not in the tree.
bool toggle_row(const QHash<QString, EntityTreeRow>& rows, const QString& row_id, FlagMap& flags,
                bool missing_counts_as)
{
    const auto row = rows.constFind(row_id);
    if (row == rows.cend())
        return false;
    const bool all_set = std::all_of(row->keys.cbegin(), row->keys.cend(),
                                     [&](const QString& key) { return flags.value(key, missing_counts_as); });
    for (const QString& key : row->keys)
        flags.insert_or_assign(key, !all_set);
    return true;
}

}  // namespace

void RERAduverozid::toggle_anonymization_flag(const QString& row_id)
{
    if (!toggle_row(tree_row_map, row_id, document.anonymization_flags, true))
        return;
    update_entities_tree();
    update_stats();
    display_page();
}

void RERAduverozid::toggle_whitelist_flag(const QString& row_id)
{
    if (toggle_row(tree_row_map, row_id, document.whitelist_flags, false))
        update_entities_tree();
}

void RERAduverozid::toggle_blacklist_flag(const QString& row_id)
{
    if (toggle_row(tree_row_map, row_id, document.blacklist_flags, false))
        update_entities_tree();
}

void RERAduverozid::on_tree_click(const QPoint& pos)
{
    const QTreeWidgetItem* item = entities_tree->itemAt(pos);
    if (!item)
        return;
    const QString row_id = row_id_of(item);
    switch (entities_tree->columnAt(pos.x())) {
    case ANON_COLUMN:
        toggle_anonymization_flag(row_id);
        break;
    case WHITELIST_COLUMN:
        toggle_whitelist_flag(row_id);
        break;
    case BLACKLIST_COLUMN:
        toggle_blacklist_flag(row_id);
        break;
    default:
        break;  // the view has selected the row
    }
}

void RERAduverozid::select_all()
{
    for (auto& [key, flag] : document.anonymization_flags)
        flag = true;
    update_entities_tree();
    update_stats();
    display_page();
}

void RERAduverozid::deselect_all()
{
    for (auto& [key, flag] : document.anonymization_flags)
        flag = false;
    update_entities_tree();
    update_stats();
    display_page();
}

void RERAduverozid::save_selected_to_whitelist()
{
    const QStringList words =
        marked_words(document.found_entities, document.whitelist_flags, whitelist_manager().whitelist());
    if (words.isEmpty()) {
        prompts_.information(this, QStringLiteral("Info"),
                             QStringLiteral("Nessuna parola selezionata per la whitelist."));
        return;
    }
    for (const QString& word : words)
        whitelist_manager().add_word(word);
    update_whitelist_display();
    document.whitelist_flags.clear();
    update_entities_tree();
    prompts_.information(this, QStringLiteral("Whitelist Aggiornata"),
                         added_words_text(QStringLiteral("whitelist"), words) +
                             QStringLiteral("\n\nÈ consigliabile eseguire nuovamente l'analisi del documento per "
                                            "applicare la whitelist aggiornata."));
}

void RERAduverozid::save_selected_to_blacklist()
{
    const QStringList words =
        marked_words(document.found_entities, document.blacklist_flags, blacklist_manager().blacklist());
    if (words.isEmpty()) {
        prompts_.information(this, QStringLiteral("Info"),
                             QStringLiteral("Nessuna parola selezionata per la blacklist."));
        return;
    }
    for (const QString& word : words)
        blacklist_manager().add_word(word);
    // The tab always shows the list as it is.
    update_blacklist_display();
    document.blacklist_flags.clear();
    update_entities_tree();
    prompts_.information(this, QStringLiteral("Blacklist Aggiornata"),
                         added_words_text(QStringLiteral("blacklist"), words) +
                             QStringLiteral("\n\nLe parole in blacklist verranno SEMPRE anonimizzate.\n"
                                            "È consigliabile eseguire nuovamente l'analisi del documento per "
                                            "applicare la blacklist aggiornata."));
}

void RERAduverozid::sort_entities_tree(const QString& column)
{
    if (sort_column == column) {
        sort_reverse = !sort_reverse;
    } else {
        sort_column = column;
        sort_reverse = false;
    }
    _apply_tree_sort();
}

void RERAduverozid::_apply_tree_sort()
{
    if (!entities_tree)
        return;
    const int column = mark_sort_heading(entities_tree, TREE_COLUMNS, sort_column, sort_reverse);
    if (column < 0)
        return;
    const QList<QTreeWidgetItem*> selected = entities_tree->selectedItems();
    const QList<QTreeWidgetItem*> items = entities_tree->invisibleRootItem()->takeChildren();
    entities_tree->addTopLevelItems(in_sort_order(items, *sort_column, column, sort_reverse));
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

void RERAduverozid::goto_entity_page(const QPoint&)
{
    const QList<QTreeWidgetItem*> selected = entities_tree->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem* first = *std::min_element(
        selected.cbegin(), selected.cend(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            return entities_tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(a)) <
                   entities_tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(b));
        });
    const QString row_id = row_id_of(first);
    const std::vector<EntityOccurrence> occurrences = _get_group_occurrences(row_id);
    if (occurrences.empty())
        return;
    const auto page =
        std::min_element(occurrences.begin(), occurrences.end(),
                         [](const EntityOccurrence& a, const EntityOccurrence& b) { return a.page < b.page; })
            ->page;
    current_page = page;
    display_page();
    update_status(QStringLiteral("Pagina %1 - Prima occorrenza di: ").arg(page + 1) + tree_row_map.value(row_id).value);
}

void RERAduverozid::on_entities_tree_motion(const QPoint& pos)
{
    const QTreeWidgetItem* item = entities_tree->itemAt(pos);
    const int column = item ? entities_tree->columnAt(pos.x()) : -1;
    const QString row_id = row_id_of(item);
    const auto row = tree_row_map.constFind(row_id);
    if (!item || column != TYPE_COLUMN || row == tree_row_map.cend() || row->types.size() <= 1) {
        _hide_tree_tooltip();
        return;
    }
    if (tree_tooltip && tree_tooltip_row == row_id && tree_tooltip_column == column)
        return;
    _show_tree_tooltip(entities_tree->viewport()->mapToGlobal(pos), row->types_tooltip);
    tree_tooltip_row = row_id;
    tree_tooltip_column = column;
}

void RERAduverozid::_show_tree_tooltip(const QPoint& global_pos, const QString& text)
{
    _hide_tree_tooltip();
    const bool dark = _resolve_theme_for_ttk(_get_current_theme()) == QLatin1String("dark");
    const QString background = dark ? QStringLiteral("#2b2b2b") : QStringLiteral("#fff8dc");
    const QString foreground = dark ? QStringLiteral("#f2f2f2") : QStringLiteral("#111111");
    const QString frame = dark ? QStringLiteral("#555555") : QStringLiteral("#c8b560");

    // The frame colour shows as a 1 px border around the label.
    auto* tip = new QFrame(entities_tree, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("tree_type_tooltip"));
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip->setStyleSheet(QStringLiteral("QFrame#tree_type_tooltip { background-color: %1; border: none; }").arg(frame));
    auto* layout = new QVBoxLayout(tip);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* label = new QLabel(text, tip);
    label->setObjectName(QStringLiteral("tree_type_tooltip_label"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(QFont(QStringLiteral("Arial"), 9));
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: none; padding: 6px 8px; }")
                             .arg(background, foreground));
    layout->addWidget(label);
    tip->adjustSize();

    QScreen* screen = QGuiApplication::screenAt(global_pos);
    if (!screen)
        screen = entities_tree->screen();
    const QRect area = screen->geometry();
    int x = global_pos.x() + TOOLTIP_OFFSET;
    int y = global_pos.y() + TOOLTIP_OFFSET;
    const int right_limit = area.x() + area.width() - TOOLTIP_SCREEN_MARGIN;
    const int bottom_limit = area.y() + area.height() - TOOLTIP_SCREEN_MARGIN;
    if (x + tip->width() > right_limit)
        x = right_limit - tip->width();
    if (y + tip->height() > bottom_limit)
        y = bottom_limit - tip->height();
    tip->move(x, y);
    tip->show();
    tree_tooltip = tip;
}

void RERAduverozid::_hide_tree_tooltip()
{
    delete tree_tooltip.data();
    tree_tooltip = nullptr;
    tree_tooltip_row.clear();
    tree_tooltip_column = -1;
}

// ---------------------------------------------------------------------------
// Manual entities

void RERAduverozid::add_manual_entity()
{
    auto* dialog = new ManualEntityDialog(this);
    connect(dialog, &ManualEntityDialog::add_requested, this, [this, dialog] { _add_manual_entity_from(dialog); });
    dialog->show();
}

void RERAduverozid::_add_manual_entity_from(ManualEntityDialog* dialog)
{
    const QString value = dialog->value().trimmed();
    if (value.isEmpty())
        return;
    if (whitelist_manager().contains(value)) {
        prompts_.warning(dialog, QStringLiteral("Attenzione"),
                         QLatin1Char('\'') + value +
                             QStringLiteral("' è presente nella whitelist e non verrà anonimizzato."));
        return;
    }
    const QString type = dialog->type();
    EntityData entity;
    try {
        entity = find_manual_entity(type, value, document.page_texts, document.page_ocr_data, pdf_document.get());
    } catch (const std::exception& error) {
        qWarning().noquote()
            << QStringLiteral("Ricerca dell'entità manuale non riuscita: %1").arg(QString::fromUtf8(error.what()));
        return;
    }
    if (entity.occurrences.empty()) {
        prompts_.warning(dialog, QStringLiteral("Attenzione"), QStringLiteral("Valore non trovato nel documento"));
        return;
    }

    const int count = entity.count();
    const auto pages = entity.pages().size();
    const QString key = entity_key(type, value);
    document.found_entities.insert_or_assign(key, std::move(entity));
    document.anonymization_flags.insert_or_assign(key, true);
    update_entities_tree();
    update_stats();
    display_page();
    dialog->close();
    prompts_.information(this, QStringLiteral("Successo"),
                         QStringLiteral("Aggiunte %1 occorrenze in %2 pagine").arg(count).arg(qsizetype(pages)));
}

// ---------------------------------------------------------------------------
// "Whitelist" and "Blacklist" tabs

void RERAduverozid::update_whitelist_display(const QString& search_term)
{
    const QStringList shown = listed_words(whitelist_manager().whitelist(), search_term);
    const qsizetype total = whitelist_manager().whitelist().size();
    whitelist_listbox->clear();
    whitelist_listbox->addItems(shown);
    whitelist_status->setText(search_term.isEmpty()
                                  ? QStringLiteral("Totale parole in whitelist: %1").arg(total)
                                  : QStringLiteral("Trovate %1 parole su %2 totali").arg(shown.size()).arg(total));
}

void RERAduverozid::update_blacklist_display(const QString& search_term)
{
    const QStringList shown = listed_words(blacklist_manager().blacklist(), search_term);
    const qsizetype total = blacklist_manager().blacklist().size();
    blacklist_listbox->clear();
    blacklist_listbox->addItems(shown);
    blacklist_status->setText(search_term.isEmpty()
                                  ? QStringLiteral("Totale parole in blacklist: %1").arg(total)
                                  : QStringLiteral("Trovate %1 parole su %2 totali").arg(shown.size()).arg(total));
}

void RERAduverozid::on_whitelist_search_changed()
{
    update_whitelist_display(whitelist_search_var->text().toLower());
}

void RERAduverozid::clear_whitelist_search()
{
    whitelist_search_var->clear();
    update_whitelist_display();
}

void RERAduverozid::on_blacklist_search_changed()
{
    update_blacklist_display(blacklist_search_var->text().toLower());
}

void RERAduverozid::clear_blacklist_search()
{
    blacklist_search_var->clear();
    update_blacklist_display();
}

void RERAduverozid::add_to_whitelist()
{
    auto* dialog = new AddWordDialog(this, QStringLiteral("Aggiungi alla Whitelist"),
                                     QStringLiteral("Inserisci la parola da aggiungere:"));
    connect(dialog, &AddWordDialog::word_submitted, this, [this, dialog](const QString& word) {
        whitelist_manager().add_word(word);
        update_whitelist_display();
        prompts_.information(dialog, QStringLiteral("Successo"),
                             QStringLiteral("Parola '%1' aggiunta alla whitelist").arg(word));
        dialog->close();
    });
    dialog->show();
}

void RERAduverozid::add_to_blacklist()
{
    auto* dialog = new AddWordDialog(this, QStringLiteral("Aggiungi alla Blacklist"),
                                     QStringLiteral("Inserisci la parola da aggiungere (sarà SEMPRE anonimizzata):"));
    connect(dialog, &AddWordDialog::word_submitted, this, [this, dialog](const QString& word) {
        blacklist_manager().add_word(word);
        update_blacklist_display();
        prompts_.information(dialog, QStringLiteral("Successo"),
                             QStringLiteral("Parola '%1' aggiunta alla blacklist").arg(word));
        dialog->close();
    });
    dialog->show();
}

void RERAduverozid::remove_from_whitelist()
{
    const QList<QListWidgetItem*> selected = whitelist_listbox->selectedItems();
    if (selected.isEmpty())
        return;
    const QString word = selected.front()->text();
    if (!prompts_.ask_yes_no(this, QStringLiteral("Conferma"),
                             QStringLiteral("Rimuovere '%1' dalla whitelist?").arg(word)))
        return;
    whitelist_manager().remove_word(word);
    update_whitelist_display();
    prompts_.information(this, QStringLiteral("Successo"),
                         QStringLiteral("Parola '%1' rimossa dalla whitelist").arg(word));
}

void RERAduverozid::remove_from_blacklist()
{
    const QList<QListWidgetItem*> selected = blacklist_listbox->selectedItems();
    if (selected.isEmpty())
        return;
    const QString word = selected.front()->text();
    if (!prompts_.ask_yes_no(this, QStringLiteral("Conferma"),
                             QStringLiteral("Rimuovere '%1' dalla blacklist?").arg(word)))
        return;
    blacklist_manager().remove_word(word);
    update_blacklist_display();
    prompts_.information(this, QStringLiteral("Successo"),
                         QStringLiteral("Parola '%1' rimossa dalla blacklist").arg(word));
}

void RERAduverozid::reload_whitelist()
{
    whitelist_manager().reload();
    update_whitelist_display();
    prompts_.information(this, QStringLiteral("Completato"),
                         QStringLiteral("Whitelist ricaricata: %1 parole").arg(whitelist_manager().whitelist().size()));
}

void RERAduverozid::reload_blacklist()
{
    blacklist_manager().reload();
    update_blacklist_display();
    prompts_.information(this, QStringLiteral("Completato"),
                         QStringLiteral("Blacklist ricaricata: %1 parole").arg(blacklist_manager().blacklist().size()));
}

// ---------------------------------------------------------------------------
// Word-list and dictionary windows

void RERAduverozid::manage_whitelist()
{
    const QString info = QStringLiteral("File whitelist: %1\nParole caricate: %2")
                             .arg(whitelist_manager().filepath())
                             .arg(whitelist_manager().whitelist().size());
    auto* dialog = new WordListDialog(this, QStringLiteral("whitelist_window"), QStringLiteral("Gestione Whitelist"),
                                      info, word_list_file::sorted_by_code_point(whitelist_manager().whitelist()));
    connect(dialog->add_button(QStringLiteral("btn_open_whitelist_file"), QStringLiteral("Apri file whitelist")),
            &QPushButton::clicked, this, &RERAduverozid::open_whitelist_file);
    connect(dialog->add_button(QStringLiteral("btn_reload_whitelist_file"), QStringLiteral("Ricarica whitelist")),
            &QPushButton::clicked, this, [this, dialog] { reload_whitelist_from_dialog(dialog); });
    connect(dialog->add_button(QStringLiteral("btn_default_whitelist"), QStringLiteral("Crea whitelist di default")),
            &QPushButton::clicked, this, [this, dialog] { create_default_whitelist_dialog(dialog); });
    dialog->show();
}

void RERAduverozid::manage_blacklist()
{
    const QString info =
        QStringLiteral(
            "File blacklist: %1\nParole caricate: %2\n\nLe parole in blacklist verranno SEMPRE anonimizzate.")
            .arg(blacklist_manager().filepath())
            .arg(blacklist_manager().blacklist().size());
    auto* dialog = new WordListDialog(this, QStringLiteral("blacklist_window"), QStringLiteral("Gestione Blacklist"),
                                      info, word_list_file::sorted_by_code_point(blacklist_manager().blacklist()));
    connect(dialog->add_button(QStringLiteral("btn_open_blacklist_file"), QStringLiteral("Apri file blacklist")),
            &QPushButton::clicked, this, &RERAduverozid::open_blacklist_file);
    connect(dialog->add_button(QStringLiteral("btn_reload_blacklist_file"), QStringLiteral("Ricarica blacklist")),
            &QPushButton::clicked, this, [this, dialog] { reload_blacklist_from_dialog(dialog); });
    dialog->show();
}

void RERAduverozid::manage_dictionaries(QWidget* parent)
{
    auto* dialog = new DictionariesDialog(parent ? parent : this, names_dictionary_manager());
    connect(dialog, &DictionariesDialog::open_file_requested, this, &RERAduverozid::open_dictionary_file);
    connect(dialog, &DictionariesDialog::reload_requested, this,
            [this, dialog] { reload_dictionaries_from_dialog(dialog); });
    dialog->open_window();
}

void RERAduverozid::_open_file_with_system_editor(const QString& filepath)
{
    desktop_.open_in_editor(filepath);
}

void RERAduverozid::open_dictionary_file(const QString& filepath)
{
    if (!QFileInfo::exists(filepath)) {
        prompts_.warning(
            this, QStringLiteral("Attenzione"),
            QStringLiteral("File %1 non trovato. Verrà creato un file di esempio all'avvio.").arg(filepath));
        return;
    }
    try {
        _open_file_with_system_editor(filepath);
        prompts_.information(this, QStringLiteral("Info"),
                             QStringLiteral("File %1 aperto nell'editor di sistema").arg(filepath));
    } catch (const Error& failure) {
        prompts_.error(this, QStringLiteral("Errore"), QStringLiteral("Impossibile aprire il file: ") + failure.message());
    }
}

namespace {

void open_list_file(Prompts& prompts, QWidget* parent, const QString& filepath, const QString& list,
                    const std::function<void(const QString&)>& open)
{
    if (!QFileInfo::exists(filepath)) {
        prompts.warning(parent, QStringLiteral("Attenzione"), QStringLiteral("File %1 non trovato").arg(list));
        return;
    }
    try {
        open(filepath);
        prompts.information(parent, QStringLiteral("Info"),
                            QStringLiteral("File %1 aperto nell'editor di sistema").arg(list));
    } catch (const Error& failure) {
        prompts.error(parent, QStringLiteral("Errore"), QStringLiteral("Impossibile aprire il file: ") + failure.message());
    }
}

}  // namespace

void RERAduverozid::open_whitelist_file()
{
    open_list_file(prompts_, this, whitelist_manager().filepath(), QStringLiteral("whitelist"),
                   [this](const QString& path) { _open_file_with_system_editor(path); });
}

void RERAduverozid::open_blacklist_file()
{
    open_list_file(prompts_, this, blacklist_manager().filepath(), QStringLiteral("blacklist"),
                   [this](const QString& path) { _open_file_with_system_editor(path); });
}

void RERAduverozid::reload_dictionaries_from_dialog(QWidget* dialog)
{
    names_dictionary_manager().reload();
    prompts_.information(dialog, QStringLiteral("Completato"),
                         QStringLiteral("Dizionari ricaricati:\nNomi: %1\nCognomi: %2\nAziende: %3")
                             .arg(names_dictionary_manager().names().size())
                             .arg(names_dictionary_manager().surnames().size())
                             .arg(names_dictionary_manager().companies().size()));
    close_window(dialog);
}

void RERAduverozid::reload_whitelist_from_dialog(QWidget* dialog)
{
    whitelist_manager().reload();
    update_whitelist_display();
    prompts_.information(dialog, QStringLiteral("Completato"),
                         QStringLiteral("Whitelist ricaricata: %1 parole").arg(whitelist_manager().whitelist().size()));
    close_window(dialog);
}

void RERAduverozid::reload_blacklist_from_dialog(QWidget* dialog)
{
    blacklist_manager().reload();
    // The tab always shows the list as it is.
    update_blacklist_display();
    prompts_.information(dialog, QStringLiteral("Completato"),
                         QStringLiteral("Blacklist ricaricata: %1 parole").arg(blacklist_manager().blacklist().size()));
    close_window(dialog);
}

void RERAduverozid::create_default_whitelist_dialog(QWidget* dialog)
{
    if (!prompts_.ask_yes_no(dialog, QStringLiteral("Conferma"),
                             QStringLiteral("Questo sovrascriverà la whitelist esistente. Continuare?")))
        return;
    whitelist_manager().create_default_whitelist();
    update_whitelist_display();
    prompts_.information(dialog, QStringLiteral("Completato"),
                         QStringLiteral("Whitelist di default creata con successo"));
    close_window(dialog);
}

}  // namespace celanto

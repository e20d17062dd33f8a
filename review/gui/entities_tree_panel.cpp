/*
 * Shows the found entities as a tree that can be searched, sorted and ticked, and carries out the
 * commands on it: saving marked words to the lists, jumping to a page, adding an entity by hand.
 * Actions that change data write to the shared DocumentState and then call update_entities_tree,
 * which rebuilds items and rows from it. rows_ maps the identifier stored in each item to its row,
 * and clicks, tooltips and statistics look things up there. Sorting by a heading only rearranges
 * the existing items. Hooks pass changes on to the rest of the window.
 */
#include "review/gui/entities_tree_panel.h"

#include "widgets/hover_tooltip.h"
#include "widgets/prompts.h"
#include "widgets/widget_builders.h"
#include "base/italian_text.h"
#include "detection/blacklist_manager.h"
#include "detection/gui/word_list_tab.h"
#include "detection/whitelist_manager.h"
#include "review/gui/manual_entity_dialog.h"
#include "review/manual_entity.h"

#include <QDebug>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace celanto {

// The position in this list is the logical column, so it must agree with the column constants, the
// headings and EntityTreeRow::cells(). tree_sort_value compares "#0", "Occorrenze" and "Pagine"
// literally: renaming one here alone would turn its numeric sort into a text sort.
const QStringList EntitiesTreePanel::TREE_COLUMNS = {
    QStringLiteral("#0"),     QStringLiteral("Tipo"),       QStringLiteral("Valore"),    QStringLiteral("Occorrenze"),
    QStringLiteral("Pagine"), QStringLiteral("Anonimizza"), QStringLiteral("Whitelist"), QStringLiteral("Blacklist")};

namespace {

// Where a tree item keeps its row identifier.
constexpr int ROW_ID_ROLE = Qt::UserRole;

// Logical columns of the tree (the tree column is 0).
constexpr int ID_COLUMN = 0;
constexpr int TYPE_COLUMN = 1;
constexpr int VALUE_COLUMN = 2;
constexpr int COUNT_COLUMN = 3;
constexpr int PAGES_COLUMN = 4;
constexpr int ANON_COLUMN = 5;
constexpr int WHITELIST_COLUMN = 6;
constexpr int BLACKLIST_COLUMN = 7;

// The leading space belongs to the arrow, so removing the string gives back the plain heading.
const QString ARROW_UP = QStringLiteral(" ↑");
const QString ARROW_DOWN = QStringLiteral(" ↓");

constexpr int TOOLTIP_OFFSET = 14;
constexpr int TOOLTIP_SCREEN_MARGIN = 8;
// A status line has room for a few words only.
constexpr qsizetype LISTED_WORDS = 5;

const QString STATS_TOOLTIP =
    QStringLiteral("Righe: le righe dell'elenco; una riga riunisce le entità con lo stesso valore.\n"
                   "Entità: i ritrovamenti distinti (valore e tipo) che le righe riuniscono.\n"
                   "Selezionate: le righe spuntate nella colonna \"Anon.\", che verranno anonimizzate.");

// A null item gives an empty string, which matches no row because every identifier starts with
// TREE_ROW_PREFIX.
QString row_id_of(const QTreeWidgetItem* item)
{
    return item ? item->data(0, ROW_ID_ROLE).toString() : QString();
}

// "Whitelist aggiornata: 2 parole aggiunte (Mario, Rossi). …": the first
// few words and how many more there are.
QString added_words_status(const QString& title, const QStringList& words)
{
    QString listed = words.mid(0, LISTED_WORDS).join(QStringLiteral(", "));
    // With seven words, five are listed and more is 2; with five or fewer, more is zero or
    // negative and nothing is added.
    if (const qsizetype more = words.size() - LISTED_WORDS; more > 0)
        listed += plural(more, QStringLiteral(" e un'altra"), QStringLiteral(" e altre %1").arg(more));
    return title + QStringLiteral(" aggiornata: ") +
           count_text(words.size(), QStringLiteral("parola aggiunta"), QStringLiteral("parole aggiunte")) +
           QStringLiteral(" (") + listed + QStringLiteral("). Rianalizzare il documento per applicarla.");
}

// The lowest page, then the top-most and left-most place on it; an
// occurrence without a rectangle counts by its offset in the page text.
const EntityOccurrence* first_occurrence(const std::vector<EntityOccurrence>& occurrences)
{
    // Ranks places by the same rule as the first-occurrence key of the rows, so a jump leads to
    // the place that determined the row's position. Both branches must produce the same tuple
    // type, hence the conversion of the offset to double.
    const auto place = [](const EntityOccurrence& o) {
        return o.rect ? std::tuple(o.page, o.rect->y0, o.rect->x0) : std::tuple(o.page, double(o.start), 0.0);
    };
    const auto first = std::min_element(occurrences.begin(), occurrences.end(),
                                        [&](const auto& a, const auto& b) { return place(a) < place(b); });
    // Points into the caller's vector and is valid only as long as that vector is. An empty vector
    // gives null.
    return first == occurrences.end() ? nullptr : &*first;
}

// The words of the marked entities not yet stored exactly so in the list,
// each once: the first word of a proper noun, the whole value otherwise.
QStringList marked_words(const EntityMap& entities, const FlagMap& marks, const QSet<QString>& stored)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    // Walks the whole map it is given, so marks on rows hidden by a search count too if the caller
    // passes every entity.
    for (const auto& [key, entity] : entities) {
        if (!marks.value(key, false))
            continue;
        // For a proper noun, " Mario  Rossi" gives "Mario". A value of blanks only splits into an
        // empty list, for which value(0) returns an empty string that is skipped below.
        const QString word = entity.type == QLatin1String("nome_proprio")
                                 ? entity.value.split(blanks, Qt::SkipEmptyParts).value(0)
                                 : entity.value;
        // The comparison is exact, so a word stored with different capitals does not count as
        // stored. The last test keeps two entities with the same first word from adding it twice.
        if (word.isEmpty() || stored.contains(word) || words.contains(word))
            continue;
        words << word;
    }
    return words;
}

// Removes the arrows from every heading, then marks the sorted column.
// Returns the column's index, -1 when there is no sort.
int mark_sort_heading(QTreeWidget* tree, const QStringList& column_ids, const std::optional<QString>& sort_column_,
                      bool reverse)
{
    QTreeWidgetItem* header = tree->headerItem();
    for (int column = 0; column < tree->columnCount(); ++column) {
        QString text = header->text(column);
        // Old arrows go first; otherwise each sort would append another one to the heading.
        text.remove(ARROW_UP).remove(ARROW_DOWN);
        header->setText(column, text);
    }
    // An identifier that is not in the list also gives -1 and is treated like no sort.
    const int column = sort_column_ ? int(column_ids.indexOf(*sort_column_)) : -1;
    if (column >= 0)
        header->setText(column, header->text(column) + (reverse ? ARROW_DOWN : ARROW_UP));
    return column;
}

QList<QTreeWidgetItem*> in_sort_order(const QList<QTreeWidgetItem*>& items, const QString& column_id, int column,
                                      bool reverse)
{
    // Sorts by the texts on display, read from the items, so no row data is needed here.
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

}  // namespace

// The state, both managers and the prompts are kept by reference and must outlive the panel.
EntitiesTreePanel::EntitiesTreePanel(DocumentState& state, WhitelistManager& whitelist, BlacklistManager& blacklist,
                                     Prompts& prompts, EntitiesTreeHooks hooks, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , whitelist_(whitelist)
    , blacklist_(blacklist)
    , prompts_(prompts)
    , hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("tab_entities"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    const SearchRow search =
        add_search_row(layout, this, QStringLiteral("search_var"), QStringLiteral("btn_clear_search"));
    search_ = search.field;
    // textEdited is emitted for typing only, not for changes made by code, so clear_search has to
    // refresh the tree itself.
    connect(search_, &QLineEdit::textEdited, this, &EntitiesTreePanel::on_search_changed);
    connect(search.clear, &QPushButton::clicked, this, &EntitiesTreePanel::clear_search);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("entities_tree"));
    tree_->setColumnCount(int(TREE_COLUMNS.size()));
    const QStringList headings = {QStringLiteral("ID"), QStringLiteral("Tipo"),   QStringLiteral("Valore"),
                                  QStringLiteral("N°"), QStringLiteral("Pagine"), QStringLiteral("Anon."),
                                  QStringLiteral("WL"), QStringLiteral("BL")};
    tree_->setHeaderLabels(headings);
    QHeaderView* header = tree_->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    // The value takes the room left; the narrow columns are as wide as their
    // heading with a sort arrow, so that none is ever cut, and the type and
    // page columns can be dragged wider.
    const QFontMetrics metrics(header->font());
    const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    // Takes the wider of the heading with its arrow and a sample cell. The arrow is counted even
    // while the column is unsorted, so the width need not change when sorting starts.
    const auto heading_width = [&](int column, const QString& widest_cell) {
        return std::max(metrics.horizontalAdvance(headings.at(column) + ARROW_DOWN),
                        metrics.horizontalAdvance(widest_cell)) +
               padding;
    };
    for (int column : {ID_COLUMN, COUNT_COLUMN, ANON_COLUMN, WHITELIST_COLUMN, BLACKLIST_COLUMN}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, heading_width(column, column == ID_COLUMN || column == COUNT_COLUMN
                                                                ? QStringLiteral("0000")
                                                                : CHECKED_MARK));
    }
    header->setSectionResizeMode(TYPE_COLUMN, QHeaderView::Interactive);
    header->resizeSection(TYPE_COLUMN, heading_width(TYPE_COLUMN, QStringLiteral("Cognome (Diz.) +1")));
    header->setSectionResizeMode(PAGES_COLUMN, QHeaderView::Interactive);
    header->resizeSection(PAGES_COLUMN, heading_width(PAGES_COLUMN, QStringLiteral("1-3, 5")));
    header->setSectionResizeMode(VALUE_COLUMN, QHeaderView::Stretch);
    header->setSectionsClickable(true);
    // Clicks are routed by column position, so the columns stay in place.
    header->setSectionsMovable(false);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, move events arrive only while a button is held, and the type tooltip would
    // not appear on hovering.
    tree_->setMouseTracking(true);
    tree_->viewport()->setMouseTracking(true);
    // Mouse events of a scrolling view go to its viewport, so the filter is installed there and
    // not on the tree.
    tree_->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { sort_entities_tree(TREE_COLUMNS.value(section)); });
    layout->addWidget(tree_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // One row per button; the methods share a signature, so a single connect call serves them all.
    // The captions are read as UTF-8, the object names as Latin-1.
    struct Command {
        const char* name;
        const char* text;
        void (EntitiesTreePanel::*method)();
    };
    static const Command commands[] = {
        {"btn_select_all", "Seleziona Tutto", &EntitiesTreePanel::select_all},
        {"btn_deselect_all", "Deseleziona Tutto", &EntitiesTreePanel::deselect_all},
        {"btn_add_manual_entity", "Aggiungi Manuale", &EntitiesTreePanel::add_manual_entity},
        {"btn_save_to_whitelist", "Salva in Whitelist", &EntitiesTreePanel::save_selected_to_whitelist},
        {"btn_save_to_blacklist", "Salva in Blacklist", &EntitiesTreePanel::save_selected_to_blacklist},
    };
    for (const Command& command : commands) {
        QPushButton* button = push_button(this, QString::fromLatin1(command.name), QString::fromUtf8(command.text));
        connect(button, &QPushButton::clicked, this, command.method);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    stats_ = label(this, QStringLiteral("stats_label"), QString());
    stats_->setFont(arial(9));
    stats_->setToolTip(STATS_TOOLTIP);
    layout->addWidget(stats_);
    // Comes last because it reads the search field and writes to the label, both of which must
    // exist by then.
    update_stats();
}

EntitiesTreePanel::~EntitiesTreePanel() = default;

// Only watches: the event is passed on, so the view still does its own selecting. A double-click
// arrives as release, double-click, release, which means on_tree_click runs both before and after
// goto_entity_page.
bool EntitiesTreePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (tree_ && watched == tree_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                on_tree_click(mouse->position().toPoint());
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                goto_entity_page(mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove:
            on_entities_tree_motion(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            _hide_tree_tooltip();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Empties what is shown and leaves state_ alone, so the next update_entities_tree fills the panel
// again from whatever the state holds. The search text and the chosen sort are kept.
void EntitiesTreePanel::clear()
{
    filtered_entities_.clear();
    rows_.clear();
    all_entities_ = 0;
    all_rows_ = 0;
    all_ticked_rows_ = 0;
    _hide_tree_tooltip();
    tree_->clear();
    update_stats();
}

// ---------------------------------------------------------------------------
// Entities tree

void EntitiesTreePanel::update_entities_tree()
{
    if (!tree_)
        return;

    // Selection is remembered by row identifier, since the items themselves are deleted when the
    // tree is cleared.
    QSet<QString> selected;
    const QList<QTreeWidgetItem*> selected_items = tree_->selectedItems();
    for (const QTreeWidgetItem* item : selected_items)
        selected.insert(row_id_of(item));
    // Read before the tree is emptied, as the position would be lost with the rows.
    const int scroll = tree_->verticalScrollBar()->value();

    const QString search = search_->text().toLower();
    if (search.isEmpty()) {
        filtered_entities_ = state_.found_entities;
    } else {
        filtered_entities_.clear();
        for (const auto& [key, entity] : state_.found_entities) {
            // Matches any part of the value regardless of case, and tests entities one by one,
            // before they are grouped into rows.
            if (entity.value.toLower().contains(search))
                filtered_entities_.insert_or_assign(key, entity);
        }
    }

    // One repaint at the end rather than one per change.
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    rows_.clear();
    _hide_tree_tooltip();

    // The whole list numbers the rows and gives the totals; under a search
    // the rows shown are grouped again from the matching entities only.
    std::vector<EntityTreeRow> rows = _group_entities_for_tree(state_.found_entities, state_.anonymization_flags,
                                                               state_.whitelist_flags, state_.blacklist_flags);
    all_entities_ = qsizetype(state_.found_entities.size());
    all_rows_ = qsizetype(rows.size());
    all_ticked_rows_ = std::count_if(rows.begin(), rows.end(), [](const EntityTreeRow& row) { return row.anon_flag; });
    if (!search.isEmpty()) {
        // Under a search the rows keep their numbers from the whole list: if the fourth and ninth
        // rows match, they show 4 and 9, not 1 and 2. The lookup finds every row, because the
        // filtered entities are a subset and their values produce the same identifiers.
        QHash<QString, int> numbers;
        numbers.reserve(all_rows_);
        for (const EntityTreeRow& row : rows)
            numbers.insert(row.iid, row.number);
        rows = _group_entities_for_tree(filtered_entities_, state_.anonymization_flags, state_.whitelist_flags,
                                        state_.blacklist_flags);
        for (EntityTreeRow& row : rows)
            row.number = numbers.value(row.iid);
    }

    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    rows_.reserve(qsizetype(rows.size()));
    for (EntityTreeRow& row : rows) {
        // The cell texts and the identifier are taken from the row before it is moved into rows_
        // below.
        auto* item = new QTreeWidgetItem(row.cells());
        item->setData(0, ROW_ID_ROLE, row.iid);
        for (int column : {ID_COLUMN, COUNT_COLUMN, ANON_COLUMN, WHITELIST_COLUMN, BLACKLIST_COLUMN})
            item->setTextAlignment(column, Qt::AlignCenter);
        items << item;
        // Copied first, because the row is moved in the same call that uses the identifier as its
        // key.
        const QString iid = row.iid;
        rows_.emplace(iid, std::move(row));
    }
    // The last sort applies to the new rows as well, so that the heading's
    // arrow always describes the order shown.
    const int sorted_column = mark_sort_heading(tree_, TREE_COLUMNS, sort_column_, sort_reverse_);
    // sort_column_ is read only when a column was found, which implies that it holds a value. The
    // items start in reading order, so rows that tie on the sorted column stay in that order.
    tree_->addTopLevelItems(sorted_column < 0 ? items
                                              : in_sort_order(items, *sort_column_, sorted_column, sort_reverse_));

    // Runs after the items have joined the tree, as selection belongs to the view. Rows that no
    // longer exist, or are hidden by the search, simply drop out of the selection.
    if (!selected.isEmpty()) {
        for (QTreeWidgetItem* item : std::as_const(items)) {
            if (selected.contains(row_id_of(item)))
                item->setSelected(true);
        }
    }
    tree_->verticalScrollBar()->setValue(scroll);
    tree_->setUpdatesEnabled(true);
    update_stats();
}

// Only counts and formats. The totals come from the last rebuild, so calling this without
// update_entities_tree after a data change would show old figures.
void EntitiesTreePanel::update_stats()
{
    // The counts describe the tree as built, so that they always agree with
    // the rows on screen.
    const qsizetype shown_ticked =
        std::count_if(rows_.cbegin(), rows_.cend(), [](const EntityTreeRow& row) { return row.anon_flag; });
    const bool searching = !search_->text().isEmpty();
    if (!searching) {
        stats_->setText(QStringLiteral("Righe: %1 (entità: %2) | Selezionate: %3")
                            .arg(rows_.size())
                            .arg(all_entities_)
                            .arg(shown_ticked));
        return;
    }
    // With a search the line gives shown and total figures side by side: three matching rows out
    // of twenty read as "Righe: 3 di 20".
    stats_->setText(QStringLiteral("Righe: %1 di %2 (entità: %3 di %4) | Selezionate: %5 di %6")
                        .arg(rows_.size())
                        .arg(all_rows_)
                        .arg(qsizetype(filtered_entities_.size()))
                        .arg(all_entities_)
                        .arg(shown_ticked)
                        .arg(all_ticked_rows_));
}

// Returns a copy, so the result stays usable after a rebuild has replaced rows_. An unknown
// identifier gives an empty vector.
std::vector<EntityOccurrence> EntitiesTreePanel::_get_group_occurrences(const QString& row_id) const
{
    const auto row = rows_.constFind(row_id);
    return row == rows_.cend() ? std::vector<EntityOccurrence>{} : row->occurrences;
}

void EntitiesTreePanel::on_search_changed()
{
    update_entities_tree();
}

void EntitiesTreePanel::clear_search()
{
    search_->clear();
    update_entities_tree();
}

namespace {

// Sets the flag of every key of the row: cleared when all were set, set
// otherwise. False when the row is not in the tree.
bool toggle_row(const QHash<QString, EntityTreeRow>& rows, const QString& row_id, FlagMap& flags,
                bool missing_counts_as)
{
    // The iterator is used only within this function: callers rebuild the tree afterwards, which
    // empties the table it points into.
    const auto row = rows.constFind(row_id);
    if (row == rows.cend())
        return false;
    // Decided once before any flag is written. A row with one key set and one not counts as not
    // all set, so the first click sets both and the next clears both. missing_counts_as must be
    // the default used for the row's tick, or the click would not match the mark on screen.
    const bool all_set = std::all_of(row->keys.cbegin(), row->keys.cend(),
                                     [&](const QString& key) { return flags.value(key, missing_counts_as); });
    // Writes an entry even for keys that had none, so the default no longer applies to them.
    for (const QString& key : row->keys)
        flags.insert_or_assign(key, !all_set);
    return true;
}

}  // namespace

void EntitiesTreePanel::toggle_anonymization_flag(const QString& row_id)
{
    if (!toggle_row(rows_, row_id, state_.anonymization_flags, true))
        return;
    update_entities_tree();
    update_stats();
    // Called without being tested, unlike show_status, so whoever fills in the hooks must supply
    // it. The list marks below do not redraw the page; they change only the tree until they are
    // saved.
    hooks_.display_page();
}

void EntitiesTreePanel::toggle_whitelist_flag(const QString& row_id)
{
    if (toggle_row(rows_, row_id, state_.whitelist_flags, false))
        update_entities_tree();
}

void EntitiesTreePanel::toggle_blacklist_flag(const QString& row_id)
{
    if (toggle_row(rows_, row_id, state_.blacklist_flags, false))
        update_entities_tree();
}

void EntitiesTreePanel::on_tree_click(const QPoint& pos)
{
    const QTreeWidgetItem* item = tree_->itemAt(pos);
    if (!item)
        return;
    // Taken as a string before toggling, because a toggle rebuilds the tree and deletes the item.
    const QString row_id = row_id_of(item);
    switch (tree_->columnAt(pos.x())) {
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

void EntitiesTreePanel::select_all()
{
    // Covers all entities in the flag map, including those a search hides. Keys without an entry
    // need none, since they already count as ticked.
    for (auto& [key, flag] : state_.anonymization_flags)
        flag = true;
    update_entities_tree();
    update_stats();
    hooks_.display_page();
}

void EntitiesTreePanel::deselect_all()
{
    // Relies on entities having an entry in the map, because a key without one counts as ticked.
    for (auto& [key, flag] : state_.anonymization_flags)
        flag = false;
    update_entities_tree();
    update_stats();
    hooks_.display_page();
}

void EntitiesTreePanel::save_selected_to_whitelist()
{
    // Reads found_entities rather than the filtered copy, so marked rows hidden by a search are
    // saved as well.
    const QStringList words = marked_words(state_.found_entities, state_.whitelist_flags, whitelist_.whitelist());
    // The list is also empty when all marked words are stored already. The marks are then left as
    // they are, since the function returns before clearing them.
    if (words.isEmpty()) {
        prompts_.information(window(), QStringLiteral("Info"),
                             QStringLiteral("Nessuna parola selezionata per la whitelist."));
        return;
    }
    for (const QString& word : words)
        whitelist_.add_word(word);
    // Each addition writes the whole list: the last one says what the file holds.
    const QString unsaved = whitelist_.save_error();
    hooks_.whitelist_changed();
    // Drops all marks, whether or not their word was new, and also when writing the list failed;
    // in that case the status line reports the error.
    state_.whitelist_flags.clear();
    update_entities_tree();
    if (hooks_.show_status)
        hooks_.show_status(unsaved.isEmpty() ? added_words_status(QStringLiteral("Whitelist"), words)
                                             : unsaved_list_text(QStringLiteral("Whitelist"), unsaved));
}

void EntitiesTreePanel::save_selected_to_blacklist()
{
    // Follows the same steps as the whitelist: collect, add, read the error, tell the window,
    // clear the marks, rebuild. The words must be collected before the marks are cleared.
    const QStringList words = marked_words(state_.found_entities, state_.blacklist_flags, blacklist_.blacklist());
    if (words.isEmpty()) {
        prompts_.information(window(), QStringLiteral("Info"),
                             QStringLiteral("Nessuna parola selezionata per la blacklist."));
        return;
    }
    for (const QString& word : words)
        blacklist_.add_word(word);
    const QString unsaved = blacklist_.save_error();
    // The tab always shows the list as it is.
    hooks_.blacklist_changed();
    state_.blacklist_flags.clear();
    update_entities_tree();
    if (hooks_.show_status)
        hooks_.show_status(unsaved.isEmpty() ? added_words_status(QStringLiteral("Blacklist"), words)
                                             : unsaved_list_text(QStringLiteral("Blacklist"), unsaved));
}

void EntitiesTreePanel::sort_entities_tree(const QString& column)
{
    // A second click on the same heading reverses the order. While no column is chosen the
    // optional is empty and equals no name, so the first click takes the other branch and sorts
    // ascending.
    if (sort_column_ == column) {
        sort_reverse_ = !sort_reverse_;
    } else {
        sort_column_ = column;
        sort_reverse_ = false;
    }
    apply_tree_sort();
}

void EntitiesTreePanel::apply_tree_sort()
{
    if (!tree_)
        return;
    const int column = mark_sort_heading(tree_, TREE_COLUMNS, sort_column_, sort_reverse_);
    if (column < 0)
        return;
    // Read before the items are taken out, because an item removed from the tree loses its
    // selection.
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    // takeChildren detaches the items without deleting them, so the pointers stay valid and must
    // all be added back. rows_ needs no change, being keyed by identifier and not by position.
    const QList<QTreeWidgetItem*> items = tree_->invisibleRootItem()->takeChildren();
    // Starts from the order on screen, so ties keep the previous sort: by value and then by type
    // lists each type with its values in order. A rebuild starts from reading order instead and
    // breaks ties that way.
    tree_->addTopLevelItems(in_sort_order(items, *sort_column_, column, sort_reverse_));
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

void EntitiesTreePanel::goto_entity_page(const QPoint& pos)
{
    // The row double-clicked, even when others are selected with it.
    const QTreeWidgetItem* row_item = tree_->itemAt(pos);
    if (!row_item) {
        const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
        if (selected.isEmpty())
            return;
        // A double-click beside the rows falls back to the selected row highest on screen. It is
        // searched for by index, as selectedItems promises no order.
        row_item = *std::min_element(selected.cbegin(), selected.cend(),
                                     [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                                         return tree_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(a)) <
                                                tree_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(b));
                                     });
    }
    const QString row_id = row_id_of(row_item);
    // Kept in a local variable because first points into it; calling first_occurrence on the
    // returned temporary would leave a dangling pointer.
    const std::vector<EntityOccurrence> occurrences = _get_group_occurrences(row_id);
    const EntityOccurrence* first = first_occurrence(occurrences);
    if (!first || !hooks_.show_page)
        return;
    // The status names the page the view shows, never only the one asked for.
    const int shown = hooks_.show_page(first->page);
    if (hooks_.show_status)
        hooks_.show_status(QStringLiteral("Pagina %1 - Prima occorrenza di: ").arg(shown + 1) +
                           rows_.value(row_id).value);
}

void EntitiesTreePanel::on_entities_tree_motion(const QPoint& pos)
{
    const QTreeWidgetItem* item = tree_->itemAt(pos);
    const int column = item ? tree_->columnAt(pos.x()) : -1;
    const QString row_id = row_id_of(item);
    const auto row = rows_.constFind(row_id);
    // A tooltip is needed only over the type column of a row with several labels; a single label
    // is already written out in full in the cell.
    if (!item || column != TYPE_COLUMN || row == rows_.cend() || row->types.size() <= 1) {
        _hide_tree_tooltip();
        return;
    }
    // While the pointer stays on the same cell the tooltip is left alone, so it neither flickers
    // nor follows the mouse.
    if (tooltip_ && tooltip_row_ == row_id && tooltip_column_ == column)
        return;
    show_tree_tooltip(tree_->viewport()->mapToGlobal(pos), row->types_tooltip);
    // Set after show_tree_tooltip, which starts by hiding the old tooltip and thereby resets both
    // fields. Set earlier, they would be lost and the next move would rebuild the tooltip.
    tooltip_row_ = row_id;
    tooltip_column_ = column;
}

void EntitiesTreePanel::show_tree_tooltip(const QPoint& global_pos, const QString& text)
{
    _hide_tree_tooltip();
    // The theme hook is optional; without it the light colours are used.
    const bool dark = hooks_.dark_theme && hooks_.dark_theme();
    const QString background = dark ? QStringLiteral("#2b2b2b") : QStringLiteral("#fff8dc");
    const QString foreground = dark ? QStringLiteral("#f2f2f2") : QStringLiteral("#111111");
    const QString frame = dark ? QStringLiteral("#555555") : QStringLiteral("#c8b560");

    QFrame* tip = make_tooltip_window(tree_, text, {QColor(background), QColor(foreground), QColor(frame)},
                                      QMargins(8, 6, 8, 6), QStringLiteral("tree_type_tooltip"));

    QScreen* screen = QGuiApplication::screenAt(global_pos);
    // screenAt returns null for a point that lies on no screen; the tree's own screen then sets
    // the limits.
    if (!screen)
        screen = tree_->screen();
    const QRect area = screen->geometry();
    int x = global_pos.x() + TOOLTIP_OFFSET;
    int y = global_pos.y() + TOOLTIP_OFFSET;
    // On a screen starting at 0 and 1920 wide the limit is 1912. With the pointer at 1800 and a
    // tooltip 200 wide, x would be 1814 and end at 2014, so it is pulled back to 1712.
    const int right_limit = area.x() + area.width() - TOOLTIP_SCREEN_MARGIN;
    const int bottom_limit = area.y() + area.height() - TOOLTIP_SCREEN_MARGIN;
    if (x + tip->width() > right_limit)
        x = right_limit - tip->width();
    if (y + tip->height() > bottom_limit)
        y = bottom_limit - tip->height();
    // Placed before it is shown, so that it does not appear elsewhere first and then jump.
    tip->move(x, y);
    tip->show();
    tooltip_ = tip;
}

void EntitiesTreePanel::_hide_tree_tooltip()
{
    // Deleting a null pointer does nothing, so this may be called when no tooltip is open, as
    // clear and each rebuild do.
    delete tooltip_.data();
    tooltip_ = nullptr;
    tooltip_row_.clear();
    tooltip_column_ = -1;
}

// ---------------------------------------------------------------------------
// Manual entities

void EntitiesTreePanel::add_manual_entity()
{
    auto* dialog = new ManualEntityDialog(window());
    // show() returns at once, so the work is done when the dialog signals. The signal may come
    // more than once, because a failed attempt leaves the dialog open.
    connect(dialog, &ManualEntityDialog::add_requested, this, [this, dialog] { add_manual_entity_from(dialog); });
    dialog->show();
}

void EntitiesTreePanel::add_manual_entity_from(ManualEntityDialog* dialog)
{
    const QString value = dialog->value().trimmed();
    if (value.isEmpty())
        return;
    // Checked before the search, so a whitelisted value is refused whether or not the document
    // contains it.
    if (whitelist_.contains(value)) {
        prompts_.warning(dialog, QStringLiteral("Attenzione"),
                         QLatin1Char('\'') + value +
                             QStringLiteral("' è presente nella whitelist e non verrà anonimizzato."));
        return;
    }
    const QString type = dialog->type();
    EntityData entity;
    try {
        // An exception from the search is only logged. Nothing has been stored at this point, so
        // the state and the tree stay as they were.
        entity = find_manual_entity(type, value, state_.page_texts, state_.page_ocr_data, hooks_.open_document());
    } catch (const std::exception& error) {
        qWarning().noquote()
            << QStringLiteral("Ricerca dell'entità manuale non riuscita: %1").arg(QString::fromUtf8(error.what()));
        return;
    }
    if (entity.occurrences.empty()) {
        prompts_.warning(dialog, QStringLiteral("Attenzione"), QStringLiteral("Valore non trovato nel documento"));
        return;
    }

    // Both figures are read before the entity is moved into the map, since the status text at the
    // end still needs them.
    const qsizetype count = entity.count();
    const auto pages = qsizetype(entity.pages().size());
    const QString key = entity_key(type, value);
    // Replaces an entity already stored under the same key instead of adding a second one. Its
    // flag is set to true as well, even if the user had unticked it before.
    state_.found_entities.insert_or_assign(key, std::move(entity));
    state_.anonymization_flags.insert_or_assign(key, true);
    // Remembered so that analysing again looks for it in the new texts.
    const ManualEntityRequest request{type, value};
    // Adding the same type and value again refreshes the entity above but leaves a single
    // remembered request.
    if (std::find(state_.manual_entities.begin(), state_.manual_entities.end(), request) ==
        state_.manual_entities.end())
        state_.manual_entities.push_back(request);
    update_entities_tree();
    update_stats();
    hooks_.display_page();
    dialog->close();
    if (hooks_.show_status)
        hooks_.show_status(manual_entity_added_text(count, pages));
}

QString manual_entity_added_text(qsizetype occurrences, qsizetype pages)
{
    // The verb follows the number of occurrences and the page word its own number, so three
    // occurrences on one page combine a plural verb with a singular "pagina".
    return plural(occurrences, QStringLiteral("Aggiunta "), QStringLiteral("Aggiunte ")) +
           count_text(occurrences, QStringLiteral("occorrenza"), QStringLiteral("occorrenze")) +
           QStringLiteral(" in ") + count_text(pages, QStringLiteral("pagina"), QStringLiteral("pagine"));
}

}  // namespace celanto

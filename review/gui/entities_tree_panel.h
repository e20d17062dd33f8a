#pragma once

// The "Riconoscimento Automatico" tab: the search row, the entities tree with
// its flags, sorting and type tooltip, the command buttons, the statistics
// line, and the manual-entity windows opened from it. The main window owns
// it and forwards the tree's commands to it; the tree is rebuilt whole from
// the document state after every change.

#include "document/records.h"
#include "review/entity_tree_rows.h"

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace celanto {

class BlacklistManager;
class ManualEntityDialog;
class PdfDocument;
class Prompts;
class WhitelistManager;

// What the tab asks of the rest of the window.
struct EntitiesTreeHooks {
    std::function<void()> display_page;  // redraw the page after a flag change
    // Goes to a 0-based page; returns the page the view now shows, which the
    // view keeps within the document.
    std::function<int(int page)> show_page;
    std::function<void(const QString& message)> show_status;  // the status bar: what a command did
    std::function<bool()> dark_theme;                         // the tooltip's colours
    std::function<PdfDocument*()> open_document;              // where manual entities are searched
    std::function<void()> whitelist_changed;                  // words were saved to the lists
    std::function<void()> blacklist_changed;
};

// "Aggiunta 1 occorrenza in 1 pagina", "Aggiunte 3 occorrenze in 2 pagine":
// what a manual entity added.
QString manual_entity_added_text(qsizetype occurrences, qsizetype pages);

class EntitiesTreePanel : public QWidget {
    Q_OBJECT

public:
    // Column identifiers of the tree, left to right; "#0" is the tree column.
    static const QStringList TREE_COLUMNS;

    // state, the lists and prompts must outlive the panel.
    EntitiesTreePanel(DocumentState& state, WhitelistManager& whitelist, BlacklistManager& blacklist, Prompts& prompts,
                      EntitiesTreeHooks hooks, QWidget* parent = nullptr);
    ~EntitiesTreePanel() override;

    // Rebuilds every row from found_entities under the search text, keeping
    // the selection and re-applying the last sort, then the statistics. A
    // row keeps its number under any search and sort: rows are numbered in
    // the order of the whole list.
    void update_entities_tree();
    // The statistics line for the rows the tree shows: "Righe: 41
    // (entità: 55) | Selezionate: 40", where a row groups the entities of one
    // value and "Selezionate" counts the rows ticked for anonymisation; under
    // a search, "Righe: 3 di 41 (entità: 4 di 55) | Selezionate: 2 di 40".
    void update_stats();
    // Empties the tree and the statistics, for a new document.
    void clear();

    void on_search_changed();
    void clear_search();
    void select_all();
    void deselect_all();
    void save_selected_to_whitelist();
    void save_selected_to_blacklist();
    // column is a column identifier, "#0" for the tree column.
    void sort_entities_tree(const QString& column);
    // Orders the rows by the sort column and marks the heading.
    void apply_tree_sort();

    // Positions are in the tree's viewport coordinates.
    void on_tree_click(const QPoint& pos);
    // Shows the first page of the row at pos (the topmost selected row when
    // there is none there) and names, in the status bar, the page shown.
    void goto_entity_page(const QPoint& pos);
    void on_entities_tree_motion(const QPoint& pos);
    // global_pos is the pointer's position on the screen.
    void show_tree_tooltip(const QPoint& global_pos, const QString& text);
    void _hide_tree_tooltip();

    void toggle_anonymization_flag(const QString& row_id);
    void toggle_whitelist_flag(const QString& row_id);
    void toggle_blacklist_flag(const QString& row_id);
    // A copy of the row's occurrences; empty for a row not in the tree.
    std::vector<EntityOccurrence> _get_group_occurrences(const QString& row_id) const;

    // A new manual-entity window; several may be open at once.
    void add_manual_entity();
    // Its "Aggiungi": finds the value in the analysed pages and adds it as an
    // entity, or says why not.
    void add_manual_entity_from(ManualEntityDialog* dialog);

    QTreeWidget* tree() const { return tree_; }
    // Row identifier → row, for the rows in the tree.
    const QHash<QString, EntityTreeRow>& rows() const { return rows_; }
    // The entities the tree shows: found_entities under the search text.
    const EntityMap& filtered_entities() const { return filtered_entities_; }
    const std::optional<QString>& sort_column() const { return sort_column_; }
    bool sort_reverse() const { return sort_reverse_; }
    // The type tooltip while it shows.
    QFrame* tooltip() const { return tooltip_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DocumentState& state_;
    WhitelistManager& whitelist_;
    BlacklistManager& blacklist_;
    Prompts& prompts_;
    EntitiesTreeHooks hooks_;

    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* stats_ = nullptr;

    EntityMap filtered_entities_;
    QHash<QString, EntityTreeRow> rows_;
    // The whole list when the tree was last built, for the statistics.
    qsizetype all_entities_ = 0;
    qsizetype all_rows_ = 0;
    qsizetype all_ticked_rows_ = 0;
    std::optional<QString> sort_column_;
    bool sort_reverse_ = false;
    // The type tooltip, and the row and column it is for.
    QPointer<QFrame> tooltip_;
    QString tooltip_row_;
    int tooltip_column_ = -1;
};

}  // namespace celanto

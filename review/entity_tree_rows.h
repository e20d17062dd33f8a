#pragma once

// The rows of the entities tree: entities whose values agree once trimmed and
// lower-cased share one row, listed in reading order of their first
// occurrence. GUI-free; the window turns rows into tree items.

#include "document/records.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace celanto {

// Where an entity first appears: page, then top, then left; ties broken by
// type and value, both lower-cased and compared by code point. An entity
// without occurrences sorts after every other.
struct FirstOccurrenceKey {
    int page = 0;
    double y = 0;
    double x = 0;
    QString type;
    QString value;
};
bool operator<(const FirstOccurrenceKey& a, const FirstOccurrenceKey& b);

inline const QString TREE_ROW_PREFIX = QStringLiteral("group::");
inline const QString CHECKED_MARK = QStringLiteral("☑");
inline const QString UNCHECKED_MARK = QStringLiteral("☐");

struct EntityTreeRow {
    QString iid;     // TREE_ROW_PREFIX + the normalised value
    int number = 0;  // 1-based place in the display order of every row; the "#" shown
    QString value;   // the first entity's value (map order), as stored
    QStringList keys;
    std::vector<EntityOccurrence> occurrences;  // de-duplicated
    QStringList types;                          // labels, each once, in order of appearance
    QString types_compact;
    QString types_tooltip;  // the labels, one per line
    int count = 0;
    QString pages_str;
    bool anon_flag = true;  // every key flagged; a missing key counts as flagged
    bool wl_flag = false;   // every key marked; a missing key counts as unmarked
    bool bl_flag = false;
    FirstOccurrenceKey sort_key;

    // The texts of the eight tree columns, the row's number first.
    QStringList cells() const;
};

// Trimmed and lower-cased: the value rows are grouped by.
QString normalized_entity_value(const QString& value);

// The rows of the given entities in display order, numbered from 1 in that
// order. The flag maps are read for the three tick columns.
std::vector<EntityTreeRow> _group_entities_for_tree(const EntityMap& entities, const FlagMap& anonymization_flags,
                                                    const FlagMap& whitelist_flags, const FlagMap& blacklist_flags);

// Keeps the first of occurrences found at the same place: the same page and
// rectangle (coordinates rounded to two decimals), or, without a rectangle,
// the same page and offsets.
std::vector<EntityOccurrence> _dedupe_occurrences_for_group(const std::vector<EntityOccurrence>& occurrences);

FirstOccurrenceKey _entity_first_occurrence_key(const EntityData& entity);

// The tree label of a type key (see detection/entity_types.h), or the key
// itself when it has none.
QString _get_friendly_type_name(const QString& type);

// "", the one label, or the first label and " +n" for the n others.
QString _format_compact_type_text(const QStringList& labels);

// Sorting by a column of the tree. column is a column identifier ("#0" for
// the tree column); cell is the row's text in that column.
using TreeSortValue = std::variant<long long, QString>;
TreeSortValue tree_sort_value(const QString& column, const QString& cell);

// The order (indices into cells) that sorts the rows by the column's sort
// values, stable, descending when reverse. Values of mixed kinds are compared
// as text.
std::vector<int> sorted_tree_order(const QString& column, const QStringList& cells, bool reverse);

}  // namespace celanto

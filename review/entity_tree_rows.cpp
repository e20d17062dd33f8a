/*
 * Builds the numbered rows of the entities tree from the entity map, and separately works out the
 * order of rows for a sort on one column. Grouping walks the map once and gathers entities under
 * their trimmed, lower-cased value; each group then becomes one row with merged occurrences,
 * joined tick states and the smallest first-occurrence key of its members. Rows are numbered only
 * after sorting by that key, so a number means a place in reading order whatever column is sorted
 * later. Column sorting works from cell texts alone and returns indices. No state is kept between
 * calls.
 */
#include "review/entity_tree_rows.h"

#include "detection/entity_types.h"
#include "detection/word_list_file.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>

namespace celanto {

namespace {

// Fills page, y and x for an entity without occurrences. It sorts such entities last only while
// real pages and coordinates stay below it.
constexpr int NO_POSITION = 1000000000;
// Sort value of a page cell that does not begin with a number: after real pages when ascending,
// before them when descending.
constexpr long long NO_PAGE_NUMBER = 999999;

// Where an occurrence counts as found for de-duplication.
struct OccurrencePlace {
    int page = 0;
    // Takes part in the comparison, so offsets 100 and 200 never equal a rectangle whose rounded
    // corner happens to be 100, 200.
    bool has_rect = false;
    long long a = 0;  // rounded x0, y0, x1, y1 in hundredths; or start, end
    long long b = 0;
    long long c = 0;
    long long d = 0;
    bool operator==(const OccurrencePlace&) const = default;
};

// Must hash no field that operator== ignores: equal places need equal hashes, or QSet would keep
// duplicates.
size_t qHash(const OccurrencePlace& place, size_t seed = 0)
{
    return qHashMulti(seed, place.page, place.has_rect, place.a, place.b, place.c, place.d);
}

// 12.344 gives 1234 and 12.346 gives 1235, so two nearly equal coordinates still differ when they
// fall on either side of a rounding step.
long long hundredths(double value)
{
    return std::llround(value * 100.0);
}

OccurrencePlace place_of(const EntityOccurrence& occurrence)
{
    if (occurrence.rect) {
        const PageRect& r = *occurrence.rect;
        return {occurrence.page, true, hundredths(r.x0), hundredths(r.y0), hundredths(r.x1), hundredths(r.y1)};
    }
    return {occurrence.page, false, occurrence.start, occurrence.end, 0, 0};
}

// Builds a three-way result from a strict "less" asked both ways round; when neither text is less,
// they are equal and the result is 0.
int compare_text(const QString& a, const QString& b)
{
    if (word_list_file::code_point_less(a, b))
        return -1;
    return word_list_file::code_point_less(b, a) ? 1 : 0;
}

QString page_text_of(const std::vector<EntityOccurrence>& occurrences)
{
    // The set sorts the pages and drops repeats before they are turned into text.
    std::set<int> pages;
    for (const EntityOccurrence& occurrence : occurrences)
        pages.insert(occurrence.page);
    return page_range_text(pages);
}

bool all_flagged(const QStringList& keys, const FlagMap& flags, bool missing)
{
    return std::all_of(keys.cbegin(), keys.cend(), [&](const QString& key) { return flags.value(key, missing); });
}

}  // namespace

// _entity_first_occurrence_key with the value already lower-cased.
static FirstOccurrenceKey first_occurrence_key(const EntityData& entity, const QString& lower_value);

// Has to stay a strict ordering, since the row sort relies on it: each field decides only when all
// the fields before it are equal.
bool operator<(const FirstOccurrenceKey& a, const FirstOccurrenceKey& b)
{
    if (a.page != b.page)
        return a.page < b.page;
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    if (const int by_type = compare_text(a.type, b.type))
        return by_type < 0;
    return compare_text(a.value, b.value) < 0;
}

QStringList EntityTreeRow::cells() const
{
    // The order must match TREE_COLUMNS and the column constants of the panel, which address these
    // texts by index.
    return {QString::number(number),
            types_compact,
            value,
            QString::number(count),
            pages_str,
            anon_flag ? CHECKED_MARK : UNCHECKED_MARK,
            wl_flag ? CHECKED_MARK : UNCHECKED_MARK,
            bl_flag ? CHECKED_MARK : UNCHECKED_MARK};
}

QString normalized_entity_value(const QString& value)
{
    return word_list_file::full_lower(value.trimmed());
}

std::vector<EntityOccurrence> _dedupe_occurrences_for_group(const std::vector<EntityOccurrence>& occurrences)
{
    std::vector<EntityOccurrence> kept;
    kept.reserve(occurrences.size());
    // Most rows have a handful of occurrences: a scan beats building a set.
    constexpr size_t SCAN_LIMIT = 16;
    std::vector<OccurrencePlace> places;
    QSet<OccurrencePlace> seen;
    // Chosen once from the input size, so just one of the two containers is filled: 16 occurrences
    // are scanned, 17 go through the set. Both ways keep the same occurrences in the same order.
    const bool scan = occurrences.size() <= SCAN_LIMIT;
    if (scan)
        places.reserve(occurrences.size());
    else
        seen.reserve(qsizetype(occurrences.size()));
    for (const EntityOccurrence& occurrence : occurrences) {
        const OccurrencePlace place = place_of(occurrence);
        if (scan) {
            if (std::find(places.begin(), places.end(), place) != places.end())
                continue;
            places.push_back(place);
        } else {
            if (seen.contains(place))
                continue;
            seen.insert(place);
        }
        kept.push_back(occurrence);
    }
    return kept;
}

FirstOccurrenceKey _entity_first_occurrence_key(const EntityData& entity)
{
    return first_occurrence_key(entity, word_list_file::full_lower(entity.value));
}

static FirstOccurrenceKey first_occurrence_key(const EntityData& entity, const QString& lower_value)
{
    const QString type = word_list_file::full_lower(entity.type);
    const QString& value = lower_value;
    if (entity.occurrences.empty())
        return {NO_POSITION, double(NO_POSITION), double(NO_POSITION), type, value};

    // The lowest page is settled first, so that the second pass compares positions on that page
    // only.
    int page = entity.occurrences.front().page;
    for (const EntityOccurrence& occurrence : entity.occurrences)
        page = std::min(page, occurrence.page);
    bool found = false;
    std::pair<double, double> best;
    for (const EntityOccurrence& occurrence : entity.occurrences) {
        if (occurrence.page != page)
            continue;
        // The pair holds top before left, because pairs compare their first member first. Without
        // a rectangle the start offset takes the place of the top: offset 120 ranks before a
        // rectangle whose y0 is 300.5.
        const std::pair<double, double> position = occurrence.rect ? std::pair(occurrence.rect->y0, occurrence.rect->x0)
                                                                   : std::pair(double(occurrence.start), 0.0);
        if (!found || position < best) {
            best = position;
            found = true;
        }
    }
    return {page, best.first, best.second, type, value};
}

QString _get_friendly_type_name(const QString& type)
{
    return tree_label(type);
}

QString _format_compact_type_text(const QStringList& labels)
{
    if (labels.isEmpty())
        return QString();
    if (labels.size() == 1)
        return labels.front();
    return labels.front() + QStringLiteral(" +") + QString::number(labels.size() - 1);
}

std::vector<EntityTreeRow> _group_entities_for_tree(const EntityMap& entities, const FlagMap& anonymization_flags,
                                                    const FlagMap& whitelist_flags, const FlagMap& blacklist_flags)
{
    struct Group {
        QString normalized;
        QString value;
        QStringList keys;
        // Points into the caller's map, which must stay unchanged until the rows are built.
        std::vector<const EntityData*> members;
        QStringList lower_values;
        QStringList labels;
    };
    std::vector<Group> groups;
    // Holds indices into groups rather than pointers, because push_back may move the groups to new
    // memory.
    QHash<QString, size_t> group_of;
    group_of.reserve(entities.size());
    for (const auto& [key, entity] : entities) {
        // Lower-casing neither makes nor removes white space, so the value
        // is lower-cased once for the group and for the ordering key.
        const QString lower_value = word_list_file::full_lower(entity.value);
        const QString normalized = lower_value.trimmed();
        auto found = group_of.constFind(normalized);
        if (found == group_of.cend()) {
            // groups.size() is the index the new group is about to get, so this has to run before
            // the push_back.
            found = group_of.insert(normalized, groups.size());
            groups.push_back({normalized, entity.value, {}, {}, {}, {}});
        }
        Group& group = groups[*found];
        // keys, members and lower_values grow together: the same index means the same entity in
        // all three, which the search for the first occurrence uses below.
        group.keys << key;
        group.members.push_back(&entity);
        group.lower_values << lower_value;
        const QString label = _get_friendly_type_name(entity.type);
        if (!group.labels.contains(label))
            group.labels << label;
    }

    std::vector<EntityTreeRow> rows;
    rows.reserve(groups.size());
    for (Group& group : groups) {
        // Merged before de-duplication, so a place recorded under two types counts once: two
        // entities sharing one rectangle give a count of 1, not 2.
        std::vector<EntityOccurrence> all;
        for (const EntityData* member : group.members)
            all.insert(all.end(), member->occurrences.begin(), member->occurrences.end());

        // The first entity is the one that appears first; on a tie the
        // earlier one in map order.
        FirstOccurrenceKey first = first_occurrence_key(*group.members.front(), group.lower_values.front());
        for (size_t i = 1; i < group.members.size(); ++i) {
            FirstOccurrenceKey candidate = first_occurrence_key(*group.members[i], group.lower_values.at(qsizetype(i)));
            if (candidate < first)
                first = std::move(candidate);
        }

        EntityTreeRow row;
        // Unique among the rows, as each normalised value has one group. It stays the same across
        // rebuilds, which lets the panel find a row again.
        row.iid = TREE_ROW_PREFIX + group.normalized;
        row.value = group.value;
        row.occurrences = _dedupe_occurrences_for_group(all);
        row.types = group.labels;
        row.types_compact = _format_compact_type_text(group.labels);
        row.types_tooltip = group.labels.join(QLatin1Char('\n'));
        row.count = int(row.occurrences.size());
        row.pages_str = page_text_of(row.occurrences);
        // The defaults differ: a key without an entry counts as ticked for anonymisation but as
        // unmarked for the two lists. toggle_row in the panel must use the same defaults.
        row.anon_flag = all_flagged(group.keys, anonymization_flags, true);
        row.wl_flag = all_flagged(group.keys, whitelist_flags, false);
        row.bl_flag = all_flagged(group.keys, blacklist_flags, false);
        // Moved only now, because the three flag checks above still read the keys.
        row.keys = std::move(group.keys);
        row.sort_key = std::move(first);
        rows.push_back(std::move(row));
    }
    // Rows are large: order their indices, then move each row once.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The comparison reads rows by their original index, so no row may move until the sort is
    // done. Rows with equal keys keep the order in which their groups were created.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rows[a].sort_key < rows[b].sort_key; });
    std::vector<EntityTreeRow> sorted;
    sorted.reserve(rows.size());
    for (size_t index : order) {
        sorted.push_back(std::move(rows[index]));
        // The size already includes the row just added, which makes the first number 1.
        sorted.back().number = int(sorted.size());
    }
    return sorted;
}

TreeSortValue tree_sort_value(const QString& column, const QString& cell)
{
    bool ok = false;
    if (column == QLatin1String("#0")) {
        const long long number = cell.trimmed().toLongLong(&ok);
        return ok ? TreeSortValue(number) : TreeSortValue(cell);
    }
    if (column == QLatin1String("Occorrenze")) {
        const long long number = cell.trimmed().toLongLong(&ok);
        return ok ? number : 0LL;
    }
    if (column == QLatin1String("Pagine")) {
        // "1-3, 5" is cut at the comma to "1-3", then at the hyphen to "1", and sorts as the
        // number 1. Page 2 therefore comes before page 10.
        const QString first = cell.section(QLatin1Char(','), 0, 0).section(QLatin1Char('-'), 0, 0).trimmed();
        const long long number = first.toLongLong(&ok);
        return ok ? number : NO_PAGE_NUMBER;
    }
    return cell;
}

std::vector<int> sorted_tree_order(const QString& column, const QStringList& cells, bool reverse)
{
    std::vector<TreeSortValue> values;
    values.reserve(size_t(cells.size()));
    for (const QString& cell : cells)
        values.push_back(tree_sort_value(column, cell));

    // Numbers and texts cannot be ordered among each other: then every value
    // is compared as text.
    const bool mixed = std::any_of(values.begin(), values.end(),
                                   [&](const TreeSortValue& value) { return value.index() != values.front().index(); });
    // Once converted, the values are compared as text, so "10" comes before "9".
    if (mixed) {
        for (TreeSortValue& value : values) {
            if (const long long* number = std::get_if<long long>(&value))
                value = QString::number(*number);
        }
    }

    // Relies on both values being of the same kind, which the conversion above ensures; std::get
    // would throw otherwise.
    auto less = [&](int a, int b) {
        const TreeSortValue& x = values[size_t(a)];
        const TreeSortValue& y = values[size_t(b)];
        if (const long long* number = std::get_if<long long>(&x))
            return *number < std::get<long long>(y);
        return word_list_file::code_point_less(std::get<QString>(x), std::get<QString>(y));
    };
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    // Swaps the arguments instead of reversing the result, so that ties keep their order: cells 2,
    // 1, 2 give 0, 2, 1, where a reversed ascending order would give 2, 0, 1.
    if (reverse)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}

}  // namespace celanto

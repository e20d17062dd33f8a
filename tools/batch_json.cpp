/*
 * Turns a BatchFileResult into JSON text in two shapes: a full object for one input and a compact
 * line for the run log. Both entry points build a JsonWriter, pass it by reference to the small
 * write functions and take its text at the end, so members come out in the order of the calls.
 * Each write function adds exactly one value, be it null, an array or an object; inside an object
 * the caller must have written the key just before. The result itself is only read, so either
 * function can run at any time once its fields are filled.
 */
#include "tools/batch_json.h"

#include "base/json_writer.h"
#include "document/ocr_words.h"
#include "output/anonymized_pdf_writer.h"
#include "review/entity_tree_rows.h"
#include "tools/batch_file.h"

#include <QFileInfo>
#include <QSysInfo>

#include <cmath>

namespace celanto::batch {

namespace {

// Scales, rounds to a whole number and scales back: 71.996 becomes 7199.6, then 7200, then 72.
// Used for rectangle edges only; times go through seconds(), which keeps more digits.
double two_decimals(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// An absent text becomes null, so the member is still there and a reader can tell "none" from an
// empty text.
QJsonValue optional_text(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// JSON object keys must be strings, so page 0 becomes the member "0". A page whose text is empty
// still gets its member, as long as it is in the map.
void write_page_texts(JsonWriter& json, const DocumentState& state)
{
    json.begin_object();
    for (const auto& [page, text] : state.page_texts)  // std::map: ascending pages
        json.member(QString::number(page), text);
    json.end_object();
}

// Having OCR data is not enough to be listed: the page must also have an entry in page_texts, and
// _is_real_ocr_page must accept the data. Shared by the result and the log line, so both list the
// same pages.
void write_ocr_pages(JsonWriter& json, const DocumentState& state)
{
    json.begin_array();
    for (const auto& [page, ocr] : state.page_ocr_data) {
        if (state.page_texts.count(page) && ocr::_is_real_ocr_page(&ocr))
            json.value(page);
    }
    json.end_array();
}

// Writes one value in either case: null without a rectangle, otherwise the four edges as [x0, y0,
// x1, y1]. The order matters, since the edges carry no names in the output.
void write_rect(JsonWriter& json, const std::optional<PageRect>& rect)
{
    if (!rect) {
        json.value(QJsonValue::Null);
        return;
    }
    json.begin_array();
    for (double edge : {rect->x0, rect->y0, rect->x1, rect->y1})
        json.value(two_decimals(edge));
    json.end_array();
}

// One object per found entity, with its occurrences nested inside. An occurrence without a
// rectangle is kept, with "rect" null, so the array shows all of them and not just the ones that
// can be covered.
void write_entities(JsonWriter& json, const DocumentState& state)
{
    json.begin_array();
    for (const auto& [key, entity] : state.found_entities) {
        json.begin_object();
        json.member(QStringLiteral("key"), key);
        json.member(QStringLiteral("type"), entity.type);
        json.member(QStringLiteral("value"), entity.value);
        // A key with no entry among the flags counts as not flagged; write_unlocated uses the same
        // default, so the two lists agree.
        json.member(QStringLiteral("flag"), state.anonymization_flags.value(key, false));
        json.key(QStringLiteral("occurrences"));
        json.begin_array();
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            json.begin_object();
            json.member(QStringLiteral("page"), occurrence.page);
            json.member(QStringLiteral("start"), occurrence.start);
            json.member(QStringLiteral("end"), occurrence.end);
            json.key(QStringLiteral("rect"));
            write_rect(json, occurrence.rect);
            // Only for an occurrence that runs onto further lines.
            if (!occurrence.more_rects.empty()) {
                json.key(QStringLiteral("more_rects"));
                json.begin_array();
                for (const PageRect& more : occurrence.more_rects)
                    write_rect(json, more);
                json.end_array();
            }
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
}

// The rows as the tree shows them right after an analysis: no search term,
// no column sort.
void write_tree_rows(JsonWriter& json, const DocumentState& state)
{
    json.begin_array();
    for (const EntityTreeRow& row : _group_entities_for_tree(state.found_entities, state.anonymization_flags,
                                                             state.whitelist_flags, state.blacklist_flags)) {
        json.begin_object();
        json.member(QStringLiteral("value"), row.value);
        json.member(QStringLiteral("types_compact"), row.types_compact);
        json.member(QStringLiteral("count"), row.count);
        json.member(QStringLiteral("pages_str"), row.pages_str);
        json.member(QStringLiteral("anon"), row.anon_flag);
        json.end_object();
    }
    json.end_array();
}

// The plan made from the current flags, used when no copy has been made. Only the page numbers
// that key the plan are written; the areas are left out.
void write_pages_to_rasterize(JsonWriter& json, const DocumentState& state, int total_pages)
{
    json.begin_array();
    for (const auto& [page, areas] : plan_redactions(state, 1.0, total_pages))
        json.value(page);
    json.end_array();
}

// Lists what is flagged but has no rectangle to cover it. There is one entry per occurrence, so
// the same key and page can appear more than once.
void write_unlocated(JsonWriter& json, const DocumentState& state, int total_pages)
{
    json.begin_array();
    for (const auto& [key, entity] : state.found_entities) {
        if (!state.anonymization_flags.value(key, false))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            // Pages count from 0: with total_pages 3, pages 0 to 2 are listed and an occurrence on
            // page 3 or -1 is passed over.
            if (occurrence.rect || occurrence.page < 0 || occurrence.page >= total_pages)
                continue;
            json.begin_object();
            json.member(QStringLiteral("key"), key);
            json.member(QStringLiteral("page"), occurrence.page);
            json.end_object();
        }
    }
    json.end_array();
}

// Gives each unread page with its reason as text. The log line walks the same list but writes the
// page numbers alone.
void write_unread(JsonWriter& json, const DocumentState& state, int total_pages)
{
    json.begin_array();
    for (const auto& [page, reason] : unread_pages(state, total_pages)) {
        json.begin_object();
        json.member(QStringLiteral("page"), page);
        json.member(QStringLiteral("reason"), unread_reason_text(reason));
        json.end_object();
    }
    json.end_array();
}

void write_type_stats(JsonWriter& json, const DocumentState& state)
{
    json.begin_object();
    for (const auto& [label, count] : entity_type_stats(state)) {
        json.key(label);
        json.begin_object();
        json.member(QStringLiteral("entities"), count.entities);
        json.member(QStringLiteral("occurrences"), count.occurrences);
        json.end_object();
    }
    json.end_object();
}

// Microseconds are plenty for a stage and keep the numbers short.
double seconds(double value)
{
    // For example 1.23456789 becomes 1234567.89, then 1234568, then 1.234568.
    return std::round(value * 1e6) / 1e6;
}

// output_s is null when no PDF was written, as a 0 would read like a stage that ran and took no
// time.
void write_timings(JsonWriter& json, const StageTimings& timings)
{
    json.begin_object();
    json.member(QStringLiteral("analysis_s"), seconds(timings.analysis_s));
    json.member(QStringLiteral("detection_s"), seconds(timings.detection_s));
    json.member(QStringLiteral("output_s"),
                timings.output_s ? QJsonValue(seconds(*timings.output_s)) : QJsonValue(QJsonValue::Null));
    json.end_object();
}

QString status_name(FileStatus status)
{
    // With no default case, a compiler that checks switches over enums can point out a status
    // added later and not named here.
    switch (status) {
    case FileStatus::Done:
        return QStringLiteral("done");
    case FileStatus::Failed:
        return QStringLiteral("failed");
    case FileStatus::Skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

}  // namespace

// The order of the calls below is the order of the members that readers rely on, so a new member
// must not shift the ones already there by accident. Members without content are written as null
// or as an empty array, never dropped.
QByteArray result_json(const BatchFileResult& result, bool indented)
{
    const DocumentState& state = result.state;
    JsonWriter json(indented);
    json.begin_object();
    // Only the file name goes in here; log_line writes the whole path.
    json.member(QStringLiteral("file"), QFileInfo(result.input).fileName());
    json.member(QStringLiteral("pages"), result.total_pages);
    json.key(QStringLiteral("page_texts"));
    write_page_texts(json, state);
    json.key(QStringLiteral("ocr_pages"));
    write_ocr_pages(json, state);
    // Pages whose drawing was read besides their text layer (ink that is no
    // text recognised, or the text layer replaced by OCR).
    json.key(QStringLiteral("drawn_ink_pages"));
    json.begin_array();
    for (const int page : state.drawn_ink_pages)
        json.value(page);
    json.end_array();
    json.key(QStringLiteral("unread_pages"));
    write_unread(json, state, result.total_pages);
    json.key(QStringLiteral("entities"));
    write_entities(json, state);
    json.key(QStringLiteral("tree_rows"));
    write_tree_rows(json, state);
    // A failure wins over nothing_found: an input with both set is reported as "failed".
    json.member(QStringLiteral("status"), !result.failure.isEmpty() ? QStringLiteral("failed")
                                          : result.nothing_found    ? QStringLiteral("nothing_found")
                                                                    : QStringLiteral("done"));
    // The copy's pages as written, once it is made; before, the plan.
    json.key(QStringLiteral("pages_to_rasterize"));
    // The two sources can differ: a made copy reports the pages that really became pictures, while
    // the plan only tells which pages have something to redact.
    if (result.made) {
        json.begin_array();
        for (const int page : result.made->result.picture_page_set)
            json.value(page);
        json.end_array();
    } else {
        write_pages_to_rasterize(json, state, result.total_pages);
    }
    json.key(QStringLiteral("page_plan"));
    json.begin_array();
    // Without a made copy the array stays empty, so readers find the same type in both cases.
    if (result.made) {
        const std::vector<PageOutcome>& pages = result.made->result.pages;
        for (size_t page = 0; page < pages.size(); ++page) {
            json.begin_object();
            // The position in the vector is the page number, counted from 0 like the other page
            // lists.
            json.member(QStringLiteral("page"), int(page));
            json.member(QStringLiteral("form"), page_form_name(pages[page].form));
            json.member(QStringLiteral("reason"),
                        pages[page].reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(pages[page].reason));
            json.end_object();
        }
    }
    json.end_array();
    // Picture pages of the copy that OCR read again before it was kept.
    json.key(QStringLiteral("pictures_rechecked"));
    json.begin_array();
    if (result.made) {
        for (const int page : result.made->result.pictures_rechecked)
            json.value(page);
    }
    json.end_array();
    json.key(QStringLiteral("black_pages"));
    json.begin_array();
    for (const int page : result.black_pages)
        json.value(page);
    json.end_array();
    json.key(QStringLiteral("unlocated"));
    write_unlocated(json, state, result.total_pages);
    json.key(QStringLiteral("entity_type_stats"));
    write_type_stats(json, state);
    json.member(QStringLiteral("output"), optional_text(result.output));
    json.member(QStringLiteral("report"), optional_text(result.report));
    json.key(QStringLiteral("timings"));
    write_timings(json, result.timings);
    json.end_object();
    return json.text();
}

// The status comes from the caller, because "skipped" cannot be told from the result. What was not
// reached is written as null, so that it is not mistaken for a count of zero.
QByteArray log_line(const BatchFileResult& result, FileStatus status, const QDateTime& started, double total_s)
{
    const DocumentState& state = result.state;
    // A page count of 0 means the document was not loaded: pages, ocr_pages and unread_pages then
    // become null instead of 0 or empty lists.
    const bool loaded = result.total_pages > 0;
    // Never indented: line breaks between members would split the entry over several lines of the
    // log.
    JsonWriter json(false);
    json.begin_object();
    json.member(QStringLiteral("file"), result.input);
    json.member(QStringLiteral("status"), status_name(status));
    json.member(QStringLiteral("reason"),
                result.failure.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(result.failure));
    json.member(QStringLiteral("pages"), loaded ? QJsonValue(result.total_pages) : QJsonValue(QJsonValue::Null));
    json.key(QStringLiteral("ocr_pages"));
    if (loaded)
        write_ocr_pages(json, state);
    else
        json.value(QJsonValue::Null);
    json.key(QStringLiteral("unread_pages"));
    if (loaded) {
        json.begin_array();
        for (const auto& [page, reason] : unread_pages(state, result.total_pages))
            json.value(page);
        json.end_array();
    } else {
        json.value(QJsonValue::Null);
    }
    json.key(QStringLiteral("black_pages"));
    json.begin_array();
    for (const int page : result.black_pages)
        json.value(page);
    json.end_array();
    // Counts by type label: the labels are the report's, never a value.
    json.key(QStringLiteral("entity_type_stats"));
    // Depends on detected and not on loaded: a document can have its pages counted and still fail
    // before detection ends, and partial counts would look final.
    if (result.detected)
        write_type_stats(json, state);
    else
        json.value(QJsonValue::Null);
    json.member(QStringLiteral("output"), optional_text(result.output));
    json.member(QStringLiteral("report"), optional_text(result.report));
    json.member(QStringLiteral("host"), QSysInfo::machineHostName());
    // UTC, so that entries from machines in different time zones can be compared and sorted.
    json.member(QStringLiteral("started"), started.toUTC().toString(Qt::ISODateWithMs));
    json.key(QStringLiteral("timings"));
    write_timings(json, result.timings);
    json.member(QStringLiteral("total_s"), seconds(total_s));
    json.end_object();
    // RunLog::append writes the bytes as they are, so the line break has to be added here.
    return json.text() + '\n';
}

}  // namespace celanto::batch

#pragma once

// The figures the anonymised-PDF writer hands to the report writer. Counts and
// digests only: no entity value ever travels in this record.

#include "base/insertion_ordered_map.h"

#include <QString>

namespace celanto {

struct EntityTypeCount {
    int entities = 0;
    int occurrences = 0;
    bool operator==(const EntityTypeCount&) const = default;
};

// Type label → counts, in order of first appearance among the entities.
using EntityTypeStats = InsertionOrderedMap<QString, EntityTypeCount>;

struct ReportData {
    QString version;
    QString timestamp;  // dd/MM/yyyy HH:mm:ss, local time
    QString original_filename;
    QString original_path;
    double original_size_mb = 0;
    QString original_hash;  // SHA-256, 64 lower-case hex digits
    QString output_filename;
    QString output_path;
    double output_size_mb = 0;
    double reduction_pct = 0;  // negative when the output is larger
    QString size_change;       // "0,9 MB → 24,7 MB"
    QString size_comparison;   // "27,4 volte più grande"
    QString picture_settings;  // "Standard (86,4 dpi)"
    int jpeg_quality = 85;
    QString picture_pages;          // 1-based pages written as pictures; filled when text could be kept
    QString redacted_vector_pages;  // 1-based pages redacted in their own content; the same
    bool text_kept_option = false;  // whether pages with boxes were to keep their text
    QString output_hash;
    int total_pages = 0;        // pages read and processed
    int document_pages = 0;     // pages of the input, black ones included
    QString black_pages;        // 1-based pages written wholly black because unread; empty when none
    QString verification_info;  // how the written copy was read again; empty: not verified
    QString orientation_info;
    int auto_entity_types_count = 0;  // distinct types among the flagged entities
    int auto_entities_total = 0;
    int auto_occurrences_total = 0;
    int manual_count = 0;
    int unlocated_occurrences = 0;   // flagged occurrences without a place: not covered
    bool nothing_to_hide = false;    // nothing ticked, no rectangle: a cleaned copy, no box
    QString pages_with_black_lines;  // 1-based pages where whole lines hid an occurrence no box covered
    QString pages_blacked_for_gaps;  // 1-based pages blacked out whole for such an occurrence
    EntityTypeStats entity_type_stats;
    // Pages read from what they draw as well as from their text layer: how
    // many, and which (1-based); 0 and empty when none.
    int drawn_ink_page_count = 0;
    QString drawn_ink_pages;
};

}  // namespace celanto

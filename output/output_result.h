#pragma once

// What a made copy is: each page's form and why, the counts the window's
// "Completato" box and the batch command's results show, and the report's
// figures.

#include "output/report_data.h"

#include <QString>

#include <set>
#include <vector>

namespace celanto {

// How a page of the copy was written, and why a picture or black page is one.
struct PageOutcome {
    enum class Form { Text, Picture, Black };
    Form form = Form::Text;
    QString reason;  // empty for a text page
};
QString page_form_name(PageOutcome::Form form);  // "text", "picture", "black"

struct AnonymizationResult {
    ReportData report;
    std::vector<PageOutcome> pages;  // every page of the copy, in order
    // Ticked occurrences the boxes left readable, hidden as the job chose:
    // by blacking out their lines, or their whole pages.
    int occurrences_under_lines = 0;
    std::set<int> pages_with_black_lines;  // 0-based
    std::set<int> pages_blacked_for_gaps;  // 0-based
    bool nothing_to_hide = false;          // nothing ticked, no rectangle: the copy is the document, cleaned
    QString report_path;
    bool report_written = false;
    int flagged_entities = 0;
    int manual_rectangles = 0;
    int unlocated_occurrences = 0;
    int picture_pages = 0;
    std::set<int> picture_page_set;  // 0-based
    int grayscale_pages = 0;         // pictures written with one grey channel
    int vector_pages = 0;
    std::set<int> redacted_vector_pages;     // 0-based: boxes drawn into the page's own content
    std::set<int> redaction_fallback_pages;  // 0-based: tried so, failed the check, written as pictures
    std::set<int> redaction_late_pages;      // 0-based: redaction past its time limit, written as pictures
    std::set<int> black_pages;               // 0-based: unread pages written black
    int verified_pages = 0;                  // vector pages read again in the written copy
    int pictures_after_verification = 0;     // vector pages the re-read turned into pictures
    std::set<int> pictures_rechecked;        // picture pages recognised again in the written copy
};

// The lines of the "Completato" box.
QString completion_message(const AnonymizationResult& result);

}  // namespace celanto

#pragma once

// One anonymised copy to make: the document with its review, where it goes,
// and how its pages are written. Both front ends build it here, from the
// stored options and what the front end chose, so that the same stored
// options give the window and the batch command the same copy.

#include "detection/entity_detector.h"
#include "document/page_redaction.h"
#include "document/records.h"
#include "document/tesseract_runner.h"
#include "output/report_writer.h"

#include <QString>

#include <chrono>
#include <optional>

namespace celanto {

class AnonymizationOptions;
class PdfDocument;

inline constexpr double RESOLUTION_FACTOR = 1.2;  // picture pixels per output point
inline constexpr int JPEG_QUALITY = 85;
// "Alta qualità": 150 dots per inch.
inline constexpr double HIGH_RESOLUTION_FACTOR = 150.0 / 72.0;

// How sharp the page pictures are.
enum class OutputQuality { Standard, High };

struct PictureSettings {
    double pixels_per_point = RESOLUTION_FACTOR;
    int jpeg_quality = JPEG_QUALITY;
    double dots_per_inch() const { return pixels_per_point * 72.0; }
};
PictureSettings picture_settings(OutputQuality quality);

// What to do with a ticked occurrence that the planned boxes leave readable
// (it could not be located, or shares another occurrence's box).
enum class UncoveredChoice {
    Refuse,      // nothing is written: CoverageError
    BlackLines,  // the lines that hold it are blacked out across the page
    BlackPages,  // its page is blacked out whole
};

struct AnonymizationJob {
    PdfDocument& document;
    int total_pages = 0;
    const DocumentState& state;
    double display_scale = 1.0;  // render_scale × ui_zoom, the scale of state.rectangles
    QString input_path;
    QString output_path;
    ReportBranding branding;
    // The lists and options of the analysis: the written copy is read again
    // with them before it counts as written. Held by value: it is a bundle of
    // references to lists the caller keeps, and a copy cannot outlive a
    // temporary bundle the way a reference to one would.
    DetectionSources detection;
    // Pages that were not read are written as wholly black pages; without
    // this the command refuses them (UnreadPagesError).
    bool black_out_unread = false;
    // The engine that places, on a page's picture, what the re-read found
    // in its content but could not place.
    TesseractSettings tesseract = {};
    OutputQuality quality = OutputQuality::Standard;
    // A page with something to hide keeps its text and drawings, with what
    // lies under the boxes removed from it, when the written page passes
    // its check; otherwise it becomes a picture.
    bool keep_text_selectable = false;
    // How long one such page's redaction may take; past it, the page becomes
    // a picture.
    std::chrono::milliseconds redaction_page_limit = REDACTION_PAGE_LIMIT;
    // Threads that draw and encode the pictures; 0: as many as the machine
    // gives (up to four).
    int workers = 0;
    // A ticked occurrence the boxes would leave readable: refused unless
    // the user chose to black out its lines or its page.
    UncoveredChoice uncovered = UncoveredChoice::Refuse;
};

// What a front end chooses over the stored options: nothing in the window,
// which writes as the options window set them; --quality and --keep-text in
// the batch command. An unset choice leaves the stored option as it is.
struct OutputChoices {
    std::optional<bool> high_quality;
    std::optional<bool> keep_text;
};

// How the pages of every copy of a run are written.
struct OutputSettings {
    OutputQuality quality = OutputQuality::Standard;
    bool keep_text_selectable = false;
    bool operator==(const OutputSettings&) const = default;
};

// The stored options ("qualita_output", "testo_selezionabile") with the
// front end's choices over them.
[[nodiscard]] OutputSettings output_settings(const AnonymizationOptions& stored, const OutputChoices& choices);

// The document a copy is made of: the open PDF, its review, and how to hide
// what the review cannot (the window asks, the batch command's flags say).
struct OutputSource {
    PdfDocument& document;
    int total_pages = 0;
    const DocumentState& state;
    double display_scale = 1.0;  // the scale of state.rectangles
    QString input_path;
    bool black_out_unread = false;
    UncoveredChoice uncovered = UncoveredChoice::Refuse;
};

// Where the copy goes and what checks it: its path, the report's branding,
// the detection sources its re-read uses and the engine that reads pictures.
struct OutputTarget {
    QString output_path;
    ReportBranding branding;
    DetectionSources detection;
    TesseractSettings tesseract = {};
};

// The one place an AnonymizationJob is assembled.
[[nodiscard]] AnonymizationJob make_output_job(const OutputSource& source, const OutputTarget& target,
                                               const OutputSettings& settings);

}  // namespace celanto

#pragma once

// The core records every part of the pipeline passes around, the entity key,
// the coordinate spaces and the per-document state.

#include "base/insertion_ordered_map.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace celanto {

// Coordinate spaces. Page space: PDF points, origin at the page's top-left,
// y downwards. OCR image space: 2 pixels per point. Display space: pixels of
// the page view, render_scale (the screen's pixels per point at printed size)
// times ui_zoom; drawn rectangles are kept in it. The cached page picture is
// display space times the screen's device pixel ratio. Every conversion is a
// multiplication or a division, never an offset.
inline constexpr double OCR_SCALE = 2.0;

// A rectangle in page space.
struct PageRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool is_empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PageRect&) const = default;
};

// Page points to display pixels: S = render_scale * ui_zoom.
inline double display_scale(double render_scale, double ui_zoom)
{
    return render_scale * ui_zoom;
}
inline QRectF page_to_display(const PageRect& r, double scale)
{
    return QRectF(QPointF(r.x0 * scale, r.y0 * scale), QPointF(r.x1 * scale, r.y1 * scale));
}
inline PageRect ocr_to_page(double left, double top, double width, double height)
{
    return {left / OCR_SCALE, top / OCR_SCALE, (left + width) / OCR_SCALE, (top + height) / OCR_SCALE};
}

// A manual redaction rectangle, in display pixels at the zoom in effect; it is
// rescaled at every zoom step. x1 < x2 and y1 < y2.
struct Rectangle {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int page = 0;

    bool operator==(const Rectangle&) const = default;
    // The page-space area it covers at display scale S.
    PageRect to_page(double scale) const { return {x1 / scale, y1 / scale, x2 / scale, y2 / scale}; }
};

// One place where an entity was found. start/end are offsets in UTF-16 code
// units into the page text; both are 0 for first-name and surname hits.
struct EntityOccurrence {
    EntityOccurrence() = default;
    EntityOccurrence(int page_, int start_, int end_, std::optional<PageRect> rect_ = std::nullopt,
                     std::vector<PageRect> more_rects_ = {})
        : page(page_), start(start_), end(end_), rect(rect_), more_rects(std::move(more_rects_))
    {
    }

    int page = 0;
    int start = 0;
    int end = 0;
    std::optional<PageRect> rect;  // absent when the occurrence could not be located
    // An occurrence that runs over a line end: the rectangles of its further
    // lines, covered wherever rect is.
    std::vector<PageRect> more_rects;

    bool operator==(const EntityOccurrence&) const = default;
};

struct EntityData {
    QString type;
    QString value;
    std::vector<EntityOccurrence> occurrences;

    int count() const { return int(occurrences.size()); }
    std::set<int> pages() const;
    // 1-based page numbers, consecutive runs as ranges: {0,1,2,4} → "1-3, 5".
    QString pages_str() const;
};

// 1-based page numbers of 0-based page indices, consecutive runs as ranges.
QString page_range_text(const std::set<int>& pages);

enum class DrawingMode { VIEW, DRAW };
QString drawing_mode_value(DrawingMode mode);  // "view" / "draw"

// "{type}_{value}". Never split again: type and value are read from the record.
inline QString entity_key(const QString& type, const QString& value)
{
    return type + QLatin1Char('_') + value;
}

// Words of one page with their boxes, as parallel columns of equal length.
// A row with conf exactly 100 is a text-layer word whose box is in page
// points (truncated toward zero); every other row is Tesseract's, in OCR
// image pixels, structural rows with empty text and conf -1 included.
inline constexpr int TEXT_LAYER_CONF = 100;

struct OcrWordTable {
    QStringList text;
    std::vector<int> left;
    std::vector<int> top;
    std::vector<int> width;
    std::vector<int> height;
    std::vector<int> conf;

    void append(const QString& word, int l, int t, int w, int h, int c)
    {
        text << word;
        left.push_back(l);
        top.push_back(t);
        width.push_back(w);
        height.push_back(h);
        conf.push_back(c);
    }
    bool operator==(const OcrWordTable&) const = default;
};

// The compact form keeps only real words (text not empty, conf above 0) with
// their boxes already in page space.
struct CompactOcrWord {
    QString text;
    int conf = 0;
    PageRect box;
    bool operator==(const CompactOcrWord&) const = default;
};
using CompactOcr = std::vector<CompactOcrWord>;

// What page_ocr_data holds for a page: the table or its compact form.
using OcrData = std::variant<OcrWordTable, CompactOcr>;

// How a page was read.
enum class PageSource {
    TextLayer,  // from its own text layer
    Ocr,        // by the OCR engine on a picture of the page
    Blank,      // nothing is drawn on it: nothing to read
};

// Why a page has not been read. Such a page is never written in clear.
enum class UnreadReason {
    NotAnalysed,    // no analysis has reached it yet
    Cancelled,      // the analysis was cancelled before it
    EngineMissing,  // the OCR engine could not be started
    TimedOut,       // the OCR engine did not answer in time
    EngineFailed,   // the OCR engine stopped with an error
    Damaged,        // the page could not be read or drawn
    TooLarge,       // the page is too large to draw
};
// The reason as the user reads it, e.g. "analisi annullata".
QString unread_reason_text(UnreadReason reason);

using EntityMap = InsertionOrderedMap<QString, EntityData>;
using FlagMap = InsertionOrderedMap<QString, bool>;

// An entity the user added by naming it, so that it can be looked for again
// after the pages are read anew.
struct ManualEntityRequest {
    QString type;
    QString value;

    bool operator==(const ManualEntityRequest&) const = default;
};

// The state of the one open document, apart from the PDF itself.
struct DocumentState {
    std::map<int, QString> page_texts;
    std::map<int, OcrData> page_ocr_data;
    EntityMap found_entities;
    FlagMap anonymization_flags;
    FlagMap whitelist_flags;
    FlagMap blacklist_flags;
    std::vector<Rectangle> rectangles;
    // Pages whose last reading succeeded, and how they were read; the
    // failures of the others. A page in neither was never analysed.
    std::map<int, PageSource> read_pages;
    std::map<int, UnreadReason> unread_reasons;
    // Read pages that were read from what they draw as well as from their
    // text layer: ink that is no text recognised, or a text layer that did
    // not say what the page draws replaced by OCR.
    std::set<int> drawn_ink_pages;
    // The user's manual entities, in the order they were added.
    std::vector<ManualEntityRequest> manual_entities;

    void clear();
};

// The pages of [0, total_pages) that were not read, with the reason.
std::map<int, UnreadReason> unread_pages(const DocumentState& state, int total_pages);
// "2 (analisi annullata), 5-7 (motore OCR non disponibile)": 1-based page
// numbers grouped by reason, in page order.
QString unread_pages_text(const std::map<int, UnreadReason>& unread);

}  // namespace celanto

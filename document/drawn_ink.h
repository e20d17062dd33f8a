#pragma once

// What a page draws, as opposed to what its text layer says: the ink that is
// no text (pictures, outlined letters, Type 3 glyphs) where it is shaped like
// writing, and the glyphs of its visible text with the characters they are
// mapped to. Gathered in the pass that reads the page's structured text;
// pieces of the page are then rendered for the engine.

#include "document/records.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>

#include <memory>
#include <vector>

namespace celanto {

class PdfDocument;

// A glyph of the page's visible text, drawn from an outline font, whose
// name does not say the character its text says. Glyphs whose name does
// (the standard fonts, most Type 1 and CFF fonts) are taken at their word:
// a name is no proof against a font made to deceive, but a mapping gone
// wrong by accident shows against it.
struct DrawnGlyph {
    QByteArray font;         // the font program: its name and the digest of its data
    int glyph = 0;           // the glyph drawn
    char32_t character = 0;  // what the text layer says it is
    QPointF origin;          // on its baseline, page space
};

struct PageInk {
    // Areas holding ink that is not text but may read as text: pictures
    // large enough to hold words, and rows of letter-sized outlines or
    // Type 3 glyphs. Page space, merged, within the page; at most
    // MAX_INK_AREAS of them.
    std::vector<PageRect> text_like_areas;
    std::vector<DrawnGlyph> unnamed_glyphs;
    int visible_characters = 0;
    int invisible_characters = 0;  // text drawn in render mode 3
};

// More areas than this are read as the one area that holds them all: one
// engine run each would cost more than one over their union.
inline constexpr int MAX_INK_AREAS = 3;

// Letter-sized shapes: a shape is a sub-path, a Type 3 glyph; this many of
// them in a row make writing.
inline constexpr int MIN_SHAPES_IN_A_ROW = 3;

// A page's ink, and pictures of pieces of the page; the page is read again,
// under the document lock, when a first piece is rendered.
class PageDrawing {
public:
    // ink: what PdfDocument::structured_text gathered for the page.
    PageDrawing(PdfDocument& document, int page, PageInk ink);
    PageDrawing(PageDrawing&&) noexcept;
    PageDrawing& operator=(PageDrawing&&) noexcept;
    ~PageDrawing();

    const PageInk& ink() const;
    // RGB picture on white of area (page space) at scale; origin receives
    // the page-space position of its top-left pixel. Throws PdfError, and
    // PageTooLargeError above MAX_RENDER_PIXELS.
    [[nodiscard]] QImage render(const PageRect& area, double scale, QPointF* origin) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The letter-sized shapes grouped into rows of at least
// MIN_SHAPES_IN_A_ROW, as the boxes of the rows with a margin.
std::vector<PageRect> rows_of_letters(std::vector<PageRect> shapes);

// Boxes that overlap or nearly touch, merged until none do; more than
// MAX_INK_AREAS become their union.
std::vector<PageRect> merge_areas(std::vector<PageRect> areas, const PageRect& bounds);

}  // namespace celanto

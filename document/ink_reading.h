#pragma once

// A text-layer page read against what it draws. Ink that is no text but
// reads as text (a scanned card pasted in, outlined letters, Type 3 glyphs)
// is recognised by the engine and its words join the page's reading; a text
// layer that says something else than its glyphs draw (a font whose mapping
// to characters is wrong, a scan's invisible text) is not trusted, and the
// page is read by OCR instead.

#include "document/drawn_ink.h"
#include "document/pdf_document.h"
#include "document/records.h"
#include "document/tesseract_runner.h"

#include <QStringList>

#include <map>
#include <mutex>
#include <vector>

namespace celanto {

// The glyphs of the fonts a check found to say what they draw, shared by the
// workers of a run: a font checked on one page is not checked again.
class CheckedGlyphs {
public:
    // For each glyph, whether it may be taken at its word: its font was
    // checked, and the glyph maps to the character it mapped to then (or
    // was not among those seen).
    std::vector<bool> trusted(const std::vector<DrawnGlyph>& glyphs) const;
    void trust(const std::vector<DrawnGlyph>& glyphs);
    // Held while a page's text is checked by the engine.
    [[nodiscard]] std::unique_lock<std::mutex> one_check_at_a_time() { return std::unique_lock(check_mutex_); }

private:
    std::mutex check_mutex_;
    mutable std::mutex mutex_;
    std::map<QByteArray, std::map<int, char32_t>> fonts_;
};

struct InkReading {
    // Words recognised in the page's text-like ink, as Tesseract's rows
    // (boxes in OCR image space), those the text layer already has left out.
    OcrWordTable words;
    int areas_read = 0;           // engine runs over ink areas
    bool text_checked = false;    // an engine run compared the text with its drawing
    bool text_disagrees = false;  // the page must be read by OCR instead
};

// The text of the sample and what the engine read in its picture: at least
// this share of the sample must be found again.
inline constexpr double MIN_TEXT_AGREEMENT = 0.5;

// How much of the extracted words the recognised ones confirm, from 0 to 1:
// the share of the letter pairs of the former (lower-cased, accents kept,
// punctuation dropped) found among the latter's. Too little text to judge
// (under three pairs) counts as agreement; its font is not trusted for it.
double text_agreement(const QStringList& extracted, const QStringList& recognised);

// Reads a text-layer page's drawing against its words (those of its text
// layer, page space). Throws OcrError when ink must be recognised and the
// engine cannot; a check that cannot run leaves the text layer trusted, as
// a page without an engine always was.
InkReading read_drawn_ink(int page, const PageDrawing& drawing, const std::vector<PdfWord>& words,
                          const TesseractRunner& tesseract, CheckedGlyphs& checked);

}  // namespace celanto

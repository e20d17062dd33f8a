#pragma once

// The last look at an anonymised copy before it is declared written: its
// vector pages are read back as any tool would read them (every text in the
// content, also outside the visible area, invisible or given as a
// replacement text) and detection runs on what comes out, with the same
// lists and options as the analysis. Whatever it finds there, unless the user
// chose to leave it visible, must not stay on a vector page.

#include "detection/entity_detector.h"
#include "document/records.h"
#include "document/tesseract_runner.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <map>
#include <vector>

namespace celanto {

class PdfDocument;

// Letters and digits, lower case: what a value is made of, however a tool
// splits or spaces it.
QString letters_and_digits(const QString& text);

// What the review decided to leave visible: the entities it lists unticked,
// by key and by value, since the copy's reading may group or spell a value
// another way ("Rossi Mario" under another type, a line joined). original
// must outlive it.
class ReviewDecisions {
public:
    explicit ReviewDecisions(const DocumentState& original);

    // Whether a find of the copy's reading (found, by key) stays allowed:
    // the user unticked it, or detection itself lists it unticked (the
    // review would have shown it so), or its value is one the review left
    // visible under another key. A key the review ticked is never allowed.
    [[nodiscard]] bool allows(const DocumentState& found, const QString& key, const EntityData& entity) const;

private:
    const DocumentState& state_;
    QSet<QString> unticked_values_;
};

// Output page index → areas, in that page's space, where detection located
// what it found; a page is present even when nothing could be located.
using VerificationFindings = std::map<int, std::vector<PageRect>>;

// Reads the listed pages of the written copy (its bytes; name for messages)
// and returns those on which detection finds an entity that original does
// not leave visible (an entity the user unticked there stays allowed).
// Throws when the copy cannot be read.
[[nodiscard]] VerificationFindings find_leftovers(const QByteArray& copy_pdf, const QString& name,
                                                  const std::vector<int>& pages, const DocumentState& original,
                                                  const DetectionSources& sources);

// Recognises the listed picture pages of the written copy again, a few at a
// time on worker threads, and returns those on which detection finds, in
// what the copy shows, an entity the review does not leave visible, with the
// areas of its words in the copy's page space. Throws OcrError when the
// engine fails.
[[nodiscard]] VerificationFindings find_picture_leftovers(PdfDocument& copy, const std::vector<int>& pages,
                                                          const DocumentState& original,
                                                          const DetectionSources& sources,
                                                          const TesseractSettings& settings, int workers);

// The areas of an input page where detection finds, in what OCR reads on the
// page's picture, an entity original does not leave visible: for a page
// whose content holds a value that no text reading could place (a font that
// maps its glyphs to other letters). Throws OcrError without an engine.
[[nodiscard]] std::vector<PageRect> locate_by_ocr(PdfDocument& document, int page, const DocumentState& original,
                                                  const DetectionSources& sources, const TesseractRunner& tesseract);

}  // namespace celanto

#pragma once

// Reading PDF pages: the only door to MuPDF for the rest of the program.
// Positions are in page space (points, origin top-left, y downwards).
// Every operation on a document takes the document's lock, so a document can
// be shared by worker threads; each thread talks to MuPDF through its own
// cloned context.

#include "base/error.h"
#include "document/records.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace celanto {

// A MuPDF failure, turned into a C++ exception at the edge of the PDF layer.
class PdfError : public Error {
public:
    PdfError(int code, const QString& message);
    int code() const { return code_; }

private:
    int code_;
};

// Pictures above this many pixels are not drawn: 40 million RGB pixels are
// 120 MB, and up to four workers may each hold one.
inline constexpr qint64 MAX_RENDER_PIXELS = 40'000'000;

// A page whose picture at the asked scale would exceed MAX_RENDER_PIXELS.
class PageTooLargeError : public PdfError {
public:
    PageTooLargeError(int page, qint64 pixels);
    qint64 pixels() const { return pixels_; }

private:
    qint64 pixels_;
};

// scale itself when the picture of bounds at scale has at most pixel_budget
// pixels (rounded out as render rounds them), else the largest smaller scale
// whose picture does.
double scale_within_budget(const PageRect& bounds, double scale, qint64 pixel_budget);

struct PageInk;

struct PdfWord {
    PageRect box;
    QString text;
    int block_no = 0;
    int line_no = 0;
    int word_no = 0;
};

// One rectangle per line a hit touches, in page order.
using SearchHit = std::vector<PageRect>;

enum class TextPurpose {
    Reading,  // plain text, words, text inside a rectangle
    Search,   // the same, with hyphenated line ends joined
    // Whatever the page carries, as a tool reading the file would find it:
    // text outside the page's box included (and invisible text, as always).
    // Characters come from the glyphs: MuPDF 1.21 ignores /ActualText, which
    // only PdfDocument::content_strings reads.
    Everything,
};

// What running a page (contents, annotations, form fields) draws.
struct PageContent {
    bool blank = false;                // nothing drawn or carried, not even invisible text
    bool has_annotations = false;      // an annotation or form field that draws something
    bool uses_hidden_content = false;  // refers to optional content that may be switched off
};

// The structured text of one page, built once and asked many questions.
// Works without the document lock: it holds no reference to the document.
// One thread at a time: the first search builds a cache that later ones use.
class StructuredText {
public:
    StructuredText(StructuredText&&) noexcept;
    StructuredText& operator=(StructuredText&&) noexcept;
    ~StructuredText();

    QString plain_text() const;
    std::vector<PdfWord> words() const;
    // For each word of words(), in the same order, the box of each of its
    // UTF-16 units (a character outside the basic plane gives its box twice),
    // so that a span of the page text can be measured glyph by glyph.
    std::vector<std::vector<PageRect>> word_glyphs() const;
    // Every occurrence of needle, ignoring case, also inside longer words.
    std::vector<SearchHit> search(const QString& needle) const;
    // The characters whose box lies wholly inside rect.
    QString text_in_rect(const PageRect& rect) const;
    // Whether some line ends with a dash or hyphen (spaces and tabs after it
    // allowed): only then does the search text of the page differ from its
    // reading text, whose lines are not joined at hyphens.
    bool has_hyphenated_line_end() const;
    // Whether the text cannot be trusted to say what the page shows: too
    // many of its characters are ones MuPDF gives for glyphs it cannot map
    // (U+FFFD), control characters or private-use code points.
    bool looks_unreadable() const;
    // Rough memory held, for the budget of kept texts.
    qsizetype approximate_bytes() const;

    struct Impl;

private:
    friend class PdfDocument;
    explicit StructuredText(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

class PdfDocument {
public:
    // Opens the file read-only. Throws PdfError when MuPDF cannot open it.
    [[nodiscard]] static std::unique_ptr<PdfDocument> open(const QString& path);
    // Opens a PDF held in memory; path() is name. The document keeps bytes.
    [[nodiscard]] static std::unique_ptr<PdfDocument> open_bytes(QByteArray bytes, const QString& name);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    QString path() const { return path_; }
    bool is_pdf();  // MuPDF also opens pictures and e-books; only PDFs are wanted
    int page_count();
    bool needs_password();
    // Tries a password (the empty one opens files with only an owner password).
    bool authenticate_password(const QString& password);
    // Number of entries in the cross-reference table (0 for non-PDF files).
    int xref_length();
    // Whether MuPDF had to rebuild the file's structure to read it (a
    // damaged or truncated file): what it shows may not be what was written.
    bool was_repaired();

    PageRect page_bounds(int page);
    // The text of what rendering draws: contents, annotations and form
    // fields, optional content shown or hidden as rendering does.
    StructuredText structured_text(int page, TextPurpose purpose);
    // The same, gathering into ink in the same pass over the page what it
    // draws besides its text (see drawn_ink.h).
    StructuredText structured_text(int page, TextPurpose purpose, PageInk& ink);
    PageContent page_content(int page);
    // Every string the page's content carries, decoded as PDF text strings:
    // string operands of the page, of the forms, patterns and Type 3 glyphs
    // its resources hold (used or not) and of its annotations' appearances;
    // the /ActualText, /Alt and /E values of its marked content; the
    // /Contents and /V of its annotations. Unordered; for checking that a
    // written copy no longer holds a value. Throws PdfError on a page with
    // more content than it reads (see MAX_CONTENT_BYTES).
    QStringList content_strings(int page);
    // The analysis reads every page once; detection reads it again right
    // after. A reading text kept here spares that second reading, within a
    // memory budget: detection takes it (once), and drops what it does not
    // take when it ends.
    void keep_reading_text(int page, StructuredText text);
    std::optional<StructuredText> take_kept_reading_text(int page);
    void drop_kept_texts();
    QString plain_text(int page);
    std::vector<PdfWord> words(int page);
    std::vector<std::vector<PageRect>> word_glyphs(int page);
    std::vector<SearchHit> search(int page, const QString& needle);
    QString text_in_rect(int page, const PageRect& rect);

    // Document information, e.g. "info:Producer"; empty when absent.
    QString metadata(const QString& key);

    // RGB picture without alpha on white, size = bounds × scale rounded out.
    // Throws PageTooLargeError above MAX_RENDER_PIXELS, before drawing.
    QImage render(int page, double scale);

    struct Impl;
    Impl& impl() { return *d; }

private:
    PdfDocument(QString path, std::unique_ptr<Impl> impl);
    StructuredText read_structured_text(int page, TextPurpose purpose, PageInk* ink);
    QString path_;
    std::unique_ptr<Impl> d;
};

}  // namespace celanto

#pragma once

// Reading PDF pages: the only door to MuPDF for the rest of the program.
// Positions are in page space (points, origin top-left, y downwards).
// Every operation on a document takes the document's lock, so a document can
// be shared by worker threads; each thread talks to MuPDF through its own
// cloned context.

#include "app/error.h"
#include "document/records.h"

#include <QImage>
#include <QString>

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
    // Every occurrence of needle, ignoring case, also inside longer words.
    std::vector<SearchHit> search(const QString& needle) const;
    // The characters whose box lies wholly inside rect.
    QString text_in_rect(const PageRect& rect) const;
    // Whether some line ends with a dash or hyphen (spaces and tabs after it
    // allowed): only then does the search text of the page differ from its
    // reading text, whose lines are not joined at hyphens.
    bool has_hyphenated_line_end() const;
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

    PageRect page_bounds(int page);
    StructuredText structured_text(int page, TextPurpose purpose);
    // The analysis reads every page once; detection reads it again right
    // after. A reading text kept here spares that second reading, within a
    // memory budget: detection takes it (once), and drops what it does not
    // take when it ends.
    void keep_reading_text(int page, StructuredText text);
    std::optional<StructuredText> take_kept_reading_text(int page);
    void drop_kept_texts();
    QString plain_text(int page);
    std::vector<PdfWord> words(int page);
    std::vector<SearchHit> search(int page, const QString& needle);
    QString text_in_rect(int page, const PageRect& rect);

    // Document information, e.g. "info:Producer"; empty when absent.
    QString metadata(const QString& key);

    // RGB picture without alpha on white, size = bounds × scale rounded out.
    QImage render(int page, double scale);

    struct Impl;
    Impl& impl() { return *d; }

private:
    PdfDocument(QString path, std::unique_ptr<Impl> impl);
    QString path_;
    std::unique_ptr<Impl> d;
};

}  // namespace celanto

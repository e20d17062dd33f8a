#pragma once

// A small typesetter for the evaluation set: paragraphs of mixed fonts that
// wrap at spaces, flowed into one or two columns over pages, tables with
// borders, and headers and footers drawn once the page count is known. It
// records where every planted value and look-alike lands, in page points
// from the top-left corner.

#include "bench/quality/quality_corpus.h"
#include "document/pdf_writer.h"

#include <functional>
#include <map>

namespace celanto::quality {

// A value to plant: kind is empty for a look-alike. words are the parts of
// text that identify someone, each a substring of text, in order.
struct Value {
    QString kind;
    QString text;
    QStringList words;
};

enum class Align { Left, Center, Right };

class Paragraph {
public:
    explicit Paragraph(double size = 10.5, StandardFont font = StandardFont::TimesRoman);

    Paragraph& text(const QString& text);
    Paragraph& bold(const QString& text);
    Paragraph& value(const Value& value);
    Paragraph& bold_value(const Value& value);
    Paragraph& look(const QString& text);
    Paragraph& bold_look(const QString& text);
    Paragraph& align(Align align);
    Paragraph& indent(double points);
    Paragraph& space_after(double points);

    struct Mark {
        Value value;  // kind empty: a look-alike
        int start = 0;
        int end = 0;
    };
    double size;
    StandardFont font;
    Align alignment = Align::Left;
    double first_indent = 0;
    double after = 4;
    QString chars;
    std::vector<StandardFont> fonts;  // one per character
    std::vector<Mark> marks;

private:
    Paragraph& append(const QString& text, StandardFont font, const Value* value);
};

StandardFont bold_of(StandardFont font);

struct PageStyle {
    double width = 595;
    double height = 842;
    double left = 64;
    double right = 64;
    double top = 72;
    double bottom = 72;
    int columns = 1;
    double gutter = 22;
};

class Composer {
public:
    Composer(PdfWriter& writer, DocumentTruth& truth, const PageStyle& style);

    // Flows a paragraph into the current column, breaking to the next column
    // or page where it does not fit.
    void add(const Paragraph& paragraph);
    void vspace(double points);
    void new_page();
    // A bordered table across the frame; a row that does not fit starts a page.
    void table(const std::vector<double>& column_shares, const std::vector<std::vector<Paragraph>>& rows,
               bool header_row);
    // Draws a paragraph at a fixed place (headers, footers); returns its height.
    double place(const Paragraph& paragraph, int page, double x, double y_top, double width);
    void rule(int page, double y);

    // Calls decorate for every page once everything is flowed.
    void finish(const std::function<void(Composer&, int page, int pages)>& decorate);

    const PageStyle& style() const { return style_; }
    int page() const { return page_; }

private:
    struct Line {
        int start = 0;
        int end = 0;
        double width = 0;
    };
    std::vector<Line> wrap(const Paragraph& paragraph, double width) const;
    double line_height(const Paragraph& paragraph) const { return paragraph.size * 1.32; }
    // Draws one line and records the marks it carries.
    void draw_line(const Paragraph& paragraph, const Line& line, int page, double x, double baseline, double width,
                   std::map<std::pair<int, int>, int>& placed);
    double column_x() const;
    double column_width() const;
    void ensure_room(double height);

    PdfWriter& writer_;
    DocumentTruth& truth_;
    PageStyle style_;
    int page_ = -1;
    int column_ = 0;
    double y_ = 0;
};

double span_width(const Paragraph& paragraph, int start, int end);

}  // namespace celanto::quality

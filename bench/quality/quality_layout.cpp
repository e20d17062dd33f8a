/*
 * Sets paragraphs, tables and rules on PDF pages and records, while drawing, where each marked
 * value ended up. A Paragraph gathers characters, a font for each and marks over the values;
 * Composer wraps it into lines and moves a cursor down columns and pages. Both the flowing add and
 * the fixed place go through draw_line, which writes the text and adds boxes to the shared
 * DocumentTruth. Measuring and drawing split the text at the same font changes, so the boxes
 * follow the printed glyphs.
 */
#include "bench/quality/quality_layout.h"

#include <QColor>

#include <algorithm>

namespace celanto::quality {

Paragraph::Paragraph(double size, StandardFont font) : size(size), font(font) {}

// Adds a run and keeps one font entry per character, which measuring and drawing rely on. With a
// value, it also marks the run as a half-open range: 11 characters added after 5 give the mark 5
// to 16.
Paragraph& Paragraph::append(const QString& text, StandardFont run_font, const Value* value)
{
    const int start = int(chars.size());
    chars += text;
    fonts.insert(fonts.end(), size_t(text.size()), run_font);
    if (value)
        marks.push_back({*value, start, int(chars.size())});
    return *this;
}

Paragraph& Paragraph::text(const QString& text)
{
    return append(text, font, nullptr);
}

Paragraph& Paragraph::bold(const QString& text)
{
    return append(text, bold_of(font), nullptr);
}

Paragraph& Paragraph::value(const Value& value)
{
    return append(value.text, font, &value);
}

Paragraph& Paragraph::bold_value(const Value& value)
{
    return append(value.text, bold_of(font), &value);
}

// Marks the text with an empty kind, which is how draw_line tells a look-alike from a planted
// place.
Paragraph& Paragraph::look(const QString& text)
{
    const Value value{QString(), text, {}};
    return append(text, font, &value);
}

Paragraph& Paragraph::bold_look(const QString& text)
{
    const Value value{QString(), text, {}};
    return append(text, bold_of(font), &value);
}

Paragraph& Paragraph::align(Align align)
{
    alignment = align;
    return *this;
}

Paragraph& Paragraph::indent(double points)
{
    first_indent = points;
    return *this;
}

Paragraph& Paragraph::space_after(double points)
{
    after = points;
    return *this;
}

// Oblique and italic faces lose their slant here; a face that is already bold comes back
// unchanged.
StandardFont bold_of(StandardFont font)
{
    switch (font) {
    case StandardFont::Helvetica:
    case StandardFont::HelveticaOblique:
        return StandardFont::HelveticaBold;
    case StandardFont::TimesRoman:
    case StandardFont::TimesItalic:
        return StandardFont::TimesBold;
    case StandardFont::Courier:
        return StandardFont::CourierBold;
    default:
        return font;
    }
}

// Measures the characters from start up to but not including end by adding up runs of equal font.
// In "Sig. Rossi" with a bold surname, 0 to 5 and 5 to 10 are measured separately. An empty span
// gives 0.
double span_width(const Paragraph& paragraph, int start, int end)
{
    double width = 0;
    int run = start;
    for (int i = start; i <= end; ++i) {
        // The test for end comes first, so fonts is not read past its last entry when the span
        // reaches the end of the text.
        if (i == end || paragraph.fonts[size_t(i)] != paragraph.fonts[size_t(run)]) {
            if (i > run)
                width += PdfWriter::text_width(paragraph.chars.mid(run, i - run), paragraph.size,
                                               paragraph.fonts[size_t(run)]);
            run = i;
        }
    }
    return width;
}

Composer::Composer(PdfWriter& writer, DocumentTruth& truth, const PageStyle& style)
    : writer_(writer), truth_(truth), style_(style)
{
    // Opens the first page at once, so that page_ and the cursor are valid before anything is
    // added.
    new_page();
}

void Composer::new_page()
{
    page_ = writer_.new_page(style_.width, style_.height);
    // Recorded together with the page, so that the list of sizes grows in step with the pages made
    // here.
    truth_.page_sizes.push_back({0, 0, style_.width, style_.height});
    column_ = 0;
    y_ = style_.top;
}

// With a width of 595, margins of 50, two columns and a gutter of 15, the frame is 495 and each
// column 240; the second one then starts at x = 305.
double Composer::column_width() const
{
    const double frame = style_.width - style_.left - style_.right;
    return (frame - style_.gutter * (style_.columns - 1)) / style_.columns;
}

double Composer::column_x() const
{
    return style_.left + column_ * (column_width() + style_.gutter);
}

// Moves to the next column, or to a new page after the last one, when the height does not fit. It
// moves once and does not check again, so a line taller than a column is still drawn.
void Composer::ensure_room(double height)
{
    if (y_ + height <= style_.height - style_.bottom)
        return;
    if (column_ + 1 < style_.columns) {
        ++column_;
        y_ = style_.top;
    } else {
        new_page();
    }
}

void Composer::vspace(double points)
{
    // May run past the bottom margin; the next line or table row checks for room itself.
    y_ += points;
}

// Breaks the text greedily at spaces into half-open character ranges. Spaces at a break belong to
// no line.
std::vector<Composer::Line> Composer::wrap(const Paragraph& paragraph, double width) const
{
    std::vector<Line> lines;
    const QString& s = paragraph.chars;
    int start = 0;
    while (start < s.size() && s[start] == u' ')
        ++start;
    while (start < s.size()) {
        // The first line is narrower by the indent, matching the width that add passes to
        // draw_line.
        const double room = width - (lines.empty() ? paragraph.first_indent : 0);
        // Take whole words while they fit; a single word longer than the line
        // stands alone on it.
        int end = start;
        int best = -1;
        while (end < s.size()) {
            int next = end;
            while (next < s.size() && s[next] == u' ')
                ++next;
            while (next < s.size() && s[next] != u' ')
                ++next;
            // With 100 points of room, 40-point words and 5-point spaces, two words take 85 and a
            // third would make 130, so the line ends after the second. While best is negative the
            // first word is accepted at any width, so each line moves forward.
            if (span_width(paragraph, start, next) > room && best >= 0)
                break;
            best = next;
            end = next;
            if (span_width(paragraph, start, next) > room)
                break;
        }
        lines.push_back({start, best, span_width(paragraph, start, best)});
        start = best;
        while (start < s.size() && s[start] == u' ')
            ++start;
    }
    return lines;
}

// Draws one wrapped line, then records the part of each mark that falls on it. The map placed
// carries the truth entries already opened for this paragraph from line to line.
void Composer::draw_line(const Paragraph& paragraph, const Line& line, int page, double x, double baseline,
                         double width, std::map<std::pair<int, int>, int>& placed)
{
    // Alignment shifts the start by the free space: a 120-point line in a width of 200 moves 40
    // when centred and 80 when set right.
    double left = x;
    if (paragraph.alignment == Align::Center)
        left = x + (width - line.width) / 2;
    else if (paragraph.alignment == Align::Right)
        left = x + width - line.width;
    int run = line.start;
    for (int i = line.start; i <= line.end; ++i) {
        if (i == line.end || paragraph.fonts[size_t(i)] != paragraph.fonts[size_t(run)]) {
            if (i > run)
                writer_.insert_text(page, {left + span_width(paragraph, line.start, run), baseline},
                                    paragraph.chars.mid(run, i - run), paragraph.size, Qt::black,
                                    paragraph.fonts[size_t(run)]);
            run = i;
        }
    }
    // Provisional heights; the set's writer snaps them to the extracted words.
    const double top = baseline - paragraph.size * 0.75;
    // At size 10 on a baseline of 200, the box runs from 192.5 to 202.2.
    const double bottom = baseline + paragraph.size * 0.22;
    const auto box = [&](int a, int b) {
        return PageRect{left + span_width(paragraph, line.start, a), top, left + span_width(paragraph, line.start, b),
                        bottom};
    };
    for (int m = 0; m < int(paragraph.marks.size()); ++m) {
        const Paragraph::Mark& mark = paragraph.marks[size_t(m)];
        int a = std::max(mark.start, line.start);
        int b = std::min(mark.end, line.end);
        while (a < b && paragraph.chars[a] == u' ')
            ++a;
        while (b > a && paragraph.chars[b - 1] == u' ')
            --b;
        if (a >= b)
            continue;
        const bool look_alike = mark.value.kind.isEmpty();
        // Keyed by mark and page, so a value wrapped within a page stays one entry with several
        // rectangles, while one that crosses a page break gets an entry on each page. The slot
        // holds an index because the truth vectors can move as they grow.
        auto [slot, fresh] = placed.try_emplace({m, page}, -1);
        if (fresh) {
            if (look_alike) {
                slot->second = int(truth_.look_alikes.size());
                truth_.look_alikes.push_back({page, mark.value.text, {}});
            } else {
                slot->second = int(truth_.places.size());
                PlantedPlace place{page, mark.value.kind, mark.value.text, {}, {}};
                for (const QString& word : mark.value.words)
                    place.words.push_back({word, {}});
                truth_.places.push_back(place);
            }
        }
        if (look_alike) {
            truth_.look_alikes[size_t(slot->second)].rects.push_back(box(a, b));
            continue;
        }
        PlantedPlace& place = truth_.places[size_t(slot->second)];
        place.rects.push_back(box(a, b));
        // Each identifying word is cut at spaces into the pieces drawn on
        // this line.
        int from = 0;
        for (int w = 0; w < mark.value.words.size(); ++w) {
            const QString& word = mark.value.words[w];
            // The search goes on from the end of the previous word, so a repeated word finds its
            // next occurrence. This needs the words in the order of the text; one that is not
            // found gets no box.
            const int at = int(mark.value.text.indexOf(word, from));
            if (at < 0)
                continue;
            from = at + int(word.size());
            // The value's text was appended whole at mark.start, so an offset in it plus
            // mark.start is an offset in chars.
            int piece = mark.start + at;
            const int word_end = mark.start + from;
            while (piece < word_end) {
                while (piece < word_end && paragraph.chars[piece] == u' ')
                    ++piece;
                int piece_end = piece;
                while (piece_end < word_end && paragraph.chars[piece_end] != u' ')
                    ++piece_end;
                // Lines break only at spaces, so a piece lies wholly on one line; pieces of other
                // lines are left to their own calls.
                if (piece < piece_end && piece >= line.start && piece_end <= line.end)
                    place.words[size_t(w)].boxes.push_back(box(piece, piece_end));
                piece = piece_end;
            }
        }
    }
}

void Composer::add(const Paragraph& paragraph)
{
    const double height = line_height(paragraph);
    // Lives for this paragraph only, since its keys are mark numbers within it.
    std::map<std::pair<int, int>, int> placed;
    bool first = true;
    for (const Line& line : wrap(paragraph, column_width())) {
        // Room is made before page_ and column_x() are read, so the line lands in the column just
        // entered. The wrapping stays valid because the columns are equally wide.
        ensure_room(height);
        const double indent = first ? paragraph.first_indent : 0;
        first = false;
        draw_line(paragraph, line, page_, column_x() + indent, y_ + paragraph.size, column_width() - indent, placed);
        y_ += height;
    }
    y_ += paragraph.after;
}

// Draws at a fixed position without moving the cursor or breaking the page, so the caller has to
// make sure the text fits. Returns the height of the lines, without the paragraph's space after.
double Composer::place(const Paragraph& paragraph, int page, double x, double y_top, double width)
{
    std::map<std::pair<int, int>, int> placed;
    double y = y_top;
    for (const Line& line : wrap(paragraph, width)) {
        draw_line(paragraph, line, page, x, y + paragraph.size, width, placed);
        y += line_height(paragraph);
    }
    return y - y_top;
}

void Composer::rule(int page, double y)
{
    writer_.draw_line(page, {style_.left, y}, {style_.width - style_.right, y}, 0.6, QColor(90, 90, 90));
}

// Rows span the full frame, whatever the number of columns, and are not split across pages. Shares
// are relative: 1 and 3 in a frame of 400 give 100 and 300.
void Composer::table(const std::vector<double>& column_shares, const std::vector<std::vector<Paragraph>>& rows,
                     bool header_row)
{
    const double frame = style_.width - style_.left - style_.right;
    double total = 0;
    for (double share : column_shares)
        total += share;
    std::vector<double> widths;
    for (double share : column_shares)
        widths.push_back(frame * share / total);
    const double pad = 3;
    bool first = true;
    for (const std::vector<Paragraph>& row : rows) {
        double height = 0;
        // The tallest cell sets the row height. It is wrapped to the same padded width that place
        // gets below, so the measured height matches the drawn one.
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
            height = std::max(height, double(wrap(row[c], widths[c] - 2 * pad).size()) * line_height(row[c]));
        height += 2 * pad;
        if (y_ + height > style_.height - style_.bottom)
            new_page();
        double x = style_.left;
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            place(row[c], page_, x + pad, y_ + pad, widths[c] - 2 * pad);
            x += widths[c];
        }
        const QColor border(120, 120, 120);
        // The header setting changes only the weight of the line above the first row.
        writer_.draw_line(page_, {style_.left, y_}, {style_.left + frame, y_}, first && header_row ? 1.0 : 0.4, border);
        writer_.draw_line(page_, {style_.left, y_ + height}, {style_.left + frame, y_ + height}, 0.4, border);
        x = style_.left;
        // Runs over the widths, not the cells, so a row with fewer cells still gets its full grid
        // and the closing line on the right.
        for (size_t c = 0; c <= widths.size(); ++c) {
            writer_.draw_line(page_, {x, y_}, {x, y_ + height}, 0.4, border);
            if (c < widths.size())
                x += widths[c];
        }
        y_ += height;
        first = false;
    }
    y_ += 8;
}

// Calls decorate for each page with its zero-based number and the total. It belongs after the last
// content, because the total is read once at the start.
void Composer::finish(const std::function<void(Composer&, int page, int pages)>& decorate)
{
    const int pages = writer_.page_count();
    for (int p = 0; p < pages; ++p)
        decorate(*this, p, pages);
}

}  // namespace celanto::quality

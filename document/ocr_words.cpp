/*
 * Turns words from two sources into one row table and reads them back in either form. Text-layer
 * words and Tesseract's rows share that table, and the confidence column tells them apart: 100
 * marks a box already in page points, other values a box that ocr_to_page must convert. Compacting
 * drops rows without usable text and settles the boxes in page space. The accessors accept both
 * forms, so callers need not know which one a page holds.
 */
#include "document/ocr_words.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace celanto::ocr {

namespace {

// Toward zero, held within int: a hostile file can place text anywhere and
// an engine can print anything, and converting a double beyond int's range
// is undefined.
int truncate(double v)
{
    // std::clamp hands NaN back unchanged, so it has to be caught before the conversion to int.
    if (std::isnan(v))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return int(std::clamp(std::trunc(v), lowest, highest));
}

int shortest(const OcrWordTable& t)
{
    // Bounds loops over all six columns: a table with one column cut short loses its last rows
    // instead of being read past the end.
    return int(
        std::min({size_t(t.text.size()), t.left.size(), t.top.size(), t.width.size(), t.height.size(), t.conf.size()}));
}

// Tesseract writes integers for boxes and reals for confidences.
int read_number(QByteArrayView field)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? truncate(v) : 0;
}

// A row's box in page space: text-layer rows (conf 100) are already there.
PageRect row_box(const OcrWordTable& table, size_t row)
{
    if (table.conf[row] == TEXT_LAYER_CONF)
        return {double(table.left[row]), double(table.top[row]), double(table.left[row]) + table.width[row],
                double(table.top[row]) + table.height[row]};
    return ocr_to_page(table.left[row], table.top[row], table.width[row], table.height[row]);
}

}  // namespace

OcrWordTable table_from_words(const std::vector<PdfWord>& words)
{
    OcrWordTable table;
    // Width and height are truncated from the exact differences, not from the truncated edges: x0
    // 10.6 and x1 20.4 give left 10 and width 9, so the right edge reads back as 19.
    for (const PdfWord& w : words)
        table.append(w.text, truncate(w.box.x0), truncate(w.box.y0), truncate(w.box.x1 - w.box.x0),
                     truncate(w.box.y1 - w.box.y0), TEXT_LAYER_CONF);
    return table;
}

void append_rows(OcrWordTable& table, const OcrWordTable& more)
{
    const int n = shortest(more);
    for (int i = 0; i < n; ++i) {
        const size_t row = size_t(i);
        table.append(more.text[i], more.left[row], more.top[row], more.width[row], more.height[row], more.conf[row]);
    }
}

OcrWordTable parse_tesseract_tsv(const QByteArray& tsv)
{
    // Columns: level page_num block_num par_num line_num word_num left top
    // width height conf text. The first line is the heading.
    OcrWordTable table;
    const QList<QByteArray> lines = tsv.split('\n');
    bool heading = true;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (heading) {
            heading = false;
            // A first line that is not the heading is parsed as data.
            if (line.startsWith("level"))
                continue;
        }
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // Eleven fields suffice, since a row may come without its text column; it then stays in
        // the table with an empty text.
        if (fields.size() < 11)
            continue;
        const QString text = fields.size() > 11 ? QString::fromUtf8(fields[11]) : QString();
        // Compared after truncation, so "100" and "100.4" both become 99 and row_box still
        // converts the box.
        int conf = read_number(fields[10]);
        if (conf == TEXT_LAYER_CONF)
            conf = TEXT_LAYER_CONF - 1;
        table.append(text.trimmed().isEmpty() ? QString() : text, read_number(fields[6]), read_number(fields[7]),
                     read_number(fields[8]), read_number(fields[9]), conf);
    }
    return table;
}

bool is_whole_tesseract_tsv(const QByteArray& tsv)
{
    static const QByteArray HEADING =
        "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext";
    constexpr qsizetype FIELDS = 12;
    constexpr qsizetype WHOLE_NUMBERS = 10;  // level .. height; conf is a real
    if (!tsv.endsWith('\n'))
        return false;
    // The last newline is cut off first, or split would yield an empty final line that fails the
    // field count.
    const QList<QByteArray> lines = tsv.chopped(1).split('\n');
    if (lines.size() < 2)
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            if (line != HEADING)
                return false;
            continue;
        }
        const QList<QByteArray> fields = line.toByteArray().split('\t');
        if (fields.size() != FIELDS)
            return false;
        bool ok = true;
        // The loop ends at the first bad field, leaving ok false; "12.5" fails here but would pass
        // as a confidence.
        for (qsizetype f = 0; f < WHOLE_NUMBERS && ok; ++f)
            fields[f].toInt(&ok);
        if (ok)
            fields[WHOLE_NUMBERS].toDouble(&ok);
        if (!ok)
            return false;
    }
    return true;
}

CompactOcr _compact_ocr(const OcrWordTable& table)
{
    CompactOcr compact;
    const int n = shortest(table);
    for (int i = 0; i < n; ++i) {
        const QString& text = table.text[i];
        const int conf = table.conf[size_t(i)];
        // Structural rows and confidences that truncated to 0, such as 0.9, go here.
        if (text.isEmpty() || conf <= 0)
            continue;
        // The confidence is kept beside the converted box, so _is_real_ocr_page can still tell the
        // source.
        compact.push_back({text, conf, row_box(table, size_t(i))});
    }
    return compact;
}

QString _build_page_text_from_ocr(const OcrData& ocr)
{
    QStringList kept;
    if (const CompactOcr* compact = std::get_if<CompactOcr>(&ocr)) {
        for (const CompactOcrWord& word : *compact)
            if (word.conf > 0)
                kept << word.text;
    } else {
        const OcrWordTable& table = std::get<OcrWordTable>(ocr);
        // Only text and confidence are read, so the box columns do not limit the rows.
        const int n = int(std::min(size_t(table.text.size()), table.conf.size()));
        for (int i = 0; i < n; ++i)
            if (!table.text[i].isEmpty() && table.conf[size_t(i)] > 0)
                kept << table.text[i];
    }
    return kept.join(QLatin1Char(' '));
}

bool ocr_is_compact(const OcrData& ocr)
{
    return std::holds_alternative<CompactOcr>(ocr);
}

int _ocr_len(const OcrData& ocr)
{
    if (const CompactOcr* compact = std::get_if<CompactOcr>(&ocr))
        return int(compact->size());
    // Counts table rows with empty texts too, unlike the compact form.
    return int(std::get<OcrWordTable>(ocr).text.size());
}

QString _ocr_word(const OcrData& ocr, int i)
{
    // No bounds check: i must lie between 0 and _ocr_len - 1.
    if (const CompactOcr* compact = std::get_if<CompactOcr>(&ocr))
        return (*compact)[size_t(i)].text;
    return std::get<OcrWordTable>(ocr).text[i];
}

PageRect _ocr_rect_index(const OcrData& ocr, int i)
{
    if (const CompactOcr* compact = std::get_if<CompactOcr>(&ocr))
        return (*compact)[size_t(i)].box;
    return row_box(std::get<OcrWordTable>(ocr), size_t(i));
}

bool _is_real_ocr_page(const OcrData* ocr)
{
    if (!ocr || _ocr_len(*ocr) == 0)
        return false;
    if (const CompactOcr* compact = std::get_if<CompactOcr>(ocr)) {
        return std::any_of(compact->begin(), compact->end(),
                           [](const CompactOcrWord& w) { return w.conf != TEXT_LAYER_CONF; });
    }
    const OcrWordTable& table = std::get<OcrWordTable>(*ocr);
    if (table.conf.empty())
        return false;
    // One confidence of 99 among many of 100 is enough, and so is a structural row's -1.
    return std::any_of(table.conf.begin(), table.conf.end(), [](int c) { return c != TEXT_LAYER_CONF; });
}

}  // namespace celanto::ocr

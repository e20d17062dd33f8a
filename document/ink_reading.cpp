#include "document/ink_reading.h"

#include "document/analysis.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>

namespace celanto {

namespace {

// Pictures of ink areas and sample lines are drawn at 216 dpi: small print
// and the letters of a scanned card stay legible to the engine.
constexpr double INK_PIXELS_PER_POINT = 3.0;
// Lines sampled for the check, and how wide one may be drawn.
constexpr int MAX_SAMPLE_LINES = 6;
constexpr int MAX_SAMPLE_WIDTH = 3000;  // pixels
constexpr int SAMPLE_GAP = 24;          // white pixels between stacked lines
// Fewer letter pairs than this are too little text to judge a font by.
constexpr int MIN_LETTER_PAIRS = 3;

QString normalised(const QString& word)
{
    QString out;
    for (const QChar c : word) {
        if (c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

std::unordered_map<QString, int> letter_pairs(const QStringList& words)
{
    std::unordered_map<QString, int> pairs;
    for (const QString& word : words) {
        const QString w = normalised(word);
        for (qsizetype i = 0; i + 1 < w.size(); ++i)
            ++pairs[w.mid(i, 2)];
    }
    return pairs;
}

int total(const std::unordered_map<QString, int>& pairs)
{
    int n = 0;
    for (const auto& [pair, count] : pairs)
        n += count;
    return n;
}

struct Line {
    PageRect box;
    std::vector<size_t> words;  // indexes into the page's words
    std::set<QByteArray> untrusted_fonts;
    int untrusted_glyphs = 0;
};

// The page's words grouped into lines, in the order of the words.
std::vector<Line> lines_of(const std::vector<PdfWord>& words, std::vector<size_t>& line_of_word)
{
    std::vector<Line> lines;
    std::map<std::pair<int, int>, size_t> index;
    line_of_word.assign(words.size(), 0);
    for (size_t w = 0; w < words.size(); ++w) {
        const PdfWord& word = words[w];
        const auto [at, inserted] = index.try_emplace({word.block_no, word.line_no}, lines.size());
        line_of_word[w] = at->second;
        if (inserted) {
            lines.push_back({word.box, {w}, {}, 0});
            continue;
        }
        Line& line = lines[at->second];
        line.box = {std::min(line.box.x0, word.box.x0), std::min(line.box.y0, word.box.y0),
                    std::max(line.box.x1, word.box.x1), std::max(line.box.y1, word.box.y1)};
        line.words.push_back(w);
    }
    return lines;
}

bool holds(const PageRect& box, const QPointF& p)
{
    constexpr double SLACK = 1.0;  // points: the origin of a glyph is on the edge of its box
    return p.x() >= box.x0 - SLACK && p.x() <= box.x1 + SLACK && p.y() >= box.y0 - SLACK && p.y() <= box.y1 + SLACK;
}

// The lines to sample: one for each font not checked yet, the line that
// has most of its glyphs, then the lines with most unchecked glyphs.
std::vector<size_t> sample_lines(const std::vector<Line>& lines)
{
    std::set<QByteArray> uncovered;
    for (const Line& line : lines)
        uncovered.insert(line.untrusted_fonts.begin(), line.untrusted_fonts.end());
    std::vector<size_t> chosen;
    const auto score = [&](size_t i) {
        int fonts = 0;
        for (const QByteArray& font : lines[i].untrusted_fonts)
            fonts += uncovered.count(font) ? 1 : 0;
        return std::make_pair(fonts, lines[i].untrusted_glyphs);
    };
    while (int(chosen.size()) < MAX_SAMPLE_LINES) {
        std::optional<size_t> best;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].untrusted_glyphs == 0 || std::find(chosen.begin(), chosen.end(), i) != chosen.end())
                continue;
            if (!best || score(i) > score(*best))
                best = i;
        }
        if (!best)
            break;
        chosen.push_back(*best);
        for (const QByteArray& font : lines[*best].untrusted_fonts)
            uncovered.erase(font);
        if (uncovered.empty() && chosen.size() >= 2)
            break;
    }
    return chosen;
}

// The sampled lines drawn one under the other in one picture, so that one
// engine run reads them all.
QImage stacked_lines(const PageDrawing& drawing, const std::vector<Line>& lines, const std::vector<size_t>& chosen)
{
    std::vector<QImage> pictures;
    int width = 0;
    int height = SAMPLE_GAP;
    for (const size_t i : chosen) {
        const PageRect& box = lines[i].box;
        const double margin = std::max(1.0, box.height() * 0.3);
        const PageRect area{box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
        const double scale = std::min(INK_PIXELS_PER_POINT, MAX_SAMPLE_WIDTH / std::max(1.0, area.width()));
        QPointF origin;
        pictures.push_back(drawing.render(area, scale, &origin));
        width = std::max(width, pictures.back().width());
        height += pictures.back().height() + SAMPLE_GAP;
    }
    QImage stack(width + 2 * SAMPLE_GAP, height, QImage::Format_RGB888);
    stack.fill(Qt::white);
    int y = SAMPLE_GAP;
    for (const QImage& picture : pictures) {
        for (int row = 0; row < picture.height(); ++row)
            std::memcpy(stack.scanLine(y + row) + SAMPLE_GAP * 3, picture.constScanLine(row),
                        size_t(picture.width()) * 3);
        y += picture.height() + SAMPLE_GAP;
    }
    return stack;
}

QStringList words_of(const OcrWordTable& table)
{
    QStringList words;
    const size_t n = std::min(size_t(table.text.size()), table.conf.size());
    for (size_t i = 0; i < n; ++i) {
        if (!table.text[qsizetype(i)].isEmpty() && table.conf[i] > 0)
            words << table.text[qsizetype(i)];
    }
    return words;
}

// Whether a recognised word is one the text layer already has at that place.
bool already_read(const QString& text, const PageRect& box, const std::vector<PdfWord>& words)
{
    const QString wanted = normalised(text);
    const double area = box.width() * box.height();
    for (const PdfWord& word : words) {
        const double w = std::min(box.x1, word.box.x1) - std::max(box.x0, word.box.x0);
        const double h = std::min(box.y1, word.box.y1) - std::max(box.y0, word.box.y0);
        if (w > 0 && h > 0 && w * h >= 0.5 * area && normalised(word.text) == wanted)
            return true;
    }
    return false;
}

// Compares the text of a sample of the page's lines, those whose glyphs
// are not known to say what they draw, with what the engine reads in their
// picture. False when some font's words disagree with their drawing.
bool check_text(int page, const PageDrawing& drawing, const std::vector<PdfWord>& words,
                const TesseractRunner& tesseract, CheckedGlyphs& checked, InkReading& reading)
{
    const PageInk& ink = drawing.ink();
    // Two fonts can share one font program (the standard fonts always do)
    // and still map its glyphs to different characters: a glyph that maps
    // otherwise than where the page first used it puts its word in a group
    // of its own, judged apart.
    std::map<std::pair<QByteArray, int>, char32_t> first_mapping;
    std::vector<bool> conflicting(ink.unnamed_glyphs.size(), false);
    for (size_t g = 0; g < ink.unnamed_glyphs.size(); ++g) {
        const DrawnGlyph& glyph = ink.unnamed_glyphs[g];
        const auto [at, inserted] = first_mapping.try_emplace({glyph.font, glyph.glyph}, glyph.character);
        conflicting[g] = !inserted && at->second != glyph.character;
    }
    const auto all_trusted = [&](const std::vector<bool>& trusted) {
        for (size_t g = 0; g < trusted.size(); ++g) {
            if (!trusted[g] || conflicting[g])
                return false;
        }
        return true;
    };
    if (all_trusted(checked.trusted(ink.unnamed_glyphs)))
        return true;
    // One check at a time in a run: the workers' first pages often share
    // their fonts, and a font checked while this one waited needs no more.
    const std::unique_lock<std::mutex> turn = checked.one_check_at_a_time();
    const std::vector<bool> trusted = checked.trusted(ink.unnamed_glyphs);
    if (all_trusted(trusted))
        return true;
    // Each glyph not known to be trusted, with the word that holds it.
    std::vector<size_t> line_of_word;
    std::vector<Line> lines = lines_of(words, line_of_word);
    std::vector<std::vector<size_t>> glyphs_of_word(words.size());
    std::vector<bool> word_conflicts(words.size(), false);
    for (size_t g = 0; g < ink.unnamed_glyphs.size(); ++g) {
        if (trusted[g] && !conflicting[g])
            continue;
        for (size_t w = 0; w < words.size(); ++w) {
            if (holds(words[w].box, ink.unnamed_glyphs[g].origin)) {
                glyphs_of_word[w].push_back(g);
                word_conflicts[w] = word_conflicts[w] || conflicting[g];
                break;
            }
        }
    }
    const auto group_of = [&](size_t w, size_t g) {
        return word_conflicts[w] ? ink.unnamed_glyphs[g].font + "#other" : ink.unnamed_glyphs[g].font;
    };
    for (size_t w = 0; w < words.size(); ++w) {
        Line& line = lines[line_of_word[w]];
        for (const size_t g : glyphs_of_word[w])
            line.untrusted_fonts.insert(group_of(w, g));
        line.untrusted_glyphs += int(glyphs_of_word[w].size());
    }
    const std::vector<size_t> sample = sample_lines(lines);
    if (!sample.empty()) {
        try {
            const QImage picture = stacked_lines(drawing, lines, sample);
            const QStringList recognised = words_of(tesseract.recognise(picture, INK_PIXELS_PER_POINT));
            reading.text_checked = true;
            // Each font is judged on its own words: a name set in a font
            // that maps to other letters is a few words among many good ones.
            std::map<QByteArray, QStringList> words_in_group;
            std::map<QByteArray, std::vector<DrawnGlyph>> glyphs_in_group;
            for (const size_t i : sample) {
                for (const size_t w : lines[i].words) {
                    std::set<QByteArray> groups;
                    for (const size_t g : glyphs_of_word[w]) {
                        groups.insert(group_of(w, g));
                        if (!word_conflicts[w])
                            glyphs_in_group[group_of(w, g)].push_back(ink.unnamed_glyphs[g]);
                    }
                    for (const QByteArray& group : groups)
                        words_in_group[group] << words[w].text;
                }
            }
            for (const auto& [group, extracted] : words_in_group) {
                if (text_agreement(extracted, recognised) < MIN_TEXT_AGREEMENT) {
                    reading.text_disagrees = true;
                    return false;
                }
            }
            for (const auto& [group, extracted] : words_in_group) {
                if (total(letter_pairs(extracted)) >= MIN_LETTER_PAIRS)
                    checked.trust(glyphs_in_group[group]);
            }
        } catch (const OcrError& error) {
            qWarning().noquote() << QStringLiteral("Controllo del testo della pagina %1 non eseguito: %2")
                                        .arg(page + 1)
                                        .arg(error.message());
        }
    }

    return true;
}

}  // namespace

std::vector<bool> CheckedGlyphs::trusted(const std::vector<DrawnGlyph>& glyphs) const
{
    std::vector<bool> result(glyphs.size(), false);
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const auto font = fonts_.find(glyphs[i].font);
        if (font == fonts_.end())
            continue;
        const auto glyph = font->second.find(glyphs[i].glyph);
        result[i] = glyph == font->second.end() || glyph->second == glyphs[i].character;
    }
    return result;
}

void CheckedGlyphs::trust(const std::vector<DrawnGlyph>& glyphs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const DrawnGlyph& glyph : glyphs)
        fonts_[glyph.font].try_emplace(glyph.glyph, glyph.character);
}

double text_agreement(const QStringList& extracted, const QStringList& recognised)
{
    const std::unordered_map<QString, int> wanted = letter_pairs(extracted);
    const std::unordered_map<QString, int> found = letter_pairs(recognised);
    const int wanted_total = total(wanted);
    if (wanted_total < MIN_LETTER_PAIRS)
        return 1.0;
    int matched = 0;
    for (const auto& [pair, count] : wanted) {
        const auto other = found.find(pair);
        if (other != found.end())
            matched += std::min(count, other->second);
    }
    return double(matched) / wanted_total;
}

InkReading read_drawn_ink(int page, const PageDrawing& drawing, const std::vector<PdfWord>& words,
                          const TesseractRunner& tesseract, CheckedGlyphs& checked)
{
    InkReading reading;
    const PageInk& ink = drawing.ink();
    // A scan with an invisible text layer: that layer is some engine's
    // reading of the picture, not what the page shows.
    if (ink.invisible_characters > ink.visible_characters) {
        reading.text_disagrees = true;
        return reading;
    }

    // Glyphs whose names say what their text says need no engine: on an
    // ordinary typed page that is every glyph.
    if (!ink.unnamed_glyphs.empty() && !check_text(page, drawing, words, tesseract, checked, reading))
        return reading;

    for (const PageRect& area : ink.text_like_areas) {
        const double scale = scale_within_budget(area, INK_PIXELS_PER_POINT, OCR_PIXEL_BUDGET);
        QPointF origin;
        const QImage picture = drawing.render(area, scale, &origin);
        const OcrWordTable read = tesseract.recognise(picture, scale);
        ++reading.areas_read;
        const int dx = int(std::lround(origin.x() * OCR_SCALE));
        const int dy = int(std::lround(origin.y() * OCR_SCALE));
        const size_t n = std::min(size_t(read.text.size()), read.conf.size());
        for (size_t i = 0; i < n; ++i) {
            const QString& text = read.text[qsizetype(i)];
            if (text.isEmpty() || read.conf[i] <= 0)
                continue;
            const int left = read.left[i] + dx;
            const int top = read.top[i] + dy;
            if (already_read(text, ocr_to_page(left, top, read.width[i], read.height[i]), words))
                continue;
            reading.words.append(text, left, top, read.width[i], read.height[i], read.conf[i]);
        }
    }
    return reading;
}

}  // namespace celanto

#include "document/pdf_document.h"

#include "document/mupdf_support.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace celanto {

using namespace mupdf;

namespace {

constexpr int READING_FLAGS = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_MEDIABOX_CLIP;
constexpr int SEARCH_FLAGS = READING_FLAGS | FZ_STEXT_DEHYPHENATE;

// Slack for "wholly inside" tests on boxes that went through float arithmetic.
constexpr double INSIDE_TOLERANCE = 1e-3;

PageRect to_page_rect(const fz_rect& r)
{
    return {r.x0, r.y0, r.x1, r.y1};
}

bool intersects(const PageRect& a, const PageRect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool contains(const PageRect& outer, const PageRect& inner)
{
    return inner.x0 >= outer.x0 - INSIDE_TOLERANCE && inner.y0 >= outer.y0 - INSIDE_TOLERANCE &&
           inner.x1 <= outer.x1 + INSIDE_TOLERANCE && inner.y1 <= outer.y1 + INSIDE_TOLERANCE;
}

void unite(PageRect& into, const PageRect& r, bool& empty)
{
    if (empty) {
        into = r;
        empty = false;
        return;
    }
    into.x0 = std::min(into.x0, r.x0);
    into.y0 = std::min(into.y0, r.y0);
    into.x1 = std::max(into.x1, r.x1);
    into.y1 = std::max(into.y1, r.y1);
}

QString code_point_text(int c)
{
    const char32_t cp = char32_t(c);
    return QString::fromUcs4(&cp, 1);
}

// Appends one code point without building a string for it: pages have
// thousands of characters.
void append_code_point(QString& text, char32_t c)
{
    if (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF)) {
        text += QChar(char16_t(c));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += code_point_text(int(c));  // a surrogate or no code point: as fromUcs4 has it
    }
}

// Font metrics in em units, read without throwing.
struct FontMetrics {
    float ascender = 0;
    float descender = 0;
};

FontMetrics font_metrics(fz_context* ctx, fz_font* font)
{
    FontMetrics m;
    if (font) {
        m.ascender = fz_font_ascender(ctx, font);
        m.descender = fz_font_descender(ctx, font);
    }
    return m;
}

float glyph_advance(fz_context* ctx, fz_font* font, int c, int wmode)
{
    if (!font)
        return 0;
    try {
        return call(ctx, [&] {
            const int glyph = fz_encode_character(ctx, font, c);
            return glyph ? fz_advance_glyph(ctx, font, glyph, wmode) : 0.0f;
        });
    } catch (const PdfError&) {
        return 0;
    }
}

// The character's box: the bounds of its quad, rebuilt around the origin for
// horizontal text whose font metrics are broken (ascender - descender < 1 em),
// as found in the invisible text layers that scanners add.
PageRect character_box(fz_context* ctx, const fz_stext_line* line, const fz_stext_char* ch)
{
    const fz_rect raw = fz_rect_from_quad(ch->quad);
    if (line->wmode != 0)
        return to_page_rect(raw);
    const FontMetrics metrics = font_metrics(ctx, ch->font);
    float ascender = metrics.ascender;
    float descender = metrics.descender;
    if (ascender - descender >= 1.0f)
        return to_page_rect(raw);
    if (ascender < 1e-3f) {
        ascender = 0.9f;
        descender = -0.1f;
    }
    const float span = ascender - descender;
    ascender /= span;
    descender /= span;

    // Work in the line's own frame: u along the baseline, v towards the
    // bottom of the glyphs, origin at the character's origin.
    const double ux = line->dir.x;
    const double uy = line->dir.y;
    const double vx = -uy;
    const double vy = ux;
    const double ox = ch->origin.x;
    const double oy = ch->origin.y;
    auto along = [&](fz_point p) { return (p.x - ox) * ux + (p.y - oy) * uy; };
    double left = along(ch->quad.ll);
    double right = along(ch->quad.lr);
    if (left < 0)
        left = 0;
    if (std::abs(right - left) < 1e-6)
        right = left + double(glyph_advance(ctx, ch->font, ch->c, line->wmode)) * ch->size;
    const double top = -double(ascender) * ch->size;
    const double bottom = -double(descender) * ch->size;

    PageRect box;
    bool empty = true;
    for (double a : {left, right}) {
        for (double b : {top, bottom}) {
            const double x = ox + a * ux + b * vx;
            const double y = oy + a * uy + b * vy;
            unite(box, PageRect{x, y, x, y}, empty);
        }
    }
    return box;
}

// Canonical character for search comparisons.
char32_t canonical(char32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    switch (c) {
    case 0xA0:
    case 0x2028:
    case 0x2029:
    case '\r':
    case '\n':
    case '\t':
        return ' ';
    default:
        return QChar::toUpper(c);
    }
}

}  // namespace

// The page's text flattened into plain C++ data at construction, so that the
// questions asked later need neither the document nor a MuPDF context.
struct StructuredText::Impl {
    struct Char {
        char32_t c = 0;
        PageRect box;
        bool in_page = true;  // box meets the media box
        double origin_x = 0;
        double origin_y = 0;
        double size = 0;
    };
    struct Line {
        std::vector<Char> chars;
        double dir_x = 1;
        double dir_y = 0;
        PageRect bounds;  // smallest rectangle around every character's box
    };
    struct Block {
        int block_no = 0;
        std::vector<Line> lines;
    };
    std::vector<Block> blocks;

    // The page as one sequence of canonical characters for search, built at
    // the first search and kept: detection searches one page many times.
    struct Unit {
        char32_t c;
        const PageRect* box;  // null for the end of a line
        int line;
    };
    std::vector<Unit> search_units;
    // Where each character occurs among the units, so that a search only
    // tries the places where the needle's first character is.
    std::unordered_map<char32_t, std::vector<uint32_t>> unit_positions;
    bool search_units_built = false;
    const std::vector<Unit>& units();
};

StructuredText::StructuredText(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
StructuredText::StructuredText(StructuredText&&) noexcept = default;
StructuredText& StructuredText::operator=(StructuredText&&) noexcept = default;
StructuredText::~StructuredText() = default;

QString StructuredText::plain_text() const
{
    QString text;
    for (const Impl::Block& block : d->blocks) {
        for (const Impl::Line& line : block.lines) {
            for (const Impl::Char& ch : line.chars)
                append_code_point(text, ch.c);
            if (line.chars.empty() || line.chars.back().c != '\n')
                text += QLatin1Char('\n');
        }
    }
    return text;
}

std::vector<PdfWord> StructuredText::words() const
{
    std::vector<PdfWord> result;
    for (const Impl::Block& block : d->blocks) {
        int line_no = 0;
        for (const Impl::Line& line : block.lines) {
            int word_no = 0;
            QString text;
            PageRect box;
            bool empty = true;
            auto flush_word = [&] {
                if (!text.isEmpty() && !empty && !box.is_empty())
                    result.push_back({box, text, block.block_no, line_no, word_no++});
                text.clear();
                empty = true;
            };
            for (const Impl::Char& ch : line.chars) {
                if (!ch.in_page)
                    continue;
                if (ch.c == ' ') {
                    flush_word();
                    continue;
                }
                append_code_point(text, ch.c);
                unite(box, ch.box, empty);
            }
            flush_word();
            ++line_no;
        }
    }
    return result;
}

const std::vector<StructuredText::Impl::Unit>& StructuredText::Impl::units()
{
    if (search_units_built)
        return search_units;
    search_units_built = true;
    // The page as one sequence; the end of a line counts as a space and has
    // no box. Joining hyphenated lines leaves two printed lines in one
    // structured line: a jump of the baseline starts a new printed line, so
    // that a hit still gets one rectangle per printed line.
    int line_id = 0;
    for (const Block& block : blocks) {
        for (const Line& line : block.lines) {
            const Char* previous = nullptr;
            for (int i = 0; i < int(line.chars.size()); ++i) {
                const Char& ch = line.chars[size_t(i)];
                if (!ch.in_page)
                    continue;
                if (previous) {
                    const double across = (ch.origin_x - previous->origin_x) * -line.dir_y +
                                          (ch.origin_y - previous->origin_y) * line.dir_x;
                    if (std::abs(across) > 0.5 * std::max(ch.size, previous->size))
                        ++line_id;
                }
                previous = &ch;
                search_units.push_back({canonical(ch.c), &ch.box, line_id});
            }
            search_units.push_back({' ', nullptr, line_id});
            ++line_id;
        }
    }
    for (size_t i = 0; i < search_units.size(); ++i)
        unit_positions[search_units[i].c].push_back(uint32_t(i));
    return search_units;
}

std::vector<SearchHit> StructuredText::search(const QString& needle) const
{
    // The needle as canonical code points, runs of spaces collapsed to one.
    std::vector<char32_t> pattern;
    for (char32_t c : needle.toUcs4()) {
        c = canonical(c);
        if (c == ' ' && !pattern.empty() && pattern.back() == ' ')
            continue;
        pattern.push_back(c);
    }
    if (pattern.empty())
        return {};

    const std::vector<Impl::Unit>& units = d->units();

    // Matches pattern at units[start]; returns one past the last unit used, or -1.
    auto match_at = [&](size_t start) -> long {
        size_t u = start;
        for (size_t p = 0; p < pattern.size(); ++p) {
            const char32_t want = pattern[p];
            if (u >= units.size())
                return -1;
            if (want == ' ') {
                if (units[u].c != ' ')
                    return -1;
                while (u < units.size() && units[u].c == ' ')
                    ++u;
                continue;
            }
            if (units[u].c != want)
                return -1;
            ++u;
        }
        return long(u);
    };

    std::vector<SearchHit> hits;
    const auto first = d->unit_positions.find(pattern.front());
    if (first == d->unit_positions.end())
        return hits;
    size_t resume = 0;
    for (const uint32_t candidate : first->second) {
        if (candidate < resume)
            continue;
        const size_t start = candidate;
        const long end = match_at(start);
        if (end < 0)
            continue;
        // Union of the boxes per line touched, in page order.
        SearchHit hit;
        int current_line = -1;
        PageRect box;
        bool empty = true;
        for (size_t i = start; i < size_t(end); ++i) {
            const Impl::Unit& unit = units[i];
            if (!unit.box)
                continue;
            if (unit.line != current_line && !empty) {
                hit.push_back(box);
                empty = true;
            }
            current_line = unit.line;
            unite(box, *unit.box, empty);
        }
        if (!empty)
            hit.push_back(box);
        if (!hit.empty())
            hits.push_back(std::move(hit));
        resume = size_t(std::max<long>(end, long(start) + 1));
    }
    return hits;
}

bool StructuredText::has_hyphenated_line_end() const
{
    for (const Impl::Block& block : d->blocks) {
        for (const Impl::Line& line : block.lines) {
            auto last = line.chars.rbegin();
            while (last != line.chars.rend() && (last->c == ' ' || last->c == '\t'))
                ++last;
            if (last == line.chars.rend())
                continue;
            const char32_t c = last->c;
            // Wider than the set MuPDF joins lines at, so never too narrow.
            if (c == '-' || c == 0xAD || c == 0x2212 || c == 0xFE63 || c == 0xFF0D ||
                QChar::category(c) == QChar::Punctuation_Dash)
                return true;
        }
    }
    return false;
}

QString StructuredText::text_in_rect(const PageRect& rect) const
{
    QStringList lines;
    for (const Impl::Block& block : d->blocks) {
        for (const Impl::Line& line : block.lines) {
            // A line whose characters all lie outside the rectangle's reach
            // has none inside it.
            const PageRect& b = line.bounds;
            if (line.chars.empty() || b.x0 > rect.x1 + INSIDE_TOLERANCE || b.x1 < rect.x0 - INSIDE_TOLERANCE ||
                b.y0 > rect.y1 + INSIDE_TOLERANCE || b.y1 < rect.y0 - INSIDE_TOLERANCE)
                continue;
            QString text;
            for (const Impl::Char& ch : line.chars) {
                if (!ch.in_page || !contains(rect, ch.box))
                    continue;
                append_code_point(text, ch.c < 0x20 ? char32_t(0xFFFD) : ch.c);
            }
            if (!text.isEmpty())
                lines << text;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------

PdfDocument::PdfDocument(QString path, std::unique_ptr<Impl> impl) : path_(std::move(path)), d(std::move(impl)) {}

PdfDocument::~PdfDocument()
{
    if (d) {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->doc.reset();
    }
}

std::unique_ptr<PdfDocument> PdfDocument::open(const QString& path)
{
    fz_context* ctx = context();
    const QByteArray encoded = QFile::encodeName(path);
    const char* name = encoded.constData();
    fz_document* doc = call(ctx, [&] { return fz_open_document(ctx, name); });
    auto impl = std::make_unique<Impl>();
    impl->doc = DocumentHandle(doc);
    return std::unique_ptr<PdfDocument>(new PdfDocument(path, std::move(impl)));
}

bool PdfDocument::is_pdf()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return pdf_document_from_fz_document(context(), d->doc.get()) != nullptr;
}

int PdfDocument::page_count()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    fz_document* doc = d->doc.get();
    const int count = call(ctx, [&] { return fz_count_pages(ctx, doc); });
    return count;
}

bool PdfDocument::needs_password()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    fz_document* doc = d->doc.get();
    const int needs = call(ctx, [&] { return fz_needs_password(ctx, doc); });
    return needs != 0;
}

bool PdfDocument::authenticate_password(const QString& password)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    fz_document* doc = d->doc.get();
    const QByteArray utf8 = password.toUtf8();
    const char* pw = utf8.constData();
    const int ok = call(ctx, [&] { return fz_authenticate_password(ctx, doc, pw); });
    return ok != 0;
}

int PdfDocument::xref_length()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    pdf_document* pdf = pdf_document_from_fz_document(ctx, d->doc.get());
    if (!pdf)
        return 0;
    const int length = call(ctx, [&] { return pdf_xref_len(ctx, pdf); });
    return length;
}

namespace {

PageHandle load_page(fz_context* ctx, fz_document* doc, int number)
{
    fz_page* page = call(ctx, [&] { return fz_load_page(ctx, doc, number); });
    return PageHandle(page);
}

}  // namespace

PageRect PdfDocument::page_bounds(int page)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    PageHandle handle = load_page(ctx, d->doc.get(), page);
    fz_page* p = handle.get();
    fz_rect bounds{};
    bounds = call(ctx, [&] { return fz_bound_page(ctx, p); });
    return to_page_rect(bounds);
}

namespace {
constexpr qsizetype KEPT_TEXTS_BUDGET = qsizetype(256) * 1024 * 1024;
}  // namespace

qsizetype StructuredText::approximate_bytes() const
{
    qsizetype bytes = 0;
    for (const Impl::Block& block : d->blocks)
        for (const Impl::Line& line : block.lines)
            bytes += qsizetype(sizeof(Impl::Line) + line.chars.size() * sizeof(Impl::Char));
    return bytes;
}

void PdfDocument::keep_reading_text(int page, StructuredText text)
{
    const qsizetype bytes = text.approximate_bytes();
    std::lock_guard<std::mutex> lock(d->kept_mutex);
    auto found = d->kept_texts.find(page);
    if (found != d->kept_texts.end()) {
        d->kept_bytes -= found->second.approximate_bytes();
        d->kept_texts.erase(found);
    }
    if (d->kept_bytes + bytes > KEPT_TEXTS_BUDGET)
        return;
    d->kept_bytes += bytes;
    d->kept_texts.emplace(page, std::move(text));
}

void PdfDocument::drop_kept_texts()
{
    std::lock_guard<std::mutex> lock(d->kept_mutex);
    d->kept_texts.clear();
    d->kept_bytes = 0;
}

std::optional<StructuredText> PdfDocument::take_kept_reading_text(int page)
{
    std::lock_guard<std::mutex> lock(d->kept_mutex);
    auto found = d->kept_texts.find(page);
    if (found == d->kept_texts.end())
        return std::nullopt;
    std::optional<StructuredText> kept(std::move(found->second));
    d->kept_bytes -= kept->approximate_bytes();
    d->kept_texts.erase(found);
    return kept;
}

StructuredText PdfDocument::structured_text(int page, TextPurpose purpose)
{
    fz_context* ctx = context();
    auto impl = std::make_unique<StructuredText::Impl>();

    std::lock_guard<std::mutex> lock(d->mutex);
    PageHandle handle = load_page(ctx, d->doc.get(), page);
    fz_page* p = handle.get();
    fz_stext_options options{};
    options.flags = purpose == TextPurpose::Search ? SEARCH_FLAGS : READING_FLAGS;
    const fz_stext_options* opts = &options;
    fz_stext_page* raw = call(ctx, [&] { return fz_new_stext_page_from_page(ctx, p, opts); });
    StextHandle stext(raw);

    const PageRect media = to_page_rect(raw->mediabox);
    int block_no = 0;
    for (fz_stext_block* block = raw->first_block; block; block = block->next, ++block_no) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        StructuredText::Impl::Block out;
        out.block_no = block_no;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            StructuredText::Impl::Line out_line;
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                StructuredText::Impl::Char c;
                c.c = char32_t(ch->c);
                c.box = character_box(ctx, line, ch);
                c.in_page = intersects(c.box, media);
                c.origin_x = ch->origin.x;
                c.origin_y = ch->origin.y;
                c.size = ch->size;
                out_line.chars.push_back(c);
            }
            out_line.dir_x = line->dir.x;
            out_line.dir_y = line->dir.y;
            if (!out_line.chars.empty()) {
                PageRect& bounds = out_line.bounds;
                bounds = out_line.chars.front().box;
                for (const StructuredText::Impl::Char& c : out_line.chars) {
                    bounds.x0 = std::min(bounds.x0, c.box.x0);
                    bounds.y0 = std::min(bounds.y0, c.box.y0);
                    bounds.x1 = std::max(bounds.x1, c.box.x1);
                    bounds.y1 = std::max(bounds.y1, c.box.y1);
                }
            }
            out.lines.push_back(std::move(out_line));
        }
        impl->blocks.push_back(std::move(out));
    }
    return StructuredText(std::move(impl));
}

QString PdfDocument::plain_text(int page)
{
    return structured_text(page, TextPurpose::Reading).plain_text();
}

std::vector<PdfWord> PdfDocument::words(int page)
{
    return structured_text(page, TextPurpose::Reading).words();
}

std::vector<SearchHit> PdfDocument::search(int page, const QString& needle)
{
    return structured_text(page, TextPurpose::Search).search(needle);
}

QString PdfDocument::text_in_rect(int page, const PageRect& rect)
{
    return structured_text(page, TextPurpose::Reading).text_in_rect(rect);
}

QString PdfDocument::metadata(const QString& key)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    fz_document* doc = d->doc.get();
    const QByteArray k = key.toUtf8();
    const char* name = k.constData();
    char buffer[1024];
    char* out = buffer;
    const int size = call(ctx, [&] { return fz_lookup_metadata(ctx, doc, name, out, int(sizeof buffer)); });
    return size > 0 ? QString::fromUtf8(buffer) : QString();
}

QImage PdfDocument::render(int page, double scale)
{
    fz_context* ctx = context();
    PixmapHandle pixmap;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        PageHandle handle = load_page(ctx, d->doc.get(), page);
        fz_page* p = handle.get();
        const fz_matrix ctm = fz_scale(float(scale), float(scale));
        fz_pixmap* raw = call(ctx, [&] { return fz_new_pixmap_from_page(ctx, p, ctm, fz_device_rgb(ctx), 0); });
        pixmap.reset(raw);
    }
    fz_pixmap* pix = pixmap.get();
    const int width = fz_pixmap_width(ctx, pix);
    const int height = fz_pixmap_height(ctx, pix);
    const int stride = fz_pixmap_stride(ctx, pix);
    const unsigned char* samples = fz_pixmap_samples(ctx, pix);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::copy_n(samples + ptrdiff_t(y) * stride, size_t(width) * 3, image.scanLine(y));
    return image;
}

}  // namespace celanto

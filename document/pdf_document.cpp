#include "document/pdf_document.h"

#include "document/mupdf_support.h"

#include <QDebug>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>

namespace celanto {

using namespace mupdf;

namespace {

constexpr int READING_FLAGS = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_MEDIABOX_CLIP;
constexpr int EVERYTHING_FLAGS = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE;

// Search reads the page as Reading does and joins hyphenated line ends itself
// (StructuredText::Impl::units): MuPDF 1.21's FZ_STEXT_DEHYPHENATE drops the
// hyphen it removes without releasing its font, which leaks the font.
int stext_flags(TextPurpose purpose)
{
    switch (purpose) {
    case TextPurpose::Everything:
        return EVERYTHING_FLAGS;
    case TextPurpose::Search:
    case TextPurpose::Reading:
        break;
    }
    return READING_FLAGS;
}

// At least this share of a text layer's non-space characters unmapped (or
// control or private-use) makes it untrustworthy. Real text reaches a few
// percent at most (symbol bullets, odd ligatures); a font without a usable
// mapping gives nearly all of its characters so.
constexpr double UNREADABLE_SHARE = 0.25;

// A page's content streams, forms, patterns and appearances are lexed up to
// this many decoded bytes: a small compressed stream can inflate without
// end, and a page that holds more cannot be checked in a sensible time.
constexpr qint64 MAX_CONTENT_BYTES = qint64(256) * 1024 * 1024;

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

// A hyphen that breaks a word at the end of a line.
bool is_line_end_hyphen(char32_t c)
{
    return c == '-' || c == 0xAD || c == 0x2010;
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
    // A line ending with a hyphen runs on into the next line of its block.
    bool join_hyphenated_lines = false;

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

namespace {

// The words of a structured text: runs of a line's characters inside the
// page between spaces, with a box that is not empty and a text that is not.
// on_word(block, line number, word number, text, box, characters) is called
// for each, in order.
template <typename OnWord>
void for_each_word(const StructuredText::Impl& impl, OnWord on_word)
{
    std::vector<const StructuredText::Impl::Char*> chars;
    for (const StructuredText::Impl::Block& block : impl.blocks) {
        int line_no = 0;
        for (const StructuredText::Impl::Line& line : block.lines) {
            int word_no = 0;
            QString text;
            PageRect box;
            bool empty = true;
            auto flush_word = [&] {
                if (!text.isEmpty() && !empty && !box.is_empty())
                    on_word(block, line_no, word_no++, text, box, chars);
                text.clear();
                chars.clear();
                empty = true;
            };
            for (const StructuredText::Impl::Char& ch : line.chars) {
                if (!ch.in_page)
                    continue;
                if (ch.c == ' ') {
                    flush_word();
                    continue;
                }
                append_code_point(text, ch.c);
                chars.push_back(&ch);
                unite(box, ch.box, empty);
            }
            flush_word();
            ++line_no;
        }
    }
}

}  // namespace

std::vector<PdfWord> StructuredText::words() const
{
    std::vector<PdfWord> result;
    for_each_word(*d, [&result](const Impl::Block& block, int line_no, int word_no, const QString& text,
                                const PageRect& box, const std::vector<const Impl::Char*>&) {
        result.push_back({box, text, block.block_no, line_no, word_no});
    });
    return result;
}

std::vector<std::vector<PageRect>> StructuredText::word_glyphs() const
{
    std::vector<std::vector<PageRect>> result;
    for_each_word(*d, [&result](const Impl::Block&, int, int, const QString& text, const PageRect&,
                                const std::vector<const Impl::Char*>& chars) {
        // One box per UTF-16 unit of the word's text.
        std::vector<PageRect> glyphs;
        glyphs.reserve(size_t(text.size()));
        for (const Impl::Char* ch : chars) {
            glyphs.push_back(ch->box);
            if (ch->c > 0xFFFF)
                glyphs.push_back(ch->box);
        }
        result.push_back(std::move(glyphs));
    });
    return result;
}

const std::vector<StructuredText::Impl::Unit>& StructuredText::Impl::units()
{
    if (search_units_built)
        return search_units;
    search_units_built = true;
    // The page as one sequence; the end of a line counts as a space and has
    // no box, except after a hyphen that joins the line to the next, where
    // the hyphen goes too. A jump of the baseline inside a structured line
    // starts a new printed line, so that a hit gets one rectangle per printed
    // line.
    int line_id = 0;
    for (const Block& block : blocks) {
        for (size_t line_no = 0; line_no < block.lines.size(); ++line_no) {
            const Line& line = block.lines[line_no];
            const size_t line_start = search_units.size();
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
            if (join_hyphenated_lines && line_no + 1 < block.lines.size()) {
                size_t last = search_units.size();
                while (last > line_start && search_units[last - 1].c == ' ')
                    --last;
                if (last > line_start && is_line_end_hyphen(search_units[last - 1].c)) {
                    search_units.resize(last - 1);
                    ++line_id;
                    continue;
                }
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

namespace {

bool is_unmapped_character(char32_t c)
{
    return c == 0xFFFD || c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) ||
           (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

}  // namespace

bool StructuredText::looks_unreadable() const
{
    qint64 counted = 0;
    qint64 unmapped = 0;
    for (const Impl::Block& block : d->blocks) {
        for (const Impl::Line& line : block.lines) {
            for (const Impl::Char& ch : line.chars) {
                if (QChar::isSpace(ch.c))
                    continue;
                ++counted;
                if (is_unmapped_character(ch.c))
                    ++unmapped;
            }
        }
    }
    return counted > 0 && double(unmapped) >= UNREADABLE_SHARE * double(counted);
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

namespace {
// Documents open in this process, for the store's sake (see ~PdfDocument).
std::atomic<int> open_documents{0};
}  // namespace

PdfDocument::PdfDocument(QString path, std::unique_ptr<Impl> impl) : path_(std::move(path)), d(std::move(impl))
{
    ++open_documents;
}

PdfDocument::~PdfDocument()
{
    const bool last = --open_documents == 0;
    if (!d)
        return;
    std::lock_guard<std::mutex> lock(d->mutex);
    // MuPDF's store outlives the document, and what it keeps of it would
    // stay until the store filled up, one document's worth after another in
    // a batch: the document's own entries go with it, and once no document
    // is open, the pictures decoded from their images too (the store would
    // keep those, as nothing tells it that their image is gone).
    try {
        fz_context* ctx = context();
        fz_document* doc = d->doc.get();
        if (doc)
            call(ctx, [&] {
                if (pdf_document* pdf = pdf_specifics(ctx, doc))
                    pdf_empty_store(ctx, pdf);
            });
        d->doc.reset();
        if (last)
            call(ctx, [&] { fz_empty_store(ctx); });
    } catch (const std::exception& error) {
        qWarning().noquote()
            << QStringLiteral("Memoria del documento non liberata: %1").arg(QString::fromUtf8(error.what()));
    }
    d->doc.reset();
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

std::unique_ptr<PdfDocument> PdfDocument::open_bytes(QByteArray bytes, const QString& name)
{
    fz_context* ctx = context();
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(impl->bytes.constData());
    const size_t size = size_t(impl->bytes.size());
    // The stream reads impl->bytes in place; the document keeps the stream.
    StreamHandle stream(call(ctx, [&] { return fz_open_memory(ctx, data, size); }));
    fz_stream* stm = stream.get();
    fz_document* doc = call(ctx, [&] { return fz_open_document_with_stream(ctx, "application/pdf", stm); });
    impl->doc = DocumentHandle(doc);
    return std::unique_ptr<PdfDocument>(new PdfDocument(name, std::move(impl)));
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

bool PdfDocument::was_repaired()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    fz_context* ctx = context();
    pdf_document* pdf = pdf_document_from_fz_document(ctx, d->doc.get());
    if (!pdf)
        return false;
    return call(ctx, [&] { return pdf_was_repaired(ctx, pdf); }) != 0;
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
// Kept texts spare detection a second reading of a page; a full page of
// 2,000 characters holds about 150 KB. A document of a few hundred pages
// keeps all of them; a longer one has the rest read again, rather than its
// whole text layer held at once.
constexpr qsizetype KEPT_TEXTS_BUDGET = qsizetype(64) * 1024 * 1024;
}  // namespace

qsizetype StructuredText::approximate_bytes() const
{
    // What the vectors hold, capacity included, not what they use.
    size_t bytes = sizeof(Impl) + d->blocks.capacity() * sizeof(Impl::Block);
    for (const Impl::Block& block : d->blocks) {
        bytes += block.lines.capacity() * sizeof(Impl::Line);
        for (const Impl::Line& line : block.lines)
            bytes += line.chars.capacity() * sizeof(Impl::Char);
    }
    return qsizetype(bytes);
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

namespace {

// The structured text of everything fz_run_page draws, as rendering runs it.
// fz_new_stext_page_from_page runs the contents only and would miss form
// fields and annotations.
StextHandle run_into_stext(fz_context* ctx, fz_page* page, int flags, PageInk* ink = nullptr)
{
    const fz_rect bounds = call(ctx, [&] { return fz_bound_page(ctx, page); });
    StextHandle stext(call(ctx, [&] { return fz_new_stext_page(ctx, bounds); }));
    fz_stext_options options{};
    options.flags = flags;
    const fz_stext_options* opts = &options;
    fz_stext_page* raw = stext.get();
    DeviceHandle device(call(ctx, [&] { return fz_new_stext_device(ctx, raw, opts); }));
    // What else the page draws is gathered in the same pass, by a device
    // that hands every call on: reading the content is most of the cost.
    DeviceHandle ink_device;
    fz_device* text_dev = device.get();
    if (ink)
        ink_device = new_ink_device(ctx, text_dev);
    fz_device* dev = ink ? ink_device.get() : text_dev;
    call(ctx, [&] {
        fz_run_page(ctx, page, dev, fz_identity, nullptr);
        if (dev != text_dev)
            fz_close_device(ctx, dev);
        fz_close_device(ctx, text_dev);
    });
    if (ink)
        *ink = take_ink(ink_device.get(), to_page_rect(bounds));
    return stext;
}

}  // namespace

StructuredText PdfDocument::structured_text(int page, TextPurpose purpose)
{
    return read_structured_text(page, purpose, nullptr);
}

StructuredText PdfDocument::structured_text(int page, TextPurpose purpose, PageInk& ink)
{
    return read_structured_text(page, purpose, &ink);
}

StructuredText PdfDocument::read_structured_text(int page, TextPurpose purpose, PageInk* ink)
{
    fz_context* ctx = context();
    auto impl = std::make_unique<StructuredText::Impl>();
    impl->join_hyphenated_lines = purpose == TextPurpose::Search;

    std::lock_guard<std::mutex> lock(d->mutex);
    PageHandle handle = load_page(ctx, d->doc.get(), page);
    StextHandle stext = run_into_stext(ctx, handle.get(), stext_flags(purpose), ink);
    const fz_stext_page* raw = stext.get();
    // Everything keeps what lies off the page: a reader of the file finds it.
    const bool keep_outside = purpose == TextPurpose::Everything;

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
                c.in_page = keep_outside || intersects(c.box, media);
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

std::vector<std::vector<PageRect>> PdfDocument::word_glyphs(int page)
{
    return structured_text(page, TextPurpose::Reading).word_glyphs();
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

namespace {

// Pixels of the picture of bounds at scale, rounded out. MuPDF rounds with
// a little slack in float; this never counts fewer pixels than it draws.
qint64 picture_pixels(const PageRect& bounds, double scale)
{
    const double width = std::ceil(bounds.x1 * scale) - std::floor(bounds.x0 * scale);
    const double height = std::ceil(bounds.y1 * scale) - std::floor(bounds.y0 * scale);
    if (!(width > 0) || !(height > 0))
        return 0;
    const double pixels = width * height;
    return pixels >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(pixels);
}

}  // namespace

double scale_within_budget(const PageRect& bounds, double scale, qint64 pixel_budget)
{
    if (picture_pixels(bounds, scale) <= pixel_budget)
        return scale;
    // Bisection between a scale that fits and one that does not: rounding
    // out makes the count a step function, with no closed form worth having.
    double fits = 0;
    double too_big = scale;
    const double area = bounds.width() * bounds.height();
    if (area > 0 && pixel_budget > 0) {
        const double estimate = std::sqrt(double(pixel_budget) / area);
        if (estimate < scale && picture_pixels(bounds, estimate) <= pixel_budget)
            fits = estimate;
    }
    for (int i = 0; i < 64 && too_big - fits > 1e-12 * scale; ++i) {
        const double middle = (fits + too_big) / 2;
        (picture_pixels(bounds, middle) <= pixel_budget ? fits : too_big) = middle;
    }
    return fits;
}

QImage PdfDocument::render(int page, double scale)
{
    fz_context* ctx = context();
    const fz_matrix ctm = fz_scale(float(scale), float(scale));
    // Only the reading of the page holds the document; drawing the list it
    // leaves does not touch the document.
    DisplayListHandle list;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        PageHandle handle = load_page(ctx, d->doc.get(), page);
        fz_page* p = handle.get();
        const fz_rect bounds = call(ctx, [&] { return fz_bound_page(ctx, p); });
        const qint64 pixels = picture_pixels(to_page_rect(bounds), scale);
        if (pixels > MAX_RENDER_PIXELS)
            throw PageTooLargeError(page, pixels);
        list.reset(call(ctx, [&] { return fz_new_display_list_from_page(ctx, p); }));
    }
    fz_display_list* raw_list = list.get();
    check_glyph_pictures(ctx, raw_list, ctm, page);
    PixmapHandle pixmap(
        call(ctx, [&] { return fz_new_pixmap_from_display_list(ctx, raw_list, ctm, fz_device_rgb(ctx), 0); }));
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

// ---------------------------------------------------------------------------
// What a page carries

namespace {

// Counts the calls that draw or carry something; clips, groups, masks and
// tiles only frame what others draw.
struct CountingDevice {
    fz_device super;
    int calls;
};

constexpr auto count_call = [](fz_context*, fz_device* dev, auto...) {
    ++reinterpret_cast<CountingDevice*>(dev)->calls;
};

DeviceHandle new_counting_device(fz_context* ctx)
{
    CountingDevice* device = call(ctx, [&] { return fz_new_derived_device(ctx, CountingDevice); });
    device->calls = 0;
    fz_device* dev = &device->super;
    dev->fill_path = count_call;
    dev->stroke_path = count_call;
    dev->fill_text = count_call;
    dev->stroke_text = count_call;
    dev->clip_text = count_call;  // text used as a clip is still text on the page
    dev->clip_stroke_text = count_call;
    dev->ignore_text = count_call;  // invisible text
    dev->fill_shade = count_call;
    dev->fill_image = count_call;
    dev->fill_image_mask = count_call;
    dev->clip_image_mask = count_call;
    return DeviceHandle(dev);
}

int counted_calls(const DeviceHandle& device)
{
    return reinterpret_cast<const CountingDevice*>(device.get())->calls;
}

// Thin wrappers that turn MuPDF errors (a broken object deep in the file)
// into PdfError for the walks below, which keep C++ containers.
pdf_obj* dict_get(fz_context* ctx, pdf_obj* dict, pdf_obj* key)
{
    return call(ctx, [&] { return pdf_dict_get(ctx, dict, key); });
}

int dict_len(fz_context* ctx, pdf_obj* dict)
{
    return call(ctx, [&] { return pdf_dict_len(ctx, dict); });
}

pdf_obj* dict_value(fz_context* ctx, pdf_obj* dict, int i)
{
    return call(ctx, [&] { return pdf_dict_get_val(ctx, dict, i); });
}

int array_len(fz_context* ctx, pdf_obj* array)
{
    return call(ctx, [&] { return pdf_array_len(ctx, array); });
}

pdf_obj* array_get(fz_context* ctx, pdf_obj* array, int i)
{
    return call(ctx, [&] { return pdf_array_get(ctx, array, i); });
}

bool is_stream(fz_context* ctx, pdf_obj* obj)
{
    return call(ctx, [&] { return pdf_is_stream(ctx, obj); }) != 0;
}

bool name_is(fz_context* ctx, pdf_obj* obj, pdf_obj* name)
{
    return call(ctx, [&] { return pdf_name_eq(ctx, obj, name); }) != 0;
}

// The values of a dictionary, or the one value when obj is no dictionary
// (an appearance entry is a stream or a dictionary of streams).
std::vector<pdf_obj*> values_of(fz_context* ctx, pdf_obj* dict)
{
    std::vector<pdf_obj*> values;
    const int n = dict_len(ctx, dict);
    for (int i = 0; i < n; ++i)
        values.push_back(dict_value(ctx, dict, i));
    return values;
}

// Walks what a page's drawing can reach (resources, forms, patterns, Type 3
// glyphs, soft masks, annotation appearances), each object once: files can
// hold reference cycles.
class PageWalk {
public:
    PageWalk(fz_context* ctx, pdf_page* page) : ctx_(ctx), page_(page) {}
    virtual ~PageWalk() = default;

    void walk()
    {
        pdf_obj* resources = call(ctx_, [&] { return pdf_page_resources(ctx_, page_); });
        walk_resources(resources);
        pdf_obj* annots = dict_get(ctx_, page_->obj, PDF_NAME(Annots));
        const int count = array_len(ctx_, annots);
        for (int i = 0; i < count; ++i) {
            pdf_obj* annot = array_get(ctx_, annots, i);
            if (!first_visit(annot))
                continue;
            on_annotation(annot);
            pdf_obj* appearance = dict_get(ctx_, annot, PDF_NAME(AP));
            for (pdf_obj* key : {PDF_NAME(N), PDF_NAME(R), PDF_NAME(D)}) {
                pdf_obj* entry = dict_get(ctx_, appearance, key);
                if (is_stream(ctx_, entry))
                    walk_stream(entry);
                else
                    for (pdf_obj* state : values_of(ctx_, entry))
                        walk_stream(state);
            }
        }
    }

protected:
    // A stream that is drawn: a form, a tiling pattern, a glyph, an appearance.
    virtual void on_stream(pdf_obj*) {}
    virtual void on_property_list(pdf_obj*) {}
    virtual void on_annotation(pdf_obj*) {}

    fz_context* ctx_;
    pdf_page* page_;

private:
    bool first_visit(pdf_obj* obj)
    {
        const int num = call(ctx_, [&] { return pdf_is_indirect(ctx_, obj) ? pdf_to_num(ctx_, obj) : 0; });
        return num <= 0 || visited_.insert(num).second;
    }

    void walk_stream(pdf_obj* stream)
    {
        if (!is_stream(ctx_, stream) || !first_visit(stream))
            return;
        on_stream(stream);
        walk_resources(dict_get(ctx_, stream, PDF_NAME(Resources)));
    }

    void walk_resources(pdf_obj* resources)
    {
        if (!resources || !first_visit(resources))
            return;
        for (pdf_obj* properties : values_of(ctx_, dict_get(ctx_, resources, PDF_NAME(Properties))))
            on_property_list(properties);
        for (pdf_obj* xobject : values_of(ctx_, dict_get(ctx_, resources, PDF_NAME(XObject))))
            walk_stream(xobject);
        for (pdf_obj* pattern : values_of(ctx_, dict_get(ctx_, resources, PDF_NAME(Pattern))))
            walk_stream(pattern);
        for (pdf_obj* state : values_of(ctx_, dict_get(ctx_, resources, PDF_NAME(ExtGState))))
            walk_stream(dict_get(ctx_, dict_get(ctx_, state, PDF_NAME(SMask)), PDF_NAME(G)));
        for (pdf_obj* font : values_of(ctx_, dict_get(ctx_, resources, PDF_NAME(Font)))) {
            if (!name_is(ctx_, dict_get(ctx_, font, PDF_NAME(Subtype)), PDF_NAME(Type3)) || !first_visit(font))
                continue;
            for (pdf_obj* glyph : values_of(ctx_, dict_get(ctx_, font, PDF_NAME(CharProcs))))
                if (is_stream(ctx_, glyph) && first_visit(glyph))
                    on_stream(glyph);
            walk_resources(dict_get(ctx_, font, PDF_NAME(Resources)));
        }
    }

    std::set<int> visited_;
};

// Collects the optional content the page can refer to: groups and
// membership dictionaries among its property lists, and the /OC entries of
// its forms, images and annotations.
class OptionalContentWalk : public PageWalk {
public:
    using PageWalk::PageWalk;
    std::vector<pdf_obj*> references;

protected:
    void on_stream(pdf_obj* stream) override { note(dict_get(ctx_, stream, PDF_NAME(OC))); }
    void on_annotation(pdf_obj* annot) override { note(dict_get(ctx_, annot, PDF_NAME(OC))); }
    void on_property_list(pdf_obj* properties) override
    {
        pdf_obj* type = dict_get(ctx_, properties, PDF_NAME(Type));
        if (name_is(ctx_, type, PDF_NAME(OCG)) || name_is(ctx_, type, PDF_NAME(OCMD)))
            note(properties);
    }

private:
    void note(pdf_obj* oc)
    {
        if (oc)
            references.push_back(oc);
    }
};

// Whether the default configuration may switch a group off: groups listed
// as off, or a base state other than on.
bool document_has_off_groups(fz_context* ctx, pdf_document* doc)
{
    pdf_obj* trailer = call(ctx, [&] { return pdf_trailer(ctx, doc); });
    pdf_obj* properties = dict_get(ctx, dict_get(ctx, trailer, PDF_NAME(Root)), PDF_NAME(OCProperties));
    if (!properties)
        return false;
    pdf_obj* config = dict_get(ctx, properties, PDF_NAME(D));
    if (array_len(ctx, dict_get(ctx, config, PDF_NAME(OFF))) > 0)
        return true;
    pdf_obj* base_state = dict_get(ctx, config, PDF_NAME(BaseState));
    return base_state && !name_is(ctx, base_state, PDF_NAME(ON));
}

bool uses_hidden_content(fz_context* ctx, pdf_page* page)
{
    pdf_document* doc = page->doc;
    OptionalContentWalk walk(ctx, page);
    walk.walk();
    if (walk.references.empty())
        return false;
    if (document_has_off_groups(ctx, doc))
        return true;
    // No group off by default, yet a membership rule or a usage setting can
    // still hide content: ask MuPDF as rendering does.
    for (pdf_obj* oc : walk.references) {
        if (call(ctx, [&] { return pdf_is_ocg_hidden(ctx, doc, nullptr, "View", oc); }))
            return true;
    }
    return false;
}

}  // namespace

PageContent PdfDocument::page_content(int page)
{
    fz_context* ctx = context();
    std::lock_guard<std::mutex> lock(d->mutex);
    PageHandle handle = load_page(ctx, d->doc.get(), page);
    fz_page* p = handle.get();

    // What fz_run_page runs, in two parts: the contents, then annotations
    // and form fields.
    PageContent content;
    DeviceHandle contents_device = new_counting_device(ctx);
    DeviceHandle annotations_device = new_counting_device(ctx);
    fz_device* contents_dev = contents_device.get();
    fz_device* annotations_dev = annotations_device.get();
    call(ctx, [&] {
        fz_run_page_contents(ctx, p, contents_dev, fz_identity, nullptr);
        fz_run_page_annots(ctx, p, annotations_dev, fz_identity, nullptr);
        fz_run_page_widgets(ctx, p, annotations_dev, fz_identity, nullptr);
        fz_close_device(ctx, contents_dev);
        fz_close_device(ctx, annotations_dev);
    });
    content.has_annotations = counted_calls(annotations_device) > 0;
    content.blank = counted_calls(contents_device) == 0 && !content.has_annotations;

    if (pdf_page* pdf = pdf_page_from_fz_page(ctx, p))
        content.uses_hidden_content = uses_hidden_content(ctx, pdf);
    return content;
}

// ---------------------------------------------------------------------------
// Strings in content streams

namespace {

// A PDF text string: UTF-16BE or UTF-8 after their byte order marks, else
// PDFDocEncoding, whose undefined codes are read as Latin-1.
QString decode_text_string(const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE)(QByteArrayView(data + 2, qsizetype(size - 2)));
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return QStringDecoder(QStringDecoder::Utf16LE)(QByteArrayView(data + 2, qsizetype(size - 2)));
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return QString::fromUtf8(data + 3, qsizetype(size - 3));
    QString text;
    text.reserve(qsizetype(size));
    for (size_t i = 0; i < size; ++i) {
        const unsigned short mapped = fz_unicode_from_pdf_doc_encoding[bytes[i]];
        text += QChar(char16_t(mapped ? mapped : bytes[i]));
    }
    return text;
}

bool is_pdf_white(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0;
}

bool is_pdf_delimiter(int c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// The lexer's buffer, released with this thread's context.
struct LexBuffer {
    pdf_lexbuf buffer;
    LexBuffer() { pdf_lexbuf_init(context(), &buffer, PDF_LEXBUF_SMALL); }
    ~LexBuffer() { pdf_lexbuf_fin(context(), &buffer); }
    LexBuffer(const LexBuffer&) = delete;
    LexBuffer& operator=(const LexBuffer&) = delete;
};

class ContentStringWalk : public PageWalk {
public:
    using PageWalk::PageWalk;
    QStringList strings;

    void read_page_contents()
    {
        pdf_document* doc = page_->doc;
        pdf_obj* contents = dict_get(ctx_, page_->obj, PDF_NAME(Contents));
        if (!contents)
            return;
        StreamHandle stream(call(ctx_, [&] { return pdf_open_contents_stream(ctx_, doc, contents); }));
        lex(stream.get());
    }

protected:
    void on_stream(pdf_obj* obj) override
    {
        // A picture's samples are no content: decoding them only costs time
        // and reads noise as strings.
        if (name_is(ctx_, dict_get(ctx_, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
            return;
        StreamHandle stream(call(ctx_, [&] { return pdf_open_stream(ctx_, obj); }));
        lex(stream.get());
    }

    void on_property_list(pdf_obj* properties) override
    {
        for (pdf_obj* key : {PDF_NAME(ActualText), PDF_NAME(Alt), PDF_NAME(E)})
            add_string(dict_get(ctx_, properties, key));
    }

    // Not drawn, yet in the file for any reader to find.
    void on_annotation(pdf_obj* annot) override
    {
        for (pdf_obj* key : {PDF_NAME(Contents), PDF_NAME(V)})
            add_string(dict_get(ctx_, annot, key));
    }

private:
    void add_string(pdf_obj* obj)
    {
        if (!call(ctx_, [&] { return pdf_is_string(ctx_, obj); }))
            return;
        const char* data = call(ctx_, [&] { return static_cast<const char*>(pdf_to_str_buf(ctx_, obj)); });
        const size_t size = call(ctx_, [&] { return pdf_to_str_len(ctx_, obj); });
        add(data, size);
    }

    void add(const char* data, size_t size)
    {
        if (size > 0)
            strings << decode_text_string(data, size);
    }

    void lex(fz_stream* stream)
    {
        LexBuffer lexer;
        pdf_lexbuf* buffer = &lexer.buffer;
        for (;;) {
            const int64_t before = fz_tell(ctx_, stream);
            const pdf_token token = call(ctx_, [&] { return pdf_lex(ctx_, stream, buffer); });
            const int64_t after = fz_tell(ctx_, stream);
            bytes_read_ += after - before;
            if (bytes_read_ > MAX_CONTENT_BYTES)
                throw PdfError(FZ_ERROR_GENERIC, QStringLiteral("Contenuto della pagina troppo grande da esaminare"));
            if (token == PDF_TOK_EOF || (token == PDF_TOK_ERROR && after == before))
                break;
            if (token == PDF_TOK_STRING)
                add(buffer->scratch, buffer->len);
            else if (token == PDF_TOK_KEYWORD && buffer->len == 2 && std::string_view(buffer->scratch, 2) == "ID")
                skip_inline_image(stream);
        }
    }

    // Inline image data is binary: lexing it could open a string that runs
    // over the content after it. It ends at "EI" between white space.
    void skip_inline_image(fz_stream* stream)
    {
        const int64_t before = fz_tell(ctx_, stream);
        call(ctx_, [&] {
            int previous = fz_read_byte(ctx_, stream);  // the one white space after ID
            int last = 0;
            for (;;) {
                const int c = fz_read_byte(ctx_, stream);
                if (c == EOF)
                    break;
                if (is_pdf_white(previous) && last == 'E' && c == 'I') {
                    const int next = fz_peek_byte(ctx_, stream);
                    if (next == EOF || is_pdf_white(next) || is_pdf_delimiter(next))
                        break;
                }
                previous = last;
                last = c;
            }
        });
        bytes_read_ += fz_tell(ctx_, stream) - before;
    }

    qint64 bytes_read_ = 0;
};

}  // namespace

QStringList PdfDocument::content_strings(int page)
{
    fz_context* ctx = context();
    std::lock_guard<std::mutex> lock(d->mutex);
    PageHandle handle = load_page(ctx, d->doc.get(), page);
    pdf_page* pdf = pdf_page_from_fz_page(ctx, handle.get());
    if (!pdf)
        return {};
    ContentStringWalk walk(ctx, pdf);
    walk.read_page_contents();
    walk.walk();
    return walk.strings;
}

}  // namespace celanto

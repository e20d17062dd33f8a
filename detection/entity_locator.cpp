#include "detection/entity_locator.h"

#include "detection/entity_patterns.h"
#include "detection/name_finders.h"
#include "document/ocr_words.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>

namespace celanto {

namespace {

const QString PUNCTUATION_MARKS[] = {QStringLiteral(","), QStringLiteral("."), QStringLiteral(";"),
                                     QStringLiteral(":"), QStringLiteral("!"), QStringLiteral("?")};

bool is_strip_punctuation(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u',':
    case u'.':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'\'':
    case u'"':
    case u'\u201C':
    case u'\u201D':
    case u'\u2018':
    case u'\u2019':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u'<':
    case u'>':
    case u'\u00AB':
    case u'\u00BB':
        return true;
    default:
        return false;
    }
}

// The code point at i, moving i past it; a lone surrogate stands for itself.
char32_t next_code_point(const QString& text, qsizetype& i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

// The rounding of the reading-order key and of duplicate detection.
long long thousandths(double v)
{
    return std::llround(v * 1000.0);
}

std::array<long long, 4> rect_key(const PageRect& r)
{
    return {thousandths(r.y0), thousandths(r.x0), thousandths(r.y1), thousandths(r.x1)};
}

bool same_start(const PageRect& a, const PageRect& b)
{
    const auto ka = rect_key(a);
    const auto kb = rect_key(b);
    return ka[0] == kb[0] && ka[1] == kb[1] && ka[2] == kb[2];
}

PageRect enclose(const std::vector<PageRect>& rects)
{
    PageRect out = rects.front();
    for (const PageRect& r : rects) {
        out.x0 = std::min(out.x0, r.x0);
        out.y0 = std::min(out.y0, r.y0);
        out.x1 = std::max(out.x1, r.x1);
        out.y1 = std::max(out.y1, r.y1);
    }
    return out;
}

// Splits at every run of white space, dropping empty pieces.
QStringList split_on_white_space(const QString& text)
{
    QStringList pieces;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            pieces << text.mid(start, i - start);
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

// The target of a text-layer search, with trailing , . ; : ! ? removed.
QString without_trailing_marks(QString text)
{
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (last != u',' && last != u'.' && last != u';' && last != u':' && last != u'!' && last != u'?')
            break;
        text.chop(1);
    }
    return text;
}

// The docket numbers in the page words whose tokens match the expected ones,
// one enclosing rectangle per match, in reading order.
std::vector<PageRect> numero_ruolo_matches(LocatorPage& page, const QString& entity_value)
{
    if (page.words().empty())
        return {};

    QStringList expected;
    for (const QString& piece : split_on_white_space(entity_value.trimmed())) {
        const QString token = locate::normalize_numero_ruolo_token(piece);
        if (!token.isEmpty())
            expected << token;
    }
    if (expected.isEmpty())
        return {};
    std::vector<qsizetype> expected_lengths;
    for (const QString& token : std::as_const(expected))
        expected_lengths.push_back(locate::char_count(token));

    const std::vector<LocatorPage::Token>& tokens = page.numero_ruolo_tokens();

    const size_t count = tokens.size();
    const size_t wanted = size_t(expected.size());
    std::vector<PageRect> matches;
    for (size_t start = 0; start < count; ++start) {
        size_t j = start;
        size_t e = 0;
        std::vector<PageRect> boxes;
        bool failed = false;
        while (j < count && e < wanted) {
            const QString& want = expected.at(qsizetype(e));
            if (tokens[j].text == want) {
                boxes.push_back(tokens[j].box);
                ++j;
                ++e;
                continue;
            }
            // The expected token may be spread over several page words.
            QString joined = tokens[j].text;
            qsizetype joined_length = locate::char_count(joined);
            std::vector<PageRect> joined_boxes{tokens[j].box};
            size_t last = j;
            while (joined_length < expected_lengths[e] && last + 1 < count && joined != want) {
                ++last;
                joined += tokens[last].text;
                joined_length += locate::char_count(tokens[last].text);
                joined_boxes.push_back(tokens[last].box);
            }
            if (joined != want) {
                failed = true;
                break;
            }
            boxes.insert(boxes.end(), joined_boxes.begin(), joined_boxes.end());
            j = last + 1;
            ++e;
        }
        if (!failed && e == wanted)
            matches.push_back(enclose(boxes));
    }
    return locate::_sort_rects_reading_order(matches);
}

// The single-word candidates of a trimmed value without spaces, kept per
// page.
const std::vector<PageRect>& single_word_candidates(LocatorPage& page, const QString& target)
{
    auto found = page.single_word_rects.find(target);
    if (found == page.single_word_rects.end())
        found = page.single_word_rects.insert(target, locate::_sort_rects_reading_order(page.word_boxes(target)));
    return *found;
}

std::optional<PageRect> at_position(const std::vector<PageRect>& rects, int n)
{
    if (n < 0 || size_t(n) >= rects.size())
        return std::nullopt;
    return rects[size_t(n)];
}

}  // namespace

// ---------------------------------------------------------------------------

LocatorPage::LocatorPage(PdfDocument* document, int page) : document_(document), page_(page) {}

const StructuredText* LocatorPage::reading()
{
    if (reading_)
        return &*reading_;
    if (!document_ || reading_failed_)
        return nullptr;
    try {
        // The analysis may have kept the page's text for us.
        if (std::optional<StructuredText> kept = document_->take_kept_reading_text(page_))
            reading_.emplace(std::move(*kept));
        else
            reading_.emplace(document_->structured_text(page_, TextPurpose::Reading));
        return &*reading_;
    } catch (const std::exception& error) {
        reading_failed_ = true;
        qWarning().noquote() << QStringLiteral("Testo della pagina %1 non leggibile: %2")
                                    .arg(page_ + 1)
                                    .arg(QString::fromUtf8(error.what()));
        return nullptr;
    }
}

const StructuredText* LocatorPage::searchable()
{
    if (searchable_ || !document_)
        return searchable_;
    // The search text differs from the reading text only where a line ends
    // with a hyphen (search joins the two lines). Without one the reading
    // text answers the same, and the page is not read a second time.
    const StructuredText* text = reading();
    if (text && !text->has_hyphenated_line_end()) {
        searchable_ = text;
    } else {
        search_.emplace(document_->structured_text(page_, TextPurpose::Search));
        searchable_ = &*search_;
    }
    return searchable_;
}

const std::vector<PdfWord>& LocatorPage::words()
{
    if (!words_) {
        const StructuredText* text = reading();
        words_.emplace(text ? text->words() : std::vector<PdfWord>{});
    }
    return *words_;
}

std::vector<PageRect> LocatorPage::word_boxes(const QString& stripped_text)
{
    if (!word_index_) {
        word_index_.emplace();
        for (const PdfWord& word : words())
            (*word_index_)[locate::_strip_punctuation(word.text.trimmed())].push_back(word.box);
    }
    return word_index_->value(stripped_text);
}

const std::vector<LocatorPage::Token>& LocatorPage::numero_ruolo_tokens()
{
    if (!numero_ruolo_tokens_) {
        numero_ruolo_tokens_.emplace();
        for (const PdfWord& word : words()) {
            QString text = locate::normalize_numero_ruolo_token(word.text);
            if (!text.isEmpty())
                numero_ruolo_tokens_->push_back({std::move(text), word.box});
        }
    }
    return *numero_ruolo_tokens_;
}

const std::vector<LocatorPage::WordSpan>& LocatorPage::word_spans(const QString& page_text)
{
    if (word_spans_ && word_spans_text_ == page_text)
        return *word_spans_;
    std::vector<WordSpan> spans;
    qsizetype at = 0;
    bool agrees = true;
    for (const PdfWord& word : words()) {
        if (word.text.isEmpty())
            continue;
        if (at > 0) {
            agrees = at < page_text.size() && page_text.at(at) == u' ';
            ++at;
        }
        agrees = agrees && QStringView(page_text).mid(at, word.text.size()) == word.text;
        if (!agrees)
            break;
        spans.push_back({at, at + word.text.size(), word.box});
        at += word.text.size();
    }
    if (!agrees || at != page_text.size())
        spans.clear();
    word_spans_text_ = page_text;
    return word_spans_.emplace(std::move(spans));
}

const std::vector<PageRect>& LocatorPage::search(const QString& needle)
{
    auto found = searches_.find(needle);
    if (found != searches_.end())
        return found->second;
    std::vector<PageRect> rects;
    if (const StructuredText* text = searchable())
        for (const SearchHit& hit : text->search(needle))
            rects.insert(rects.end(), hit.begin(), hit.end());
    return searches_.emplace(needle, std::move(rects)).first->second;
}

const std::vector<SearchHit>& LocatorPage::grouped_search(const QString& needle)
{
    auto found = grouped_searches_.find(needle);
    if (found != grouped_searches_.end())
        return found->second;
    const StructuredText* text = searchable();
    return grouped_searches_.emplace(needle, text ? text->search(needle) : std::vector<SearchHit>{}).first->second;
}

QString LocatorPage::text_in_rect(const PageRect& rect)
{
    // Keyed by the exact coordinates: the same candidate is asked about again
    // for every occurrence of its value.
    const std::array<double, 4> key{rect.x0, rect.y0, rect.x1, rect.y1};
    auto found = texts_in_rects_.find(key);
    if (found != texts_in_rects_.end())
        return found->second;
    const StructuredText* text = reading();
    QString inside;
    if (text) {
        try {
            inside = text->text_in_rect(rect);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("Testo nel rettangolo non leggibile a pagina %1: %2")
                                        .arg(page_ + 1)
                                        .arg(QString::fromUtf8(error.what()));
        }
    }
    texts_in_rects_.emplace(key, inside);
    return inside;
}

// ---------------------------------------------------------------------------

namespace {

bool has_white_space(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Whether a value is spelt one character at a time ("R O S S I"), as
// text extraction reads letter-spaced glyphs.
bool letter_by_letter(const QString& value)
{
    const QStringList pieces = value.split(u' ', Qt::SkipEmptyParts);
    return pieces.size() >= 4 &&
           std::all_of(pieces.begin(), pieces.end(), [](const QString& piece) { return piece.size() == 1; });
}

}  // namespace

PageLocator::PageLocator(PdfDocument* document, int page, const QString& text, const OcrData* ocr)
    : index_(page), text_(text), page_(document, page), ocr_(ocr), scanned_(ocr::_is_real_ocr_page(ocr))
{
}

std::optional<PageRect> PageLocator::pattern_match(const QString& key, const QString& value, int n, const QString& type,
                                                   const QString& fallback)
{
    if (scanned_) {
        std::vector<PageRect> candidates = ocr_coords(value);
        if (candidates.empty())
            candidates = locate::text_search_candidates(page_, value);
        if (candidates.empty() && !fallback.isEmpty())
            candidates = locate::text_search_candidates(page_, fallback);
        return locate::_consume_single_rect_for_match(rect_usage_, index_, key, candidates);
    }
    std::optional<PageRect> rect = locate::_get_rect_for_text_match_index(page_, value, n, type);
    if (!rect && !fallback.isEmpty())
        rect = locate::_get_rect_for_text_match_index(page_, fallback, n, type);
    return rect;
}

std::optional<PageRect> PageLocator::dictionary_word(const QString& key, const QString& word, int n)
{
    return scanned_ ? locate::_consume_single_rect_for_match(rect_usage_, index_, key, ocr_coords(word))
                    : locate::_get_rect_for_text_match_index(page_, word, n);
}

std::optional<PageRect> PageLocator::company(const QString& key, const QString& value)
{
    const std::vector<PageRect> candidates =
        scanned_ ? ocr_coords(value) : locate::text_search_candidates(page_, value);
    return locate::_consume_single_rect_for_match(rect_usage_, index_, key, candidates);
}

void PageLocator::text_span(const QString& key, const QString& value, int n, EntityOccurrence& occurrence)
{
    if (scanned_)
        locate_on_scanned_page(key, occurrence);
    else
        locate_on_text_page(value, n, occurrence);
}

void PageLocator::extended_find(const QString& key, const QString& value, int n, bool grouped,
                                EntityOccurrence& occurrence)
{
    if (scanned_)
        locate_on_scanned_page(key, occurrence);
    else if (!((grouped || letter_by_letter(value)) && locate_by_words(occurrence)))
        locate_on_text_page(value, n, occurrence);
    if (!occurrence.rect && !scanned_ && grouped)
        locate_hyphenated(value, n, occurrence);
}

// A value broken over a line end is found as one hit with a rectangle per
// line, but an occurrence is located by one rectangle: the hit's first line.
// Its further lines must be covered too, or the rest of the value stays
// readable in the output.
void PageLocator::add_further_lines(const QString& value, EntityOccurrence& occurrence)
{
    constexpr double SAME = 0.5;  // points
    const auto same_box = [](const PageRect& a, const PageRect& b) {
        return std::abs(a.x0 - b.x0) < SAME && std::abs(a.y0 - b.y0) < SAME && std::abs(a.x1 - b.x1) < SAME &&
               std::abs(a.y1 - b.y1) < SAME;
    };
    const std::optional<PageRect>& rect = occurrence.rect;
    if (!rect || value.trimmed().isEmpty())
        return;
    try {
        for (const SearchHit& hit : page_.grouped_search(value)) {
            if (hit.size() > 1 && same_box(hit.front(), *rect)) {
                occurrence.more_rects.assign(hit.begin() + 1, hit.end());
                break;
            }
        }
    } catch (const PdfError& error) {
        qWarning().noquote()
            << QStringLiteral("Ricerca non riuscita a pagina %1: %2").arg(index_ + 1).arg(error.message());
    }
}

// Where the page's words stand apart: a word whose box does not follow
// the one before on its line starts a line; one after a gap wider than
// the line is high starts a cell.
TextBreaks PageLocator::text_breaks()
{
    TextBreaks breaks;
    if (!ocr_)
        return breaks;
    const std::vector<OcrSpan>& spans = ocr_spans();
    const auto same_line = [](const PageRect& a, const PageRect& b) {
        const double height = std::max(1.0, std::min(a.height(), b.height()));
        return std::abs((a.y0 + a.y1) / 2 - (b.y0 + b.y1) / 2) <= height / 2 && b.x0 >= a.x0;
    };
    // Four or more single characters in a row on a line are letter-spaced
    // words, whose letters may stand as far apart as ordinary words do:
    // there a gap parts words only when clearly wider than the run's
    // usual gap.
    std::vector<double> letter_gap(spans.size(), 0.0);  // by the span after the gap
    for (size_t i = 0; i < spans.size();) {
        size_t j = i + 1;
        if (spans[i].end - spans[i].start == 1)
            while (j < spans.size() && spans[j].end - spans[j].start == 1 && same_line(spans[j - 1].box, spans[j].box))
                ++j;
        if (j - i >= 4) {
            std::vector<double> gaps;
            for (size_t k = i + 1; k < j; ++k)
                gaps.push_back(spans[k].box.x0 - spans[k - 1].box.x1);
            std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
            const double usual = std::max(1.0, gaps[gaps.size() / 2]);
            for (size_t k = i + 1; k < j; ++k)
                letter_gap[k] = usual;
        }
        i = j;
    }
    for (size_t i = 1; i < spans.size(); ++i) {
        const PageRect& a = spans[i - 1].box;
        const PageRect& b = spans[i].box;
        const double height = std::max(1.0, std::min(a.height(), b.height()));
        if (letter_gap[i] > 0) {
            if (b.x0 - a.x1 > 1.8 * letter_gap[i])
                breaks.cells.push_back(spans[i].start);
            continue;
        }
        const double middle_a = (a.y0 + a.y1) / 2;
        const double middle_b = (b.y0 + b.y1) / 2;
        // Letter-spaced words ("R O S S I") keep their word gaps in
        // proportion to the letters' pitch, wider than a plain gap.
        const auto pitch = [](const OcrSpan& span) {
            return span.box.width() / double(std::max<qsizetype>(1, span.end - span.start));
        };
        const double cell_gap = std::max(height * 1.2, 2.0 * std::max(pitch(spans[i - 1]), pitch(spans[i])));
        if (std::abs(middle_a - middle_b) > height / 2 || b.x0 < a.x0)
            breaks.lines.push_back(spans[i].start);
        else if (b.x0 - a.x1 > cell_gap)
            breaks.cells.push_back(spans[i].start);
    }
    return breaks;
}

// A blacklist match is located by where it stands in the page text, not
// by counting its value's candidates: the same word may also stand inside
// a longer entry's match ("Villa" in "Villa Serena"), and that candidate
// is not this match's.
//
// The page text holds the page's words in the order the text search
// meets them, so the search hit of a match is the one with as many hits
// of the same text before it as the page text has. When the two do not
// agree (a hyphen joined at a line end, another case folding), the value's
// candidates are taken in order as for the other finds.
void PageLocator::locate_on_text_page(const QString& value, int n, EntityOccurrence& occurrence)
{
    const QString needle = value.simplified();
    const std::vector<SearchHit>& hits = page_.grouped_search(needle);
    const std::vector<qsizetype>& starts = needle_starts(needle);
    const auto at = std::find(starts.begin(), starts.end(), qsizetype(occurrence.start));
    std::optional<SearchHit> hit;
    if (at != starts.end() && starts.size() == hits.size()) {
        hit = hits[size_t(at - starts.begin())];
    } else if (!has_white_space(value)) {
        occurrence.rect = locate::_get_rect_for_text_match_index(page_, value, n);
        return;
    } else {
        // Whole hits, so that a phrase run over a line end is one
        // candidate and not one per line.
        const std::vector<SearchHit> candidates = locate::text_search_hits(page_, value);
        if (size_t(n) < candidates.size())
            hit = candidates[size_t(n)];
    }
    if (hit && !hit->empty()) {
        occurrence.rect = hit->front();
        occurrence.more_rects.assign(hit->begin() + 1, hit->end());
    }
}

// Where the text search would find needle in the page text: case
// ignored, not only whole words, each hit after the end of the one
// before.
const std::vector<qsizetype>& PageLocator::needle_starts(const QString& needle)
{
    auto found = needle_starts_.find(needle);
    if (found != needle_starts_.end())
        return *found;
    std::vector<qsizetype> starts;
    for (qsizetype at = text_.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0 && !needle.isEmpty();
         at = text_.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        starts.push_back(at);
    return *needle_starts_.insert(needle, starts);
}

// The page text of a scanned page is its word table's words joined by
// single spaces: the words a match spans are its rectangles, one per
// line. A page text that is not the table's (the text layer read in its
// place) is located as the other finds are.
void PageLocator::locate_on_scanned_page(const QString& key, EntityOccurrence& occurrence)
{
    const std::vector<PageRect> lines = line_boxes(ocr_spans(), occurrence);
    if (!lines.empty()) {
        occurrence.rect = lines.front();
        occurrence.more_rects.assign(lines.begin() + 1, lines.end());
        return;
    }
    const QString value = text_.mid(occurrence.start, occurrence.end - occurrence.start);
    std::vector<PageRect> candidates = ocr_coords(value);
    if (candidates.empty())
        candidates = locate::text_search_candidates(page_, value);
    occurrence.rect = locate::_consume_single_rect_for_match(rect_usage_, index_, key, candidates);
}

// The boxes of the words an occurrence spans, one per line.
std::vector<PageRect> PageLocator::line_boxes(const std::vector<OcrSpan>& spans, const EntityOccurrence& occurrence)
{
    std::vector<PageRect> words;
    for (const OcrSpan& word : spans)
        if (word.end > occurrence.start && word.start < occurrence.end)
            words.push_back(word.box);
    return locate::boxes_by_line(words);
}

// On a text-layer page, the boxes of the words the occurrence spans, one
// per line; false when the page text is not made of the page's words.
bool PageLocator::locate_by_words(EntityOccurrence& occurrence)
{
    const std::vector<PageRect> lines = locate::word_run_boxes(page_, text_, occurrence.start, occurrence.end);
    if (lines.empty())
        return false;
    occurrence.rect = lines.front();
    occurrence.more_rects.assign(lines.begin() + 1, lines.end());
    return true;
}

// A value broken by a hyphen at a line end, as the text search finds it:
// joined, over more than one line. The n-th such hit of it is taken.
void PageLocator::locate_hyphenated(const QString& value, int n, EntityOccurrence& occurrence)
{
    static const QRegularExpression line_end_hyphen(QStringLiteral(R"([\-\x{2010}\x{AD}]\s+)"));
    QString joined = value;
    joined.replace(line_end_hyphen, QString());
    if (joined == value)
        return;
    int seen = 0;
    for (const SearchHit& hit : page_.grouped_search(joined.simplified())) {
        if (hit.size() < 2 || seen++ < n)
            continue;
        occurrence.rect = hit.front();
        occurrence.more_rects.assign(hit.begin() + 1, hit.end());
        return;
    }
}

// The words of a scanned page's table with where each stands in the page
// text, as _build_page_text_from_ocr keeps them; empty when the page text
// is not made of them.
const std::vector<PageLocator::OcrSpan>& PageLocator::ocr_spans()
{
    if (ocr_spans_)
        return *ocr_spans_;
    std::vector<OcrSpan> spans;
    const OcrWordTable* table = std::get_if<OcrWordTable>(ocr_);
    const CompactOcr* compact = std::get_if<CompactOcr>(ocr_);
    const int rows = ocr::_ocr_len(*ocr_);
    qsizetype at = 0;
    bool agrees = true;
    for (int i = 0; i < rows && agrees; ++i) {
        const QString word = ocr::_ocr_word(*ocr_, i);
        const int conf =
            table ? (size_t(i) < table->conf.size() ? table->conf[size_t(i)] : 0) : (*compact)[size_t(i)].conf;
        if (word.isEmpty() || conf <= 0)
            continue;
        if (at > 0) {
            agrees = at < text_.size() && text_.at(at) == u' ';
            ++at;
        }
        agrees = agrees && QStringView(text_).mid(at, word.size()) == word;
        spans.push_back({at, at + word.size(), ocr::_ocr_rect_index(*ocr_, i)});
        at += word.size();
    }
    if (!agrees || at != text_.size())
        spans.clear();
    return ocr_spans_.emplace(std::move(spans));
}

const std::vector<PageRect>& PageLocator::ocr_coords(const QString& value)
{
    auto found = ocr_coords_.find(value);
    if (found == ocr_coords_.end())
        found = ocr_coords_.insert(value, locate::find_entity_coords_in_ocr(value, ocr_));
    return *found;
}

namespace locate {

qsizetype char_count(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

QString _strip_punctuation(const QString& word)
{
    qsizetype first = 0;
    qsizetype last = word.size();
    while (first < last && is_strip_punctuation(word.at(first).unicode()))
        ++first;
    while (last > first && is_strip_punctuation(word.at(last - 1).unicode()))
        --last;
    if (first == 0 && last == word.size())
        return word;
    return word.mid(first, last - first);
}

std::vector<PageRect> _dedupe_rects(const std::vector<PageRect>& rects)
{
    std::vector<PageRect> kept;
    std::vector<std::array<long long, 4>> seen;
    for (const PageRect& r : rects) {
        const auto key = rect_key(r);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        kept.push_back(r);
    }
    return kept;
}

std::vector<PageRect> _sort_rects_reading_order(const std::vector<PageRect>& rects)
{
    std::vector<PageRect> sorted = _dedupe_rects(rects);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PageRect& a, const PageRect& b) { return rect_key(a) < rect_key(b); });
    return sorted;
}

std::vector<PageRect> _search_with_punctuation(LocatorPage& page, const QString& text)
{
    std::vector<PageRect> rects = page.search(text);
    // A hit with a mark starts with a hit of the text itself: where the text
    // is not found, neither is it with a mark.
    if (rects.empty() && !text.isEmpty())
        return rects;
    for (const QString& mark : PUNCTUATION_MARKS) {
        const std::vector<PageRect>& more = page.search(text + mark);
        rects.insert(rects.end(), more.begin(), more.end());
    }
    return rects;
}

std::vector<PageRect> single_word_rects_case_sensitive(LocatorPage& page, const QString& text_value)
{
    const QString target = text_value.trimmed();
    if (target.isEmpty() || target.contains(u' '))
        return {};
    return single_word_candidates(page, target);
}

QString normalize_numero_ruolo_token(const QString& token)
{
    // Trimmed, then stripped, then without full stops: in one pass, as this
    // runs on every word of a page.
    qsizetype first = 0;
    qsizetype last = token.size();
    while (first < last && token.at(first).isSpace())
        ++first;
    while (last > first && token.at(last - 1).isSpace())
        --last;
    while (first < last && is_strip_punctuation(token.at(first).unicode()))
        ++first;
    while (last > first && is_strip_punctuation(token.at(last - 1).unicode()))
        --last;
    QString text;
    text.reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
        if (token.at(i) != u'.')
            text += token.at(i);
    }
    return std::move(text).toUpper();
}

std::optional<PageRect> numero_ruolo_rect_from_words(LocatorPage& page, const QString& entity_value,
                                                          int match_index_on_page)
{
    if (entity_value.isEmpty())
        return std::nullopt;
    auto found = page.numero_ruolo_matches.constFind(entity_value);
    if (found == page.numero_ruolo_matches.cend())
        found = page.numero_ruolo_matches.insert(entity_value, numero_ruolo_matches(page, entity_value));
    return at_position(*found, match_index_on_page);
}

std::optional<PageRect> _get_rect_for_text_match_index(LocatorPage& page, const QString& text_value,
                                                       int match_index_on_page, const QString& entity_type)
{
    const QString target = text_value.trimmed();
    if (target.isEmpty())
        return std::nullopt;

    if (entity_type == TYPE_NUMERO_RUOLO) {
        if (auto rect = numero_ruolo_rect_from_words(page, target, match_index_on_page))
            return rect;
    }

    if (!target.contains(u' ')) {
        if (auto rect = at_position(single_word_candidates(page, target), match_index_on_page))
            return rect;
    }

    return at_position(text_search_candidates(page, target), match_index_on_page);
}

std::vector<PageRect> text_search_candidates(LocatorPage& page, const QString& text_value)
{
    const QString target = text_value.trimmed();
    if (target.isEmpty())
        return {};
    auto found = page.text_match_candidates.constFind(target);
    if (found != page.text_match_candidates.cend())
        return *found;

    // A hit with a punctuation mark starts where the plain hit of the same
    // occurrence starts: keep only the wider of the two, or every later
    // occurrence would be handed the rectangle of the one before it.
    std::vector<PageRect> candidates;
    for (const PageRect& rect : _sort_rects_reading_order(_search_with_punctuation(page, target))) {
        if (!candidates.empty() && same_start(candidates.back(), rect))
            candidates.back() = rect;  // sorted by right edge within the same start
        else
            candidates.push_back(rect);
    }
    std::vector<PageRect> kept;
    for (const PageRect& rect : candidates) {
        const QString inside = page.text_in_rect(rect).trimmed();
        if (inside == target || without_trailing_marks(inside) == target)
            kept.push_back(rect);
    }
    return *page.text_match_candidates.insert(target, kept.empty() ? candidates : kept);
}

std::vector<SearchHit> text_search_hits(LocatorPage& page, const QString& text_value)
{
    const QString target = text_value.simplified();
    if (target.isEmpty())
        return {};
    std::vector<SearchHit> hits;
    std::vector<SearchHit> kept;
    for (const SearchHit& hit : page.grouped_search(target)) {
        if (hit.empty())
            continue;
        hits.push_back(hit);
        QStringList lines;
        for (const PageRect& rect : hit)
            lines << page.text_in_rect(rect);
        const QString inside = lines.join(u' ').simplified();
        if (inside == target || without_trailing_marks(inside) == target)
            kept.push_back(hit);
    }
    return kept.empty() ? hits : kept;
}

std::vector<PageRect> boxes_by_line(const std::vector<PageRect>& words)
{
    std::vector<PageRect> lines;
    const PageRect* previous = nullptr;
    for (const PageRect& word : words) {
        if (!previous || word.x0 < previous->x1 || word.y0 >= previous->y1)
            lines.push_back(word);
        else
            lines.back() = enclose({lines.back(), word});
        previous = &word;
    }
    return lines;
}

std::vector<PageRect> word_run_boxes(LocatorPage& page, const QString& page_text, qsizetype start, qsizetype end)
{
    std::vector<PageRect> words;
    for (const LocatorPage::WordSpan& word : page.word_spans(page_text))
        if (word.end > start && word.start < end)
            words.push_back(word.box);
    return boxes_by_line(words);
}

std::optional<PageRect> _consume_single_rect_for_match(RectUsageMap& rect_usage_map, int page_num,
                                                       const QString& entity_key, const std::vector<PageRect>& rects)
{
    const std::vector<PageRect> ordered = _sort_rects_reading_order(rects);
    int& used = rect_usage_map[qMakePair(page_num, entity_key)];
    const std::optional<PageRect> rect = at_position(ordered, used);
    ++used;
    return rect;
}

bool is_all_capitals(const QString& text)
{
    bool cased = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        if (QChar::isLower(c))
            return false;
        if (QChar::isUpper(c) || QChar::isTitleCase(c))
            cased = true;
    }
    return cased;
}

bool is_capitalised(const QString& text)
{
    qsizetype i = 0;
    if (text.isEmpty() || !QChar::isUpper(next_code_point(text, i)))
        return false;
    bool cased = false;
    while (i < text.size()) {
        const char32_t c = next_code_point(text, i);
        if (QChar::isUpper(c))
            return false;
        if (QChar::isLower(c) || QChar::isTitleCase(c))
            cased = true;
    }
    return cased;
}

std::vector<PageRect> find_entity_coords_in_ocr(const QString& entity_value, const OcrData* ocr_data)
{
    if (!ocr_data || entity_value.isEmpty())
        return {};
    const int rows = ocr::_ocr_len(*ocr_data);
    if (rows == 0)
        return {};
    const QStringList entity_words = split_on_white_space(entity_value);
    const int m = int(entity_words.size());
    if (m == 0)
        return {};

    const bool strict = is_all_capitals(entity_value) || is_capitalised(entity_value);
    // The rows lose their punctuation at both ends, so the value's words do
    // too; otherwise a word such as "R.G." could never meet its row.
    QStringList wanted;
    for (const QString& word : entity_words) {
        const QString stripped = _strip_punctuation(word);
        const QString comparable = stripped.isEmpty() ? word : stripped;
        wanted << (strict ? comparable : comparable.toLower());
    }
    // Each row's comparable text once; an empty row is passed over.
    std::vector<QString> row_texts(static_cast<size_t>(rows));
    std::vector<bool> row_empty(static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k) {
        const QString text = ocr::_ocr_word(*ocr_data, k).trimmed();
        row_empty[size_t(k)] = text.isEmpty();
        if (!text.isEmpty())
            row_texts[size_t(k)] = strict ? _strip_punctuation(text) : _strip_punctuation(text).toLower();
    }

    std::vector<PageRect> found;
    for (int i = 0; i <= rows - m; ++i) {
        int j = 0;
        int k = i;
        std::vector<PageRect> matched;
        bool failed = false;
        while (j < m && k < rows) {
            if (row_empty[size_t(k)]) {
                ++k;
                continue;
            }
            if (row_texts[size_t(k)] != wanted.at(j)) {
                failed = true;
                break;
            }
            matched.push_back(ocr::_ocr_rect_index(*ocr_data, k));
            ++j;
            ++k;
        }
        if (!failed && j == m)
            found.push_back(enclose(matched));
    }
    if (found.empty() && m == 1 && !strict)
        return find_entity_coords_fuzzy(entity_value, ocr_data);
    return found;
}

std::vector<PageRect> find_entity_coords_fuzzy(const QString& entity_value, const OcrData* ocr_data, double threshold)
{
    std::vector<PageRect> found;
    if (!ocr_data)
        return found;
    const QString value = entity_value.toLower();
    const int rows = ocr::_ocr_len(*ocr_data);
    for (int k = 0; k < rows; ++k) {
        const QString text = ocr::_ocr_word(*ocr_data, k).trimmed();
        if (text.isEmpty())
            continue;
        if (similarity_ratio(value, _strip_punctuation(text).toLower()) >= threshold)
            found.push_back(ocr::_ocr_rect_index(*ocr_data, k));
    }
    return found;
}

double similarity_ratio(const QString& a_text, const QString& b_text)
{
    // Written here because neither Qt nor the standard library offers the
    // Ratcliff/Obershelp measure.
    const QList<uint> a = a_text.toUcs4();
    const QList<uint> b = b_text.toUcs4();
    const qsizetype total = a.size() + b.size();
    if (total == 0)
        return 1.0;

    // Regions still to examine: [alo, ahi) × [blo, bhi).
    std::vector<std::array<qsizetype, 4>> regions{{0, a.size(), 0, b.size()}};
    std::vector<qsizetype> previous(size_t(b.size()) + 1);
    std::vector<qsizetype> current(size_t(b.size()) + 1);
    qsizetype matched = 0;
    while (!regions.empty()) {
        const auto [alo, ahi, blo, bhi] = regions.back();
        regions.pop_back();
        // Longest common run; scanning a, then b, in ascending order and
        // keeping only strictly longer runs picks the earliest start in a,
        // then in b.
        qsizetype best_i = alo;
        qsizetype best_j = blo;
        qsizetype best_size = 0;
        std::fill(previous.begin(), previous.end(), 0);
        for (qsizetype i = alo; i < ahi; ++i) {
            for (qsizetype j = blo; j < bhi; ++j) {
                const qsizetype k = a.at(i) == b.at(j) ? (j > blo ? previous[size_t(j - 1)] : 0) + 1 : 0;
                current[size_t(j)] = k;
                if (k > best_size) {
                    best_i = i - k + 1;
                    best_j = j - k + 1;
                    best_size = k;
                }
            }
            std::swap(previous, current);
        }
        if (best_size == 0)
            continue;
        matched += best_size;
        if (alo < best_i && blo < best_j)
            regions.push_back({alo, best_i, blo, best_j});
        if (best_i + best_size < ahi && best_j + best_size < bhi)
            regions.push_back({best_i + best_size, ahi, best_j + best_size, bhi});
    }
    return 2.0 * double(matched) / double(total);
}

}  // namespace locate

}  // namespace celanto

#include "detection/entity_locator.h"

#include "detection/entity_patterns.h"
#include "document/ocr_words.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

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

qsizetype char_count(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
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
    const std::vector<PdfWord>& words = page.words();
    if (words.empty())
        return {};

    QStringList expected;
    for (const QString& piece : split_on_white_space(entity_value.trimmed())) {
        const QString token = locate::_normalize_numero_ruolo_token(piece);
        if (!token.isEmpty())
            expected << token;
    }
    if (expected.isEmpty())
        return {};
    std::vector<qsizetype> expected_lengths;
    for (const QString& token : std::as_const(expected))
        expected_lengths.push_back(char_count(token));

    struct Token {
        QString text;
        PageRect box;
    };
    std::vector<Token> tokens;
    for (const PdfWord& word : words) {
        QString text = locate::_normalize_numero_ruolo_token(word.text);
        if (!text.isEmpty())
            tokens.push_back({std::move(text), word.box});
    }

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
            qsizetype joined_length = char_count(joined);
            std::vector<PageRect> joined_boxes{tokens[j].box};
            size_t last = j;
            while (joined_length < expected_lengths[e] && last + 1 < count && joined != want) {
                ++last;
                joined += tokens[last].text;
                joined_length += char_count(tokens[last].text);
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
        reading_.emplace(document_->structured_text(page_, TextPurpose::Reading));
        return &*reading_;
    } catch (const std::exception& error) {
        reading_failed_ = true;
        qWarning().noquote() << QStringLiteral("Testo della pagina %1 non leggibile: %2")
                                    .arg(page_)
                                    .arg(QString::fromUtf8(error.what()));
        return nullptr;
    }
}

const std::vector<PdfWord>& LocatorPage::words()
{
    if (!words_) {
        const StructuredText* text = reading();
        words_.emplace(text ? text->words() : std::vector<PdfWord>{});
    }
    return *words_;
}

const std::vector<PageRect>& LocatorPage::search(const QString& needle)
{
    auto found = searches_.find(needle);
    if (found != searches_.end())
        return found->second;
    std::vector<PageRect> rects;
    if (document_) {
        if (!search_)
            search_.emplace(document_->structured_text(page_, TextPurpose::Search));
        for (const SearchHit& hit : search_->search(needle))
            rects.insert(rects.end(), hit.begin(), hit.end());
    }
    return searches_.emplace(needle, std::move(rects)).first->second;
}

QString LocatorPage::text_in_rect(const PageRect& rect)
{
    // Keyed by the exact coordinates: the same candidate is asked about again
    // for every occurrence of its value.
    const QString key = QString::number(rect.x0, 'g', 17) + u' ' + QString::number(rect.y0, 'g', 17) + u' ' +
                        QString::number(rect.x1, 'g', 17) + u' ' + QString::number(rect.y1, 'g', 17);
    auto found = texts_in_rects_.constFind(key);
    if (found != texts_in_rects_.cend())
        return *found;
    const StructuredText* text = reading();
    QString inside;
    if (text) {
        try {
            inside = text->text_in_rect(rect);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("Testo nel rettangolo non leggibile a pagina %1: %2")
                                        .arg(page_)
                                        .arg(QString::fromUtf8(error.what()));
        }
    }
    texts_in_rects_.insert(key, inside);
    return inside;
}

// ---------------------------------------------------------------------------

namespace locate {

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
    for (const QString& mark : PUNCTUATION_MARKS) {
        const std::vector<PageRect>& more = page.search(text + mark);
        rects.insert(rects.end(), more.begin(), more.end());
    }
    return rects;
}

std::vector<PageRect> _get_single_word_rects_case_sensitive(LocatorPage& page, const QString& text_value)
{
    const QString target = text_value.trimmed();
    if (target.isEmpty() || target.contains(u' '))
        return {};
    auto found = page.single_word_rects.constFind(target);
    if (found != page.single_word_rects.cend())
        return *found;
    std::vector<PageRect> candidates;
    for (const PdfWord& word : page.words()) {
        if (_strip_punctuation(word.text.trimmed()) == target)
            candidates.push_back(word.box);
    }
    candidates = _sort_rects_reading_order(candidates);
    page.single_word_rects.insert(target, candidates);
    return candidates;
}

QString _normalize_numero_ruolo_token(const QString& token)
{
    QString text = _strip_punctuation(token.trimmed());
    text.remove(u'.');
    return text.toUpper();
}

std::optional<PageRect> _get_numero_ruolo_rect_from_words(LocatorPage& page, const QString& entity_value,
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
        if (auto rect = _get_numero_ruolo_rect_from_words(page, target, match_index_on_page))
            return rect;
    }

    if (!target.contains(u' ')) {
        const std::vector<PageRect> singles = _get_single_word_rects_case_sensitive(page, target);
        if (auto rect = at_position(singles, match_index_on_page))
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
    for (char32_t c : text.toUcs4()) {
        if (QChar::isLower(c))
            return false;
        if (QChar::isUpper(c) || QChar::isTitleCase(c))
            cased = true;
    }
    return cased;
}

bool is_capitalised(const QString& text)
{
    const QList<uint> chars = text.toUcs4();
    if (chars.isEmpty() || !QChar::isUpper(chars.front()))
        return false;
    bool cased = false;
    for (qsizetype i = 1; i < chars.size(); ++i) {
        const char32_t c = chars.at(i);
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

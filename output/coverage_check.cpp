#include "output/coverage_check.h"

#include "detection/entity_locator.h"
#include "document/ocr_words.h"
#include "document/pdf_document.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace celanto {

namespace {

// A word of the page as the page text holds it.
struct WordSpan {
    qsizetype start = 0;  // in the page text
    qsizetype end = 0;
    PageRect box;
    int text_layer_word = -1;  // index among the page's text-layer words; -1 for a word OCR read
};

// The page's words with where each stands in the page text, which joins
// them with single spaces; empty when the text is not the table's.
std::vector<WordSpan> word_spans(const OcrData& ocr, const QString& text)
{
    std::vector<WordSpan> spans;
    const OcrWordTable* table = std::get_if<OcrWordTable>(&ocr);
    const CompactOcr* compact = std::get_if<CompactOcr>(&ocr);
    const int rows = ocr::_ocr_len(ocr);
    qsizetype at = 0;
    int text_layer_words = 0;
    for (int i = 0; i < rows; ++i) {
        const QString word = ocr::_ocr_word(ocr, i);
        const int conf =
            table ? (size_t(i) < table->conf.size() ? table->conf[size_t(i)] : 0) : (*compact)[size_t(i)].conf;
        if (word.isEmpty() || conf <= 0)
            continue;
        if (at > 0) {
            if (at >= text.size() || text.at(at) != u' ')
                return {};
            ++at;
        }
        if (QStringView(text).mid(at, word.size()) != word)
            return {};
        const bool text_layer = conf == TEXT_LAYER_CONF;
        spans.push_back({at, at + word.size(), ocr::_ocr_rect_index(ocr, i), text_layer ? text_layer_words++ : -1});
        at += word.size();
    }
    if (at != text.size())
        return {};
    return spans;
}

bool point_in(double x, double y, const std::vector<PageRect>& areas)
{
    return std::any_of(areas.begin(), areas.end(),
                       [x, y](const PageRect& a) { return x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1; });
}

// Whether the boxes hide the place: nine points spread over its core (the
// place less a fifth of its size, at most half a point, on each side, for
// the rounding of boxes) all lie under some box. A place that two boxes
// share between them counts as hidden.
bool hidden(const PageRect& place, const std::vector<PageRect>& areas)
{
    const double dx = std::min(0.5, place.width() * 0.2);
    const double dy = std::min(0.5, place.height() * 0.2);
    const double x0 = place.x0 + dx;
    const double x1 = std::max(x0, place.x1 - dx);
    const double y0 = place.y0 + dy;
    const double y1 = std::max(y0, place.y1 - dy);
    // Most places lie wholly under one box.
    for (const PageRect& a : areas) {
        if (x0 >= a.x0 && x1 <= a.x1 && y0 >= a.y0 && y1 <= a.y1)
            return true;
    }
    for (const double fx : {0.0, 0.5, 1.0}) {
        for (const double fy : {0.0, 0.5, 1.0}) {
            if (!point_in(x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy, areas))
                return false;
        }
    }
    return true;
}

std::array<long long, 4> rect_key(const PageRect& r)
{
    const auto k = [](double v) { return static_cast<long long>(std::llround(v * 1000.0)); };
    return {k(r.x0), k(r.y0), k(r.x1), k(r.y1)};
}

// What one page offers the check, read at most once.
class PageFacts {
public:
    PageFacts(PdfDocument& document, const DocumentState& state, int page)
        : document_(document), page_(page), locator_(&document, page)
    {
        const auto ocr = state.page_ocr_data.find(page);
        const auto text = state.page_texts.find(page);
        if (ocr != state.page_ocr_data.end()) {
            ocr_ = &ocr->second;
            by_ocr_ = ocr::_is_real_ocr_page(ocr_);
        }
        if (text != state.page_texts.end())
            text_ = &text->second;
    }

    // The glyph boxes (text layer) or word boxes (OCR) of the page text's
    // span [start, end); empty when the page's words do not say.
    std::vector<PageRect> places_of_span(qsizetype start, qsizetype end)
    {
        std::vector<PageRect> places;
        if (!ocr_ || !text_ || end <= start)
            return places;
        if (!spans_)
            spans_ = word_spans(*ocr_, *text_);
        const std::vector<WordSpan>& spans = *spans_;
        if (text_layer_words_ < 0)
            text_layer_words_ = int(
                std::count_if(spans.begin(), spans.end(), [](const WordSpan& w) { return w.text_layer_word >= 0; }));
        for (const WordSpan& word : spans) {
            if (word.end <= start || word.start >= end)
                continue;
            if (word.text_layer_word < 0) {
                // The engine gives words, not letters: the whole word.
                places.push_back(word.box);
                continue;
            }
            const qsizetype from = std::max(start, word.start) - word.start;
            const qsizetype to = std::min(end, word.end) - word.start;
            const std::vector<PageRect>* glyphs =
                glyphs_of(size_t(word.text_layer_word), size_t(text_layer_words_), word.end - word.start);
            if (glyphs) {
                for (qsizetype u = from; u < to; ++u)
                    places.push_back((*glyphs)[size_t(u)]);
            } else {
                // The words read now differ from the analysis's: share the
                // stored word box out evenly among its characters.
                const double pitch = word.box.width() / double(word.end - word.start);
                places.push_back(
                    {word.box.x0 + pitch * double(from), word.box.y0, word.box.x0 + pitch * double(to), word.box.y1});
            }
        }
        return places;
    }

    // Every place on the page where the value reads, as locating finds them.
    std::vector<PageRect> places_of_value(const QString& value)
    {
        std::vector<PageRect> places;
        if (by_ocr_) {
            places = locate::find_entity_coords_in_ocr(value, ocr_);
            if (places.empty())
                places = words_holding(value);
            return places;
        }
        for (const SearchHit& hit : locate::text_search_hits(locator_, value))
            places.insert(places.end(), hit.begin(), hit.end());
        return places;
    }

    // The page text detection read, when there is one.
    const QString* text() const { return text_; }

    // Rectangles already claimed by an occurrence of an entity on this page.
    QHash<QString, QSet<QByteArray>> claimed;

private:
    // The boxes of the runs of consecutive words whose text holds the value,
    // case ignored: the engine read "Eni-Versalis" as one word, where a
    // name list found "Eni".
    std::vector<PageRect> words_holding(const QString& value)
    {
        std::vector<PageRect> places;
        if (!ocr_ || !text_)
            return places;
        if (!spans_)
            spans_ = word_spans(*ocr_, *text_);
        const QString needle = value.simplified();
        if (needle.isEmpty())
            return places;
        const std::vector<WordSpan>& spans = *spans_;
        for (qsizetype at = text_->indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text_->indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
            for (const WordSpan& word : spans) {
                if (word.end > at && word.start < at + needle.size())
                    places.push_back(word.box);
            }
        }
        return places;
    }

    const std::vector<PageRect>* glyphs_of(size_t word, size_t words, qsizetype units)
    {
        if (!glyphs_)
            glyphs_ = document_.word_glyphs(page_);
        if (glyphs_->size() != words || (*glyphs_)[word].size() != size_t(units))
            return nullptr;
        return &(*glyphs_)[word];
    }

    PdfDocument& document_;
    int page_;
    LocatorPage locator_;
    const OcrData* ocr_ = nullptr;
    const QString* text_ = nullptr;
    bool by_ocr_ = false;
    std::optional<std::vector<WordSpan>> spans_;
    int text_layer_words_ = -1;
    std::optional<std::vector<std::vector<PageRect>>> glyphs_;
};

// The part of an occurrence's span that holds its value: a pattern may match
// a label with it ("Repertorio n. 95844" for the value "95844"), and the label
// stays readable by design. The value is looked for letter by letter, case
// and separators ignored; when it is not there, the whole span counts.
std::pair<int, int> value_within(const QString* text, int start, int end, const QString& value)
{
    if (!text || start < 0 || end <= start || end > text->size())
        return {start, end};
    // Most spans are the value as it stands.
    if (QStringView(*text).mid(start, end - start).compare(value, Qt::CaseInsensitive) == 0)
        return {start, end};
    QString pattern;
    for (const QChar c : value) {
        if (!c.isLetterOrNumber())
            continue;
        if (!pattern.isEmpty())
            pattern += QStringLiteral("[^\\p{L}\\p{N}]*");
        pattern += QRegularExpression::escape(QString(c));
    }
    if (pattern.isEmpty())
        return {start, end};
    const QRegularExpression value_pattern(pattern, QRegularExpression::CaseInsensitiveOption |
                                                        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = value_pattern.match(text->mid(start, end - start));
    if (!match.hasMatch())
        return {start, end};
    return {start + int(match.capturedStart()), start + int(match.capturedEnd())};
}

QByteArray claim_of(const PageRect& r)
{
    const std::array<long long, 4> k = rect_key(r);
    return QByteArray(reinterpret_cast<const char*>(k.data()), qsizetype(sizeof k));
}

}  // namespace

std::vector<CoverageGap> find_coverage_gaps(PdfDocument& document, const DocumentState& state, const CoveragePlan& plan,
                                            int total_pages, const std::set<int>& skip)
{
    std::vector<CoverageGap> gaps;
    std::map<int, std::unique_ptr<PageFacts>> pages;
    const auto facts = [&](int page) -> PageFacts& {
        std::unique_ptr<PageFacts>& slot = pages[page];
        if (!slot)
            slot = std::make_unique<PageFacts>(document, state, page);
        return *slot;
    };
    static const std::vector<PageRect> no_areas;
    for (const auto& [key, entity] : state.found_entities) {
        if (!state.anonymization_flags.value(key, false))
            continue;
        for (size_t i = 0; i < entity.occurrences.size(); ++i) {
            const EntityOccurrence& occurrence = entity.occurrences[i];
            const int page = occurrence.page;
            if (page < 0 || page >= total_pages || skip.contains(page))
                continue;
            const auto planned = plan.find(page);
            const std::vector<PageRect>& areas = planned != plan.end() ? planned->second : no_areas;
            PageFacts& on_page = facts(page);

            const auto [from, to] = value_within(on_page.text(), occurrence.start, occurrence.end, entity.value);
            std::vector<PageRect> places = on_page.places_of_span(from, to);
            if (places.empty()) {
                // No offsets to go by (a word the name lists found): the
                // place locating gave it, unless another occurrence of the
                // same entity already took that place, or it has none; then
                // every place on the page where the value reads must be
                // hidden.
                bool own_place = false;
                if (occurrence.rect) {
                    QSet<QByteArray>& taken = on_page.claimed[key];
                    own_place = !taken.contains(claim_of(*occurrence.rect));
                    taken.insert(claim_of(*occurrence.rect));
                }
                if (occurrence.rect && own_place) {
                    places.push_back(*occurrence.rect);
                    places.insert(places.end(), occurrence.more_rects.begin(), occurrence.more_rects.end());
                } else {
                    places = on_page.places_of_value(entity.value);
                    if (places.empty()) {
                        // Nowhere to be seen, yet found: only a page blacked
                        // out whole hides it for certain.
                        if (!hidden(document.page_bounds(page), areas))
                            gaps.push_back({key, page, int(i), {}});
                        continue;
                    }
                }
            }
            std::vector<PageRect> uncovered;
            for (const PageRect& place : places) {
                if (!place.is_empty() && !hidden(place, areas))
                    uncovered.push_back(place);
            }
            if (!uncovered.empty())
                gaps.push_back({key, page, int(i), std::move(uncovered)});
        }
    }
    return gaps;
}

std::vector<PageRect> lines_holding(const CoverageGap& gap, const PageRect& page_bounds)
{
    if (gap.uncovered.empty())
        return {page_bounds};
    std::vector<PageRect> lines;
    for (const PageRect& place : gap.uncovered)
        lines.push_back({page_bounds.x0, place.y0 - 1.0, page_bounds.x1, place.y1 + 1.0});
    return lines;
}

CoverageGapSummary summarize(const std::vector<CoverageGap>& gaps)
{
    CoverageGapSummary summary;
    QSet<QString> keys;
    for (const CoverageGap& gap : gaps) {
        ++summary.occurrences;
        keys.insert(gap.key);
        summary.pages.insert(gap.page);
    }
    summary.entities = int(keys.size());
    return summary;
}

}  // namespace celanto

#include "detection/entity_detector.h"

#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/company_matcher.h"
#include "detection/entity_locator.h"
#include "detection/entity_patterns.h"
#include "detection/extended_detection.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/ocr_words.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace celanto {

namespace {

QString first_word(const QString& value)
{
    qsizetype start = 0;
    while (start < value.size() && value.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < value.size() && !value.at(end).isSpace())
        ++end;
    return value.mid(start, end - start);
}

bool has_white_space(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// One alternation of every blacklist entry, for the whole run. Entries are
// literal text; their words may be split by any white space (a line end in
// the page text), and a match may not touch a letter or digit on either side.
// Longest first, as the alternation takes the first entry that fits: where
// "Villa" and "Villa Serena" both start, the phrase wins.
std::optional<QRegularExpression> blacklist_pattern(const QSet<QString>& entries)
{
    struct Entry {
        qsizetype length;
        QString text;  // trimmed, white space runs made single spaces
    };
    std::vector<Entry> kept;
    QSet<QString> seen;  // the pattern ignores case, so one of each
    for (const QString& entry : entries) {
        QString text = entry.simplified();
        if (text.isEmpty() || seen.contains(text.toLower()))
            continue;
        seen.insert(text.toLower());
        kept.push_back({locate::char_count(text), std::move(text)});
    }
    if (kept.empty())
        return std::nullopt;
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        return a.length != b.length ? a.length > b.length : a.text < b.text;
    });
    QStringList alternatives;
    for (const Entry& entry : kept) {
        QStringList words = entry.text.split(u' ');
        for (QString& word : words)
            word = QRegularExpression::escape(word);
        alternatives << words.join(QStringLiteral(R"(\s+)"));
    }
    QRegularExpression regex(QStringLiteral(R"((?<!\w)(?:%1)(?!\w))").arg(alternatives.join(u'|')),
                             QRegularExpression::UseUnicodePropertiesOption |
                                 QRegularExpression::CaseInsensitiveOption);
    if (!regex.isValid()) {
        qCritical().noquote()
            << QStringLiteral("Blacklist non utilizzabile per la ricerca: %1").arg(regex.errorString());
        return std::nullopt;
    }
    // Compiled here, once, before the page threads share it; matching only
    // reads the compiled pattern.
    regex.optimize();
    return regex;
}

// One occurrence as a page's detection found it, in the order found.
struct Finding {
    QString type;
    QString value;
    EntityOccurrence occurrence;
    bool flagged = true;  // false: listed for the user, not hidden unless ticked
};

struct PageFindings {
    std::vector<Finding> findings;
    std::exception_ptr error;
};

struct PageInput {
    int index = 0;
    const QString* text = nullptr;
    const OcrData* ocr = nullptr;
};

// What every page needs and no page changes.
struct RunContext {
    PdfDocument* document;
    const DetectionSources& sources;
    std::vector<bool> pattern_enabled;  // by catalogue position
    bool names_on;
    bool surnames_on;
    const CompanyMatcher* companies;      // null when the company pass is off or has no entries
    const QRegularExpression* blacklist;  // null when the blacklist has no entries
    bool extended;                        // the extended layer is on
};

// The four passes over one page. Everything they count (match_index_map
// and rect_usage_map) is keyed by page, so a page needs nothing from the
// others; entities are created afterwards, page after page, from the
// findings. One object per thread: it holds its own compiled patterns.
class PageDetector {
public:
    explicit PageDetector(const RunContext& run) : run_(run)
    {
        for (const EntityPattern& pattern : run.sources.patterns)
            patterns_.push_back(compile_entity_pattern(pattern.pattern, pattern.case_insensitive));
        words_ = compile_entity_pattern(WORD_PATTERN, false);
        number_ = compile_entity_pattern(NUMERO_RUOLO_NUMBER_PATTERN, false);
        if (run.extended) {
            const NamesDictionaryManager& dictionaries = run.sources.dictionaries;
            extended_.emplace(NameWords{&dictionaries.names(), &dictionaries.surnames(), &dictionaries.ordinary_words(),
                                        &dictionaries.municipalities(), &dictionaries.common_acronyms(),
                                        &dictionaries.heuristic_lists()});
        }
    }

    std::vector<Finding> detect(const PageInput& input)
    {
        Page page{input.index,
                  *input.text,
                  LocatorPage(run_.document, input.index),
                  input.ocr,
                  ocr::_is_real_ocr_page(input.ocr),
                  {},
                  {},
                  {},
                  {},
                  {},
                  {}};
        pattern_pass(page);
        word_pass(page);
        company_pass(page);
        blacklist_pass(page);
        if (extended_)
            extended_pass(page);
        if (!page.scanned)
            add_further_lines(page);
        return std::move(page.findings);
    }

private:
    struct OcrSpan {
        qsizetype start;  // in the page text
        qsizetype end;
        PageRect box;
    };

    struct Page {
        int index;
        const QString& text;
        LocatorPage locator;
        const OcrData* ocr;
        bool scanned;
        QHash<QString, int> match_index;  // this page's part of match_index_map
        RectUsageMap rect_usage;          // this page's part of rect_usage_map
        QHash<QString, std::vector<PageRect>> ocr_coords;
        QHash<QString, std::vector<qsizetype>> needle_starts;
        std::optional<std::vector<OcrSpan>> ocr_spans;
        std::vector<Finding> findings;
    };

    QString numero_ruolo_number(const QString& value) const
    {
        const QRegularExpressionMatch match = number_.match(value);
        return match.hasMatch() ? match.captured(0) : QString();
    }

    void pattern_pass(Page& page)
    {
        const DetectionSources& sources = run_.sources;
        for (size_t p = 0; p < patterns_.size(); ++p) {
            if (!run_.pattern_enabled[p])
                continue;
            const QString& type = sources.patterns.entries()[p].type;
            const bool group_one = type == TYPE_DATA_IL_GIORNO || type == TYPE_NUMERO_REPERTORIO;
            QRegularExpressionMatchIterator matches = patterns_[p].globalMatch(page.text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                const QString value = match.captured(group_one ? 1 : 0);
                const QString test_word = type == TYPE_NOME_PROPRIO ? first_word(value) : value;
                if (!sources.blacklist.contains(test_word) && sources.whitelist.contains(test_word))
                    continue;

                const QString key = entity_key(type, value);
                int& n = page.match_index[key];
                std::optional<PageRect> rect;
                if (page.scanned) {
                    std::vector<PageRect> candidates = ocr_coords(page, value);
                    if (candidates.empty())
                        candidates = locate::text_search_candidates(page.locator, value);
                    if (candidates.empty() && type == TYPE_NUMERO_RUOLO) {
                        const QString number = numero_ruolo_number(value);
                        if (!number.isEmpty())
                            candidates = locate::text_search_candidates(page.locator, number);
                    }
                    rect = locate::_consume_single_rect_for_match(page.rect_usage, page.index, key, candidates);
                } else {
                    rect = locate::_get_rect_for_text_match_index(page.locator, value, n, type);
                    if (!rect && type == TYPE_NUMERO_RUOLO) {
                        const QString number = numero_ruolo_number(value);
                        if (!number.isEmpty())
                            rect = locate::_get_rect_for_text_match_index(page.locator, number, n, type);
                    }
                }
                page.findings.push_back(
                    {type, value, {page.index, int(match.capturedStart(0)), int(match.capturedEnd(0)), rect}});
                ++n;
            }
        }
    }

    void word_pass(Page& page)
    {
        if (!run_.names_on && !run_.surnames_on)
            return;
        const DetectionSources& sources = run_.sources;
        const QSet<QString>& acronyms = sources.dictionaries.common_acronyms();
        QRegularExpressionMatchIterator words = words_.globalMatch(page.text);
        while (words.hasNext()) {
            const QString word = words.next().captured(0);
            const qsizetype length = locate::char_count(word);
            if (length < 3)
                continue;
            if (!sources.blacklist.contains(word)) {
                const bool all_capitals = length >= 5 && locate::is_all_capitals(word);
                const bool capitalised = locate::is_capitalised(word);
                // The shape first: it is cheaper than the whitelist.
                if ((!all_capitals && !capitalised) || sources.whitelist.contains(word) ||
                    (all_capitals && acronyms.contains(word.toUpper())))
                    continue;
            }
            if (run_.names_on && sources.dictionaries.is_name(word))
                add_word_finding(page, TYPE_NOME_DIZIONARIO, word);
            if (run_.surnames_on && sources.dictionaries.is_surname(word))
                add_word_finding(page, TYPE_COGNOME_DIZIONARIO, word);
        }
    }

    void add_word_finding(Page& page, const QString& type, const QString& word)
    {
        const QString key = entity_key(type, word);
        int& n = page.match_index[key];
        const std::optional<PageRect> rect =
            page.scanned
                ? locate::_consume_single_rect_for_match(page.rect_usage, page.index, key, ocr_coords(page, word))
                : locate::_get_rect_for_text_match_index(page.locator, word, n);
        // First-name and surname hits record no offsets.
        page.findings.push_back({type, word, {page.index, 0, 0, rect}});
        ++n;
    }

    void company_pass(Page& page)
    {
        if (!run_.companies)
            return;
        for (const CompanyHit& hit : run_.companies->find_hits(page.text)) {
            const QString value = page.text.mid(hit.start, hit.end - hit.start);
            const QString key = entity_key(TYPE_AZIENDA_DIZIONARIO, value);
            const std::vector<PageRect> candidates =
                page.scanned ? ocr_coords(page, value) : locate::text_search_candidates(page.locator, value);
            const std::optional<PageRect> rect =
                locate::_consume_single_rect_for_match(page.rect_usage, page.index, key, candidates);
            page.findings.push_back({TYPE_AZIENDA_DIZIONARIO, value, {page.index, int(hit.start), int(hit.end), rect}});
        }
    }

    // The whitelist does not apply: the user listed these to hide them.
    void blacklist_pass(Page& page)
    {
        if (!run_.blacklist)
            return;
        QRegularExpressionMatchIterator matches = run_.blacklist->globalMatch(page.text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // The value as the page has it, so the tree shows what is there.
            const QString value = match.captured(0);
            const QString key = entity_key(TYPE_BLACKLIST, value);
            int& n = page.match_index[key];
            EntityOccurrence occurrence(page.index, int(match.capturedStart(0)), int(match.capturedEnd(0)));
            if (page.scanned)
                locate_on_scanned_page(page, key, occurrence);
            else
                locate_on_text_page(page, value, n, occurrence);
            page.findings.push_back({TYPE_BLACKLIST, value, std::move(occurrence)});
            ++n;
        }
    }

    // The extended layer: its verdict on what the patterns found, then its
    // own finds. A find of its own that a pattern already made over the same
    // span adds nothing; pattern finds of the same type inside one of its
    // wider finds give way to it, so that "+39 02 87654321" is one entity and
    // not "02 87654321" with "+39" left readable. A whole name or an address
    // takes the place of the single words found in it ("Marco" and
    // "D'Angelo" inside "Marco D'Angelo", "Corso" inside "Corso Garibaldi
    // 3"), a company's name with its legal form that of the dictionary's
    // find inside it.
    void extended_pass(Page& page)
    {
        const DetectionSources& sources = run_.sources;
        std::vector<Finding> kept;
        kept.reserve(page.findings.size());
        QHash<QString, bool> places;
        for (Finding& finding : page.findings) {
            // A town in "Tribunale di Milano" or "nato a Palermo" is no one's
            // name: a whole name that holds it is found as a name.
            if (finding.type == TYPE_NOME_PROPRIO || finding.type == TYPE_NOME_DIZIONARIO ||
                finding.type == TYPE_COGNOME_DIZIONARIO) {
                // Nor is a title, an abbreviation or a street word ("Art.",
                // "Corso"), though the lists hold it as a name.
                if (extended_->never_a_name(finding.value.toLower()))
                    continue;
                auto place = places.find(finding.value);
                if (place == places.end())
                    place = places.insert(finding.value, extended_->only_a_place(finding.value, page.text));
                if (*place)
                    continue;
            }
            const Verdict verdict =
                extended_->judge(finding.type, page.text, finding.occurrence.start, finding.occurrence.end);
            if (verdict == Verdict::Drop)
                continue;
            finding.flagged = verdict == Verdict::Keep;
            kept.push_back(std::move(finding));
        }
        page.findings = std::move(kept);

        const auto enabled = [&sources](const QString& type) { return sources.options.is_enabled(type); };
        for (const ExtendedFind& find : extended_->find(page.text, enabled, text_breaks(page), page.scanned)) {
            const auto gives_way = [&find](const Finding& f) {
                if (find.type == TYPE_PERSONA || find.type == TYPE_INDIRIZZO)
                    return f.type == find.type || f.type == TYPE_NOME_PROPRIO || f.type == TYPE_NOME_DIZIONARIO ||
                           f.type == TYPE_COGNOME_DIZIONARIO;
                if (find.type == TYPE_AZIENDA)
                    return f.type == find.type || f.type == TYPE_AZIENDA_DIZIONARIO || f.type == TYPE_NOME_PROPRIO ||
                           f.type == TYPE_NOME_DIZIONARIO || f.type == TYPE_COGNOME_DIZIONARIO;
                return f.type == find.type;
            };
            // A find that covers it stands, hidden: the layer vouches for it
            // (an OCR misreading the check confirms once corrected).
            const auto covering = std::find_if(page.findings.begin(), page.findings.end(), [&](const Finding& f) {
                return f.type == find.type && f.occurrence.end > f.occurrence.start &&
                       f.occurrence.start <= find.start && f.occurrence.end >= find.end;
            });
            if (covering != page.findings.end()) {
                covering->flagged = true;
                continue;
            }
            const QString value = page.text.mid(find.start, find.end - find.start);
            if (!sources.blacklist.contains(value) && sources.whitelist.contains(value))
                continue;
            const QString key = entity_key(find.type, value);
            int& n = page.match_index[key];
            EntityOccurrence occurrence(page.index, int(find.start), int(find.end));
            if (page.scanned)
                locate_on_scanned_page(page, key, occurrence);
            else if (!((find.grouped || letter_by_letter(value)) && locate_by_words(page, occurrence)))
                locate_on_text_page(page, value, n, occurrence);
            if (!occurrence.rect && !page.scanned && find.grouped)
                locate_hyphenated(page, value, n, occurrence);
            ++n;
            // Finds inside it give way: by their offsets, or, for word finds
            // that record none, by their box lying within one of its boxes.
            std::vector<PageRect> boxes;
            if (occurrence.rect) {
                boxes.push_back(*occurrence.rect);
                boxes.insert(boxes.end(), occurrence.more_rects.begin(), occurrence.more_rects.end());
            }
            const bool located = !boxes.empty();
            page.findings.erase(
                std::remove_if(page.findings.begin(), page.findings.end(),
                               [&](const Finding& f) {
                                   if (!gives_way(f))
                                       return false;
                                   // A find of the same type that overlaps it is a
                                   // shorter reading of it ("Repertorio n. 86" for
                                   // "86.645").
                                   if (f.occurrence.end > f.occurrence.start)
                                       return f.type == find.type
                                                  ? f.occurrence.start < find.end && f.occurrence.end > find.start
                                                  : f.occurrence.start >= find.start && f.occurrence.end <= find.end &&
                                                        located;
                                   return located && f.occurrence.rect &&
                                          std::any_of(boxes.begin(), boxes.end(), [&](const PageRect& box) {
                                              return inside(*f.occurrence.rect, box);
                                          });
                               }),
                page.findings.end());
            page.findings.push_back({find.type, value, std::move(occurrence)});
        }

        // A capitalised word alone is hidden when it is a known name or a
        // word of a whole name on the page ("il Quaglierini" after "Luca
        // Quaglierini"); any other is listed unticked: mostly headings,
        // labels and institutions ("DECRETO INGIUNTIVO", "Conservatoria").
        if (!sources.options.is_enabled(TYPE_PERSONA))
            return;
        QSet<QString> name_words;
        static const QRegularExpression apart(QStringLiteral(R"([^\p{L}'’]+)"));
        for (const Finding& f : page.findings)
            if (f.type == TYPE_PERSONA)
                for (const QString& word : f.value.split(apart, Qt::SkipEmptyParts))
                    name_words.insert(word.toLower());
        for (Finding& f : page.findings) {
            if (f.type != TYPE_NOME_PROPRIO || !f.flagged)
                continue;
            const QString word = f.value.toLower();
            f.flagged = name_words.contains(word) || sources.dictionaries.is_name(word) ||
                        sources.dictionaries.is_surname(word);
        }
    }

    // Where the page's words stand apart: a word whose box does not follow
    // the one before on its line starts a line; one after a gap wider than
    // the line is high starts a cell.
    TextBreaks text_breaks(Page& page)
    {
        TextBreaks breaks;
        if (!page.ocr)
            return breaks;
        const std::vector<OcrSpan>& spans = ocr_spans(page);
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
                while (j < spans.size() && spans[j].end - spans[j].start == 1 &&
                       same_line(spans[j - 1].box, spans[j].box))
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

    // Whether most of a lies within b: a word's box may take in the comma
    // after it ("Rossi,"), which a name's box leaves out.
    static bool inside(const PageRect& a, const PageRect& b)
    {
        const double width = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        const double height = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        if (width <= 0 || height <= 0 || a.is_empty())
            return false;
        return width * height >= 0.7 * a.width() * a.height();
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
    void locate_on_text_page(Page& page, const QString& value, int n, EntityOccurrence& occurrence)
    {
        const QString needle = value.simplified();
        const std::vector<SearchHit>& hits = page.locator.grouped_search(needle);
        const std::vector<qsizetype>& starts = needle_starts(page, needle);
        const auto at = std::find(starts.begin(), starts.end(), qsizetype(occurrence.start));
        std::optional<SearchHit> hit;
        if (at != starts.end() && starts.size() == hits.size()) {
            hit = hits[size_t(at - starts.begin())];
        } else if (!has_white_space(value)) {
            occurrence.rect = locate::_get_rect_for_text_match_index(page.locator, value, n);
            return;
        } else {
            // Whole hits, so that a phrase run over a line end is one
            // candidate and not one per line.
            const std::vector<SearchHit> candidates = locate::text_search_hits(page.locator, value);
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
    const std::vector<qsizetype>& needle_starts(Page& page, const QString& needle)
    {
        auto found = page.needle_starts.find(needle);
        if (found != page.needle_starts.end())
            return *found;
        std::vector<qsizetype> starts;
        for (qsizetype at = page.text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0 && !needle.isEmpty();
             at = page.text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            starts.push_back(at);
        return *page.needle_starts.insert(needle, starts);
    }

    // The page text of a scanned page is its word table's words joined by
    // single spaces: the words a match spans are its rectangles, one per
    // line. A page text that is not the table's (the text layer read in its
    // place) is located as the other finds are.
    void locate_on_scanned_page(Page& page, const QString& key, EntityOccurrence& occurrence)
    {
        const std::vector<PageRect> lines = line_boxes(ocr_spans(page), occurrence);
        if (!lines.empty()) {
            occurrence.rect = lines.front();
            occurrence.more_rects.assign(lines.begin() + 1, lines.end());
            return;
        }
        const QString value = page.text.mid(occurrence.start, occurrence.end - occurrence.start);
        std::vector<PageRect> candidates = ocr_coords(page, value);
        if (candidates.empty())
            candidates = locate::text_search_candidates(page.locator, value);
        occurrence.rect = locate::_consume_single_rect_for_match(page.rect_usage, page.index, key, candidates);
    }

    // The boxes of the words an occurrence spans, one per line.
    static std::vector<PageRect> line_boxes(const std::vector<OcrSpan>& spans, const EntityOccurrence& occurrence)
    {
        std::vector<PageRect> words;
        for (const OcrSpan& word : spans)
            if (word.end > occurrence.start && word.start < occurrence.end)
                words.push_back(word.box);
        return locate::boxes_by_line(words);
    }

    // Whether a value is spelt one character at a time ("R O S S I"), as
    // text extraction reads letter-spaced glyphs.
    static bool letter_by_letter(const QString& value)
    {
        const QStringList pieces = value.split(u' ', Qt::SkipEmptyParts);
        return pieces.size() >= 4 &&
               std::all_of(pieces.begin(), pieces.end(), [](const QString& piece) { return piece.size() == 1; });
    }

    // On a text-layer page, the boxes of the words the occurrence spans, one
    // per line; false when the page text is not made of the page's words.
    bool locate_by_words(Page& page, EntityOccurrence& occurrence)
    {
        const std::vector<PageRect> lines =
            locate::word_run_boxes(page.locator, page.text, occurrence.start, occurrence.end);
        if (lines.empty())
            return false;
        occurrence.rect = lines.front();
        occurrence.more_rects.assign(lines.begin() + 1, lines.end());
        return true;
    }

    // A value broken by a hyphen at a line end, as the text search finds it:
    // joined, over more than one line. The n-th such hit of it is taken.
    void locate_hyphenated(Page& page, const QString& value, int n, EntityOccurrence& occurrence)
    {
        static const QRegularExpression line_end_hyphen(QStringLiteral(R"([\-\x{2010}\x{AD}]\s+)"));
        QString joined = value;
        joined.replace(line_end_hyphen, QString());
        if (joined == value)
            return;
        int seen = 0;
        for (const SearchHit& hit : page.locator.grouped_search(joined.simplified())) {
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
    const std::vector<OcrSpan>& ocr_spans(Page& page)
    {
        if (page.ocr_spans)
            return *page.ocr_spans;
        std::vector<OcrSpan> spans;
        const OcrWordTable* table = std::get_if<OcrWordTable>(page.ocr);
        const CompactOcr* compact = std::get_if<CompactOcr>(page.ocr);
        const int rows = ocr::_ocr_len(*page.ocr);
        qsizetype at = 0;
        bool agrees = true;
        for (int i = 0; i < rows && agrees; ++i) {
            const QString word = ocr::_ocr_word(*page.ocr, i);
            const int conf =
                table ? (size_t(i) < table->conf.size() ? table->conf[size_t(i)] : 0) : (*compact)[size_t(i)].conf;
            if (word.isEmpty() || conf <= 0)
                continue;
            if (at > 0) {
                agrees = at < page.text.size() && page.text.at(at) == u' ';
                ++at;
            }
            agrees = agrees && QStringView(page.text).mid(at, word.size()) == word;
            spans.push_back({at, at + word.size(), ocr::_ocr_rect_index(*page.ocr, i)});
            at += word.size();
        }
        if (!agrees || at != page.text.size())
            spans.clear();
        return page.ocr_spans.emplace(std::move(spans));
    }

    // A value broken over a line end is found as one hit with a rectangle
    // per line, but an occurrence is located by one rectangle: the hit's
    // first line. Its further lines must be covered too, or the rest of the
    // value stays readable in the output.
    void add_further_lines(Page& page)
    {
        constexpr double SAME = 0.5;  // points
        const auto same_box = [](const PageRect& a, const PageRect& b) {
            return std::abs(a.x0 - b.x0) < SAME && std::abs(a.y0 - b.y0) < SAME && std::abs(a.x1 - b.x1) < SAME &&
                   std::abs(a.y1 - b.y1) < SAME;
        };
        for (Finding& finding : page.findings) {
            const std::optional<PageRect>& rect = finding.occurrence.rect;
            if (!rect || finding.value.trimmed().isEmpty())
                continue;
            try {
                for (const SearchHit& hit : page.locator.grouped_search(finding.value)) {
                    if (hit.size() > 1 && same_box(hit.front(), *rect)) {
                        finding.occurrence.more_rects.assign(hit.begin() + 1, hit.end());
                        break;
                    }
                }
            } catch (const PdfError& error) {
                qWarning().noquote()
                    << QStringLiteral("Ricerca non riuscita a pagina %1: %2").arg(page.index + 1).arg(error.message());
            }
        }
    }

    const std::vector<PageRect>& ocr_coords(Page& page, const QString& value)
    {
        auto found = page.ocr_coords.find(value);
        if (found == page.ocr_coords.end())
            found = page.ocr_coords.insert(value, locate::find_entity_coords_in_ocr(value, page.ocr));
        return *found;
    }

    const RunContext& run_;
    std::vector<QRegularExpression> patterns_;
    QRegularExpression words_;
    QRegularExpression number_;
    std::optional<ExtendedDetection> extended_;
};

// Up to four threads, as the analysis: reading a page's text holds the
// document lock, everything after it runs in parallel.
int detection_thread_count(size_t pages)
{
    const unsigned processors = std::thread::hardware_concurrency();
    const int threads = std::min(4, processors == 0 ? 2 : int(processors));
    return std::max(1, std::min(threads, int(pages)));
}

std::vector<PageFindings> detect_pages(const RunContext& run, const std::vector<PageInput>& pages)
{
    std::vector<PageFindings> results(pages.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::optional<PageDetector> detector;
        for (size_t i = next++; i < pages.size() && !failed; i = next++) {
            try {
                if (!detector)
                    detector.emplace(run);
                results[i].findings = detector->detect(pages[i]);
            } catch (...) {
                results[i].error = std::current_exception();
                failed = true;  // the pages after it are not needed
            }
        }
    };
    const int threads = detection_thread_count(pages.size());
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return results;
}

}  // namespace

DetectionSummary summarise_entities(const DocumentState& state)
{
    DetectionSummary summary;
    for (const auto& [key, entity] : state.found_entities) {
        if (entity.occurrences.empty())
            continue;
        ++summary.entities;
        summary.occurrences += entity.count();
        if (state.anonymization_flags.value(key, false))
            summary.flagged += entity.count();
        for (const EntityOccurrence& occurrence : entity.occurrences)
            summary.located += occurrence.rect ? 1 : 0;
    }
    return summary;
}

DetectionSummary identify_entities(DocumentState& state, PdfDocument* document, const DetectionSources& sources)
{
    state.found_entities.clear();
    state.anonymization_flags.clear();
    state.whitelist_flags.clear();
    state.blacklist_flags.clear();

    std::unique_ptr<CompanyMatcher> companies;
    if (sources.options.is_enabled(TYPE_AZIENDA_DIZIONARIO)) {
        companies = std::make_unique<CompanyMatcher>(sources.dictionaries.companies_sorted_by_length());
        if (companies->empty())
            companies.reset();
    }
    const std::optional<QRegularExpression> blacklist = blacklist_pattern(sources.blacklist.blacklist());
    RunContext run{document,
                   sources,
                   {},
                   sources.options.is_enabled(TYPE_NOME_DIZIONARIO),
                   sources.options.is_enabled(TYPE_COGNOME_DIZIONARIO),
                   companies.get(),
                   blacklist ? &*blacklist : nullptr,
                   sources.options.is_enabled(OPTION_RILEVAMENTO_ESTESO)};
    for (const EntityPattern& pattern : sources.patterns)
        run.pattern_enabled.push_back(sources.options.is_enabled(pattern.type));

    std::vector<PageInput> pages;
    for (const auto& [index, text] : state.page_texts) {
        const auto ocr = state.page_ocr_data.find(index);
        pages.push_back({index, &text, ocr == state.page_ocr_data.end() ? nullptr : &ocr->second});
    }
    std::vector<PageFindings> results = detect_pages(run, pages);

    // Entities are created page after page in page_texts order, each page's
    // findings in the order its passes made them.
    for (PageFindings& page : results) {
        if (page.error)
            std::rethrow_exception(page.error);
        for (Finding& finding : page.findings) {
            const QString key = entity_key(finding.type, finding.value);
            EntityData* entity = state.found_entities.find(key);
            if (!entity) {
                state.found_entities.insert_or_assign(key, EntityData{finding.type, finding.value, {}});
                state.anonymization_flags.insert_or_assign(key, finding.flagged);
                entity = state.found_entities.find(key);
            } else if (finding.flagged) {
                // One occurrence that is surely the data hides them all.
                state.anonymization_flags.insert_or_assign(key, true);
            }
            entity->occurrences.push_back(finding.occurrence);
        }
    }
    DetectionSummary summary = summarise_entities(state);
    summary.pages = int(pages.size());
    if (document)
        document->drop_kept_texts();
    qInfo().noquote() << QStringLiteral(
                             "Rilevamento completato: %1 entità, %2 occorrenze (%3 localizzate) in %4 pagine")
                             .arg(summary.entities)
                             .arg(summary.occurrences)
                             .arg(summary.located)
                             .arg(summary.pages);
    return summary;
}

}  // namespace celanto

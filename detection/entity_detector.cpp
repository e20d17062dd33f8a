#include "detection/entity_detector.h"

#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/company_matcher.h"
#include "detection/entity_locator.h"
#include "detection/entity_patterns.h"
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

// One occurrence as a page's detection found it, in the order found.
struct Finding {
    QString type;
    QString value;
    EntityOccurrence occurrence;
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
    const CompanyMatcher* companies;  // null when the company pass is off or has no entries
};

// The three passes over one page. Everything they count (match_index_map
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
                  {}};
        pattern_pass(page);
        word_pass(page);
        company_pass(page);
        if (!page.scanned)
            add_further_lines(page);
        return std::move(page.findings);
    }

private:
    struct Page {
        int index;
        const QString& text;
        LocatorPage locator;
        const OcrData* ocr;
        bool scanned;
        QHash<QString, int> match_index;  // this page's part of match_index_map
        RectUsageMap rect_usage;          // this page's part of rect_usage_map
        QHash<QString, std::vector<PageRect>> ocr_coords;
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
    RunContext run{document,
                   sources,
                   {},
                   sources.options.is_enabled(TYPE_NOME_DIZIONARIO),
                   sources.options.is_enabled(TYPE_COGNOME_DIZIONARIO),
                   companies.get()};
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
                state.anonymization_flags.insert_or_assign(key, true);
                entity = state.found_entities.find(key);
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

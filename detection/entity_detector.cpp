#include "detection/entity_detector.h"

#include "base/workers.h"
#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/company_matcher.h"
#include "detection/entity_locator.h"
#include "detection/entity_patterns.h"
#include "detection/extended_detection.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"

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
        Page page{input.index, *input.text, PageLocator(run_.document, input.index, *input.text, input.ocr), {}, {}};
        pattern_pass(page);
        word_pass(page);
        company_pass(page);
        blacklist_pass(page);
        if (extended_)
            extended_pass(page);
        if (!page.locator.scanned())
            for (Finding& finding : page.findings)
                page.locator.add_further_lines(finding.value, finding.occurrence);
        return std::move(page.findings);
    }

private:
    struct Page {
        int index;
        const QString& text;
        PageLocator locator;
        QHash<QString, int> match_index;  // this page's part of match_index_map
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
                const QString fallback = type == TYPE_NUMERO_RUOLO ? numero_ruolo_number(value) : QString();
                const std::optional<PageRect> rect = page.locator.pattern_match(key, value, n, type, fallback);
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
        const std::optional<PageRect> rect = page.locator.dictionary_word(key, word, n);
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
            const std::optional<PageRect> rect = page.locator.company(key, value);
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
            page.locator.text_span(key, value, n, occurrence);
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
        for (const ExtendedFind& find :
             extended_->find(page.text, enabled, page.locator.text_breaks(), page.locator.scanned())) {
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
            page.locator.extended_find(key, value, n, find.grouped, occurrence);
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
    return std::max(1, std::min(pool_workers(), int(pages)));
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
                   sources.options.extended_detection()};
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

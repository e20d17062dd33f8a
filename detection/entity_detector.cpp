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

#include <memory>

namespace celanto {

namespace {

qsizetype char_count(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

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

QString numero_ruolo_number(const QString& value)
{
    const QRegularExpressionMatch match = numero_ruolo_number_pattern().match(value);
    return match.hasMatch() ? match.captured(0) : QString();
}

// One detection run over the document state.
class Detection {
public:
    Detection(DocumentState& state, PdfDocument* document, const DetectionSources& sources)
        : state_(state), document_(document), sources_(sources)
    {
    }

    void run()
    {
        state_.found_entities.clear();
        state_.anonymization_flags.clear();
        state_.whitelist_flags.clear();
        state_.blacklist_flags.clear();
        for (const auto& [page_index, text] : state_.page_texts)
            detect_page(page_index, text);
    }

private:
    struct Page {
        int index;
        const QString& text;
        LocatorPage locator;
        const OcrData* ocr;
        bool scanned;
        QHash<QString, int> match_index;  // this page's part of match_index_map
        QHash<QString, std::vector<PageRect>> ocr_coords;
    };

    void detect_page(int page_index, const QString& text)
    {
        const auto ocr_entry = state_.page_ocr_data.find(page_index);
        const OcrData* ocr = ocr_entry == state_.page_ocr_data.end() ? nullptr : &ocr_entry->second;
        Page page{page_index, text, LocatorPage(document_, page_index), ocr, ocr::_is_real_ocr_page(ocr), {}, {}};
        pattern_pass(page);
        word_pass(page);
        company_pass(page);
    }

    void pattern_pass(Page& page)
    {
        for (const EntityPattern& pattern : sources_.patterns) {
            if (!sources_.options.is_enabled(pattern.type))
                continue;
            const bool group_one = pattern.type == TYPE_DATA_IL_GIORNO || pattern.type == TYPE_NUMERO_REPERTORIO;
            QRegularExpressionMatchIterator matches = pattern.regex.globalMatch(page.text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                const QString value = match.captured(group_one ? 1 : 0);
                const QString test_word = pattern.type == TYPE_NOME_PROPRIO ? first_word(value) : value;
                if (!sources_.blacklist.contains(test_word) && sources_.whitelist.contains(test_word))
                    continue;

                const QString key = add_entity(pattern.type, value);
                int& n = page.match_index[key];
                std::optional<PageRect> rect;
                if (page.scanned) {
                    std::vector<PageRect> candidates = ocr_coords(page, value);
                    if (candidates.empty())
                        candidates = locate::text_search_candidates(page.locator, value);
                    if (candidates.empty() && pattern.type == TYPE_NUMERO_RUOLO) {
                        const QString number = numero_ruolo_number(value);
                        if (!number.isEmpty())
                            candidates = locate::text_search_candidates(page.locator, number);
                    }
                    rect = locate::_consume_single_rect_for_match(rect_usage_map_, page.index, key, candidates);
                } else {
                    rect = locate::_get_rect_for_text_match_index(page.locator, value, n, pattern.type);
                    if (!rect && pattern.type == TYPE_NUMERO_RUOLO) {
                        const QString number = numero_ruolo_number(value);
                        if (!number.isEmpty())
                            rect = locate::_get_rect_for_text_match_index(page.locator, number, n, pattern.type);
                    }
                }
                add_occurrence(key, {page.index, int(match.capturedStart(0)), int(match.capturedEnd(0)), rect});
                ++n;
            }
        }
    }

    void word_pass(Page& page)
    {
        const bool names_on = sources_.options.is_enabled(TYPE_NOME_DIZIONARIO);
        const bool surnames_on = sources_.options.is_enabled(TYPE_COGNOME_DIZIONARIO);
        if (!names_on && !surnames_on)
            return;
        const QSet<QString>& acronyms = sources_.dictionaries.common_acronyms();
        QRegularExpressionMatchIterator words = word_pattern().globalMatch(page.text);
        while (words.hasNext()) {
            const QString word = words.next().captured(0);
            const qsizetype length = char_count(word);
            if (length < 3)
                continue;
            if (!sources_.blacklist.contains(word)) {
                const bool all_capitals = length >= 5 && locate::is_all_capitals(word);
                const bool capitalised = locate::is_capitalised(word);
                if (sources_.whitelist.contains(word) || (!all_capitals && !capitalised) ||
                    (all_capitals && acronyms.contains(word.toUpper())))
                    continue;
            }
            if (names_on && sources_.dictionaries.is_name(word))
                add_word_occurrence(page, TYPE_NOME_DIZIONARIO, word);
            if (surnames_on && sources_.dictionaries.is_surname(word))
                add_word_occurrence(page, TYPE_COGNOME_DIZIONARIO, word);
        }
    }

    void add_word_occurrence(Page& page, const QString& type, const QString& word)
    {
        const QString key = add_entity(type, word);
        int& n = page.match_index[key];
        const std::optional<PageRect> rect =
            page.scanned
                ? locate::_consume_single_rect_for_match(rect_usage_map_, page.index, key, ocr_coords(page, word))
                : locate::_get_rect_for_text_match_index(page.locator, word, n);
        // First-name and surname hits record no offsets.
        add_occurrence(key, {page.index, 0, 0, rect});
        ++n;
    }

    void company_pass(Page& page)
    {
        if (!sources_.options.is_enabled(TYPE_AZIENDA_DIZIONARIO))
            return;
        if (!companies_) {
            // Built once per run: the dictionary does not change during it.
            companies_ = std::make_unique<CompanyMatcher>(sources_.dictionaries.companies_sorted_by_length());
        }
        if (companies_->empty())
            return;
        for (const CompanyHit& hit : companies_->find_hits(page.text)) {
            const QString value = page.text.mid(hit.start, hit.end - hit.start);
            const QString key = add_entity(TYPE_AZIENDA_DIZIONARIO, value);
            const std::vector<PageRect> candidates =
                page.scanned ? ocr_coords(page, value) : locate::text_search_candidates(page.locator, value);
            const std::optional<PageRect> rect =
                locate::_consume_single_rect_for_match(rect_usage_map_, page.index, key, candidates);
            add_occurrence(key, {page.index, int(hit.start), int(hit.end), rect});
        }
    }

    const std::vector<PageRect>& ocr_coords(Page& page, const QString& value)
    {
        auto found = page.ocr_coords.find(value);
        if (found == page.ocr_coords.end())
            found = page.ocr_coords.insert(value, locate::find_entity_coords_in_ocr(value, page.ocr));
        return *found;
    }

    QString add_entity(const QString& type, const QString& value)
    {
        const QString key = entity_key(type, value);
        if (!state_.found_entities.contains(key)) {
            state_.found_entities.insert_or_assign(key, EntityData{type, value, {}});
            state_.anonymization_flags.insert_or_assign(key, true);
        }
        return key;
    }

    void add_occurrence(const QString& key, const EntityOccurrence& occurrence)
    {
        state_.found_entities.find(key)->occurrences.push_back(occurrence);
    }

    DocumentState& state_;
    PdfDocument* document_;
    const DetectionSources& sources_;
    RectUsageMap rect_usage_map_;
    std::unique_ptr<CompanyMatcher> companies_;
};

}  // namespace

DetectionSummary identify_entities(DocumentState& state, PdfDocument* document, const DetectionSources& sources)
{
    Detection(state, document, sources).run();

    DetectionSummary summary;
    summary.pages = int(state.page_texts.size());
    summary.entities = int(state.found_entities.size());
    for (const auto& [key, entity] : state.found_entities) {
        summary.occurrences += entity.count();
        for (const EntityOccurrence& occurrence : entity.occurrences)
            summary.located += occurrence.rect ? 1 : 0;
    }
    qInfo().noquote() << QStringLiteral(
                             "Rilevamento completato: %1 entità, %2 occorrenze (%3 localizzate) in %4 pagine")
                             .arg(summary.entities)
                             .arg(summary.occurrences)
                             .arg(summary.located)
                             .arg(summary.pages);
    return summary;
}

}  // namespace celanto

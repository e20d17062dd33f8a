#pragma once

// Locating: each occurrence of an entity gets its rectangle in page space.
// Text-layer pages are read through the PDF layer (word boxes, text search,
// text inside a rectangle); scanned pages through their OCR word table.
// Candidate lists come in reading order; an occurrence takes either the n-th
// candidate (by position) or the next one not yet handed out (by
// consumption). The operations keep no state; a LocatorPage and a
// RectUsageMap belong to one thread at a time. A PageLocator holds them for
// one page of a detection run.

#include "document/pdf_document.h"
#include "document/records.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace celanto {

// (page index, entity key) → how many candidates were already handed out.
using RectUsageMap = QHash<QPair<int, QString>, int>;

// One page of the open document as the locating operations ask about it.
// Everything is read at most once and kept while the object lives: the
// structured text (for reading, and for search only when the page has a
// hyphenated line end), the words, each search result and each
// text-inside-a-rectangle. Build one per page and per detection run (or
// manual-entity search) and drop it afterwards.
//
// A failure to read the words or the text inside a rectangle counts as an
// empty result (and is logged once); a failure of the text search is thrown
// as PdfError. With no document every answer is empty.
class LocatorPage {
public:
    LocatorPage(PdfDocument* document, int page);
    LocatorPage(const LocatorPage&) = delete;
    LocatorPage& operator=(const LocatorPage&) = delete;

    int page() const { return page_; }
    const std::vector<PdfWord>& words();
    // Boxes of the words that equal the text once trimmed and stripped of
    // punctuation, in word order.
    std::vector<PageRect> word_boxes(const QString& stripped_text);
    // The words as docket-number tokens (normalised, empty ones left out).
    struct Token {
        QString text;
        PageRect box;
    };
    const std::vector<Token>& numero_ruolo_tokens();
    // One rectangle per line of every hit, hits in page order.
    const std::vector<PageRect>& search(const QString& needle);
    // The same hits, each with its rectangles (one per line it touches).
    const std::vector<SearchHit>& grouped_search(const QString& needle);
    QString text_in_rect(const PageRect& rect);

    // Where each word stands in page_text, when page_text is the words
    // joined by single spaces (as the analysis makes a text-layer page's
    // text); empty when it is not. Kept for the last page_text asked about.
    struct WordSpan {
        qsizetype start;
        qsizetype end;
        PageRect box;
    };
    const std::vector<WordSpan>& word_spans(const QString& page_text);

    // Memo tables of the locating operations, keyed by their arguments.
    QHash<QString, std::vector<PageRect>> single_word_rects;
    QHash<QString, std::vector<PageRect>> numero_ruolo_matches;
    QHash<QString, std::vector<PageRect>> text_match_candidates;

private:
    const StructuredText* reading();
    const StructuredText* searchable();

    PdfDocument* document_;
    int page_;
    std::optional<StructuredText> reading_;
    bool reading_failed_ = false;
    std::optional<StructuredText> search_;
    const StructuredText* searchable_ = nullptr;  // search_ or reading_
    std::optional<std::vector<PdfWord>> words_;
    std::optional<QHash<QString, std::vector<PageRect>>> word_index_;
    std::optional<std::vector<Token>> numero_ruolo_tokens_;
    std::optional<std::vector<WordSpan>> word_spans_;
    QString word_spans_text_;
    // Node-based, so a returned reference survives later insertions.
    std::unordered_map<QString, std::vector<PageRect>> searches_;
    std::unordered_map<QString, std::vector<SearchHit>> grouped_searches_;
    std::map<std::array<double, 4>, QString> texts_in_rects_;
};

struct TextBreaks;

// Locating the finds of one page in a detection run: the page's text search
// and words, its OCR word table, and how many candidates each entity has
// already been handed on it (this page's part of rect_usage_map). The page is
// scanned when its word table is a real OCR reading; every other page is
// located through its text layer. One object per page, used by one thread.
class PageLocator {
public:
    PageLocator(PdfDocument* document, int page, const QString& text, const OcrData* ocr);
    PageLocator(const PageLocator&) = delete;
    PageLocator& operator=(const PageLocator&) = delete;

    bool scanned() const { return scanned_; }

    // A pattern match, the n-th of its entity on the page. fallback (the
    // number of a docket number) is tried when the value is not found.
    std::optional<PageRect> pattern_match(const QString& key, const QString& value, int n, const QString& type,
                                          const QString& fallback);
    // A first name or surname of the word pass, the n-th of its entity.
    std::optional<PageRect> dictionary_word(const QString& key, const QString& word, int n);
    // A company of the dictionary: its next candidate not yet handed out.
    std::optional<PageRect> company(const QString& key, const QString& value);
    // A find with offsets in the page text (a blacklist entry), the n-th of
    // its entity: by where it stands in the page text.
    void text_span(const QString& key, const QString& value, int n, EntityOccurrence& occurrence);
    // A find of the extended layer; grouped: an identifier in groups, whose
    // words are located whole, also across a hyphen at a line end.
    void extended_find(const QString& key, const QString& value, int n, bool grouped, EntityOccurrence& occurrence);
    // The further lines of a value broken over a line end, whose first line
    // the occurrence's rectangle is.
    void add_further_lines(const QString& value, EntityOccurrence& occurrence);
    // Where the page's words stand apart, from the boxes of its word table.
    TextBreaks text_breaks();

private:
    struct OcrSpan {
        qsizetype start;  // in the page text
        qsizetype end;
        PageRect box;
    };

    void locate_on_text_page(const QString& value, int n, EntityOccurrence& occurrence);
    void locate_on_scanned_page(const QString& key, EntityOccurrence& occurrence);
    bool locate_by_words(EntityOccurrence& occurrence);
    void locate_hyphenated(const QString& value, int n, EntityOccurrence& occurrence);
    const std::vector<qsizetype>& needle_starts(const QString& needle);
    const std::vector<OcrSpan>& ocr_spans();
    const std::vector<PageRect>& ocr_coords(const QString& value);
    static std::vector<PageRect> line_boxes(const std::vector<OcrSpan>& spans, const EntityOccurrence& occurrence);

    int index_;
    const QString& text_;
    LocatorPage page_;
    const OcrData* ocr_;
    bool scanned_;
    RectUsageMap rect_usage_;
    QHash<QString, std::vector<PageRect>> ocr_coords_;
    QHash<QString, std::vector<qsizetype>> needle_starts_;
    std::optional<std::vector<OcrSpan>> ocr_spans_;
};

namespace locate {

// Characters, not UTF-16 units: a surrogate pair counts once.
qsizetype char_count(const QString& text);

// Removes from both ends every character of the punctuation set (space, tab,
// CR, LF, , . ; : ! ? ' " “ ” ‘ ’ ( ) [ ] { } < > « »). Inner ones stay.
QString _strip_punctuation(const QString& word);

// Keeps the first of the rectangles whose coordinates agree to three decimals.
std::vector<PageRect> _dedupe_rects(const std::vector<PageRect>& rects);
// Deduplicated, then stably sorted by (top, left, bottom, right) to three
// decimals.
std::vector<PageRect> _sort_rects_reading_order(const std::vector<PageRect>& rects);

// Text-search hits of text, then of text followed by , . ; : ! ? in turn;
// concatenated, neither sorted nor deduplicated.
std::vector<PageRect> _search_with_punctuation(LocatorPage& page, const QString& text);

// Boxes of the page words that equal the value exactly (case included) once
// trimmed and stripped of punctuation; reading order. Empty for a value with
// a space.
std::vector<PageRect> single_word_rects_case_sensitive(LocatorPage& page, const QString& text_value);

// Trimmed, stripped of punctuation, without full stops, upper case.
QString normalize_numero_ruolo_token(const QString& token);

// A docket number found in the page words however the PDF split or joined
// its parts; the match_index_on_page-th match in reading order.
std::optional<PageRect> numero_ruolo_rect_from_words(LocatorPage& page, const QString& entity_value,
                                                          int match_index_on_page = 0);

// The n-th occurrence (0-based) of a value on a text-layer page: for a
// docket number the n-th match in the words, else the n-th word equal to the
// value, else the n-th of text_search_candidates.
std::optional<PageRect> _get_rect_for_text_match_index(LocatorPage& page, const QString& text_value,
                                                       int match_index_on_page, const QString& entity_type = QString());

// The rectangles of a value on a text-layer page as candidates for its
// occurrences, in reading order: the text-search hits of the value with and
// without a following punctuation mark, one per occurrence (the wider when
// both start at the same place), and of those only the ones whose text is
// the value (maybe followed by , . ; : ! ?) unless none is.
std::vector<PageRect> text_search_candidates(LocatorPage& page, const QString& text_value);

// The text-search hits of a value on a text-layer page, each with one
// rectangle per line it touches, in page order: one hit per occurrence even
// when some run over a line end. Only the hits that read as the value (case
// included, any white space between its words, maybe followed by , . ; : ! ?)
// unless none does.
std::vector<SearchHit> text_search_hits(LocatorPage& page, const QString& text_value);

// The boxes of a run of words, one per line: a word not right of the one
// before, or below it, starts a line.
std::vector<PageRect> boxes_by_line(const std::vector<PageRect>& words);

// The boxes of the page words that [start, end) of page_text touches, one per
// line, when page_text is the page's words joined by single spaces; empty
// when it is not, or when the span touches no word. An identifier in groups,
// broken at a line end or spelt letter by letter is found this way whole,
// where a search of it as written may miss it or cut it into a box per glyph.
std::vector<PageRect> word_run_boxes(LocatorPage& page, const QString& page_text, qsizetype start, qsizetype end);

// The next candidate in reading order not yet handed out for this entity on
// this page; the usage entry advances also when there is none.
std::optional<PageRect> _consume_single_rect_for_match(RectUsageMap& rect_usage_map, int page_num,
                                                       const QString& entity_key, const std::vector<PageRect>& rects);

// The value as consecutive words of the OCR word table (either form); empty
// rows are passed over, words and rows compared without punctuation at their
// ends. Falls back to the fuzzy search for a single word that is neither all
// capitals nor capitalised.
std::vector<PageRect> find_entity_coords_in_ocr(const QString& entity_value, const OcrData* ocr_data);

// Every row whose word, stripped of punctuation, is at least threshold
// similar to the value (both lower case), in table order.
std::vector<PageRect> find_entity_coords_fuzzy(const QString& entity_value, const OcrData* ocr_data,
                                               double threshold = 0.8);

// Ratcliff/Obershelp similarity 2·M/T over code points, blocks chosen
// earliest in a, then earliest in b; 1 for two empty strings.
double similarity_ratio(const QString& a, const QString& b);

// Letter-case shapes shared with detection: at least one cased letter and no
// lower-case letter; first character upper case and the rest with at least
// one cased letter and no upper-case letter.
bool is_all_capitals(const QString& text);
bool is_capitalised(const QString& text);

}  // namespace locate

}  // namespace celanto

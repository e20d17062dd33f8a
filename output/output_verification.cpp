/*
 * Runs detection again on pages that were read back and keeps what the review did not leave
 * visible. Vector pages are read through their words and content strings, picture pages through
 * OCR. Either reading fills a temporary DocumentState, identify_entities searches it, and
 * ReviewDecisions, built from the original state, filters the finds. In the maps returned, the
 * presence of a page is the finding and its areas may be empty, so callers must test for the page
 * and not for rectangles. The last function takes the OCR path for a single page and returns just
 * its areas.
 */
#include "output/output_verification.h"

#include "document/analysis.h"
#include "document/ocr_words.h"
#include "document/pdf_document.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace celanto {

// Punctuation, spaces and case drop out, so "Rossi, Mario" and "ROSSI MARIO" both become
// "rossimario".
QString letters_and_digits(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

ReviewDecisions::ReviewDecisions(const DocumentState& original) : state_(original)
{
    for (const auto& [key, entity] : original.found_entities) {
        // A key without a flag counts as ticked, so only an explicit false leaves a value visible.
        if (!original.anonymization_flags.value(key, true))
            unticked_values_.insert(letters_and_digits(entity.value));
    }
    // A value made of punctuation alone reduces to the empty string. Kept in the set, it would
    // allow every other value of that sort.
    unticked_values_.remove(QString());
}

bool ReviewDecisions::allows(const DocumentState& found, const QString& key, const EntityData& entity) const
{
    // The review's own flag has to be asked first: a ticked key is refused here even when its
    // value equals that of an unticked one.
    const bool* flag = state_.anonymization_flags.find(key);
    if (flag)
        return !*flag;
    if (!found.anonymization_flags.value(key, true))
        return true;
    // This serves a key the review never had: if it left "Rossi Mario" visible, a find of "ROSSI
    // MARIO" under another key passes.
    return unticked_values_.contains(letters_and_digits(entity.value));
}

namespace {

// Upper case without white space: strings of the content are compared with
// the page's words however the words were spaced.
QString squeezed(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c.toUpper();
    }
    return out;
}

struct ReadBack {
    int page = 0;
    QString text;
    OcrWordTable words;
    QStringList extra_strings;  // content strings the words do not hold
};

ReadBack read_page_back(PdfDocument& copy, int page)
{
    ReadBack reading;
    reading.page = page;
    const StructuredText text = copy.structured_text(page, TextPurpose::Everything);
    reading.words = ocr::table_from_words(text.words());
    // The text is built from the same table that is handed to detection, so both hold the same
    // words.
    reading.text = ocr::_build_page_text_from_ocr(reading.words);
    const QString squeezed_text = squeezed(reading.text);
    for (const QString& string : copy.content_strings(page)) {
        const QString squeezed_string = squeezed(string);
        if (!squeezed_string.isEmpty() && !squeezed_text.contains(squeezed_string))
            reading.extra_strings << string;
    }
    return reading;
}

// Counts an occurrence's page whether or not it has a rectangle, which lets find_leftovers pick
// its pages before anything is placed.
std::set<int> pages_with_findings(const DocumentState& found, const ReviewDecisions& review)
{
    std::set<int> pages;
    for (const auto& [key, entity] : found.found_entities) {
        if (review.allows(found, key, entity))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences)
            pages.insert(occurrence.page);
    }
    return pages;
}

void add_findings(const DocumentState& found, const ReviewDecisions& review, VerificationFindings& findings)
{
    for (const auto& [key, entity] : found.found_entities) {
        if (review.allows(found, key, entity))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            // Taking the reference already creates the page's entry, so an occurrence without a
            // rectangle still reports its page.
            std::vector<PageRect>& areas = findings[occurrence.page];
            if (occurrence.rect) {
                areas.push_back(*occurrence.rect);
                areas.insert(areas.end(), occurrence.more_rects.begin(), occurrence.more_rects.end());
            }
        }
    }
}

}  // namespace

VerificationFindings find_leftovers(const QByteArray& copy_pdf, const QString& name, const std::vector<int>& pages,
                                    const DocumentState& original, const DetectionSources& sources)
{
    VerificationFindings findings;
    if (pages.empty())
        return findings;
    // Two readings of each page: its words, and the strings of its content
    // that the words do not already hold (replacement texts, text no font
    // maps). Detection runs first without placing anything, which is the
    // costly part; only pages with a finding are read again to place it.
    DocumentState words;
    // The strings have no word boxes, so they are kept in a state of their own, apart from the
    // text that can be placed.
    DocumentState strings;
    const std::unique_ptr<PdfDocument> copy = PdfDocument::open_bytes(copy_pdf, name);
    for (const int page : pages) {
        ReadBack reading = read_page_back(*copy, page);
        if (!reading.extra_strings.isEmpty())
            strings.page_texts[reading.page] = reading.extra_strings.join(QLatin1Char(' '));
        words.page_texts[reading.page] = std::move(reading.text);
        words.page_ocr_data[reading.page] = std::move(reading.words);
    }
    identify_entities(words, nullptr, sources);
    if (!strings.page_texts.empty())
        identify_entities(strings, nullptr, sources);
    const ReviewDecisions review(original);
    const std::set<int> found_on = pages_with_findings(words, review);
    const std::set<int> strings_on = pages_with_findings(strings, review);
    if (found_on.empty() && strings_on.empty())
        return findings;

    // Where the words' findings are, for the boxes of the page's picture.
    DocumentState located;
    // Only pages with a finding in their words go through the second detection. If page 3 has one
    // in its words and page 5 one in its strings, only 3 is copied here, and the result holds 3
    // with its areas and 5 with none.
    for (const int page : found_on) {
        located.page_texts[page] = words.page_texts[page];
        located.page_ocr_data[page] = words.page_ocr_data[page];
    }
    if (!located.page_texts.empty())
        identify_entities(located, copy.get(), sources);
    add_findings(located, review, findings);
    // A finding that could not be placed still makes its page a picture.
    for (const int page : found_on)
        findings[page];
    // A find in the strings has no position, so its page keeps the areas its words gave, if there
    // are any.
    for (const int page : strings_on)
        findings[page];
    return findings;
}

VerificationFindings find_picture_leftovers(PdfDocument& copy, const std::vector<int>& pages,
                                            const DocumentState& original, const DetectionSources& sources,
                                            const TesseractSettings& settings, int workers)
{
    VerificationFindings findings;
    if (pages.empty())
        return findings;
    const TesseractRunner tesseract(settings);
    // Each worker takes the next page; the engine runs are what costs.
    std::vector<OcrWordTable> tables(pages.size());
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto work = [&] {
        for (size_t i = next++; i < pages.size(); i = next++) {
            try {
                const int page = pages[i];
                const double scale =
                    scale_within_budget(copy.page_bounds(page), settings.pixels_per_point, OCR_PIXEL_BUDGET);
                tables[i] = tesseract.recognise(copy.render(page, scale), scale);
            } catch (...) {
                // An exception that left a thread's function would end the program, so the first
                // one is kept under the lock and thrown again after the joins.
                const std::lock_guard<std::mutex> lock(failure_mutex);
                if (!failure)
                    failure = std::current_exception();
                // Moving the counter to the end stops the workers from drawing further pages;
                // those already begun still finish.
                next = pages.size();
            }
        }
    };
    std::vector<std::thread> threads;
    // The early return for an empty list guarantees an upper bound of at least 1, which clamp
    // needs.
    const int count = std::clamp(workers, 1, int(pages.size()));
    // The loop starts at 1 because the calling thread works too: with 4 workers and 3 pages the
    // count is 3, two new threads and this one.
    for (int i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    // After the joins no worker is left, so the failure and the tables can be read without a lock.
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);

    DocumentState read;
    for (size_t i = 0; i < pages.size(); ++i) {
        read.page_texts[pages[i]] = ocr::_build_page_text_from_ocr(tables[i]);
        read.page_ocr_data[pages[i]] = std::move(tables[i]);
    }
    identify_entities(read, nullptr, sources);
    const ReviewDecisions review(original);
    add_findings(read, review, findings);
    for (const int page : pages_with_findings(read, review))
        findings[page];
    return findings;
}

std::vector<PageRect> locate_by_ocr(PdfDocument& document, int page, const DocumentState& original,
                                    const DetectionSources& sources, const TesseractRunner& tesseract)
{
    const double scale = scale_within_budget(document.page_bounds(page), OCR_SCALE, OCR_PIXEL_BUDGET);
    OcrWordTable table = tesseract.recognise(document.render(page, scale), scale);
    DocumentState read;
    read.page_texts[page] = ocr::_build_page_text_from_ocr(table);
    read.page_ocr_data[page] = std::move(table);
    identify_entities(read, nullptr, sources);
    VerificationFindings found;
    add_findings(read, ReviewDecisions(original), found);
    // When nothing was found the lookup creates an empty entry, so the caller gets an empty list.
    return found[page];
}

}  // namespace celanto

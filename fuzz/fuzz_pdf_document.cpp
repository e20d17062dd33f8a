// A PDF from outside, as opening and analysing it reads it: the loader and
// its limits, the first pages' text (plain, words, search, text inside a
// rectangle, with the correction of broken font metrics), the word tables
// the analysis hands on, and one small picture of the first page in the page
// view's cache and composition.

#include "fuzz/fuzz_support.h"

#include "base/environment.h"
#include "document/analysis.h"
#include "document/document_loader.h"
#include "document/extracted_text.h"
#include "document/ocr_words.h"
#include "document/page_cache.h"
#include "document/page_view.h"

#include <algorithm>
#include <cmath>

using namespace celanto;
using celanto::fuzz::check;

namespace {

// A hostile file may claim a thousand huge pages: the fuzzer reads a few and
// draws one small picture, so that it spends its time in the reading code
// rather than waiting on MuPDF's drawing.
constexpr int PAGES_READ = 3;
constexpr qint64 PICTURE_PIXELS = 100'000;
constexpr int WORDS_FOLLOWED = 40;

// Whether needle's characters occur in text in the same order.
bool is_subsequence(const QString& needle, const QString& text)
{
    qsizetype at = 0;
    for (const QChar c : needle) {
        at = text.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// What text_in_rect makes of a word's characters.
QString as_rect_text(QString word)
{
    for (QChar& c : word)
        if (c.unicode() < 0x20)
            c = QChar(0xFFFD);
    return word;
}

void check_table(const OcrData& data)
{
    const int n = ocr::_ocr_len(data);
    for (int i = 0; i < n; ++i) {
        (void)ocr::_ocr_word(data, i);
        (void)ocr::_ocr_rect_index(data, i);
    }
}

// One page as the analysis reads its text layer, and then as detection asks
// about it. Throws PdfError for what MuPDF cannot read.
void read_page_text(PdfDocument& document, int page, DocumentState& state, std::vector<PdfWord>& words)
{
    const PageRect bounds = document.page_bounds(page);
    if (document.page_content(page).blank) {
        state.read_pages[page] = PageSource::Blank;
        return;
    }
    StructuredText text = document.structured_text(page, TextPurpose::Reading);
    const QString plain = text.plain_text();
    (void)text.looks_unreadable();
    (void)text.has_hyphenated_line_end();
    words = text.words();

    for (const PdfWord& word : words) {
        check(!word.text.isEmpty() && !word.box.is_empty(), "a word without text or box");
        check(!word.text.contains(QLatin1Char(' ')), "a space inside a word");
    }
    // Every character of a word lies inside the word's box.
    for (size_t i = 0; i < words.size() && i < size_t(WORDS_FOLLOWED); ++i) {
        const PdfWord& word = words[i];
        check(is_subsequence(as_rect_text(word.text), text.text_in_rect(word.box)),
              "a word's characters missing from the text inside its box");
    }
    (void)text.text_in_rect(bounds);

    const OcrWordTable table = ocr::table_from_words(words);
    check(table.text.size() == qsizetype(words.size()), "a word table of another length");
    const CompactOcr compact = ocr::_compact_ocr(table);
    check_table(table);
    check_table(compact);
    check(ocr::_build_page_text_from_ocr(table) == ocr::_build_page_text_from_ocr(compact),
          "the compact form reads as another page text");
    state.page_texts[page] = ocr::_build_page_text_from_ocr(table);
    state.page_ocr_data[page] = compact;
    state.read_pages[page] = PageSource::TextLayer;

    // Detection takes the kept reading text, then searches the search text.
    document.keep_reading_text(page, std::move(text));
    const std::optional<StructuredText> kept = document.take_kept_reading_text(page);
    check(kept && kept->plain_text() == plain, "the kept reading text changed");
    const StructuredText search_text = document.structured_text(page, TextPurpose::Search);
    for (size_t i = 0; i < words.size() && i < size_t(WORDS_FOLLOWED); i += 7)
        (void)search_text.search(words[i].text);
}

// The first page as the page view shows it: drawn small, cached, and
// composed with the located occurrences of the page's words.
void show_page(PdfDocument& document, const std::vector<PdfWord>& words)
{
    const PageRect bounds = document.page_bounds(0);
    const double scale = scale_within_budget(bounds, 1.0, PICTURE_PIXELS);
    check(scale >= 0 && scale <= 1.0, "a scale outside [0, asked]");
    if (!(scale > 0))
        return;
    PageImageCache cache(qsizetype(PICTURE_PIXELS) * 3);
    const QImage& cached = cache.insert(0, document.render(0, scale));
    check(qint64(cached.width()) * cached.height() <= PICTURE_PIXELS, "a picture larger than its budget");
    if (cached.isNull())
        return;

    EntityMap entities;
    FlagMap flags;
    EntityData entity{QStringLiteral("NOME"), QStringLiteral("parola"), {}};
    for (size_t i = 0; i < words.size() && i < size_t(WORDS_FOLLOWED); ++i)
        entity.occurrences.emplace_back(0, 0, 0, words[i].box);
    const QString key = entity_key(entity.type, entity.value);
    entities.insert_or_assign(key, entity);
    flags.insert_or_assign(key, true);
    const std::vector<Rectangle> rectangles{{2, 2, 20, 12, 0}};
    (void)compose_page(cached, 1.0, scale, 0, rectangles, entities, flags);
    (void)compose_page(cached, 0.5, scale * 0.5, 0, rectangles, entities, flags);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch_folder() + QStringLiteral("/document.pdf");
    fuzz::write_file(path, QByteArrayView(data, qsizetype(size)));

    LoadOutcome outcome = open_checked_pdf(path);
    if (!outcome.document) {
        check(outcome.refusal && !outcome.refusal->title.isEmpty() && !outcome.refusal->message.isEmpty(),
              "a document neither opened nor refused with a message");
        return 0;
    }
    check(outcome.page_count >= 1 && outcome.page_count <= MAX_PAGES, "an accepted page count outside the limits");
    PdfDocument& document = *outcome.document;

    DocumentState state;
    std::vector<PdfWord> first_page_words;
    const int pages = std::min(outcome.page_count, PAGES_READ);
    for (int page = 0; page < pages; ++page) {
        std::vector<PdfWord> words;
        try {
            read_page_text(document, page, state, words);
        } catch (const PdfError& failure) {
            state.unread_reasons[page] = unread_reason_of(failure);
        }
        if (page == 0)
            first_page_words = std::move(words);
    }
    document.drop_kept_texts();
    try {
        show_page(document, first_page_words);
    } catch (const PdfError&) {
        // A page MuPDF cannot draw, or one too large: refused, as in the view.
    }

    const QString text = extracted_text(state.page_texts);
    if (!first_page_words.empty()) {
        const QString& term = first_page_words.front().text;
        for (const auto& [start, length] : find_highlights(text, term))
            check(start >= 0 && length == term.size() && start + length <= text.size(), "a highlight outside the text");
    }
    (void)unread_pages_text(unread_pages(state, pages));
    return 0;
}

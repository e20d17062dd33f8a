#include "review/output_verification.h"

#include "document/ocr_words.h"
#include "document/pdf_document.h"

#include <QStringList>

namespace celanto {

namespace {

// An entity stays allowed on a vector page only when the user unticked it.
bool left_visible_by_user(const DocumentState& original, const QString& key)
{
    const bool* flag = original.anonymization_flags.find(key);
    return flag && !*flag;
}

void add_findings(const DocumentState& found, const DocumentState& original, VerificationFindings& findings)
{
    for (const auto& [key, entity] : found.found_entities) {
        if (left_visible_by_user(original, key))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            std::vector<PageRect>& areas = findings[occurrence.page];
            if (occurrence.rect) {
                areas.push_back(*occurrence.rect);
                areas.insert(areas.end(), occurrence.more_rects.begin(), occurrence.more_rects.end());
            }
        }
    }
}

}  // namespace

VerificationFindings find_leftovers(PdfDocument& copy, const std::vector<int>& pages, const DocumentState& original,
                                    const DetectionSources& sources)
{
    VerificationFindings findings;
    if (pages.empty())
        return findings;
    // Two readings: the words with their places, located on the copy, and
    // the strings of the content, which may hold text no reader draws.
    DocumentState words;
    DocumentState strings;
    for (const int page : pages) {
        const StructuredText text = copy.structured_text(page, TextPurpose::Everything);
        OcrWordTable table = ocr::table_from_words(text.words());
        words.page_texts[page] = ocr::_build_page_text_from_ocr(table);
        words.page_ocr_data[page] = std::move(table);
        strings.page_texts[page] = copy.content_strings(page).join(QLatin1Char(' '));
    }
    identify_entities(words, &copy, sources);
    identify_entities(strings, nullptr, sources);
    add_findings(words, original, findings);
    add_findings(strings, original, findings);
    return findings;
}

}  // namespace celanto

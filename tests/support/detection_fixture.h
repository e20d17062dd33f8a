#pragma once

// What the detection tests share: word lists and dictionaries written to a
// temporary folder, PDFs written by the tests and read through the PDF layer,
// and document states built from them as the analysis would build them.

#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/entity_detector.h"
#include "detection/entity_patterns.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/pdf_document.h"
#include "document/records.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace celanto::test {

struct WordLists {
    QStringList whitelist;
    QStringList blacklist;
    QStringList names;
    QStringList surnames;
    QStringList companies;
    QStringList ordinary_words = {};
};

// Managers over files in a temporary folder, the catalogue and the options
// (defaults unless changed, except that the extended layer starts off).
class DetectionFixture {
public:
    explicit DetectionFixture(const WordLists& lists);

    DetectionSummary run(DocumentState& state, PdfDocument* document);
    DetectionSources sources() const { return {patterns, *options, *whitelist, *blacklist, *dictionaries}; }

    QTemporaryDir dir;
    EntityPatterns patterns;
    std::unique_ptr<AnonymizationOptions> options;
    std::unique_ptr<WhitelistManager> whitelist;
    std::unique_ptr<BlacklistManager> blacklist;
    std::unique_ptr<NamesDictionaryManager> dictionaries;
};

// A one-page PDF, each line of text at its own baseline (Helvetica 12 pt,
// left margin 72 pt, lines 20 pt apart from y = 100), opened through the PDF
// layer.
std::unique_ptr<PdfDocument> open_lines_pdf(const QString& name, const QStringList& lines);

// Stores page's word table (conf 100) and page text as a text-layer analysis
// would.
void add_text_layer_page(DocumentState& state, PdfDocument& document, int page);

// A scanned page's word table as Tesseract returns it: a structural row
// (empty text, conf -1) and then one row per word in OCR pixels, each word
// 40 px high on its own line position given by the caller.
struct OcrWord {
    QString text;
    int left;
    int top;
    int width;
    int height = 40;
    int conf = 91;
};
OcrWordTable scanned_table(const std::vector<OcrWord>& words);
void add_scanned_page(DocumentState& state, int page, const OcrWordTable& table);

// Keys of found_entities in order.
QStringList entity_keys(const DocumentState& state);

}  // namespace celanto::test

// Tesseract's TSV output as the analysis reads it: the parser, the scaling of
// boxes from a picture drawn at a lower resolution, the compact form and the
// page text built from either form.

#include "fuzz/fuzz_support.h"

#include "document/ocr_words.h"
#include "document/tesseract_runner.h"

#include <QByteArray>

#include <algorithm>

using namespace celanto;
using celanto::fuzz::check;

namespace {

// OCR_SCALE itself, and the lower resolutions a large page is drawn at.
constexpr double PICTURE_SCALES[] = {OCR_SCALE, 1.5, 0.37, 0.002, 1e-300};

// The columns are parallel, one value a row, so their lengths are compared before the loop indexes
// conf by the length of text.
void check_columns(const OcrWordTable& table)
{
    const size_t rows = size_t(table.text.size());
    check(table.left.size() == rows && table.top.size() == rows && table.width.size() == rows &&
              table.height.size() == rows && table.conf.size() == rows,
          "columns of different lengths");
    for (size_t i = 0; i < rows; ++i) {
        check(table.conf[i] != TEXT_LAYER_CONF, "an OCR row with the text layer's confidence");
        // An empty text is allowed in a row; one made only of white space is not.
        check(table.text[qsizetype(i)].isEmpty() || !table.text[qsizetype(i)].trimmed().isEmpty(),
              "a blank word kept as text");
    }
}

// Holds for the parsed table and for each scaled one: dropping rows for the compact form must not
// change the page text.
void check_forms_agree(const OcrWordTable& table)
{
    const CompactOcr compact = ocr::_compact_ocr(table);
    for (const CompactOcrWord& word : compact)
        check(!word.text.isEmpty() && word.conf > 0, "a compact word without text or confidence");
    check(ocr::_build_page_text_from_ocr(table) == ocr::_build_page_text_from_ocr(compact),
          "the compact form reads as another page text");
    // OcrData takes either form, so the same calls run on both. The compact form may be shorter,
    // as it holds no row without text or with a confidence of 0 or less, hence a length asked for
    // each form.
    const OcrData forms[] = {table, compact};
    for (const OcrData& form : forms) {
        const int n = ocr::_ocr_len(form);
        // The results are dropped: the calls are made to run the accessors at each valid index.
        for (int i = 0; i < n; ++i) {
            (void)ocr::_ocr_word(form, i);
            (void)ocr::_ocr_rect_index(form, i);
        }
        (void)ocr::_is_real_ocr_page(&form);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray tsv(reinterpret_cast<const char*>(data), qsizetype(size));
    const OcrWordTable table = ocr::parse_tesseract_tsv(tsv);
    check_columns(table);
    check_forms_agree(table);

    for (const double scale : PICTURE_SCALES) {
        const OcrWordTable scaled = table_from_tesseract_tsv(tsv, scale);
        // Scaling may touch only the boxes, whatever the scale.
        check(scaled.text == table.text && scaled.conf == table.conf, "scaling changed words or confidences");
        // Exact comparison of doubles works here because the array holds the constant itself, not
        // a computed value.
        if (scale == OCR_SCALE) {
            check(scaled == table, "the table at OCR_SCALE was scaled");
        } else {
            // Even 1e-300, where a ratio to OCR_SCALE becomes huge, must leave width and height at
            // 0 or more; left and top are not tested.
            const auto not_negative = [](int v) { return v >= 0; };
            check(std::all_of(scaled.width.begin(), scaled.width.end(), not_negative) &&
                      std::all_of(scaled.height.begin(), scaled.height.end(), not_negative),
                  "a negative extent after scaling");
        }
        check_forms_agree(scaled);
    }
    return 0;
}

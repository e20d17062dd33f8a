#pragma once

// Building and reading a page's words: the text-layer table, Tesseract's TSV,
// the compact form, the page text, and the accessors every reader uses.

#include "document/pdf_document.h"
#include "document/records.h"

#include <QByteArray>

namespace celanto::ocr {

// Pages whose trimmed plain text is shorter than this are read by OCR.
inline constexpr int MIN_TEXT_LAYER_CHARS = 50;

// Text-layer words as a table: edges truncated toward zero, conf 100.
OcrWordTable table_from_words(const std::vector<PdfWord>& words);

// Appends the rows of more to table, each with its box and confidence as
// they are: a table may hold text-layer rows and Tesseract's side by side.
void append_rows(OcrWordTable& table, const OcrWordTable& more);

// Every row of Tesseract's TSV output, structural rows included. Numbers that
// cannot be read count as 0; confidences are truncated toward zero, and a
// confidence of 100 is stored as 99 so that 100 keeps meaning "page points".
OcrWordTable parse_tesseract_tsv(const QByteArray& tsv);

// True when the bytes are a whole word table as Tesseract prints it: the
// heading, then at least the page's row, every row of twelve fields whose
// first eleven are numbers and every line ended. An engine that stopped
// halfway or printed something else fails this: its page was not read, and
// must not pass for a page without words.
bool is_whole_tesseract_tsv(const QByteArray& tsv);

QString _build_page_text_from_ocr(const OcrData& ocr);
CompactOcr _compact_ocr(const OcrWordTable& table);

bool ocr_is_compact(const OcrData& ocr);
int _ocr_len(const OcrData& ocr);
QString _ocr_word(const OcrData& ocr, int i);
PageRect _ocr_rect_index(const OcrData& ocr, int i);
// True only for a page really read by OCR: some confidence other than 100.
bool _is_real_ocr_page(const OcrData* ocr);

}  // namespace celanto::ocr

// What reading a page's drawing costs, as ratios measured in one run:
//  1. a typed text-layer document (one font, no pictures): every page read
//     with the drawing against the text layer alone, one page at a time,
//     the best of three passes each way;
//  2. a typed page with a picture of a name on it: the page read with its
//     drawing against the text layer alone, and against one engine run over
//     the whole page (what a scanned page costs).
//   build/bench/bench_drawn_ink [typed_pages]

#include "document/analysis.h"
#include "document/ink_reading.h"
#include "document/ocr_words.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/raw_pdf.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace celanto;

namespace {

test::FixturePage typed_page(int number)
{
    test::FixturePage page;
    for (int line = 0; line < 40; ++line)
        page.content += test::text_at(
            56, 60 + line * 18, 11,
            QStringLiteral("Pagina %1 riga %2: le parti convengono quanto segue, con effetto dalla data di firma.")
                .arg(number)
                .arg(line));
    return page;
}

// What a text-layer page cost before its drawing was read.
void read_text_layer(PdfDocument& doc, int page)
{
    if (doc.page_content(page).blank)
        return;
    StructuredText text = doc.structured_text(page, TextPurpose::Reading);
    if (text.plain_text().trimmed().size() < ocr::MIN_TEXT_LAYER_CHARS)
        return;
    const OcrWordTable table = ocr::table_from_words(text.words());
    Q_UNUSED(table);
    doc.keep_reading_text(page, std::move(text));
}

template <typename Read>
double seconds(Read&& read)
{
    QElapsedTimer clock;
    clock.start();
    read();
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int typed_pages = argc > 1 ? std::atoi(argv[1]) : 100;
    const TesseractRunner tesseract;

    // 1. A typed document.
    std::vector<test::FixturePage> pages;
    for (int i = 0; i < typed_pages; ++i)
        pages.push_back(typed_page(i + 1));
    auto typed = PdfDocument::open_bytes(test::build_pdf(pages), QStringLiteral("typed.pdf"));
    const auto text_pass = [&] {
        for (int page = 0; page < typed_pages; ++page)
            read_text_layer(*typed, page);
        typed->drop_kept_texts();
    };
    int drawn = 0;
    const auto drawing_pass = [&] {
        CheckedGlyphs checked;  // each pass as a new run
        drawn = 0;
        for (int page = 0; page < typed_pages; ++page)
            drawn += read_page(*typed, page, tesseract, &checked).drawn_ink ? 1 : 0;
        typed->drop_kept_texts();
    };
    // A first pass loads the fonts and warms the caches; then the best of
    // three passes each way, taken in turn.
    text_pass();
    double text_only = 1e9;
    double with_drawing = 1e9;
    for (int round = 0; round < 3; ++round) {
        text_only = std::min(text_only, seconds(text_pass));
        with_drawing = std::min(with_drawing, seconds(drawing_pass));
    }
    std::printf("typed document, %d pages: text layer %.3f s, with the drawing %.3f s, ratio %.2f (target <= 1.10)"
                ", pages read from their drawing %d\n",
                typed_pages, text_only, with_drawing, with_drawing / text_only, drawn);

    // 2. A typed page with a picture of a name.
    auto name_doc = PdfDocument::open_bytes(
        test::build_pdf({test::FixturePage{176, 30, test::text_at(4, 22, 20, QStringLiteral("Mario Rossi"), 30), 0}}),
        QStringLiteral("name.pdf"));
    const QImage picture = name_doc->render(0, 2.0).convertToFormat(QImage::Format_RGB888);
    QByteArray rgb;
    for (int y = 0; y < picture.height(); ++y)
        rgb.append(reinterpret_cast<const char*>(picture.constScanLine(y)), qsizetype(picture.width()) * 3);
    test::OnePage with_picture;
    for (int line = 0; line < 30; ++line)
        with_picture.content += test::show(56, 780 - line * 18, "Le parti convengono quanto segue, con effetto.", 11);
    with_picture.content += "q 160 0 0 30 300 200 cm /Im1 Do Q\n";
    with_picture.resources = "/XObject << /Im1 6 0 R >>";
    with_picture.extra = {test::stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width()) +
                                           " /Height " + QByteArray::number(picture.height()) +
                                           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                                       rgb.toHex() + '>')};
    auto pictured = PdfDocument::open_bytes(test::build(with_picture), QStringLiteral("picture.pdf"));
    const double page_text_only = seconds([&] { read_text_layer(*pictured, 0); });
    pictured->drop_kept_texts();
    int runs = 0;
    const double page_with_drawing = seconds([&] {
        PageInk ink;
        const std::vector<PdfWord> words = pictured->structured_text(0, TextPurpose::Reading, ink).words();
        CheckedGlyphs checked_here;
        const InkReading reading =
            read_drawn_ink(0, PageDrawing(*pictured, 0, std::move(ink)), words, tesseract, checked_here);
        runs = reading.areas_read + (reading.text_checked ? 1 : 0);
    });
    const double whole_page_ocr = seconds([&] { (void)tesseract.recognise(pictured->render(0, OCR_SCALE)); });
    std::printf("page with a picture of a name: text layer %.3f s, with the drawing %.3f s (%d engine run%s);"
                " one engine run over the whole page %.3f s, ratio %.2f\n",
                page_text_only, page_with_drawing, runs, runs == 1 ? "" : "s", whole_page_ocr,
                page_with_drawing / whole_page_ocr);
    return 0;
}

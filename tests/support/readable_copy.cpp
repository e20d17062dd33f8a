/*
 * Searches a PDF for a value in four ways and lists where it was found. The bytes are searched
 * once for the whole file; text, content strings and OCR are searched page by page, so one page
 * can add up to three places.
 */
#include "tests/support/readable_copy.h"

#include "document/analysis.h"
#include "document/pdf_document.h"
#include "document/tesseract_runner.h"
#include "tests/support/raw_pdf.h"

#include <QFile>
#include <QRegularExpression>

namespace celanto::test {

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString squeezed(const QString& text)
{
    QString out = text.toUpper();
    out.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}

QStringList places_of(const QString& path, const QString& value)
{
    QStringList places;
    const QByteArray bytes = read_file(path);
    // The byte search compares value as it stands, while the page searches squeeze what they read
    // first. "Mario Rossi" on a page therefore matches MARIOROSSI.
    const QByteArray latin = value.toLatin1();
    bool in_bytes = bytes.contains(latin);
    for (const QByteArray& stream : inflated_streams(bytes))
        in_bytes = in_bytes || stream.contains(latin);
    if (in_bytes)
        places << QStringLiteral("bytes");
    auto doc = PdfDocument::open(path);
    const TesseractRunner tesseract;
    for (int page = 0; page < doc->page_count(); ++page) {
        if (squeezed(doc->structured_text(page, TextPurpose::Everything).plain_text()).contains(value))
            places << QStringLiteral("text %1").arg(page + 1);
        if (squeezed(doc->content_strings(page).join(QString())).contains(value))
            places << QStringLiteral("strings %1").arg(page + 1);
        // The scale is limited by the pixel budget, and recognise gets the same scale the page was
        // rendered at.
        const double scale = scale_within_budget(doc->page_bounds(page), OCR_SCALE, OCR_PIXEL_BUDGET);
        const OcrWordTable words = tesseract.recognise(doc->render(page, scale), scale);
        // Joined without a separator, so a value that OCR split into several words is still found.
        if (squeezed(words.text.join(QString())).contains(value))
            places << QStringLiteral("OCR %1").arg(page + 1);
    }
    return places;
}

}  // namespace celanto::test

/*
 * Puts together PDFs from raw object bodies and takes the streams of a PDF apart again. build lays
 * out the fixed objects of a OnePage, then its extras and further pages, and hands the list to
 * assemble, which numbers the objects by position and writes the cross-reference table. Nothing
 * checks the bodies, so references inside them must match those positions. inflated_streams works
 * on any PDF bytes by searching for keywords, without parsing objects.
 */
#include "tests/support/raw_pdf.h"

#include <QString>

#include <algorithm>

namespace celanto::test {

QByteArray assemble(const std::vector<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number, where the
        // table has to lead.
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    const qsizetype entries = qsizetype(objects.size()) + 1;
    out += "xref\n0 " + QByteArray::number(entries) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(entries) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray stream(const QByteArray& entries, const QByteArray& data)
{
    return "<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray build(const OnePage& page)
{
    // With two extras, 6 and 7 are taken, so the first further page is object 8 with its content
    // at 9. Kids and the loop below both count from here.
    const qsizetype first_further = 6 + qsizetype(page.extra.size());
    QByteArray kids = "4 0 R";
    for (qsizetype i = 0; i < qsizetype(page.further_pages.size()); ++i)
        kids += ' ' + QByteArray::number(first_further + 2 * i) + " 0 R";
    std::vector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R " + page.catalog_entries + " >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(1 + page.further_pages.size())) +
            " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + page.media_box + " /Resources << /Font << /F1 3 0 R " + page.fonts +
            " >> " + page.resources + " >> /Contents 5 0 R " + page.page_entries + " >>",
        stream("", page.content),
    };
    objects.insert(objects.end(), page.extra.begin(), page.extra.end());
    for (qsizetype i = 0; i < qsizetype(page.further_pages.size()); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          QByteArray::number(first_further + 2 * i + 1) + " 0 R >>");
        objects.push_back(stream("", page.further_pages[size_t(i)]));
    }
    return assemble(objects);
}

QList<QByteArray> inflated_streams(const QByteArray& pdf)
{
    QList<QByteArray> streams;
    qsizetype from = 0;
    while (true) {
        const qsizetype begin = pdf.indexOf("stream", from);
        if (begin < 0)
            break;
        qsizetype data = begin + 6;
        // In a PDF the keyword is followed by CR LF or LF before the data. Anything else means the
        // word merely occurs in other text, and the search moves past it.
        if (pdf.mid(data, 2) == "\r\n")
            data += 2;
        else if (pdf.mid(data, 1) == "\n")
            data += 1;
        else {
            from = data;
            continue;
        }
        const qsizetype end = pdf.indexOf("endstream", data);
        if (end < 0)
            break;
        // Runs up to the keyword, so a stream returned as it is keeps the line break before
        // endstream.
        const QByteArray raw = pdf.mid(data, end - data);
        // qUncompress wants the inflated size first; a generous guess is
        // enough, it grows the buffer when needed.
        QByteArray sized(4, '\0');
        // For 1000 bytes the guess is 21024, or 0x5220, stored high byte first as 00 00 52 20. The
        // cap keeps a large stream from asking for a huge buffer at once.
        const quint32 guess = quint32(std::min<qsizetype>(raw.size() * 20 + 1024, 64 * 1024 * 1024));
        sized[0] = char(guess >> 24);
        sized[1] = char(guess >> 16);
        sized[2] = char(guess >> 8);
        sized[3] = char(guess);
        const QByteArray inflated = qUncompress(sized + raw);
        // An empty result is taken as "not compressed with zlib", so images in other formats come
        // back unchanged.
        streams << (inflated.isEmpty() ? raw : inflated);
        // Skips the nine letters of endstream, whose tail would otherwise match as the next
        // "stream".
        from = end + 9;
    }
    return streams;
}

// The literal goes in unescaped, so the caller must escape brackets and backslashes.
QByteArray show(double x, double y, const QByteArray& literal, double size)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) +
           " Td (" + literal + ") Tj ET\n";
}

}  // namespace celanto::test

/*
 * Builds PDFs as plain bytes and stores them in a temporary folder for tests to open. Page content
 * made by text_at goes into a FixturePage, and build_pdf wraps the pages in numbered objects with
 * a matching cross-reference table. scanned_pdf takes that result one step further: it reopens the
 * file through the PDF layer and writes a second one in which chosen pages are only images.
 */
#include "tests/support/pdf_fixtures.h"

#include "document/pdf_document.h"
#include "document/pdf_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace celanto::test {

namespace {

QByteArray num(double v)
{
    // Fixed notation, because PDF numbers may not have an exponent.
    return QByteArray::number(v, 'f', 3);
}

// Brackets and backslashes delimit or escape inside a PDF string literal, so each gets a
// backslash: "a(b" becomes "a\(b".
QByteArray escape(const QByteArray& latin1)
{
    QByteArray out;
    for (char c : latin1) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

QByteArray text_at(double x, double y, double size, const QString& text, double page_height, const char* font)
{
    // The fonts are WinAnsi-encoded: Latin-1, and the typographic apostrophe
    // at 0x92.
    QByteArray bytes;
    // Goes character by character because toLatin1 has no byte for U+2019.
    for (const QChar c : text)
        bytes += c == QChar(0x2019) ? QByteArray("\x92") : QString(c).toLatin1();
    // PDF measures y upwards from the bottom edge, so y = 100 on a page 842 high is written as
    // 742.000.
    return "BT /" + QByteArray(font) + ' ' + num(size) + " Tf " + num(x) + ' ' + num(page_height - y) + " Td (" +
           escape(bytes) + ") Tj ET\n";
}

QByteArray build_pdf(const std::vector<FixturePage>& pages, const FixtureOptions& options)
{
    // Objects: 1 catalog, 2 pages, 3 Helvetica, 4 Courier, 5 Type 3 font,
    // 6 its glyph procedure, then a page and a content stream per page.
    std::vector<QByteArray> objects;
    QByteArray kids;
    const int first_page = 7;
    // Each page takes two object numbers, so the pages are 7, 9, 11 and so on, with their contents
    // at 8, 10, 12. The loop that writes the pages must keep to this order.
    for (size_t i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(first_page + int(i) * 2) + " 0 R ";

    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size())) +
                      " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    // Letters and the space, each glyph a filled box 600 units wide and 700
    // high, under a font bounding box whose height is well below one em, so
    // that MuPDF's ascender and descender span less than the glyphs.
    QByteArray differences = "[32 /space 65";
    QByteArray procs = "/space 6 0 R";
    for (char c = 'A'; c <= 'Z'; ++c) {
        differences += " /" + QByteArray(1, c);
        procs += " /" + QByteArray(1, c) + " 6 0 R";
    }
    differences += " 97";
    for (char c = 'a'; c <= 'z'; ++c) {
        differences += " /" + QByteArray(1, c);
        procs += " /" + QByteArray(1, c) + " 6 0 R";
    }
    differences += ']';
    QByteArray widths;
    // One width per code from FirstChar to LastChar, 91 in all, including the codes between Z and
    // a that have no glyph.
    for (int c = 32; c <= 122; ++c)
        widths += "600 ";
    // The matrix makes 1000 units one em. The box is 600 units high, from -100 to 500, while the
    // glyphs reach 700, so at 10 pt a letter is 7 pt high and advances 6 pt.
    objects.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 -100 600 500] /FontMatrix [0.001 0 0 0.001 0 0]"
                      " /CharProcs << " +
                      procs + " >> /Encoding << /Type /Encoding /Differences " + differences +
                      " >> /FirstChar 32 /LastChar 122 /Widths [" + widths + "] /Resources << >> >>");
    const QByteArray glyph = "600 0 0 0 600 700 d1 0 0 600 700 re f";
    objects.push_back("<< /Length " + QByteArray::number(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream");

    for (const FixturePage& page : pages) {
        // The page about to be pushed gets number size + 1 and its content size + 2. For the first
        // page six objects exist, giving 7 and 8.
        const int content_obj = int(objects.size()) + 2;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(page.width) + ' ' + num(page.height) +
                          "] /Rotate " + QByteArray::number(page.rotate) +
                          " /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents " +
                          QByteArray::number(content_obj) + " 0 R >>");
        objects.push_back("<< /Length " + QByteArray::number(page.content.size()) + " >>\nstream\n" + page.content +
                          "\nendstream");
    }

    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // The percent sign and the line break count towards the padding: 10 gives eight blanks between
    // them.
    if (options.padding > 0)
        out += '%' + QByteArray(options.padding - 2, ' ') + '\n';
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Offsets count from the start of the file, so the header and padding must already be in
        // out.
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0, the head of the free list, is counted too. One page makes 8 objects and so 9
    // entries, or 12 with three extra ones.
    const qsizetype entries = qsizetype(objects.size()) + 1 + options.extra_xref_entries;
    out += "xref\n0 " + QByteArray::number(entries) + "\n0000000000 65535 f \n";
    // Each entry has to be exactly 20 bytes, which is why the offset is padded to ten digits and a
    // blank stands before the line break.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    for (int i = 0; i < options.extra_xref_entries; ++i)
        out += "0000000000 00001 f \n";
    out += "trailer\n<< /Size " + QByteArray::number(entries) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QString scanned_pdf(const QString& name, const std::vector<FixturePage>& pages, const std::set<int>& scanned)
{
    // The "_text" name keeps this source apart from the result, since text is still open when the
    // result is written.
    auto text = PdfDocument::open(write_temp_file(name + QStringLiteral("_text.pdf"), build_pdf(pages)));
    PdfWriter writer;
    for (int i = 0; i < int(pages.size()); ++i) {
        const int out = writer.new_page(pages[size_t(i)].width, pages[size_t(i)].height);
        const PageRect whole{0, 0, pages[size_t(i)].width, pages[size_t(i)].height};
        if (scanned.count(i)) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            // Scale 2 turns a page of 595 × 842 pt into about 1190 × 1684 pixels, which
            // insert_jpeg fits back into the whole page.
            text->render(i, 2.0).save(&buffer, "JPEG", 90);
            writer.insert_jpeg(out, whole, jpeg);
        } else {
            writer.show_pdf_page(out, whole, *text, i);
        }
    }
    return write_temp_file(name + QStringLiteral(".pdf"), writer.save());
}

QString write_temp_file(const QString& name, const QByteArray& bytes)
{
    // Static, so the folder outlives each call and is removed when the process ends. A name used
    // twice overwrites the earlier file.
    static std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    const QString path = QDir(dir->path()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

}  // namespace celanto::test

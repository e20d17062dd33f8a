#pragma once

// PDFs written object by object, for files no writer of ours would make:
// annotations, form fields, optional content, replacement texts, text
// outside the page. Positions are PDF user space (origin bottom-left).

#include <QByteArray>
#include <QList>

#include <vector>

namespace celanto::test {

// A PDF from object bodies numbered from 1, with a correct xref table.
QByteArray assemble(const std::vector<QByteArray>& objects);

// A stream object with the given dictionary entries besides /Length.
QByteArray stream(const QByteArray& entries, const QByteArray& data);

// One page of 595 × 842 pt, then plain pages. Objects: 1 catalog, 2 pages,
// 3 Helvetica, 4 the page, 5 its content, then extra from 6 on, then two
// objects (page, content) per further page.
struct OnePage {
    QByteArray content;
    QByteArray page_entries;     // e.g. "/Annots [6 0 R]"
    QByteArray fonts;            // entries besides /F1
    QByteArray resources;        // entries besides /Font
    QByteArray catalog_entries;  // e.g. "/AcroForm << ... >>"
    std::vector<QByteArray> extra;
    QByteArray media_box = "[0 0 595 842]";
    std::vector<QByteArray> further_pages;  // contents of plain pages after it, Helvetica as /F1
};

QByteArray build(const OnePage& page);

// Every stream of a PDF file, inflated where it is compressed (FlateDecode),
// as it is otherwise.
QList<QByteArray> inflated_streams(const QByteArray& pdf);

// Helvetica text with its baseline at (x, y).
QByteArray show(double x, double y, const QByteArray& literal, double size = 12);

}  // namespace celanto::test

#pragma once

// Small PDFs written byte by byte, so that tests know exactly where every
// glyph sits. Fonts available to page content:
//   /F1 Helvetica (WinAnsi), /F2 Courier (WinAnsi),
//   /F3 a Type 3 font with broken ascender/descender metrics, the kind that
//       scanners' invisible text layers carry (every glyph a 600-unit box).

#include <QByteArray>
#include <QString>

#include <set>
#include <vector>

namespace celanto::test {

struct FixturePage {
    double width = 595;
    double height = 842;
    QByteArray content;
    int rotate = 0;
};

struct FixtureOptions {
    // Bytes of comment after the header, to reach an exact file size.
    qsizetype padding = 0;
    // Free entries appended to the cross-reference table.
    int extra_xref_entries = 0;
};

QByteArray build_pdf(const std::vector<FixturePage>& pages, const FixtureOptions& options = {});

// Content that shows text with its baseline at (x, y) measured from the page's
// top-left corner. Text is Latin-1, or the typographic apostrophe.
QByteArray text_at(double x, double y, double size, const QString& text, double page_height = 842,
                   const char* font = "F1");

// The pages as a PDF in which the pages listed in scanned are pictures of
// themselves (rendered at scale 2, stored as JPEG, no text layer), the way a
// scanner makes them; the others keep their vector text. Returns its path.
QString scanned_pdf(const QString& name, const std::vector<FixturePage>& pages, const std::set<int>& scanned);

// Writes bytes to a fresh file in a temporary folder of this process and
// returns its path.
QString write_temp_file(const QString& name, const QByteArray& bytes);

}  // namespace celanto::test

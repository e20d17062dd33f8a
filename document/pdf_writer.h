#pragma once

// Writing new PDF documents: the anonymised copy and the report. Positions are
// given from the top-left corner of the page, in points; the writer turns them
// into PDF's bottom-left user space.

#include "document/records.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>

class QIODevice;

namespace celanto {

class PdfDocument;

// The standard fonts every PDF reader has, used without embedding and
// encoded as WinAnsi (Latin-1 plus the typographic quotes, dashes and €).
enum class StandardFont {
    Helvetica,
    HelveticaBold,
    HelveticaOblique,
    TimesRoman,
    TimesBold,
    TimesItalic,
    Courier,
    CourierBold,
};

struct PdfMetadata {
    QString producer;
    QString creator;
    QString title;
    QString subject;
    QString keywords;
};

struct PdfSaveOptions {
    bool clean = false;  // also rewrite and clean content streams
    // Also rebuild every resource dictionary, forms included, with only what
    // the content draws. A page shown from another document brings its whole
    // resource dictionary, which may be shared with pages that were not
    // shown (forms with their text among them); this leaves those out.
    bool drop_unused_resources = false;
    // AES-256 encryption when either is set; an owner password alone makes a
    // file that opens without asking but restricts copying and editing.
    QString user_password;
    QString owner_password;
};

class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Appends a page; returns its index.
    int new_page(double width, double height);
    int page_count() const;

    // Shows a page of another document, exactly as it renders (rotation
    // included), as vector content stretched onto target.
    void show_pdf_page(int page, const PageRect& target, PdfDocument& source, int source_page);
    // Draws encoded JPEG bytes to fill target; the stream is stored as it is.
    void insert_jpeg(int page, const PageRect& target, const QByteArray& jpeg);
    // Draws a picture to fill target, stored losslessly. Transparent parts are
    // flattened onto white, which is what they show on a white page; do not
    // use it over other content.
    void insert_image(int page, const PageRect& target, const QImage& image);
    // A line of text in the standard Helvetica (WinAnsi), baseline at point.
    void insert_text(int page, QPointF baseline, const QString& text, double size, const QColor& color);
    // The same in one of the standard fonts. Characters outside WinAnsi are
    // written as '?'.
    void insert_text(int page, QPointF baseline, const QString& text, double size, const QColor& color,
                     StandardFont font);
    void draw_line(int page, QPointF from, QPointF to, double width, const QColor& color);

    void set_metadata(const PdfMetadata& metadata);
    // The whole document, garbage-collected (level 4) and compressed.
    QByteArray save(const PdfSaveOptions& options = {});
    // The same, streamed into device as MuPDF produces it, so that the file
    // is never held twice in memory. Throws PdfError, also when the device
    // refuses bytes.
    void save_to(QIODevice& device, const PdfSaveOptions& options = {});

    // Width of text in Helvetica at the given size, in points.
    static double text_width(const QString& text, double size);
    static double text_width(const QString& text, double size, StandardFont font);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace celanto

/*
 * Builds the one-page A4 certificate that goes with an anonymised copy, from figures already
 * gathered in a ReportData and a ReportBranding. report_pdf runs down the page from a fixed
 * header: each section title and row is drawn at a y and returns the y for the next, so the order
 * of the calls is the order on paper. The closing statement is put together separately by
 * report_statement and wrapped to the text width, while the footer sits at a fixed height. The
 * finished bytes come back in memory, and _generate_report_pdf passes them on to be written to
 * disk.
 */
#include "output/report_writer.h"

#include "base/files.h"
#include "base/italian_text.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"

#include <QColor>
#include <QIODevice>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>

namespace celanto {

namespace {

// Lengths are in points and y grows downwards from the top edge, so the footer is found by
// subtracting from PAGE_H. The margins leave a text width of 595.276 − 50 − 50 = 495.276.
constexpr double PAGE_W = 595.276;
constexpr double PAGE_H = 841.89;
constexpr double MARGIN_L = 50;
constexpr double MARGIN_R = 50;
constexpr double MARGIN_T = 50;
constexpr double MARGIN_B = 50;
constexpr double TEXT_W = PAGE_W - MARGIN_L - MARGIN_R;

// Dark is for the two headings, mid for section titles, body for values and the statement, light
// for labels, the version, the privacy note and the footer, line for the rules.
const QColor COLOR_DARK = QColor::fromRgbF(0.1f, 0.1f, 0.3f);
const QColor COLOR_MID = QColor::fromRgbF(0.25f, 0.25f, 0.45f);
const QColor COLOR_BODY = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
const QColor COLOR_LIGHT = QColor::fromRgbF(0.5f, 0.5f, 0.65f);
const QColor COLOR_LINE = QColor::fromRgbF(0.2f, 0.4f, 0.7f);

// The logo's box: 130 × 40 pt, flush with the right margin.
constexpr double LOGO_X0 = PAGE_W - MARGIN_R - 130;
// The box runs from y 40 to y 80, which keeps the logo just above the header rule drawn at 82.
constexpr double LOGO_Y0 = MARGIN_T - 10;
constexpr double LOGO_X1 = PAGE_W - MARGIN_R;
constexpr double LOGO_Y1 = MARGIN_T + 30;

// A value runs over at most this many lines.
constexpr qsizetype MAX_VALUE_LINES = 6;

// Below this the distribution rows stop, leaving room for the statement.
constexpr double DISTRIBUTION_LIMIT = PAGE_H - MARGIN_B - 80;

// Each entry starts on a line of its own when drawn, and the empty one leaves a blank line between
// the two paragraphs.
const QStringList STATEMENT = {
    QStringLiteral("Il presente documento certifica l'avvenuta anonimizzazione del file sopra indicato"),
    QStringLiteral("mediante il software Celanto. Le aree oscurate contengono dati personali"),
    QStringLiteral("identificati ed eliminati in conformità al Reg. UE 2016/679 (GDPR)."),
    QString(),
    QStringLiteral("Il report è generato automaticamente e attesta le operazioni effettuate."),
    QStringLiteral("L'elenco puntuale dei dati oscurati non è riportato a tutela della privacy."),
};

// The text in lines no wider than width at size points, broken at spaces; a
// word wider than the line (a digest) stays whole on a line of its own.
QStringList wrapped(const QString& text, double size, double width)
{
    // An empty text still gives one empty line, because the last line is added after the loop
    // whatever it holds. _row relies on this to move down for an empty value, and the statement
    // loop to leave its blank lines.
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The test for an empty line lets a word that is too wide be taken anyway; without it an
        // empty line would be put out before such a word.
        if (!line.isEmpty() && PdfWriter::text_width(longer, size) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines;
}

// Draws on the report's single page, keeping the running baseline.
class ReportPage {
public:
    // Constructing this adds a page to the writer, so make only one per report. The y is not
    // stored here: callers pass it in and go on from the value returned. The writer is held by
    // reference and must outlive this object.
    explicit ReportPage(PdfWriter& writer) : writer_(writer), page_(writer.new_page(PAGE_W, PAGE_H)) {}

    void text(double x, double y, const QString& text, double size, const QColor& color)
    {
        writer_.insert_text(page_, QPointF(x, y), text, size, color);
    }
    // Runs from margin to margin whatever x the caller is working at; width is the thickness of
    // the line.
    void rule(double y, double width)
    {
        writer_.draw_line(page_, QPointF(MARGIN_L, y), QPointF(MARGIN_L + TEXT_W, y), width, COLOR_LINE);
    }

    // A rule just under the title's baseline; returns the next y.
    double _section_title(double x, double y, const QString& title)
    {
        // With y = 138 the title's baseline is at 136, the rule at 140, and the first row starts
        // at 152. The rule is TEXT_W long from x, so it ends at the right margin only when x is
        // MARGIN_L.
        writer_.draw_line(page_, QPointF(x, y + 2), QPointF(x + TEXT_W, y + 2), 0.5, COLOR_LINE);
        text(x, y - 2, title, 10, COLOR_MID);
        return y + 14;
    }

    // Label and value on one baseline; a value too long for the line (a
    // long list of pages) goes on over further lines under itself. Returns
    // the next y.
    double _row(double x, double y, const QString& label, const QString& value, double label_width = 175)
    {
        // At the usual x of 50 the value starts at 225 and has 320.276 points up to the right
        // margin. The distribution rows are indented by 10 but pass a label width of 165, so their
        // values line up in the same column.
        text(x, y, label, 9, COLOR_LIGHT);
        const double width = MARGIN_L + TEXT_W - (x + label_width);
        QStringList lines = wrapped(value, 9, width);
        // The report is one page: past a few lines the list is cut, and says so.
        if (lines.size() > MAX_VALUE_LINES) {
            const QString more = QStringLiteral(" …");
            // Wrapped again in a narrower width so that the mark fits after the last line kept. A
            // narrower width never gives fewer lines, so the resize below only cuts and never pads
            // with empty ones.
            lines = wrapped(value, 9, width - PdfWriter::text_width(more, 9));
            lines.resize(MAX_VALUE_LINES);
            lines.back() += more;
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                y += 11;
            text(x + label_width, y, lines[i], 9, COLOR_BODY);
        }
        // One line takes 13 points; each further line adds 11, so the longest value, six lines,
        // moves y by 5 × 11 + 13 = 68.
        return y + 13;
    }

    void logo(const QString& path)
    {
        if (path.isEmpty())
            return;
        // A file that is missing or not a readable picture gives a null image, and the report goes
        // on without a logo. The size check also guards the divisions below.
        const QImage image(path);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return;
        // Fitted into the box, proportions kept, centred.
        const double box_w = LOGO_X1 - LOGO_X0;
        const double box_h = LOGO_Y1 - LOGO_Y0;
        // The smaller ratio wins, so neither side leaves the box: 260 × 40 pixels gives min(0.5,
        // 1) = 0.5, a 130 × 20 logo starting at y 50. A small picture is enlarged by the same
        // rule.
        const double scale = std::min(box_w / image.width(), box_h / image.height());
        const double w = image.width() * scale;
        const double h = image.height() * scale;
        const double x0 = LOGO_X0 + (box_w - w) / 2;
        const double y0 = LOGO_Y0 + (box_h - h) / 2;
        try {
            writer_.insert_image(page_, PageRect{x0, y0, x0 + w, y0 + h}, image);
        } catch (const PdfError&) {
            // The logo is optional: a report without it is still complete.
        }
    }

private:
    PdfWriter& writer_;
    int page_;
};

// Used when the report has no ready-made size text. QString::number ignores the locale, so 0.9 is
// shown as "0.900 MB", with a point.
QString mb(double value)
{
    return QString::number(value, 'f', 3) + QStringLiteral(" MB");
}

}  // namespace

// The path is not checked here: a logo that cannot be loaded is simply left out when the page is
// drawn.
ReportBranding ReportBranding::of(const Environment& environment)
{
    return {environment.resource(QStringLiteral("assets"), QStringLiteral("img"), QStringLiteral("velisto.png")),
            environment.services.website_url};
}

QString address_without_scheme(const QString& url)
{
    // Trimmed first, because the pattern is anchored at the start and a leading space would keep
    // the scheme in place.
    QString address = url.trimmed();
    address.remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://")));
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

// When nothing was hidden, the copy is attested as such: no anonymisation is
// claimed.
const QStringList NOTHING_FOUND_STATEMENT = {
    QStringLiteral("Il presente documento attesta che nel file sopra indicato il software Celanto"),
    QStringLiteral("non ha rilevato dati personali da oscurare e che non ne sono stati selezionati:"),
    QStringLiteral("la copia riproduce le pagine dell'originale senza oscuramenti."),
    QString(),
    QStringLiteral("Il report è generato automaticamente e attesta le operazioni effettuate."),
};

QStringList report_statement(const ReportData& data)
{
    // A copy, so the lines added below never reach the shared constants. The additions apply to
    // either base text, also when nothing was hidden.
    QStringList lines = data.nothing_to_hide ? NOTHING_FOUND_STATEMENT : STATEMENT;
    if (!data.pages_with_black_lines.isEmpty())
        lines << QStringLiteral("Le occorrenze non localizzabili con precisione sono state nascoste oscurando le "
                                "righe")
              << QStringLiteral("che le contengono (pagine: %1).").arg(data.pages_with_black_lines);
    if (!data.pages_blacked_for_gaps.isEmpty())
        lines << QStringLiteral("Pagine oscurate per intero perché contenevano occorrenze non localizzabili: %1.")
                     .arg(data.pages_blacked_for_gaps);
    if (!data.black_pages.isEmpty()) {
        // "3" or "3-5, 8": one page only when no range or list follows.
        const bool one = !data.black_pages.contains(QLatin1Char('-')) && !data.black_pages.contains(QLatin1Char(','));
        // The brackets make arg fill in whichever text was chosen; in the occurrence count further
        // down, arg belongs to the plural alone, as the singular has no placeholder.
        lines << (one ? QStringLiteral("La pagina %1 non è stata letta ed è stata oscurata per intero.")
                      : QStringLiteral("Le pagine %1 non sono state lette e sono state oscurate per intero."))
                     .arg(data.black_pages);
    }
    if (data.unlocated_occurrences > 0)
        lines << (data.unlocated_occurrences == 1
                      ? QStringLiteral("Attenzione: 1 occorrenza rilevata non è stata localizzata e non risulta "
                                       "oscurata.")
                      : QStringLiteral("Attenzione: %1 occorrenze rilevate non sono state localizzate e non "
                                       "risultano oscurate.")
                            .arg(data.unlocated_occurrences));
    return lines;
}

void _generate_report_pdf(const QString& report_path, const ReportData& data, const ReportBranding& branding)
{
    // The whole report is built before the write is entered, so an exception while drawing leaves
    // the file at report_path untouched.
    write_file_atomically(report_path, report_pdf(data, branding));
}

QByteArray report_pdf(const ReportData& data, const ReportBranding& branding)
{
    // Must be declared before the page, which keeps a reference to it.
    PdfWriter writer;
    ReportPage page(writer);
    const double x = MARGIN_L;

    page.logo(branding.logo_path);
    page.text(x, 50, QStringLiteral("Celanto"), 22, COLOR_DARK);
    page.text(x, 72, QStringLiteral("v.") + data.version, 8, COLOR_LIGHT);
    page.rule(82, 1.5);
    page.text(x, 96, QStringLiteral("CERTIFICATO DI ANONIMIZZAZIONE"), 14, COLOR_DARK);
    page.text(x, 114, QStringLiteral("Data operazione: ") + data.timestamp, 9, COLOR_BODY);

    // The header above uses fixed positions; from here on, each y comes from the call before.
    double y = 138;
    y = page._section_title(x, y, QStringLiteral("DOCUMENTO ORIGINALE"));
    y = page._row(x, y, QStringLiteral("Nome file:"), data.original_filename);
    // Takes the part before the arrow: "0,9 MB → 24,7 MB" gives "0,9 MB". Without an arrow the
    // whole text is shown.
    y = page._row(x, y, QStringLiteral("Dimensione:"),
                  data.size_change.isEmpty() ? mb(data.original_size_mb)
                                             : data.size_change.section(QStringLiteral(" → "), 0, 0));
    y = page._row(x, y, QStringLiteral("Hash SHA-256:"), data.original_hash);
    y += 10;

    y = page._section_title(x, y, QStringLiteral("DOCUMENTO ANONIMIZZATO"));
    y = page._row(x, y, QStringLiteral("Nome file:"), data.output_filename);
    // The sizes as a person reads them: "0,9 MB → 24,7 MB", then how the
    // copy compares, never a negative "reduction".
    // The report's standard font has no arrow: "da 0,9 MB a 24,7 MB".
    const QStringList sizes = data.size_change.split(QStringLiteral(" → "));
    // Splitting an empty text gives one empty piece, so the test for exactly two also covers a
    // missing size_change and falls back to the plain output size.
    y = page._row(x, y, QStringLiteral("Dimensione:"),
                  sizes.size() == 2 ? QStringLiteral("da %1 a %2").arg(sizes[0], sizes[1]) : mb(data.output_size_mb));
    y = page._row(x, y, QStringLiteral("Rispetto all'originale:"), data.size_comparison);
    y = page._row(x, y, QStringLiteral("Hash SHA-256:"), data.output_hash);
    y += 10;

    y = page._section_title(x, y, QStringLiteral("DETTAGLI ELABORAZIONE"));
    // With 8 pages read out of 10 this says "8 di 10"; when the input has no more pages than were
    // read, just the one number.
    y = page._row(x, y, QStringLiteral("Pagine elaborate:"),
                  data.document_pages > data.total_pages
                      ? QStringLiteral("%1 di %2").arg(data.total_pages).arg(data.document_pages)
                      : QString::number(data.total_pages));
    if (!data.black_pages.isEmpty())
        y = page._row(x, y, QStringLiteral("Pagine oscurate per intero:"),
                      data.black_pages + QStringLiteral(" (non lette)"));
    // The number is filled in first and the page list second, so the list's text is never searched
    // for placeholders.
    if (data.drawn_ink_page_count > 0)
        y = page._row(x, y, QStringLiteral("Pagine lette anche con OCR:"),
                      QStringLiteral("%1 (%2)").arg(data.drawn_ink_page_count).arg(data.drawn_ink_pages));
    y = page._row(x, y, QStringLiteral("Formato output:"), QStringLiteral("A4 (210 × 297 mm / 297 × 210 mm)"));
    y = page._row(x, y, QStringLiteral("Orientamento:"), data.orientation_info);
    y = page._row(x, y, QStringLiteral("Compressione JPEG qualità:"),
                  QStringLiteral("%1%").arg(data.jpeg_quality) +
                      (data.picture_settings.isEmpty() ? QString() : QStringLiteral(", ") + data.picture_settings));
    // Both rows appear whenever the option was on, even if one list is empty; its label then
    // stands without a value.
    if (data.text_kept_option) {
        y = page._row(x, y, QStringLiteral("Pagine con testo selezionabile:"), data.redacted_vector_pages);
        y = page._row(x, y, QStringLiteral("Pagine in immagine:"), data.picture_pages);
    }
    if (!data.verification_info.isEmpty())
        y = page._row(x, y, QStringLiteral("Verifica del file scritto:"), data.verification_info);
    y += 10;

    y = page._section_title(x, y, QStringLiteral("RIEPILOGO ANONIMIZZAZIONE"));
    y = page._row(x, y, QStringLiteral("Tipi di entità automatiche attivi:"),
                  QString::number(data.auto_entity_types_count));
    y = page._row(x, y, QStringLiteral("Totale entità univoche anonimizzate:"),
                  QString::number(data.auto_entities_total));
    y = page._row(x, y, QStringLiteral("Totale occorrenze oscurate (automatico):"),
                  QString::number(data.auto_occurrences_total));
    y = page._row(x, y, QStringLiteral("Rettangoli manuali applicati:"), QString::number(data.manual_count));
    y += 10;

    if (!data.entity_type_stats.empty()) {
        y = page._section_title(x, y, QStringLiteral("DISTRIBUZIONE PER TIPO DI ENTITÀ"));
        page.text(x, y, QStringLiteral("(I valori effettivi non sono riportati per tutela della privacy)"), 7.5,
                  COLOR_LIGHT);
        y += 12;
        for (const auto& [label, count] : data.entity_type_stats) {
            y = page._row(
                x + 10, y, label + QLatin1Char(':'),
                QStringLiteral("%1 entità, %2")
                    .arg(count.entities)
                    .arg(count_text(count.occurrences, QStringLiteral("occorrenza"), QStringLiteral("occorrenze"))),
                165);
            // Tested after drawing, so at least one type is shown and the row that crosses the
            // limit of 711.89 stays: a row at 705 moves y to 718 and ends the list. Types later in
            // the map's order are left out.
            if (y > DISTRIBUTION_LIMIT)
                break;
        }
        y += 10;
    }

    y = page._section_title(x, y, QStringLiteral("NOTE E CERTIFICAZIONE"));
    for (const QString& statement : report_statement(data)) {
        for (const QString& line : wrapped(statement, 8, TEXT_W)) {
            if (!line.isEmpty())
                page.text(x, y, line, 8, COLOR_BODY);
            // Outside the test above, so that an empty line still takes its 11 points.
            y += 11;
        }
    }

    // Measured from the page's bottom edge, at 788.89, and not from y: the footer stays put
    // however long the sections are.
    const double footer_rule = PAGE_H - MARGIN_B - 3;
    page.rule(footer_rule, 0.5);
    page.text(MARGIN_L, footer_rule + 8, VERSION_STRING, 7, COLOR_LIGHT);
    // The address starts 100 points before the right margin and runs rightwards; it is not aligned
    // to the margin by its own width.
    page.text(PAGE_W - MARGIN_R - 100, footer_rule + 8, address_without_scheme(branding.website_url), 7, COLOR_LIGHT);

    // Values are matched by position, so their order must follow the fields of PdfMetadata. They
    // are set before save, which produces the bytes returned.
    writer.set_metadata(PdfMetadata{
        VERSION_STRING,
        QStringLiteral("Celanto"),
        QStringLiteral("Certificato di Anonimizzazione"),
        QStringLiteral("Report operazione di anonimizzazione PDF"),
        QStringLiteral("anonimizzazione, GDPR, certificato, Celanto"),
    });
    return writer.save();
}

}  // namespace celanto

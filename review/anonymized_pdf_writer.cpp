/*
 * Turns an analysed document, with the user's ticks and rectangles, into an anonymised PDF and its
 * one-page report. Each page gets a plan (vector copy, copy redacted in its content, picture or
 * black), the coverage check adds boxes or refuses, and the pages are written in memory. That copy
 * is then opened and searched, and pages where something turns up are planned again as pictures,
 * for at most three writings. make_anonymized_output runs these steps in this order and returns
 * bytes; write_anonymized_pdf puts them on disk and checks them there. The steps share the vector
 * of page plans, and AnonymizationResult gathers the figures for the report and the closing
 * message.
 */
#include "review/anonymized_pdf_writer.h"

#include "base/environment.h"
#include "base/files.h"
#include "base/italian_text.h"
#include "detection/extended_detection.h"
#include "document/analysis.h"
#include "document/ocr_words.h"
#include "document/page_pictures.h"
#include "document/page_redaction.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"
#include "review/output_verification.h"
#include "review/report_writer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace celanto {

namespace anonymization_texts {

// page_number counts from one: the writing loop passes its zero-based index plus one, so the first
// of 12 pages reads "Elaborazione pagina 1 di 12...".
QString page_status(int page_number, int total_pages)
{
    return QStringLiteral("Elaborazione pagina %1 di %2...").arg(page_number).arg(total_pages);
}

QString failure_message(const QString& error)
{
    return QStringLiteral("Errore durante la generazione: ") + error;
}

}  // namespace anonymization_texts

namespace {

// Binary megabytes, 1,048,576 bytes each; size_text and the report's figures both divide by it, so
// they agree.
constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

// A key without an entry counts as not ticked. The redaction plan, the file names, the statistics
// and the check of redacted pages all ask here, so they agree on what is to be hidden.
bool is_flagged(const DocumentState& state, const QString& key)
{
    return state.anonymization_flags.value(key, false);
}

}  // namespace

// One rectangle or one flag set to true is enough, whether or not the entity has a place on a
// page. The opposite answer becomes nothing_to_hide, which changes the first line of the
// completion message.
bool has_selected_redaction(const DocumentState& state)
{
    if (!state.rectangles.empty())
        return true;
    return std::any_of(state.anonymization_flags.begin(), state.anonymization_flags.end(),
                       [](const auto& entry) { return entry.second; });
}

// The coverage check on the boxes as the state alone gives them: nothing is added and nothing
// refused, the gaps are just returned. Unread pages are handed over apart from the plan, as
// cover_every_occurrence does with its black pages.
std::vector<CoverageGap> uncovered_occurrences(PdfDocument& document, const DocumentState& state, double display_scale,
                                               int total_pages)
{
    const RedactionPlan plan = plan_redactions(state, display_scale, total_pages);
    std::set<int> unread;
    for (const auto& [page, reason] : unread_pages(state, total_pages))
        unread.insert(page);
    return find_coverage_gaps(document, state, plan, total_pages, unread);
}

// The verb follows the number of occurrences and the page word the number of distinct pages: three
// gaps on one page give "non sono coperte" with "pagina". The text ends without punctuation
// because the callers go on with a colon.
QString uncovered_line(const std::vector<CoverageGap>& gaps)
{
    const CoverageGapSummary summary = summarize(gaps);
    const bool one = summary.occurrences == 1;
    return count_text(summary.occurrences, QStringLiteral("occorrenza"), QStringLiteral("occorrenze")) +
           QStringLiteral(" di ") +
           count_text(summary.entities, QStringLiteral("entità selezionata"), QStringLiteral("entità selezionate")) +
           (one ? QStringLiteral(" non è coperta") : QStringLiteral(" non sono coperte")) + QStringLiteral(" (") +
           (summary.pages.size() == 1 ? QStringLiteral("pagina ") : QStringLiteral("pagine ")) +
           page_range_text(summary.pages) + QLatin1Char(')');
}

// Builds the question from the one-line summary, an explanation in singular or plural, a list with
// one line per entity, and the ways out offered to the user.
QString uncovered_question(const std::vector<CoverageGap>& gaps, const DocumentState& state)
{
    const CoverageGapSummary summary = summarize(gaps);
    const bool one = summary.occurrences == 1;
    QString text = uncovered_line(gaps) + QStringLiteral(":\n");
    text += one ? QStringLiteral("nessun riquadro nero la nasconde, e resterebbe leggibile nel PDF anonimizzato.")
                : QStringLiteral("nessun riquadro nero le nasconde, e resterebbero leggibili nel PDF anonimizzato.");
    // Enough to find them on the page; a long list would not fit the box.
    constexpr int SHOWN = 10;
    // One entry per entity key, in the order in which the gaps first name it. Gaps of one key at
    // page indexes 2, 2 and 5 become a single line with two pages, since the set drops the
    // repeated one.
    std::vector<std::pair<QString, std::set<int>>> listed;
    for (const CoverageGap& gap : gaps) {
        auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return entry.first == gap.key; });
        if (at == listed.end()) {
            listed.push_back({gap.key, {}});
            // push_back may move the vector's storage and leave the old iterator dangling, so it
            // is taken again before its pages are filled in.
            at = listed.end() - 1;
        }
        at->second.insert(gap.page);
    }
    text += QLatin1Char('\n');
    for (int i = 0; i < int(listed.size()) && i < SHOWN; ++i) {
        const EntityData* entity = state.found_entities.find(listed[size_t(i)].first);
        if (!entity)
            continue;
        const std::set<int>& pages = listed[size_t(i)].second;
        // One arg call with four texts replaces all places in a single pass. Chained calls would
        // treat a "%3" inside an entity's value as a place to fill.
        text +=
            QStringLiteral("\n• %1: %2 (%3 %4)")
                .arg(entity_type_label(entity->type), entity->value,
                     pages.size() == 1 ? QStringLiteral("pagina") : QStringLiteral("pagine"), page_range_text(pages));
    }
    // With 13 entities in the list the text shows the first ten entries and ends with "… e altre
    // 3".
    if (int(listed.size()) > SHOWN)
        text += QStringLiteral("\n… e altre %1").arg(int(listed.size()) - SHOWN);
    text += QStringLiteral("\n\nPuoi andare alla prima e coprirla con un rettangolo, oscurare le righe che le "
                           "contengono oppure le pagine intere.");
    return text;
}

// The base class is initialised before gaps_, so the message is built while gaps is still full;
// the move comes after it.
CoverageError::CoverageError(std::vector<CoverageGap> gaps)
    : Error(uncovered_line(gaps) + QStringLiteral(": il file non è stato scritto.")), gaps_(std::move(gaps))
{
}

// Gives the short English word for a page's form. A value outside the enum falls through the
// switch and gives an empty text.
QString page_form_name(PageOutcome::Form form)
{
    switch (form) {
    case PageOutcome::Form::Text:
        return QStringLiteral("text");
    case PageOutcome::Form::Picture:
        return QStringLiteral("picture");
    case PageOutcome::Form::Black:
        return QStringLiteral("black");
    }
    return {};
}

namespace {

// Stands where a value was cut out of a file name. It contains brackets, which are special in a
// pattern, so it must be escaped wherever it is searched for.
const QString HIDDEN_PART = QStringLiteral("[…]");
// What may stand between the words of a value in a file name.
const QString NAME_SEPARATORS = QStringLiteral("[\\s_.\\-]");

// Collects the ticked values, adds the single words of names, replaces them from the longest to
// the shortest and then joins neighbouring marks. For "Mario Rossi" the name "ricorso Rossi Mario"
// has no full match, but its two words go one by one, giving "ricorso […] […]" and at the end
// "ricorso […]".
QString redact_name_part(QString text, const DocumentState& state)
{
    std::vector<QString> values;
    // A whole name's words stand alone in file names too ("ricorso
    // Rossi.pdf" for "Mario Rossi"): particles and legal forms aside.
    static const QRegularExpression name_word(QStringLiteral(R"((?<![\p{L}'’])\p{L}[\p{L}'’]{2,}(?![.\p{L}]))"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // Looked up in lower case. Words of one or two letters need no entry here, because name_word
    // asks for at least three.
    static const QSet<QString> not_names = {QStringLiteral("del"),   QStringLiteral("della"), QStringLiteral("dello"),
                                            QStringLiteral("dei"),   QStringLiteral("degli"), QStringLiteral("dal"),
                                            QStringLiteral("dalla"), QStringLiteral("per"),   QStringLiteral("soc"),
                                            QStringLiteral("coop"),  QStringLiteral("srl"),   QStringLiteral("spa"),
                                            QStringLiteral("snc"),   QStringLiteral("sas"),   QStringLiteral("srls")};
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        // The whole value is searched for whatever the entity's type.
        values.push_back(entity.value);
        // The words of persons and companies also count alone. Of an address, say, a single word
        // in the file name stays unless the whole value stands there.
        if (entity.type != TYPE_PERSONA && entity.type != TYPE_AZIENDA)
            continue;
        // An abbreviation with its point, such as "Coop.", is not taken as a word, while
        // "D'Angelo" is taken whole because the apostrophe belongs to the word.
        QRegularExpressionMatchIterator words = name_word.globalMatch(entity.value);
        while (words.hasNext()) {
            const QString word = words.next().captured(0);
            if (!not_names.contains(word.toLower()))
                values.push_back(word);
        }
    }
    // Longer values first: a full name goes before its first name.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    bool hidden = false;
    for (const QString& value : values) {
        // The value is cut at its separators and joined again with a pattern that accepts any run
        // of them, so "Mario Rossi" is also found as "mario_rossi" or "Mario - Rossi".
        const QStringList words =
            value.split(QRegularExpression(NAME_SEPARATORS + QLatin1Char('+')), Qt::SkipEmptyParts);
        // With a single character left the pattern would hit any lone letter or digit, and with
        // none it would match empty places between other signs.
        if (words.join(QString()).size() < 2)
            continue;
        QStringList escaped;
        for (const QString& word : words)
            escaped << QRegularExpression::escape(word);
        // No letter or digit may touch the match: "Rossi" is cut from "Rossi_2024" but not from
        // "Rossini". A plain word boundary would count the underscore as part of the word and miss
        // the first case.
        const QRegularExpression pattern(
            QStringLiteral("(?<![\\p{L}\\p{N}])") + escaped.join(NAME_SEPARATORS + QLatin1Char('+')) +
                QStringLiteral("(?![\\p{L}\\p{N}])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (pattern.match(text).hasMatch()) {
            text.replace(pattern, HIDDEN_PART);
            hidden = true;
        }
    }
    // Marks are joined only after a replacement made here, so a name with nothing to hide comes
    // back unchanged, even if it already contains such marks.
    if (hidden) {
        static const QRegularExpression run(QRegularExpression::escape(HIDDEN_PART) + QStringLiteral("(?:") +
                                            NAME_SEPARATORS + QStringLiteral("*") +
                                            QRegularExpression::escape(HIDDEN_PART) + QStringLiteral(")+"));
        text.replace(run, HIDDEN_PART);
    }
    return text;
}

}  // namespace

// The ending, a last point with one to five ASCII letters or digits, is kept as it is and the rest
// is searched. A longer ending counts as part of the name; without an ending the whole name is
// searched and mid returns an empty text.
QString redact_file_name(const QString& file_name, const DocumentState& state)
{
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,5}$"));
    const QRegularExpressionMatch match = extension.match(file_name);
    const qsizetype stem_length = match.hasMatch() ? match.capturedStart() : file_name.size();
    return redact_name_part(file_name.left(stem_length), state) + file_name.mid(stem_length);
}

// completeBaseName drops only what follows the last point: "atto.v2.pdf" becomes
// "atto.v2_anonimizzato.pdf". The values are cut before the fixed ending is added, so that ending
// is never searched.
QString proposed_output_name(const QString& input_path, const DocumentState& state)
{
    return redact_name_part(QFileInfo(input_path).completeBaseName(), state) + QStringLiteral("_anonimizzato.pdf");
}

// Puts the report beside the PDF: "atto.pdf" gives "atto_report.pdf", and a name without suffix is
// just lengthened. The check for overwriting and the writing itself both derive the path here and
// must keep doing so, or the check would look at another file.
QString report_path_for(const QString& output_path)
{
    const QFileInfo info(output_path);
    const QString suffix = info.suffix();
    QString stem = output_path;
    // The suffix comes without its point, hence one character more: four are cut for "pdf".
    if (!suffix.isEmpty())
        stem.chop(suffix.size() + 1);
    return stem + QStringLiteral("_report.pdf");
}

// Returns the text for the user, or nothing if neither output file would land on the input. The
// second test catches an input called "atto_report.pdf" with "atto.pdf" chosen as output: the PDF
// itself would be harmless, its report would not.
std::optional<QString> output_path_problem(const QString& input_path, const QString& output_path)
{
    if (is_same_file(input_path, output_path))
        return QStringLiteral("Il file scelto è il documento originale, che verrebbe sovrascritto.\n"
                              "Scegli un altro nome o un'altra cartella per il PDF anonimizzato.");
    if (is_same_file(input_path, report_path_for(output_path)))
        return QStringLiteral("Il report del PDF anonimizzato sovrascriverebbe il documento originale.\n"
                              "Scegli un altro nome o un'altra cartella per il PDF anonimizzato.");
    return std::nullopt;
}

// Places an input page on an A4 sheet of its own orientation, shrunk or enlarged in proportion and
// centred. A square page counts as portrait. Writing, checking and the way back to input
// coordinates all rely on the same layout for the same page size.
OutputPageLayout output_page_layout(double page_width, double page_height)
{
    OutputPageLayout layout;
    layout.landscape = page_width > page_height;
    layout.width = layout.landscape ? A4_WIDTH_LANDSCAPE : A4_WIDTH_PORTRAIT;
    layout.height = layout.landscape ? A4_HEIGHT_LANDSCAPE : A4_HEIGHT_PORTRAIT;
    // Written as negations so that NaN is refused along with zero and negative sizes, before
    // either is used as a divisor below.
    if (!(page_width > 0) || !(page_height > 0))
        throw FileError(QStringLiteral("Pagina di dimensioni non valide"));
    // The smaller quotient wins, so that neither side runs over the sheet. A page twice as wide
    // and three times as high as the sheet gives 1/2 and 1/3, and the scale is 1/3 times
    // FIT_FACTOR.
    layout.fit = std::min(layout.width / page_width, layout.height / page_height) * FIT_FACTOR;
    const double w = page_width * layout.fit;
    const double h = page_height * layout.fit;
    // What the scaled page leaves free is split evenly between the two sides, and below between
    // top and bottom.
    const double left = (layout.width - w) / 2;
    const double top = (layout.height - h) / 2;
    layout.target = PageRect{left, top, left + w, top + h};
    return layout;
}

namespace {

// The engine's box of a letter-spaced word can leave out its first or last
// letter. A box on a page read by OCR therefore also takes in the blank on
// either side of it, up to the next word on its line and at most two line
// heights; where a word runs on past the box's edge (a value inside a longer
// word), that side stays as it is.
PageRect widen_into_blank(const OcrData& ocr, const PageRect& r)
{
    // Starts from the full reach and lets the words of the line pull each side in. A box from 100
    // to 150, 10 high, may grow to 80 and 170; a word ending at 90 and another starting at 160
    // stop it at 90 and 160.
    const double reach = 2.0 * r.height();
    double left = r.x0 - reach;
    double right = r.x1 + reach;
    const int words = ocr::_ocr_len(ocr);
    for (int i = 0; i < words; ++i) {
        // A blank entry prints nothing, so it must not stop the widening.
        if (ocr::_ocr_word(ocr, i).trimmed().isEmpty())
            continue;
        const PageRect w = ocr::_ocr_rect_index(ocr, i);
        // Negative when the two do not meet in height. A word counts as being on the same line if
        // it shares at least half the height of the lower of the two.
        const double shared = std::min(w.y1, r.y1) - std::max(w.y0, r.y0);
        if (shared < 0.5 * std::min(w.height(), r.height()))
            continue;
        if (w.x1 <= r.x0) {
            left = std::max(left, w.x1);
        } else if (w.x0 >= r.x1) {
            // The nearest word on the right wins, because the smallest left edge is kept; the
            // branch above keeps the largest right edge in the same way.
            right = std::min(right, w.x0);
        } else {
            // The word overlaps the box. If it sticks out on a side, that side goes back to the
            // box's own edge, and later words cannot move it out again, since the other branches
            // only pull inwards.
            if (w.x0 < r.x0)
                left = r.x0;
            if (w.x1 > r.x1)
                right = r.x1;
        }
    }
    // However the words lie, the result is never narrower than the box that came in; the height
    // stays untouched.
    return {std::min(left, r.x0), r.y0, std::max(right, r.x1), r.y1};
}

}  // namespace

// Gives the boxes in page space for each page with a rectangle or a ticked occurrence. An entry
// may be empty: an occurrence without a place still marks its page, and plan_pages then makes that
// page a picture. A page without an entry has nothing to hide as far as the state knows.
RedactionPlan plan_redactions(const DocumentState& state, double display_scale, int total_pages)
{
    // The negated comparison catches NaN along with zero and negative scales, and isfinite catches
    // infinity. Any of them would leave the drawn rectangles without a usable place on the page.
    if (!(display_scale > 0) || !std::isfinite(display_scale))
        throw FileError(QStringLiteral("Scala di visualizzazione non valida"));
    RedactionPlan plan;
    // Rectangles were drawn at the display scale and are converted here, while the boxes of
    // occurrences are used as page coordinates. Rectangles on pages outside the document are
    // dropped.
    for (const Rectangle& rectangle : state.rectangles) {
        if (rectangle.page >= 0 && rectangle.page < total_pages)
            plan[rectangle.page].push_back(rectangle.to_page(display_scale));
    }
    // The engine's word boxes hug the ink: on a page read by OCR a box takes
    // in a margin, so that the grey fringe of the scanned letters and a
    // slightly slanted line stay under it.
    constexpr double OCR_BOX_MARGIN = 1.0;  // points
    // Null when the page has no real OCR data; its boxes are then taken exactly as read, without
    // widening or margin. The pointer leads into the state, which outlives this call.
    const auto ocr_words = [&state](int page) -> const OcrData* {
        const auto found = state.page_ocr_data.find(page);
        if (found == state.page_ocr_data.end() || !ocr::_is_real_ocr_page(&found->second))
            return nullptr;
        return &found->second;
    };
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            if (occurrence.page < 0 || occurrence.page >= total_pages)
                continue;
            std::vector<PageRect>& areas = plan[occurrence.page];  // the page needs redaction either way
            if (occurrence.rect) {
                const OcrData* words = ocr_words(occurrence.page);
                const double margin = words ? OCR_BOX_MARGIN : 0.0;
                // Widening comes first and the margin last: a box from 100 to 150 that widens to
                // 90 and 160 ends up from 89 to 161.
                const auto add = [&areas, margin, words](const PageRect& read) {
                    const PageRect r = words ? widen_into_blank(*words, read) : read;
                    areas.push_back({r.x0 - margin, r.y0 - margin, r.x1 + margin, r.y1 + margin});
                };
                add(*occurrence.rect);
                for (const PageRect& more : occurrence.more_rects)
                    add(more);
            }
        }
    }
    return plan;
}

// The one source of resolution and JPEG quality for drawing, encoding and the report's text.
// Standard quality keeps the defaults of the struct; high quality changes the resolution alone.
PictureSettings picture_settings(OutputQuality quality)
{
    PictureSettings settings;
    if (quality == OutputQuality::High)
        settings.pixels_per_point = HIGH_RESOLUTION_FACTOR;
    return settings;
}

// Whole resolutions are shown without decimals, others with one and the Italian comma: 150 gives
// "150 dpi", 187.5 gives "187,5 dpi".
QString output_quality_text(OutputQuality quality)
{
    const double dpi = picture_settings(quality).dots_per_inch();
    const QString dots = QLocale(QLocale::Italian, QLocale::Italy).toString(dpi, 'f', dpi == std::round(dpi) ? 0 : 1);
    return (quality == OutputQuality::High ? QStringLiteral("Alta qualità (") : QStringLiteral("Standard (")) + dots +
           QStringLiteral(" dpi)");
}

// Below a tenth of a megabyte, about 104,858 bytes, the size is shown in whole KB and never as
// less than 1: 300 bytes give "1 KB", 50,000 give "49 KB" and 5,000,000 give "4,8 MB".
QString size_text(qint64 bytes)
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    const double mb = double(bytes) / BYTES_PER_MB;
    if (mb < 0.1)
        return italian.toString(std::max<qint64>(1, qint64(std::llround(double(bytes) / 1024.0)))) +
               QStringLiteral(" KB");
    return italian.toString(mb, 'f', 1) + QStringLiteral(" MB");
}

QString size_change_text(qint64 input_bytes, qint64 output_bytes)
{
    return size_text(input_bytes) + QStringLiteral(" → ") + size_text(output_bytes);
}

// Growth by half or more is told as a factor, less as a percentage. From 1000 bytes, 1500 read
// "1,5 volte più grande", 1200 "più grande del 20,0%" and 750 "più piccolo del 25,0%".
QString size_comparison_text(qint64 input_bytes, qint64 output_bytes)
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    // An input of no size would be a zero divisor below, so it is reported as unchanged.
    if (input_bytes <= 0 || output_bytes == input_bytes)
        return QStringLiteral("invariato");
    const double ratio = double(output_bytes) / double(input_bytes);
    if (ratio >= 1.5)
        return italian.toString(ratio, 'f', 1) + QStringLiteral(" volte più grande");
    if (ratio > 1.0)
        return QStringLiteral("più grande del ") + italian.toString((ratio - 1.0) * 100.0, 'f', 1) + QLatin1Char('%');
    return QStringLiteral("più piccolo del ") + italian.toString((1.0 - ratio) * 100.0, 'f', 1) + QLatin1Char('%');
}

namespace {

// What the PDF layer needs to draw a redacted page's picture.
PagePictureRequest picture_request(PdfDocument& document, int page, const std::vector<PageRect>& areas,
                                   OutputQuality quality)
{
    const PictureSettings settings = picture_settings(quality);
    const PageRect bounds = document.page_bounds(page);
    const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
    PagePictureRequest request;
    request.page = page;
    // Pixels per point of the input page: the resolution counts on the output sheet, onto which
    // the page is scaled by fit. With 2 pixels per point and a fit of 0.5, one input point becomes
    // one pixel.
    request.zoom = settings.pixels_per_point * layout.fit;
    // The canvas is the whole sheet and not just the page, cut down to whole pixels, because
    // write_pages lays the picture over the sheet from edge to edge.
    request.canvas =
        QSize(int(layout.width * settings.pixels_per_point), int(layout.height * settings.pixels_per_point));
    // Still in the space of the input page, like the areas of a page plan; they are not scaled
    // here.
    request.black = areas;
    request.jpeg_quality = settings.jpeg_quality;
    request.dots_per_inch = settings.dots_per_inch();
    return request;
}

}  // namespace

// Draws from the same request that write_pages builds, so with the same areas and quality the
// picture has the boxes, size and resolution of the written page.
QImage render_redacted_page(PdfDocument& document, int page, const std::vector<PageRect>& areas, OutputQuality quality)
{
    return draw_page_picture(document, picture_request(document, page, areas, quality));
}

// Encodes with the quality and resolution of the written pages. A failure of the PDF layer reaches
// the caller as a FileError with the same message.
QByteArray encode_page_jpeg(const QImage& picture, OutputQuality quality)
{
    const PictureSettings settings = picture_settings(quality);
    try {
        return encode_picture_jpeg(picture, settings.jpeg_quality, settings.dots_per_inch()).jpeg;
    } catch (const PdfError& error) {
        throw FileError(error.message());
    }
}

// Gives the counts only when both orientations occur. A document without pages takes the portrait
// text, the last case.
QString orientation_text(int portrait_pages, int landscape_pages)
{
    if (portrait_pages > 0 && landscape_pages > 0)
        return QStringLiteral("%1 verticali, %2 orizzontali").arg(portrait_pages).arg(landscape_pages);
    if (landscape_pages > 0)
        return QStringLiteral("tutte orizzontali (A4 landscape)");
    return QStringLiteral("tutte verticali (A4 portrait)");
}

// Several types share a label, such as "telefono" and "phone", and whatever is not in the table
// counts as a manual entity. Since the statistics are kept by label, changing a text here also
// changes which types are added together.
QString entity_type_label(const QString& type)
{
    static const QHash<QString, QString> labels = {
        // Detection types.
        {QStringLiteral("codice_fiscale"), QStringLiteral("Codici fiscali")},
        {QStringLiteral("partita_iva"), QStringLiteral("Partite IVA")},
        {QStringLiteral("email"), QStringLiteral("E-mail")},
        {QStringLiteral("telefono"), QStringLiteral("Numeri di telefono")},
        {QStringLiteral("sito_web"), QStringLiteral("URL/siti web")},
        {QStringLiteral("numero_ruolo"), QStringLiteral("Numeri di ruolo")},
        {QStringLiteral("numero_rea"), QStringLiteral("Numeri REA")},
        {QStringLiteral("iban"), QStringLiteral("IBAN")},
        {QStringLiteral("cap"), QStringLiteral("CAP")},
        {QStringLiteral("numero_repertorio"), QStringLiteral("Numeri di repertorio")},
        {QStringLiteral("data_il_giorno"), QStringLiteral("Date")},
        {QStringLiteral("data_nascita"), QStringLiteral("Date di nascita")},
        {QStringLiteral("indirizzo"), QStringLiteral("Indirizzi")},
        {QStringLiteral("persona"), QStringLiteral("Nomi di persona")},
        {QStringLiteral("azienda"), QStringLiteral("Società")},
        {QStringLiteral("nome_proprio"), QStringLiteral("Nomi propri")},
        {QStringLiteral("nome_dizionario"), QStringLiteral("Nomi (dizionario)")},
        {QStringLiteral("cognome_dizionario"), QStringLiteral("Cognomi (dizionario)")},
        {QStringLiteral("azienda_dizionario"), QStringLiteral("Aziende (dizionario)")},
        {QStringLiteral("blacklist"), QStringLiteral("Parole in blacklist")},
        // Short keys some older entity sets carry.
        {QStringLiteral("nome"), QStringLiteral("Nomi")},
        {QStringLiteral("cognome"), QStringLiteral("Cognomi")},
        {QStringLiteral("phone"), QStringLiteral("Numeri di telefono")},
        {QStringLiteral("cf"), QStringLiteral("Codici fiscali")},
        {QStringLiteral("address"), QStringLiteral("Indirizzi")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("piva"), QStringLiteral("Partite IVA")},
        {QStringLiteral("targa"), QStringLiteral("Targhe")},
        {QStringLiteral("ip"), QStringLiteral("Indirizzi IP")},
        {QStringLiteral("url"), QStringLiteral("URL/siti web")},
    };
    return labels.value(type, QStringLiteral("Entità manuali"));
}

// Counts by label and not by type: a "cf" entity with 2 occurrences and a "codice_fiscale" entity
// with 3 give one row with 2 entities and 5 occurrences. Values are not copied, so the report gets
// figures alone.
EntityTypeStats entity_type_stats(const DocumentState& state)
{
    EntityTypeStats stats;
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        EntityTypeCount& count = stats[entity_type_label(entity.type)];
        count.entities += 1;
        count.occurrences += entity.count();
    }
    return stats;
}

// As in CoverageError, the message is made in the base class before the map is moved into the
// member.
UnreadPagesError::UnreadPagesError(std::map<int, UnreadReason> unread)
    : Error(unread_pages_line(unread)), pages_(std::move(unread))
{
}

QString unread_pages_line(const std::map<int, UnreadReason>& unread)
{
    return (unread.size() == 1 ? QStringLiteral("Pagina non letta: ") : QStringLiteral("Pagine non lette: ")) +
           unread_pages_text(unread);
}

namespace {

// Redacted is a page with boxes that keeps its own content, with what lies
// under the boxes taken out of it.
enum class PageForm { Vector, Picture, Black, Redacted };

// A plan's position in the vector is its page number, from zero. After plan_pages the form changes
// in one direction, from any other form to Picture, and areas are only added; the later checks
// rely on this, since a box once planned stays planned.
struct PagePlan {
    PageForm form = PageForm::Vector;
    std::vector<PageRect> areas;  // page space, blacked out on a picture
    QString reason;               // why a picture or black page is one
};

namespace reasons {
// Shown to the user through PageOutcome. A page can gather several, joined with commas, as later
// steps turn it into a picture.
const QString UNREAD = QStringLiteral("pagina non letta");
const QString BOXES = QStringLiteral("aree da oscurare");
const QString BY_OCR = QStringLiteral("pagina letta con OCR");
const QString ANNOTATIONS = QStringLiteral("annotazioni o contenuto facoltativo");
const QString UNLOCATED = QStringLiteral("occorrenza non localizzata");
const QString PATHS_UNDER_BOX = QStringLiteral("disegni sotto un riquadro");
const QString REDACTION_UNVERIFIED = QStringLiteral("oscuramento nel testo non verificato");
const QString REDACTION_LATE = QStringLiteral("oscuramento nel testo oltre il tempo massimo");
const QString REDACTION_MOVED_TEXT = QStringLiteral("l'oscuramento nel testo spostava altro testo");
const QString LEFTOVERS = QStringLiteral("la verifica ha trovato dati da oscurare");
const QString GAP_PAGE = QStringLiteral("oscurata per intero: occorrenza non coperta");
}  // namespace reasons

// Whether a page with boxes may keep its content: a page read from its text
// layer, whose every flagged occurrence has its place, without annotations,
// form fields or content that may be switched off, and with no drawing under
// a box. Any other page becomes a picture.
// Returns why it may not, or an empty text.
QString cannot_keep_text(const AnonymizationJob& job, int page, const std::vector<PageRect>& areas,
                         const std::set<int>& unlocated_pages)
{
    // The areas are empty when no occurrence on the page has a place. The set is needed as well: a
    // page with one placed and one unplaced occurrence has areas, yet taking out the first would
    // leave the second in the text.
    if (areas.empty() || unlocated_pages.contains(page))
        return reasons::UNLOCATED;
    const auto read = job.state.read_pages.find(page);
    // A page without a record of how it was read is treated like an OCR page and may not keep its
    // text.
    if (read == job.state.read_pages.end() || read->second != PageSource::TextLayer)
        return reasons::BY_OCR;
    const PageContent content = job.document.page_content(page);
    if (content.has_annotations || content.uses_hidden_content)
        return reasons::ANNOTATIONS;
    if (draws_paths_under(job.document, page, areas))
        return reasons::PATHS_UNDER_BOX;
    return {};
}

// Chooses the form of every page, the strictest reason first: unread pages go black, pages with
// something to hide become pictures or redacted copies, then OCR pages and pages with annotations
// or hidden content become pictures. What remains keeps the default, a vector copy.
std::vector<PagePlan> plan_pages(const AnonymizationJob& job, const std::map<int, UnreadReason>& unread)
{
    const RedactionPlan redactions = plan_redactions(job.state, job.display_scale, job.total_pages);
    // Pages where a flagged occurrence has no place of its own.
    std::set<int> unlocated_pages;
    for (const auto& [key, entity] : job.state.found_entities) {
        if (!is_flagged(job.state, key))
            continue;
        for (const EntityOccurrence& occurrence : entity.occurrences) {
            if (!occurrence.rect && occurrence.page >= 0 && occurrence.page < job.total_pages)
                unlocated_pages.insert(occurrence.page);
        }
    }
    // A negative page count would turn into a huge size when converted, hence the lower bound of
    // zero.
    std::vector<PagePlan> plans(size_t(std::max(0, job.total_pages)));
    for (int page = 0; page < job.total_pages; ++page) {
        PagePlan& plan = plans[size_t(page)];
        // Comes before the boxes: nobody knows what an unread page holds, so covering a few places
        // on it would prove nothing.
        if (unread.count(page)) {
            plan.form = PageForm::Black;
            plan.reason = reasons::UNREAD;
            continue;
        }
        if (const auto planned = redactions.find(page); planned != redactions.end()) {
            // A picture is the starting point. Only the option to keep text, together with an
            // empty answer from cannot_keep_text, lifts the page to Redacted; otherwise that
            // answer is added to the reason.
            plan.form = PageForm::Picture;
            plan.areas = planned->second;
            plan.reason = reasons::BOXES;
            if (job.keep_text_selectable) {
                const QString why_not = cannot_keep_text(job, page, plan.areas, unlocated_pages);
                if (why_not.isEmpty())
                    plan.form = PageForm::Redacted;
                else
                    plan.reason = reasons::BOXES + QStringLiteral(", ") + why_not;
            }
            continue;
        }
        // Detection knows only what OCR read on a scanned page: a text layer
        // under it, invisible or tiny, must not travel on. Annotations and
        // content hidden by optional content are drawn as the reader showed
        // them only in a picture: the vector copy would drop the first and
        // reveal the second.
        const auto read = job.state.read_pages.find(page);
        const bool by_ocr = read != job.state.read_pages.end() && read->second == PageSource::Ocr;
        if (by_ocr) {
            plan.form = PageForm::Picture;
            plan.reason = reasons::BY_OCR;
            continue;
        }
        const PageContent content = job.document.page_content(page);
        if (content.has_annotations || content.uses_hidden_content) {
            plan.form = PageForm::Picture;
            plan.reason = reasons::ANNOTATIONS;
        }
    }
    return plans;
}

// The proof that every ticked occurrence lies under a box of its page, and,
// where it does not, what the job chose: refuse, or black out its lines or
// its page. Whatever is added is checked again.
void cover_every_occurrence(const AnonymizationJob& job, std::vector<PagePlan>& plans, AnonymizationResult& result)
{
    // Reads the plans as they stand at the time of the call, so the same check serves before and
    // after boxes are added. Black pages go in apart because their areas do not tell that
    // everything is covered.
    const auto check = [&] {
        CoveragePlan areas;
        std::set<int> black;
        for (int page = 0; page < job.total_pages; ++page) {
            const PagePlan& plan = plans[size_t(page)];
            if (plan.form == PageForm::Black)
                black.insert(page);
            else
                areas[page] = plan.areas;
        }
        return find_coverage_gaps(job.document, job.state, areas, job.total_pages, black);
    };
    const std::vector<CoverageGap> gaps = check();
    if (gaps.empty())
        return;
    qWarning().noquote() << QStringLiteral("Verifica della copertura: %1").arg(uncovered_line(gaps));
    if (job.uncovered == UncoveredChoice::Refuse)
        throw CoverageError(gaps);
    for (const CoverageGap& gap : gaps) {
        PagePlan& plan = plans[size_t(gap.page)];
        const PageRect bounds = job.document.page_bounds(gap.page);
        // The whole page goes black if the job asked for it, and also when lines were asked for
        // but the gap names no place that a line could be drawn around.
        if (job.uncovered == UncoveredChoice::BlackPages || gap.uncovered.empty()) {
            plan.areas.push_back(bounds);
            plan.form = PageForm::Picture;
            plan.reason = reasons::GAP_PAGE;
            result.pages_blacked_for_gaps.insert(gap.page);
            continue;
        }
        const std::vector<PageRect> lines = lines_holding(gap, bounds);
        plan.areas.insert(plan.areas.end(), lines.begin(), lines.end());
        // A vector copy would ignore the new boxes, so the page becomes a picture. A redacted page
        // may stay as it is: its content is redacted later, with these lines among its areas.
        if (plan.form == PageForm::Vector) {
            plan.form = PageForm::Picture;
            plan.reason = reasons::BOXES;
        }
        // Counts gaps and not pages: two occurrences on one page add two here and one page to the
        // set.
        ++result.occurrences_under_lines;
        result.pages_with_black_lines.insert(gap.page);
    }
    // A page with gaps of both kinds stands in both sets. Being black as a whole outweighs its
    // lines, so it is reported once.
    for (const int page : result.pages_blacked_for_gaps)
        result.pages_with_black_lines.erase(page);
    // The choice of lines or pages is not trusted blindly: if an occurrence is still open, the job
    // ends with the gaps that are left, before a page is written.
    const std::vector<CoverageGap> left = check();
    if (!left.empty())
        throw CoverageError(left);
}

// The finished bytes and what was counted on the way. Orientation is counted for all pages, black
// ones included, so the two counts add up to the page count.
struct WrittenPages {
    QByteArray pdf;
    int portrait = 0;
    int landscape = 0;
    int grayscale = 0;  // pictures in one grey channel
};

// Pictures already made, by page: a second writing after the re-read
// changes only pages that were vector content, and keeps these.
using MadePictures = std::map<int, EncodedPicture>;

// Writes the whole output once, in memory. Pictures found in made are used again and new ones are
// added to it, so a caller who changes a page's areas must first erase its entry. redacted must
// not be null if any plan is Redacted.
WrittenPages write_pages(const AnonymizationJob& job, const std::vector<PagePlan>& plans, MadePictures& made,
                         PdfDocument* redacted, const std::function<void(int)>& before_page)
{
    WrittenPages written;
    // The pictures are drawn and encoded on worker threads, in page order,
    // a few pages ahead of the loop below, which alone touches the output.
    std::vector<PagePictureRequest> requests;
    std::vector<int> request_pages;
    // Requests are gathered in page order under the same condition that the loop below meets. This
    // is what lets next_request pair them: the n-th picture not yet made there must be the n-th
    // request here.
    for (int page = 0; page < job.total_pages; ++page) {
        if (plans[size_t(page)].form == PageForm::Picture && !made.contains(page)) {
            requests.push_back(picture_request(job.document, page, plans[size_t(page)].areas, job.quality));
            request_pages.push_back(page);
        }
    }
    // Stays empty when there is nothing to draw, so no workers are started. The loop reaches into
    // it only for pages that have a request.
    std::optional<PagePictureMaker> maker;
    if (!requests.empty())
        maker.emplace(job.document, std::move(requests),
                      job.workers > 0 ? job.workers : PagePictureMaker::default_workers());
    size_t next_request = 0;

    PdfWriter writer;
    for (int page = 0; page < job.total_pages; ++page) {
        before_page(page);
        const PagePlan& plan = plans[size_t(page)];
        const PageRect bounds = job.document.page_bounds(page);
        const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
        ++(layout.landscape ? written.landscape : written.portrait);
        const int out = writer.new_page(layout.width, layout.height);
        const PageRect whole{0, 0, layout.width, layout.height};
        switch (plan.form) {
        case PageForm::Vector:
            writer.show_pdf_page(out, layout.target, job.document, page);
            break;
        case PageForm::Redacted:
            writer.show_pdf_page(out, layout.target, *redacted, page);
            break;
        case PageForm::Picture: {
            auto found = made.find(page);
            if (found == made.end()) {
                EncodedPicture picture;
                try {
                    // With pages 1 and 3 to be drawn and page 2 already in made, page 1 takes
                    // request 0 and page 3 request 1; page 2 must not move the counter. An error
                    // is passed on with the page number, counted from one.
                    picture = maker->take(next_request++);
                } catch (const PdfError& error) {
                    throw FileError(QStringLiteral("Pagina %1: %2").arg(page + 1).arg(error.message()));
                }
                found = made.emplace(page, std::move(picture)).first;
            }
            writer.insert_jpeg(out, whole, found->second.jpeg);
            if (found->second.grayscale)
                ++written.grayscale;
            break;
        }
        case PageForm::Black: {
            // A tiny black image stretched over the whole sheet. Nothing of the input page goes
            // into the output, not even a covered copy.
            QImage black(8, 8, QImage::Format_RGB888);
            black.fill(Qt::black);
            writer.insert_image(out, whole, black);
            break;
        }
        }
    }
    writer.set_metadata(PdfMetadata{
        QStringLiteral("Dariduv ed Avivizuvuzirida VED"),
        QStringLiteral("RERAduverozid"),
        QStringLiteral("Documento Anonimizzato"),
        QStringLiteral("Documento con dati personali oscurati"),
        QStringLiteral("anonimizzato, privacy, GDPR"),
    });
    PdfSaveOptions options;
    options.clean = true;
    options.drop_unused_resources = true;
    written.pdf = writer.save(options);
    return written;
}

// An area of an output page, where the input page was shown scaled onto the
// layout's target, back in the input page's space.
PageRect to_input_page(const PageRect& area, const PageRect& bounds, const OutputPageLayout& layout)
{
    // Undoes the shift and scale of the layout. With a fit of 0.5, a target starting at 20 and
    // page bounds starting at 0, an output x of 70 is (70 - 20) / 0.5 = 100 on the input page.
    const auto x = [&](double v) { return bounds.x0 + (v - layout.target.x0) / layout.fit; };
    const auto y = [&](double v) { return bounds.y0 + (v - layout.target.y0) / layout.fit; };
    return {x(area.x0), y(area.y0), x(area.x1), y(area.y1)};
}

// Hex digits of the bytes in memory. check_written_output compares them with the digest of the
// file on disk, so this must be fed the very bytes that are written.
QString sha256_hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Describes a verification that passed; the failures throw before a text is needed. The vector
// pages are those of the first writing: if 5 were read again and 1 became a picture, the text
// names 5 read and 1 converted.
QString verification_text(const AnonymizationResult& result)
{
    QStringList parts;
    if (result.verified_pages > 0)
        parts << count_text(result.verified_pages, QStringLiteral("pagina vettoriale riletta"),
                            QStringLiteral("pagine vettoriali rilette"));
    if (!result.pictures_rechecked.empty())
        parts << count_text(int(result.pictures_rechecked.size()), QStringLiteral("pagina immagine riletta con OCR"),
                            QStringLiteral("pagine immagine rilette con OCR"));
    if (parts.isEmpty())
        return QStringLiteral("superata (nessuna pagina vettoriale)");
    if (result.pictures_after_verification > 0)
        parts << count_text(result.pictures_after_verification, QStringLiteral("convertita"),
                            QStringLiteral("convertite")) +
                     QStringLiteral(" in immagine");
    return QStringLiteral("superata (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The checks of a page redacted in its own content, on the written copy:
// no character left under a box, none of the values hidden on the page in
// its text or in any string its content carries, and every pixel under a
// box black.
bool redaction_holds(PdfDocument& copy, int page, const AnonymizationJob& job, const std::vector<PageRect>& areas)
{
    const PageRect bounds = job.document.page_bounds(page);
    const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
    // The boxes where they lie on the written sheet: the copy is an output file, while the areas
    // are in input page space. This is the reverse of to_input_page.
    std::vector<PageRect> shown;
    for (const PageRect& area : areas) {
        const auto x = [&](double v) { return layout.target.x0 + (v - bounds.x0) * layout.fit; };
        const auto y = [&](double v) { return layout.target.y0 + (v - bounds.y0) * layout.fit; };
        shown.push_back({x(area.x0), y(area.y0), x(area.x1), y(area.y1)});
    }
    const StructuredText text = copy.structured_text(page, TextPurpose::Everything);
    for (const PageRect& area : shown) {
        // Every character that lies under the box, with a point to spare, is
        // gone; one the box's edge only grazes stays, as the reader sees it.
        const PageRect around{area.x0 - 1, area.y0 - 1, area.x1 + 1, area.y1 + 1};
        if (!text.text_in_rect(around).trimmed().isEmpty())
            return false;
    }
    QStringList hidden;
    for (const auto& [key, entity] : job.state.found_entities) {
        if (!is_flagged(job.state, key))
            continue;
        // Values without an occurrence on this page are left out, since no box of this page was
        // meant for them.
        const bool here = std::any_of(entity.occurrences.begin(), entity.occurrences.end(),
                                      [page](const EntityOccurrence& o) { return o.page == page; });
        const QString value = letters_and_digits(entity.value);
        // Reduced to letters and digits, a text runs together, and a value of one or two
        // characters would turn up by chance, as "12" does in "2012".
        if (here && value.size() >= 3)
            hidden << value;
    }
    if (!hidden.isEmpty()) {
        // The bar between the strings keeps a value from being put together out of the end of one
        // and the start of the next; no reduced value contains it.
        QString carried = letters_and_digits(text.plain_text());
        for (const QString& string : copy.content_strings(page))
            carried += QLatin1Char('|') + letters_and_digits(string);
        for (const QString& value : hidden) {
            if (carried.contains(value))
                return false;
        }
    }
    // Two pixels per point. A box from 10.2 to 20.7 points spans pixels 20.4 to 41.4 and is tested
    // from 22 up to 39.
    constexpr double ZOOM = 2.0;
    const QImage picture = copy.render(page, ZOOM);
    for (const PageRect& area : shown) {
        // Inside the box by a pixel: its anti-aliased edge may be grey.
        const int x0 = int(std::ceil(area.x0 * ZOOM)) + 1;
        const int y0 = int(std::ceil(area.y0 * ZOOM)) + 1;
        const int x1 = std::min(picture.width(), int(std::floor(area.x1 * ZOOM)) - 1);
        const int y1 = std::min(picture.height(), int(std::floor(area.y1 * ZOOM)) - 1);
        // A box may reach over the edge of the sheet, for instance after its margin was added, so
        // the loops start at pixel 0 at the earliest and end with the picture.
        for (int py = std::max(0, y0); py < y1; ++py) {
            const uchar* row = picture.constScanLine(py);
            for (int px = std::max(0, x0); px < x1; ++px) {
                // Relies on render giving three bytes per pixel; another format would make this
                // read the wrong bytes.
                const uchar* p = row + size_t(px) * 3;
                // Each channel may go up to 40 of 255, so a black that is slightly off after
                // rendering still passes.
                if (p[0] > 40 || p[1] > 40 || p[2] > 40)
                    return false;
            }
        }
    }
    return true;
}

// Must run after the pages have been tallied, because the page lists come from result. Size and
// digest of the output are taken from pdf, so the report describes exactly those bytes; size and
// digest of the original come from the input file.
ReportData build_report_data(const AnonymizationJob& job, const QString& orientation, const QByteArray& pdf,
                             const AnonymizationResult& result)
{
    const QFileInfo input(job.input_path);
    const QFileInfo output(job.output_path);
    const qint64 input_bytes = input.size();
    const qint64 output_bytes = pdf.size();

    ReportData data;
    data.version = VERSION_NUMBER;
    data.timestamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // A value the user hid may be part of a file name: the report shows the
    // names without it.
    data.original_filename = redact_file_name(input.fileName(), job.state);
    data.original_path = QDir::toNativeSeparators(input.absoluteFilePath());
    data.original_size_mb = double(input_bytes) / BYTES_PER_MB;
    data.output_filename = redact_file_name(output.fileName(), job.state);
    data.output_path = QDir::toNativeSeparators(output.absoluteFilePath());
    data.output_size_mb = double(output_bytes) / BYTES_PER_MB;
    // Negative when the output is larger: 1000 bytes in and 1200 out give -20. An empty or
    // unreadable input gives 0 instead of a division by zero.
    data.reduction_pct = input_bytes > 0 ? double(input_bytes - output_bytes) / double(input_bytes) * 100.0 : 0.0;
    data.size_change = size_change_text(input_bytes, output_bytes);
    data.size_comparison = size_comparison_text(input_bytes, output_bytes);
    data.picture_settings = output_quality_text(job.quality);
    data.jpeg_quality = picture_settings(job.quality).jpeg_quality;
    data.text_kept_option = job.keep_text_selectable;
    if (job.keep_text_selectable) {
        std::set<int> pictures;
        for (int page : result.picture_page_set)
            pictures.insert(page);
        data.picture_pages = pictures.empty() ? QStringLiteral("nessuna") : page_range_text(pictures);
        data.redacted_vector_pages = result.redacted_vector_pages.empty()
                                         ? QStringLiteral("nessuna")
                                         : page_range_text(result.redacted_vector_pages);
    }
    data.document_pages = job.total_pages;
    // Pages actually processed: with 10 pages of which 2 unread ones are black, this is 8 while
    // document_pages stays 10. Pages blacked out for gaps are still counted.
    data.total_pages = job.total_pages - int(result.black_pages.size());
    data.black_pages = page_range_text(result.black_pages);
    data.drawn_ink_page_count = int(job.state.drawn_ink_pages.size());
    data.drawn_ink_pages = page_range_text(job.state.drawn_ink_pages);
    data.verification_info = verification_text(result);
    data.orientation_info = orientation;

    data.entity_type_stats = entity_type_stats(job.state);
    // Counts the types themselves and not their labels, so "cf" and "codice_fiscale" are two types
    // here although they share one row of the statistics.
    QSet<QString> types;
    for (const auto& [key, entity] : job.state.found_entities) {
        if (is_flagged(job.state, key))
            types.insert(entity.type);
    }
    data.auto_entity_types_count = int(types.size());
    for (const auto& [label, count] : data.entity_type_stats) {
        data.auto_entities_total += count.entities;
        data.auto_occurrences_total += count.occurrences;
    }
    data.manual_count = int(job.state.rectangles.size());
    data.unlocated_occurrences = result.unlocated_occurrences;
    data.nothing_to_hide = result.nothing_to_hide;
    data.pages_with_black_lines = page_range_text(result.pages_with_black_lines);
    data.pages_blacked_for_gaps = page_range_text(result.pages_blacked_for_gaps);

    data.original_hash = _sha256_file(job.input_path);
    data.output_hash = sha256_hex(pdf);
    return data;
}

// Opens the bytes as a PDF, so it also proves that they can be read; if not, the error goes on to
// the caller.
int page_count_of(const QByteArray& pdf, const QString& name)
{
    return PdfDocument::open_bytes(pdf, name)->page_count();
}

}  // namespace

QString status_text(const WriteProgress& progress)
{
    namespace texts = anonymization_texts;
    switch (progress.step) {
    case WriteProgress::Step::Started:
        return texts::STATUS_STARTED;
    case WriteProgress::Step::Page:
        return texts::page_status(progress.page, progress.total_pages);
    case WriteProgress::Step::Verify:
        return texts::STATUS_VERIFY;
    case WriteProgress::Step::Report:
        return texts::STATUS_REPORT;
    }
    return {};
}

// Makes both files as bytes and touches no output file. It either returns a PDF that passed the
// coverage check and the re-read, with its report, or throws, so a caller never holds a
// half-checked result.
AnonymizedOutput make_anonymized_output(const AnonymizationJob& job, const WriteProgressCallback& progress)
{
    // The callback may be empty. The page number is 0 for all steps but Page, where it counts from
    // one.
    const auto say = [&](WriteProgress::Step step, int page = 0) {
        if (progress)
            progress({step, page, job.total_pages});
    };
    // Asked first, before any costly work, since a bad path would make the whole run useless.
    if (const auto problem = output_path_problem(job.input_path, job.output_path))
        throw FileError(*problem);
    // What an unread page contains is unknown, so the job stops unless the caller agreed to have
    // such pages written black.
    const std::map<int, UnreadReason> unread = unread_pages(job.state, job.total_pages);
    if (!unread.empty() && !job.black_out_unread)
        throw UnreadPagesError(unread);

    say(WriteProgress::Step::Started);
    std::vector<PagePlan> plans = plan_pages(job, unread);
    AnonymizedOutput output;
    AnonymizationResult& result = output.result;
    result.nothing_to_hide = !has_selected_redaction(job.state);
    // Must come before the redacted copy is made below: it can add line boxes to pages that keep
    // their text, and the copy would otherwise be redacted without them.
    cover_every_occurrence(job, plans, result);
    // The pages that keep their content are shown from one redacted copy of
    // the input, made once for every writing below. A page whose redaction
    // does not end in time becomes a picture.
    std::map<int, std::vector<PageRect>> to_redact;
    for (int page = 0; page < job.total_pages; ++page) {
        if (plans[size_t(page)].form == PageForm::Redacted)
            to_redact.emplace(page, plans[size_t(page)].areas);
    }
    RedactedCopy redacted = redacted_copy(job.document, to_redact, job.redaction_page_limit);
    // The plan keeps its areas, so the same boxes are drawn on the picture. Late pages are
    // recorded apart from the fallback pages, which the completion message lists.
    for (int page : redacted.late_pages) {
        plans[size_t(page)].form = PageForm::Picture;
        plans[size_t(page)].reason = reasons::BOXES + QStringLiteral(", ") + reasons::REDACTION_LATE;
        result.redaction_late_pages.insert(page);
    }
    for (int page : redacted.moved_text_pages) {
        plans[size_t(page)].form = PageForm::Picture;
        plans[size_t(page)].reason = reasons::BOXES + QStringLiteral(", ") + reasons::REDACTION_MOVED_TEXT;
        result.redaction_fallback_pages.insert(page);
    }
    WrittenPages written;
    MadePictures made;
    // A picture of a page that was read from what it draws (a scan, ink
    // recognised beside the text, a text layer that did not say what the
    // page shows) is recognised again as the copy shows it; so is one
    // drawn again. A page read from a text layer that says what it draws
    // was proven glyph by glyph by the coverage check.
    const auto read_from_drawing = [&](int page) {
        // Looked up by page in the state and not in the plan, so the answer for a page stays the
        // same through all writings.
        const auto source = job.state.read_pages.find(page);
        return (source != job.state.read_pages.end() && source->second == PageSource::Ocr) ||
               job.state.drawn_ink_pages.contains(page);
    };
    // Filled after the late and moved pages have become pictures, so that these are included where
    // they qualify. Black pages never enter, since they show nothing of the input.
    std::set<int> pictures_to_check;
    for (int page = 0; page < job.total_pages; ++page) {
        if (plans[size_t(page)].form == PageForm::Picture && read_from_drawing(page))
            pictures_to_check.insert(page);
    }
    // The second look must find nothing: every page where the first found
    // something has become a picture, which carries no text, and every
    // picture where it found something has been drawn again with more boxes.
    constexpr int ATTEMPTS = 3;
    // The one normal way out is a round without findings. A round with findings changes the plans
    // and writes again, and the third one throws instead.
    for (int attempt = 1;; ++attempt) {
        // A second writing goes through all the pages again, so the progress starts over from page
        // 1.
        written = write_pages(job, plans, made, redacted.document.get(),
                              [&](int page) { say(WriteProgress::Step::Page, page + 1); });
        say(WriteProgress::Step::Verify);
        // The check works on the bytes just written, opened as a fresh document, and not on what
        // the writer meant to put there.
        const std::unique_ptr<PdfDocument> copy = PdfDocument::open_bytes(written.pdf, job.output_path);
        // Plans, findings and copy are matched by page number from here on, which holds only if
        // the counts agree.
        if (copy->page_count() != job.total_pages)
            throw FileError(QStringLiteral("Il PDF anonimizzato prodotto è incompleto"));
        std::vector<int> vector_pages;
        for (int page = 0; page < job.total_pages; ++page) {
            const PageForm form = plans[size_t(page)].form;
            if (form == PageForm::Vector || form == PageForm::Redacted)
                vector_pages.push_back(page);
        }
        // Kept from the first round, in which all vector pages are read; in later rounds some of
        // them have already become pictures.
        if (attempt == 1)
            result.verified_pages = int(vector_pages.size());
        // A page redacted in its content is written so only when the copy
        // shows, read as any tool reads it, nothing of what its boxes hide.
        bool redaction_failed = false;
        for (int page = 0; page < job.total_pages; ++page) {
            PagePlan& plan = plans[size_t(page)];
            // The costly check runs for redacted pages alone, because the form is tested first.
            if (plan.form != PageForm::Redacted || redaction_holds(*copy, page, job, plan.areas))
                continue;
            plan.form = PageForm::Picture;
            plan.reason = reasons::BOXES + QStringLiteral(", ") + reasons::REDACTION_UNVERIFIED;
            result.redaction_fallback_pages.insert(page);
            redaction_failed = true;
        }
        if (redaction_failed) {
            qWarning().noquote() << QStringLiteral("Oscuramento nel testo non verificato su %1 pagine: scritte come "
                                                   "immagine")
                                        .arg(result.redaction_fallback_pages.size());
            if (attempt == ATTEMPTS)
                throw Error(QStringLiteral("La verifica del PDF anonimizzato non è riuscita: il file non è stato "
                                           "scritto."));
            // Written again before any further search, as the copy at hand no longer matches the
            // plans. pictures_to_check is left as it is, so those pictures are still read in the
            // next round.
            continue;
        }
        VerificationFindings leftovers =
            find_leftovers(written.pdf, job.output_path, vector_pages, job.state, job.detection);
        const std::vector<int> pictures(pictures_to_check.begin(), pictures_to_check.end());
        result.pictures_rechecked.insert(pictures_to_check.begin(), pictures_to_check.end());
        // Emptied now and filled again below with pages that get new boxes, so a picture that
        // passed is not read by OCR a second time.
        pictures_to_check.clear();
        try {
            const VerificationFindings shown =
                find_picture_leftovers(written.pdf, job.output_path, pictures, job.state, job.detection, job.tesseract,
                                       analysis_worker_count());
            for (const auto& [page, areas] : shown) {
                // Creates the entry even if no area comes with it. A page named without a place
                // thus still counts as a finding and keeps the loop going.
                std::vector<PageRect>& found = leftovers[page];
                found.insert(found.end(), areas.begin(), areas.end());
            }
            if (!shown.empty())
                qWarning().noquote() << QStringLiteral("Verifica del PDF anonimizzato: l'OCR legge dati da "
                                                       "oscurare su %1 pagine immagine, disegnate di nuovo")
                                            .arg(shown.size());
        } catch (const OcrError& error) {
            throw Error(QStringLiteral("La verifica con OCR delle pagine immagine non è riuscita (%1): il file "
                                       "non è stato scritto.")
                            .arg(error.message()));
        }
        // Nothing found on vector pages or pictures: the bytes in written are final and match the
        // plans.
        if (leftovers.empty())
            break;
        if (attempt == ATTEMPTS)
            throw Error(QStringLiteral("La verifica del PDF anonimizzato trova ancora dati da oscurare nelle "
                                       "pagine %1: il file non è stato scritto.")
                            .arg(page_range_text([&] {
                                std::set<int> pages;
                                for (const auto& [page, areas] : leftovers)
                                    pages.insert(page);
                                return pages;
                            }())));
        const TesseractRunner tesseract(job.tesseract);
        int converted = 0;
        for (const auto& [page, areas] : leftovers) {
            PagePlan& plan = plans[size_t(page)];
            // Counts pages that were not yet pictures; a picture drawn again with more boxes is
            // not a conversion.
            if (plan.form != PageForm::Picture)
                ++converted;
            if (plan.form == PageForm::Redacted)
                result.redaction_fallback_pages.insert(page);
            made.erase(page);  // a picture is drawn again with its new boxes
            // The new picture has to be read again in the next round. Pages read from a faithful
            // text layer are left out, as explained above for the first selection.
            if (read_from_drawing(page))
                pictures_to_check.insert(page);
            const PageRect bounds = job.document.page_bounds(page);
            const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
            plan.form = PageForm::Picture;
            plan.reason =
                plan.reason.isEmpty() ? reasons::LEFTOVERS : plan.reason + QStringLiteral(", ") + reasons::LEFTOVERS;
            // Found on the written sheet, while the plan's areas belong to the input page, so they
            // are converted before they are added.
            for (const PageRect& area : areas)
                plan.areas.push_back(to_input_page(area, bounds, layout));
            if (!areas.empty())
                continue;
            // Found in the content, placed nowhere: text outside the page or
            // a replacement text shows nothing, but a font that maps its
            // glyphs to other letters shows the value. What OCR reads on the
            // picture is what it shows.
            try {
                // Read on the input document, so these boxes are already in page space and go into
                // the plan unconverted.
                const std::vector<PageRect> shown =
                    locate_by_ocr(job.document, page, job.state, job.detection, tesseract);
                // May add nothing. The page is a picture from now on either way, and whatever sat
                // unseen in its content does not travel with it.
                plan.areas.insert(plan.areas.end(), shown.begin(), shown.end());
            } catch (const OcrError& error) {
                throw Error(QStringLiteral("La verifica del PDF anonimizzato trova a pagina %1 dati che solo l'OCR "
                                           "può localizzare, ma l'OCR non è riuscito (%2): il file non è stato "
                                           "scritto.")
                                .arg(page + 1)
                                .arg(error.message()));
            }
        }
        result.pictures_after_verification += converted;
        if (converted > 0)
            qWarning().noquote() << QStringLiteral("Verifica del PDF anonimizzato: %1 pagine vettoriali con dati "
                                                   "rilevati, convertite in immagine")
                                        .arg(converted);
    }

    // Done after the loop, when no form can change any more. result.pages gets one entry per page,
    // in page order.
    for (int page = 0; page < job.total_pages; ++page) {
        const PagePlan& plan = plans[size_t(page)];
        switch (plan.form) {
        case PageForm::Vector:
            ++result.vector_pages;
            result.pages.push_back({PageOutcome::Form::Text, {}});
            break;
        case PageForm::Picture:
            ++result.picture_pages;
            result.picture_page_set.insert(page);
            result.pages.push_back({PageOutcome::Form::Picture, plan.reason});
            break;
        case PageForm::Black:
            result.black_pages.insert(page);
            result.pages.push_back({PageOutcome::Form::Black, plan.reason});
            break;
        case PageForm::Redacted:
            // Redacted pages count as vector pages and are listed separately as well; to the
            // outside both forms are Text, without a reason.
            ++result.vector_pages;
            result.redacted_vector_pages.insert(page);
            result.pages.push_back({PageOutcome::Form::Text, {}});
            break;
        }
    }
    result.grayscale_pages = written.grayscale;
    // Every ticked occurrence passed the coverage check: none is left
    // readable, located or not.
    result.unlocated_occurrences = 0;
    // Needs the tallies above and the bytes of the last writing. The figures below are read back
    // from the report, so report and completion message cannot differ.
    result.report = build_report_data(job, orientation_text(written.portrait, written.landscape), written.pdf, result);
    result.flagged_entities = result.report.auto_entities_total;
    result.manual_rectangles = result.report.manual_count;
    // The same derivation that output_path_problem used, so the path written is the one that was
    // checked.
    result.report_path = report_path_for(job.output_path);
    qInfo().noquote() << QStringLiteral("PDF anonimizzato pronto: %1 pagine (%2 come immagine, %3 vettoriali, "
                                        "%4 nere perché non lette), %5 entità, %6 rettangoli manuali, "
                                        "%7 occorrenze coperte oscurando la riga")
                             .arg(job.total_pages)
                             .arg(result.picture_pages)
                             .arg(result.vector_pages)
                             .arg(result.black_pages.size())
                             .arg(result.flagged_entities)
                             .arg(result.manual_rectangles)
                             .arg(result.occurrences_under_lines);

    say(WriteProgress::Step::Report);
    output.report = report_pdf(result.report, job.branding);
    // The report must fill exactly one page. Otherwise this throws and the finished PDF is not
    // handed over either.
    if (page_count_of(output.report, result.report_path) != 1)
        throw FileError(QStringLiteral("Il report prodotto è incompleto"));
    // Moved out only now, because digest, size and log above still needed the bytes.
    output.pdf = std::move(written.pdf);
    result.report_written = true;
    return output;
}

// Looks at the files as they lie on disk. It needs result as make_anonymized_output left it, with
// the digest, the page count and the report's path.
void check_written_output(const AnonymizedOutput& output, const QString& output_path)
{
    const AnonymizationResult& result = output.result;
    const auto incomplete = [](const QString& path) {
        return FileError(
            QStringLiteral("Il file %1 risulta incompleto dopo la scrittura").arg(QDir::toNativeSeparators(path)));
    };
    // The digest was taken in memory, so any byte lost or changed on the way to disk shows here.
    if (_sha256_file(output_path) != result.report.output_hash)
        throw incomplete(output_path);
    // Beyond the digest, both files must open and have the expected number of pages. A PDF that
    // cannot be opened is reported as incomplete, like one that is too short.
    try {
        if (PdfDocument::open(output_path)->page_count() != result.report.document_pages)
            throw incomplete(output_path);
        if (PdfDocument::open(result.report_path)->page_count() != 1)
            throw incomplete(result.report_path);
    } catch (const PdfError&) {
        throw incomplete(output_path);
    }
}

// Whatever can fail in the making fails before a file is staged. Both files are staged and then
// committed together, and the check follows on the final paths.
AnonymizationResult write_anonymized_pdf(const AnonymizationJob& job, const WriteProgressCallback& progress)
{
    AnonymizedOutput output = make_anonymized_output(job, progress);
    OutputFiles files;
    files.stage(job.output_path, output.pdf);
    files.stage(output.result.report_path, output.report);
    files.commit();
    // Any exception from the check, of whatever type, first discards both files and is then thrown
    // on unchanged, so the caller sees the real cause.
    try {
        check_written_output(output, job.output_path);
    } catch (...) {
        files.discard();
        throw;
    }
    qInfo().noquote() << QStringLiteral("PDF anonimizzato e report scritti");
    return output.result;
}

// Builds the closing text from the same ReportData that the report was drawn from. Lines about
// special cases, such as black lines or unread pages, appear only when there is something to tell.
QString completion_message(const AnonymizationResult& result)
{
    const ReportData& data = result.report;
    // Shows both numbers only if unread pages were written black: 8 processed of 10 read "8 di
    // 10", otherwise the plain count.
    const QString pages = data.document_pages > data.total_pages
                              ? QStringLiteral("%1 di %2").arg(data.total_pages).arg(data.document_pages)
                              : QString::number(data.total_pages);
    QStringList lines{
        result.nothing_to_hide ? QStringLiteral("Nessun dato da oscurare: copia del documento salvata.")
                               : QStringLiteral("Documento anonimizzato salvato con successo!"),
        QString(),
        QStringLiteral("File: ") + data.output_filename,
        QStringLiteral("Formato output: A4 (210x297 mm / 297x210 mm)"),
        QStringLiteral("Orientamento: ") + data.orientation_info,
        QStringLiteral("Entità automatiche anonimizzate: %1").arg(result.flagged_entities),
        QStringLiteral("Rettangoli manuali applicati: %1").arg(result.manual_rectangles),
    };
    if (result.occurrences_under_lines > 0)
        lines << QStringLiteral("Occorrenze coperte oscurando la riga intera: %1 (%2 %3)")
                     .arg(result.occurrences_under_lines)
                     .arg(result.pages_with_black_lines.size() == 1 ? QStringLiteral("pagina")
                                                                    : QStringLiteral("pagine"))
                     .arg(page_range_text(result.pages_with_black_lines));
    if (!result.pages_blacked_for_gaps.empty())
        lines << QStringLiteral("Pagine oscurate per intero per occorrenze non coperte: %1")
                     .arg(page_range_text(result.pages_blacked_for_gaps));
    lines << QStringLiteral("Pagine elaborate: %1").arg(pages);
    if (!data.black_pages.isEmpty())
        lines << QStringLiteral("Pagine oscurate per intero (non lette): %1").arg(data.black_pages);
    lines
        << QStringLiteral("Verifica del file scritto: %1").arg(data.verification_info)
        << QStringLiteral("Immagini di pagina: %1, JPEG qualità %2%").arg(data.picture_settings).arg(data.jpeg_quality);
    if (result.picture_pages > 0)
        lines << QStringLiteral("Pagine in immagine: %1 (%2 in scala di grigi)")
                     .arg(result.picture_pages)
                     .arg(result.grayscale_pages);
    if (data.text_kept_option) {
        lines << QStringLiteral("Pagine oscurate con testo selezionabile: %1").arg(data.redacted_vector_pages);
        if (!result.redaction_fallback_pages.empty())
            lines << QStringLiteral("Pagine convertite in immagine dopo la verifica: %1")
                         .arg(page_range_text(result.redaction_fallback_pages));
    }
    lines << QStringLiteral("Dimensione: %1 (%2)").arg(data.size_change, data.size_comparison);
    // The flag is set when the report exists as bytes, so the file itself is looked for before its
    // name is shown.
    if (result.report_written && QFileInfo::exists(result.report_path))
        lines << QStringLiteral("Report: ") + QFileInfo(result.report_path).fileName();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace celanto

/*
 * Puts the outcome of a finished save into words. completion_message collects its lines in a list
 * and joins them at the end, so a line that does not apply leaves no gap; the optional ones depend
 * on a count, a set of pages or an option in the result. The figures come ready from the result
 * and its report data, and the one thing looked up here is whether the report file exists.
 */
#include "output/output_result.h"

#include "document/records.h"

#include <QFileInfo>
#include <QStringList>

namespace celanto {

QString page_form_name(PageOutcome::Form form)
{
    // There is no default case, so a compiler can warn when a new form is not handled; a value
    // outside the enumerators gets an empty string.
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

QString completion_message(const AnonymizationResult& result)
{
    const ReportData& data = result.report;
    // A copy of 3 pages from a document of 10 reads "3 di 10"; when the counts are equal the
    // number stands alone.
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
    // The singular or plural word follows the number of pages, not of occurrences: three
    // occurrences on one page still read "pagina".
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
    // The last percent sign has no digit after it, so arg leaves it in the text: a quality of 85
    // reads "85%".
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
    // Both texts go in with one arg call, so a percent sign inside the first is not taken for a
    // place marker when the second is filled in.
    lines << QStringLiteral("Dimensione: %1 (%2)").arg(data.size_change, data.size_comparison);
    if (result.report_written && QFileInfo::exists(result.report_path))
        lines << QStringLiteral("Report: ") + QFileInfo(result.report_path).fileName();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace celanto

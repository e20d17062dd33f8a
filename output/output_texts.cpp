/*
 * Builds the Italian strings shown while a copy is made and after it: progress lines, sizes, page
 * orientation, and the warnings about pages left unread or occurrences left readable. The
 * functions keep no state and turn their arguments into a text or, for the entity types, a table
 * of counts. Larger texts are put together from smaller ones: the size change joins two size
 * texts, and the question about uncovered occurrences opens with the one-line summary. Decimal
 * numbers go through an explicit Italian locale, so the system's settings cannot change them.
 */
#include "output/output_texts.h"

#include "base/italian_text.h"
#include "detection/entity_types.h"
#include "output/page_plan.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace celanto {

namespace anonymization_texts {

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

constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

}  // namespace

QString output_quality_text(OutputQuality quality)
{
    const double dpi = picture_settings(quality).dots_per_inch();
    // A whole number gets no decimals and any other gets one, so 150 reads "150" and 86.4 reads
    // "86,4".
    const QString dots = QLocale(QLocale::Italian, QLocale::Italy).toString(dpi, 'f', dpi == std::round(dpi) ? 0 : 1);
    return (quality == OutputQuality::High ? QStringLiteral("Alta qualità (") : QStringLiteral("Standard (")) + dots +
           QStringLiteral(" dpi)");
}

QString size_text(qint64 bytes)
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    const double mb = double(bytes) / BYTES_PER_MB;
    // Below a tenth of a megabyte one decimal would say too little, so the size turns to whole
    // kilobytes: 87040 bytes are about 0.083 MB and give "85 KB". The floor of 1 keeps an empty or
    // tiny file from reading "0 KB".
    if (mb < 0.1)
        return italian.toString(std::max<qint64>(1, qint64(std::llround(double(bytes) / 1024.0)))) +
               QStringLiteral(" KB");
    return italian.toString(mb, 'f', 1) + QStringLiteral(" MB");
}

QString size_change_text(qint64 input_bytes, qint64 output_bytes)
{
    return size_text(input_bytes) + QStringLiteral(" → ") + size_text(output_bytes);
}

QString size_comparison_text(qint64 input_bytes, qint64 output_bytes)
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Leaving here for an input of zero or less also keeps the division below from dividing by
    // zero.
    if (input_bytes <= 0 || output_bytes == input_bytes)
        return QStringLiteral("invariato");
    const double ratio = double(output_bytes) / double(input_bytes);
    // From half as large again the factor itself is printed, below that the percentage: 274 bytes
    // from 10 give "27,4 volte", 1123 from 1000 give "12,3%", and 54 from 100 give "46,0%"
    // smaller.
    if (ratio >= 1.5)
        return italian.toString(ratio, 'f', 1) + QStringLiteral(" volte più grande");
    if (ratio > 1.0)
        return QStringLiteral("più grande del ") + italian.toString((ratio - 1.0) * 100.0, 'f', 1) + QLatin1Char('%');
    return QStringLiteral("più piccolo del ") + italian.toString((1.0 - ratio) * 100.0, 'f', 1) + QLatin1Char('%');
}
QString orientation_text(int portrait_pages, int landscape_pages)
{
    if (portrait_pages > 0 && landscape_pages > 0)
        return QStringLiteral("%1 verticali, %2 orizzontali").arg(portrait_pages).arg(landscape_pages);
    if (landscape_pages > 0)
        return QStringLiteral("tutte orizzontali (A4 landscape)");
    return QStringLiteral("tutte verticali (A4 portrait)");
}

QString entity_type_label(const QString& type)
{
    return report_label(type);
}

EntityTypeStats entity_type_stats(const DocumentState& state)
{
    EntityTypeStats stats;
    for (const auto& [key, entity] : state.found_entities) {
        if (!is_flagged(state, key))
            continue;
        // The lookup adds a label the first time it is met, so types that share a label add up in
        // one entry.
        EntityTypeCount& count = stats[entity_type_label(entity.type)];
        count.entities += 1;
        count.occurrences += entity.count();
    }
    return stats;
}

QString unread_pages_line(const std::map<int, UnreadReason>& unread)
{
    return (unread.size() == 1 ? QStringLiteral("Pagina non letta: ") : QStringLiteral("Pagine non lette: ")) +
           unread_pages_text(unread);
}

QString status_text(const WriteProgress& progress)
{
    namespace texts = anonymization_texts;
    // There is no default case, so a compiler can warn when a new step lacks its line here. The
    // empty string is left for a value outside the enum.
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

QString uncovered_line(const std::vector<CoverageGap>& gaps)
{
    const CoverageGapSummary summary = summarize(gaps);
    // The verb agrees with the occurrences, the adjective with the entities and "pagina" with the
    // pages, so each is chosen from its own count.
    const bool one = summary.occurrences == 1;
    return count_text(summary.occurrences, QStringLiteral("occorrenza"), QStringLiteral("occorrenze")) +
           QStringLiteral(" di ") +
           count_text(summary.entities, QStringLiteral("entità selezionata"), QStringLiteral("entità selezionate")) +
           (one ? QStringLiteral(" non è coperta") : QStringLiteral(" non sono coperte")) + QStringLiteral(" (") +
           (summary.pages.size() == 1 ? QStringLiteral("pagina ") : QStringLiteral("pagine ")) +
           page_range_text(summary.pages) + QLatin1Char(')');
}

QString uncovered_question(const std::vector<CoverageGap>& gaps, const DocumentState& state)
{
    const CoverageGapSummary summary = summarize(gaps);
    const bool one = summary.occurrences == 1;
    QString text = uncovered_line(gaps) + QStringLiteral(":\n");
    text += one ? QStringLiteral("nessun riquadro nero la nasconde, e resterebbe leggibile nel PDF anonimizzato.")
                : QStringLiteral("nessun riquadro nero le nasconde, e resterebbero leggibili nel PDF anonimizzato.");
    // Enough to find them on the page; a long list would not fit the box.
    constexpr int SHOWN = 10;
    // A vector searched by key keeps the entities in the order in which the gaps first name them.
    std::vector<std::pair<QString, std::set<int>>> listed;
    for (const CoverageGap& gap : gaps) {
        auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return entry.first == gap.key; });
        if (at == listed.end()) {
            listed.push_back({gap.key, {}});
            // The push may have moved the vector's storage, so the iterator is taken anew.
            at = listed.end() - 1;
        }
        // The set merges repeats: gaps of one entity on pages 2, 2 and 5 leave 2 and 5.
        at->second.insert(gap.page);
    }
    text += QLatin1Char('\n');
    for (int i = 0; i < int(listed.size()) && i < SHOWN; ++i) {
        const EntityData* entity = state.found_entities.find(listed[size_t(i)].first);
        if (!entity)
            continue;
        const std::set<int>& pages = listed[size_t(i)].second;
        // All four texts go into one arg call, which fills the places in a single pass. With
        // chained calls, a value that itself contains "%3" would be taken for a placeholder.
        text +=
            QStringLiteral("\n• %1: %2 (%3 %4)")
                .arg(entity_type_label(entity->type), entity->value,
                     pages.size() == 1 ? QStringLiteral("pagina") : QStringLiteral("pagine"), page_range_text(pages));
    }
    // With 13 entities listed, ten places are used and the last line says "altre 3".
    if (int(listed.size()) > SHOWN)
        text += QStringLiteral("\n… e altre %1").arg(int(listed.size()) - SHOWN);
    text += QStringLiteral("\n\nPuoi andare alla prima e coprirla con un rettangolo, oscurare le righe che le "
                           "contengono oppure le pagine intere.");
    return text;
}

}  // namespace celanto

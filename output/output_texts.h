#pragma once

// The words of the output: the command's box titles and status lines, sizes,
// orientations, type labels and the lines that name what stays uncovered or
// unread. The batch command gives its failures the same words. No value of
// an entity reaches a text here except uncovered_question, which the user's
// own screen shows.

#include "document/records.h"
#include "output/coverage_check.h"
#include "output/output_job.h"
#include "output/report_data.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace celanto {

// Titles and texts of the command's boxes and status line.
namespace anonymization_texts {
inline const QString ERROR_TITLE = QStringLiteral("Errore");
inline const QString WARNING_TITLE = QStringLiteral("Attenzione");
inline const QString DONE_TITLE = QStringLiteral("Completato");
inline const QString NO_DOCUMENT = QStringLiteral("Nessun documento da anonimizzare");
inline const QString NOTHING_SELECTED =
    QStringLiteral("Non sono stati selezionati elementi da anonimizzare.\n"
                   "Seleziona entità automatiche o disegna rettangoli manualmente.");
inline const QString STATUS_STARTED = QStringLiteral("Generazione PDF anonimizzato in corso...");
inline const QString STATUS_VERIFY = QStringLiteral("Verifica del PDF anonimizzato in corso...");
inline const QString STATUS_REPORT = QStringLiteral("Generazione report PDF in corso...");
inline const QString STATUS_DONE = QStringLiteral("PDF anonimizzato generato con successo");
inline const QString STATUS_FAILED = QStringLiteral("Errore durante la generazione");
QString page_status(int page_number, int total_pages);  // "Elaborazione pagina 3 di 10..."
QString failure_message(const QString& error);          // "Errore durante la generazione: …"
}  // namespace anonymization_texts

// "Standard (86,4 dpi)" or "Alta qualità (150 dpi)".
QString output_quality_text(OutputQuality quality);

// "0,9 MB", "24,7 MB", "85 KB": a size as a person reads it, Italian comma.
QString size_text(qint64 bytes);
// "0,9 MB → 24,7 MB".
QString size_change_text(qint64 input_bytes, qint64 output_bytes);
// "27,4 volte più grande", "più grande del 12,3%", "più piccolo del 46,0%",
// "invariato".
QString size_comparison_text(qint64 input_bytes, qint64 output_bytes);

// "2 verticali, 1 orizzontali", "tutte orizzontali (A4 landscape)" or
// "tutte verticali (A4 portrait)".
QString orientation_text(int portrait_pages, int landscape_pages);
// The Italian label under which a type is counted. Types a user typed in the
// manual-entity window fall under "Entità manuali": a free text may itself be
// personal data and never reaches the report.
QString entity_type_label(const QString& type);
// Flagged entities per label, in order of first appearance in found_entities.
EntityTypeStats entity_type_stats(const DocumentState& state);

// Where the work has got to: started, about to write a page, about to read
// the copy again, or about to write the report.
struct WriteProgress {
    enum class Step { Started, Page, Verify, Report };
    Step step = Step::Started;
    int page = 0;  // the page about to be written, from 1 (Step::Page only)
    int total_pages = 0;
};
using WriteProgressCallback = std::function<void(const WriteProgress&)>;

// The status line for a step: STATUS_STARTED, page_status or STATUS_REPORT.
QString status_text(const WriteProgress& progress);

// "2 occorrenze di 1 entità selezionata non sono coperte (pagina 3)".
QString uncovered_line(const std::vector<CoverageGap>& gaps);
// The question of the box the window shows before the save dialog: counts
// and pages, then each entity by type and value with its pages (the user's
// own screen; logs carry counts only).
QString uncovered_question(const std::vector<CoverageGap>& gaps, const DocumentState& state);

// "Pagine non lette: 3 (analisi annullata)…" as one line.
QString unread_pages_line(const std::map<int, UnreadReason>& unread);

}  // namespace celanto

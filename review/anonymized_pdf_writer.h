#pragma once

// The anonymised copy of the open document. Every output page is A4, portrait
// or landscape after the input page. A page that carries any redaction is
// replaced by a JPEG picture of itself with the black boxes burnt in, so that
// nothing under a box survives; the other pages keep their vector content.
//
// GUI-free: the window asks its questions with the texts and checks below,
// calls write_anonymized_pdf, and shows the result. Everything runs on the
// calling thread.

#include "base/error.h"
#include "detection/entity_detector.h"
#include "document/page_redaction.h"
#include "document/records.h"
#include "document/tesseract_runner.h"
#include "review/coverage_check.h"
#include "review/report_data.h"
#include "review/report_writer.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace celanto {

class PdfDocument;

inline constexpr double A4_WIDTH_PORTRAIT = 595.276;
inline constexpr double A4_HEIGHT_PORTRAIT = 841.89;
inline constexpr double A4_WIDTH_LANDSCAPE = 841.89;
inline constexpr double A4_HEIGHT_LANDSCAPE = 595.276;
inline constexpr double FIT_FACTOR = 0.95;        // content fills 95 % of the limiting page side
inline constexpr double RESOLUTION_FACTOR = 1.2;  // picture pixels per output point
inline constexpr int JPEG_QUALITY = 85;
// "Alta qualità": 150 dots per inch.
inline constexpr double HIGH_RESOLUTION_FACTOR = 150.0 / 72.0;

// How sharp the page pictures are.
enum class OutputQuality { Standard, High };

struct PictureSettings {
    double pixels_per_point = RESOLUTION_FACTOR;
    int jpeg_quality = JPEG_QUALITY;
    double dots_per_inch() const { return pixels_per_point * 72.0; }
};
PictureSettings picture_settings(OutputQuality quality);
// "Standard (86,4 dpi)" or "Alta qualità (150 dpi)".
QString output_quality_text(OutputQuality quality);

// "0,9 MB", "24,7 MB", "85 KB": a size as a person reads it, Italian comma.
QString size_text(qint64 bytes);
// "0,9 MB → 24,7 MB".
QString size_change_text(qint64 input_bytes, qint64 output_bytes);
// "27,4 volte più grande", "più grande del 12,3%", "più piccolo del 46,0%",
// "invariato".
QString size_comparison_text(qint64 input_bytes, qint64 output_bytes);

// Titles and texts of the command's boxes and status line; the batch command
// gives its failures the same words.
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

// --- Before the save dialog -------------------------------------------------

// True when at least one entity is flagged or a manual rectangle exists.
[[nodiscard]] bool has_selected_redaction(const DocumentState& state);

// A file name with every flagged value it spells (ignoring case, with spaces,
// dots, dashes or underscores between words) replaced by "[…]", runs of
// them merged: "ricorso Rossi Mario.pdf" → "ricorso […].pdf".
QString redact_file_name(const QString& file_name, const DocumentState& state);

// "{input base name}_anonimizzato.pdf", the base name without the values
// flagged in state.
QString proposed_output_name(const QString& input_path, const DocumentState& state = {});
// "{output path without extension}_report.pdf".
QString report_path_for(const QString& output_path);
// The text of an error box when writing to output_path would overwrite the
// input file (as the output itself or as its report); nullopt when it is safe.
[[nodiscard]] std::optional<QString> output_path_problem(const QString& input_path, const QString& output_path);

// --- The page loop ------------------------------------------------------------

// Where an input page of the given size goes on its A4 output page.
struct OutputPageLayout {
    bool landscape = false;
    double width = 0;   // W, points
    double height = 0;  // H, points
    double fit = 0;     // min(W / w, H / h) × 0.95
    PageRect target;    // the scaled input page, centred
};
OutputPageLayout output_page_layout(double page_width, double page_height);

// Page index → the page-space areas to black out on it. A page is present
// when it needs redaction, even with no area (a flagged occurrence that could
// not be located). Manual rectangles come first, then located occurrences of
// flagged entities in found_entities order.
using RedactionPlan = std::map<int, std::vector<PageRect>>;
[[nodiscard]] RedactionPlan plan_redactions(const DocumentState& state, double display_scale, int total_pages);

// The redacted page as a white int(W × r) × int(H × r) picture with the
// page rendered at r × fit in its centre, every pixel touched by an area
// painted black; r is the quality's pixels per point.
[[nodiscard]] QImage render_redacted_page(PdfDocument& document, int page, const std::vector<PageRect>& areas,
                                          OutputQuality quality = OutputQuality::Standard);

// JPEG at the quality's setting with optimised Huffman tables, one grey
// channel when the picture has no colour. Throws on failure.
[[nodiscard]] QByteArray encode_page_jpeg(const QImage& picture, OutputQuality quality = OutputQuality::Standard);

// --- Figures ------------------------------------------------------------------

// "2 verticali, 1 orizzontali", "tutte orizzontali (A4 landscape)" or
// "tutte verticali (A4 portrait)".
QString orientation_text(int portrait_pages, int landscape_pages);
// The Italian label under which a type is counted. Types a user typed in the
// manual-entity window fall under "Entità manuali": a free text may itself be
// personal data and never reaches the report.
QString entity_type_label(const QString& type);
// Flagged entities per label, in order of first appearance in found_entities.
EntityTypeStats entity_type_stats(const DocumentState& state);

// --- The whole command --------------------------------------------------------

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

// What to do with a ticked occurrence that the planned boxes leave readable
// (it could not be located, or shares another occurrence's box).
enum class UncoveredChoice {
    Refuse,      // nothing is written: CoverageError
    BlackLines,  // the lines that hold it are blacked out across the page
    BlackPages,  // its page is blacked out whole
};

// The ticked occurrences that the boxes planned for the open document would
// leave readable: the question the window asks before the save dialog.
// Unread pages are left out (they are never written in clear).
[[nodiscard]] std::vector<CoverageGap> uncovered_occurrences(PdfDocument& document, const DocumentState& state,
                                                             double display_scale, int total_pages);
// The question of that box: counts and pages, then each entity by type and
// value with its pages (the user's own screen; logs carry counts only).
QString uncovered_question(const std::vector<CoverageGap>& gaps, const DocumentState& state);

struct AnonymizationJob {
    PdfDocument& document;
    int total_pages = 0;
    const DocumentState& state;
    double display_scale = 1.0;  // render_scale × ui_zoom, the scale of state.rectangles
    QString input_path;
    QString output_path;
    ReportBranding branding;
    // The lists and options of the analysis: the written copy is read again
    // with them before it counts as written.
    const DetectionSources& detection;
    // Pages that were not read are written as wholly black pages; without
    // this the command refuses them (UnreadPagesError).
    bool black_out_unread = false;
    // The engine that places, on a page's picture, what the re-read found
    // in its content but could not place.
    TesseractSettings tesseract = {};
    OutputQuality quality = OutputQuality::Standard;
    // A page with something to hide keeps its text and drawings, with what
    // lies under the boxes removed from it, when the written page passes
    // its check; otherwise it becomes a picture.
    bool keep_text_selectable = false;
    // How long one such page's redaction may take; past it, the page becomes
    // a picture.
    std::chrono::milliseconds redaction_page_limit = REDACTION_PAGE_LIMIT;
    // Threads that draw and encode the pictures; 0: as many as the machine
    // gives (up to four).
    int workers = 0;
    // A ticked occurrence the boxes would leave readable: refused unless
    // the user chose to black out its lines or its page.
    UncoveredChoice uncovered = UncoveredChoice::Refuse;
};

// Some ticked occurrences would stay readable, and the job did not say how to
// hide them. The message holds counts and pages, never a value.
class CoverageError : public Error {
public:
    explicit CoverageError(std::vector<CoverageGap> gaps);
    const std::vector<CoverageGap>& gaps() const { return gaps_; }

private:
    std::vector<CoverageGap> gaps_;
};

// "2 occorrenze di 1 entità selezionata non sono coperte (pagina 3)".
QString uncovered_line(const std::vector<CoverageGap>& gaps);

// Some pages were not read, and the job did not allow blacking them out.
class UnreadPagesError : public Error {
public:
    explicit UnreadPagesError(std::map<int, UnreadReason> unread);
    const std::map<int, UnreadReason>& pages() const { return pages_; }

private:
    std::map<int, UnreadReason> pages_;
};

// "Pagine non lette: 3 (analisi annullata)…" as one line.
QString unread_pages_line(const std::map<int, UnreadReason>& unread);

// How a page of the copy was written, and why a picture or black page is one.
struct PageOutcome {
    enum class Form { Text, Picture, Black };
    Form form = Form::Text;
    QString reason;  // empty for a text page
};
QString page_form_name(PageOutcome::Form form);  // "text", "picture", "black"

struct AnonymizationResult {
    ReportData report;
    std::vector<PageOutcome> pages;  // every page of the copy, in order
    // Ticked occurrences the boxes left readable, hidden as the job chose:
    // by blacking out their lines, or their whole pages.
    int occurrences_under_lines = 0;
    std::set<int> pages_with_black_lines;  // 0-based
    std::set<int> pages_blacked_for_gaps;  // 0-based
    bool nothing_to_hide = false;          // nothing ticked, no rectangle: the copy is the document, cleaned
    QString report_path;
    bool report_written = false;
    int flagged_entities = 0;
    int manual_rectangles = 0;
    int unlocated_occurrences = 0;
    int picture_pages = 0;
    std::set<int> picture_page_set;  // 0-based
    int grayscale_pages = 0;         // pictures written with one grey channel
    int vector_pages = 0;
    std::set<int> redacted_vector_pages;     // 0-based: boxes drawn into the page's own content
    std::set<int> redaction_fallback_pages;  // 0-based: tried so, failed the check, written as pictures
    std::set<int> redaction_late_pages;      // 0-based: redaction past its time limit, written as pictures
    std::set<int> black_pages;               // 0-based: unread pages written black
    int verified_pages = 0;                  // vector pages read again in the written copy
    int pictures_after_verification = 0;     // vector pages the re-read turned into pictures
    std::set<int> pictures_rechecked;        // picture pages recognised again in the written copy
};

// The two files of a save, made in memory and checked, before any is written.
struct AnonymizedOutput {
    QByteArray pdf;
    QByteArray report;
    AnonymizationResult result;
};

// Makes the anonymised PDF and its report: every page written as planned,
// the copy opened again and its vector pages read as any tool would; a page
// where detection still finds something becomes a picture with it covered,
// and the copy is made again. Throws on any failure (PdfError, FileError,
// UnreadPagesError, Error when the re-read still finds data). Refuses an
// output path that would overwrite the input. progress runs on this thread.
[[nodiscard]] AnonymizedOutput make_anonymized_output(const AnonymizationJob& job,
                                                      const WriteProgressCallback& progress = {});

// Opens the written files again from disk and checks they are what was
// made: complete PDFs with the expected pages and digest. Throws FileError.
void check_written_output(const AnonymizedOutput& output, const QString& output_path);

// make_anonymized_output, then both files written together: either both are
// in place and checked, or neither is left behind and the failure is thrown.
[[nodiscard]] AnonymizationResult write_anonymized_pdf(const AnonymizationJob& job,
                                                       const WriteProgressCallback& progress = {});

// The lines of the "Completato" box.
QString completion_message(const AnonymizationResult& result);

}  // namespace celanto

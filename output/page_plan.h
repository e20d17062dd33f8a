#pragma once

// Planning the copy: where each input page goes on its A4 page, the black
// boxes of each page, and which form each page takes (its own content, its
// content with what lies under the boxes taken out, a picture, or a black
// page) and why. Nothing here writes a page.

#include "base/error.h"
#include "document/records.h"
#include "output/coverage_check.h"
#include "output/output_job.h"
#include "output/output_result.h"

#include <QString>

#include <map>
#include <set>
#include <vector>

namespace celanto {

class PdfDocument;

inline constexpr double A4_WIDTH_PORTRAIT = 595.276;
inline constexpr double A4_HEIGHT_PORTRAIT = 841.89;
inline constexpr double A4_WIDTH_LANDSCAPE = 841.89;
inline constexpr double A4_HEIGHT_LANDSCAPE = 595.276;
inline constexpr double FIT_FACTOR = 0.95;  // content fills 95 % of the limiting page side

// Whether the review ticked the entity with this key.
[[nodiscard]] bool is_flagged(const DocumentState& state, const QString& key);

// True when at least one entity is flagged or a manual rectangle exists.
[[nodiscard]] bool has_selected_redaction(const DocumentState& state);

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

// The ticked occurrences that the boxes planned for the open document would
// leave readable: the question the window asks before the save dialog.
// Unread pages are left out (they are never written in clear).
[[nodiscard]] std::vector<CoverageGap> uncovered_occurrences(PdfDocument& document, const DocumentState& state,
                                                             double display_scale, int total_pages);

// Some ticked occurrences would stay readable, and the job did not say how to
// hide them. The message holds counts and pages, never a value.
class CoverageError : public Error {
public:
    explicit CoverageError(std::vector<CoverageGap> gaps);
    const std::vector<CoverageGap>& gaps() const { return gaps_; }

private:
    std::vector<CoverageGap> gaps_;
};

// Some pages were not read, and the job did not allow blacking them out.
class UnreadPagesError : public Error {
public:
    explicit UnreadPagesError(std::map<int, UnreadReason> unread);
    const std::map<int, UnreadReason>& pages() const { return pages_; }

private:
    std::map<int, UnreadReason> pages_;
};

// --- Between the writer's parts ------------------------------------------------

// Redacted is a page with boxes that keeps its own content, with what lies
// under the boxes taken out of it.
enum class PageForm { Vector, Picture, Black, Redacted };

struct PagePlan {
    PageForm form = PageForm::Vector;
    std::vector<PageRect> areas;  // page space, blacked out on a picture
    QString reason;               // why a picture or black page is one
};

// Why a page is a picture or black, as the results and the report say it.
namespace reasons {
inline const QString UNREAD = QStringLiteral("pagina non letta");
inline const QString BOXES = QStringLiteral("aree da oscurare");
inline const QString BY_OCR = QStringLiteral("pagina letta con OCR");
inline const QString ANNOTATIONS = QStringLiteral("annotazioni o contenuto facoltativo");
inline const QString UNLOCATED = QStringLiteral("occorrenza non localizzata");
inline const QString PATHS_UNDER_BOX = QStringLiteral("disegni sotto un riquadro");
inline const QString REDACTION_UNVERIFIED = QStringLiteral("oscuramento nel testo non verificato");
inline const QString REDACTION_LATE = QStringLiteral("oscuramento nel testo oltre il tempo massimo");
inline const QString REDACTION_MOVED_TEXT = QStringLiteral("l'oscuramento nel testo spostava altro testo");
inline const QString LEFTOVERS = QStringLiteral("la verifica ha trovato dati da oscurare");
inline const QString GAP_PAGE = QStringLiteral("oscurata per intero: occorrenza non coperta");
}  // namespace reasons

// Every page's form, boxes and reason: unread pages black, pages with boxes
// pictures (or, when the job keeps text and the page allows it, redacted in
// their content), pages read by OCR or showing annotations or optional
// content pictures, every other page its own content.
[[nodiscard]] std::vector<PagePlan> plan_pages(const AnonymizationJob& job, const std::map<int, UnreadReason>& unread);

// The proof that every ticked occurrence lies under a box of its page, and,
// where it does not, what the job chose: refuse (CoverageError), or black
// out its lines or its page, counted in result. Whatever is added is checked
// again.
void cover_every_occurrence(const AnonymizationJob& job, std::vector<PagePlan>& plans, AnonymizationResult& result);

}  // namespace celanto

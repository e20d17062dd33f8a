#include "output/page_plan.h"

#include "document/ocr_words.h"
#include "document/page_redaction.h"
#include "document/pdf_document.h"
#include "output/output_texts.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace celanto {

bool is_flagged(const DocumentState& state, const QString& key)
{
    return state.anonymization_flags.value(key, false);
}

bool has_selected_redaction(const DocumentState& state)
{
    if (!state.rectangles.empty())
        return true;
    return std::any_of(state.anonymization_flags.begin(), state.anonymization_flags.end(),
                       [](const auto& entry) { return entry.second; });
}

std::vector<CoverageGap> uncovered_occurrences(PdfDocument& document, const DocumentState& state, double display_scale,
                                               int total_pages)
{
    const RedactionPlan plan = plan_redactions(state, display_scale, total_pages);
    std::set<int> unread;
    for (const auto& [page, reason] : unread_pages(state, total_pages))
        unread.insert(page);
    return find_coverage_gaps(document, state, plan, total_pages, unread);
}

CoverageError::CoverageError(std::vector<CoverageGap> gaps)
    : Error(uncovered_line(gaps) + QStringLiteral(": il file non è stato scritto.")), gaps_(std::move(gaps))
{
}

OutputPageLayout output_page_layout(double page_width, double page_height)
{
    OutputPageLayout layout;
    layout.landscape = page_width > page_height;
    layout.width = layout.landscape ? A4_WIDTH_LANDSCAPE : A4_WIDTH_PORTRAIT;
    layout.height = layout.landscape ? A4_HEIGHT_LANDSCAPE : A4_HEIGHT_PORTRAIT;
    if (!(page_width > 0) || !(page_height > 0))
        throw FileError(QStringLiteral("Pagina di dimensioni non valide"));
    layout.fit = std::min(layout.width / page_width, layout.height / page_height) * FIT_FACTOR;
    const double w = page_width * layout.fit;
    const double h = page_height * layout.fit;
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
    const double reach = 2.0 * r.height();
    double left = r.x0 - reach;
    double right = r.x1 + reach;
    const int words = ocr::_ocr_len(ocr);
    for (int i = 0; i < words; ++i) {
        if (ocr::_ocr_word(ocr, i).trimmed().isEmpty())
            continue;
        const PageRect w = ocr::_ocr_rect_index(ocr, i);
        const double shared = std::min(w.y1, r.y1) - std::max(w.y0, r.y0);
        if (shared < 0.5 * std::min(w.height(), r.height()))
            continue;
        if (w.x1 <= r.x0) {
            left = std::max(left, w.x1);
        } else if (w.x0 >= r.x1) {
            right = std::min(right, w.x0);
        } else {
            if (w.x0 < r.x0)
                left = r.x0;
            if (w.x1 > r.x1)
                right = r.x1;
        }
    }
    return {std::min(left, r.x0), r.y0, std::max(right, r.x1), r.y1};
}

}  // namespace

RedactionPlan plan_redactions(const DocumentState& state, double display_scale, int total_pages)
{
    if (!(display_scale > 0) || !std::isfinite(display_scale))
        throw FileError(QStringLiteral("Scala di visualizzazione non valida"));
    RedactionPlan plan;
    for (const Rectangle& rectangle : state.rectangles) {
        if (rectangle.page >= 0 && rectangle.page < total_pages)
            plan[rectangle.page].push_back(rectangle.to_page(display_scale));
    }
    // The engine's word boxes hug the ink: on a page read by OCR a box takes
    // in a margin, so that the grey fringe of the scanned letters and a
    // slightly slanted line stay under it.
    constexpr double OCR_BOX_MARGIN = 1.0;  // points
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

UnreadPagesError::UnreadPagesError(std::map<int, UnreadReason> unread)
    : Error(unread_pages_line(unread)), pages_(std::move(unread))
{
}

namespace {

// Whether a page with boxes may keep its content: a page read from its text
// layer, whose every flagged occurrence has its place, without annotations,
// form fields or content that may be switched off, and with no drawing under
// a box. Any other page becomes a picture.
// Returns why it may not, or an empty text.
QString cannot_keep_text(const AnonymizationJob& job, int page, const std::vector<PageRect>& areas,
                         const std::set<int>& unlocated_pages)
{
    if (areas.empty() || unlocated_pages.contains(page))
        return reasons::UNLOCATED;
    const auto read = job.state.read_pages.find(page);
    if (read == job.state.read_pages.end() || read->second != PageSource::TextLayer)
        return reasons::BY_OCR;
    const PageContent content = job.document.page_content(page);
    if (content.has_annotations || content.uses_hidden_content)
        return reasons::ANNOTATIONS;
    if (draws_paths_under(job.document, page, areas))
        return reasons::PATHS_UNDER_BOX;
    return {};
}

}  // namespace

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
    std::vector<PagePlan> plans(size_t(std::max(0, job.total_pages)));
    for (int page = 0; page < job.total_pages; ++page) {
        PagePlan& plan = plans[size_t(page)];
        if (unread.count(page)) {
            plan.form = PageForm::Black;
            plan.reason = reasons::UNREAD;
            continue;
        }
        if (const auto planned = redactions.find(page); planned != redactions.end()) {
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

void cover_every_occurrence(const AnonymizationJob& job, std::vector<PagePlan>& plans, AnonymizationResult& result)
{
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
        if (job.uncovered == UncoveredChoice::BlackPages || gap.uncovered.empty()) {
            plan.areas.push_back(bounds);
            plan.form = PageForm::Picture;
            plan.reason = reasons::GAP_PAGE;
            result.pages_blacked_for_gaps.insert(gap.page);
            continue;
        }
        const std::vector<PageRect> lines = lines_holding(gap, bounds);
        plan.areas.insert(plan.areas.end(), lines.begin(), lines.end());
        if (plan.form == PageForm::Vector) {
            plan.form = PageForm::Picture;
            plan.reason = reasons::BOXES;
        }
        ++result.occurrences_under_lines;
        result.pages_with_black_lines.insert(gap.page);
    }
    for (const int page : result.pages_blacked_for_gaps)
        result.pages_with_black_lines.erase(page);
    const std::vector<CoverageGap> left = check();
    if (!left.empty())
        throw CoverageError(left);
}

}  // namespace celanto

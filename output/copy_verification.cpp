#include "output/copy_verification.h"

#include "base/workers.h"
#include "document/pdf_document.h"
#include "document/tesseract_runner.h"
#include "output/output_verification.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace celanto {

bool redaction_holds(PdfDocument& copy, int page, const AnonymizationJob& job, const std::vector<PageRect>& areas)
{
    const PageRect bounds = job.document.page_bounds(page);
    const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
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
        const bool here = std::any_of(entity.occurrences.begin(), entity.occurrences.end(),
                                      [page](const EntityOccurrence& o) { return o.page == page; });
        const QString value = letters_and_digits(entity.value);
        if (here && value.size() >= 3)
            hidden << value;
    }
    if (!hidden.isEmpty()) {
        QString carried = letters_and_digits(text.plain_text());
        for (const QString& string : copy.content_strings(page))
            carried += QLatin1Char('|') + letters_and_digits(string);
        for (const QString& value : hidden) {
            if (carried.contains(value))
                return false;
        }
    }
    constexpr double ZOOM = 2.0;
    const QImage picture = copy.render(page, ZOOM);
    for (const PageRect& area : shown) {
        // Inside the box by a pixel: its anti-aliased edge may be grey.
        const int x0 = int(std::ceil(area.x0 * ZOOM)) + 1;
        const int y0 = int(std::ceil(area.y0 * ZOOM)) + 1;
        const int x1 = std::min(picture.width(), int(std::floor(area.x1 * ZOOM)) - 1);
        const int y1 = std::min(picture.height(), int(std::floor(area.y1 * ZOOM)) - 1);
        for (int py = std::max(0, y0); py < y1; ++py) {
            const uchar* row = picture.constScanLine(py);
            for (int px = std::max(0, x0); px < x1; ++px) {
                const uchar* p = row + size_t(px) * 3;
                if (p[0] > 40 || p[1] > 40 || p[2] > 40)
                    return false;
            }
        }
    }
    return true;
}

WrittenPages write_verified_copy(const AnonymizationJob& job, std::vector<PagePlan>& plans, PdfDocument* redacted,
                                 AnonymizationResult& result, const WriteProgressCallback& progress)
{
    const auto say = [&](WriteProgress::Step step, int page = 0) {
        if (progress)
            progress({step, page, job.total_pages});
    };
    WrittenPages written;
    MadePictures made;
    // A picture of a page that was read from what it draws (a scan, ink
    // recognised beside the text, a text layer that did not say what the
    // page shows) is recognised again as the copy shows it; so is one
    // drawn again. A page read from a text layer that says what it draws
    // was proven glyph by glyph by the coverage check.
    const auto read_from_drawing = [&](int page) {
        const auto source = job.state.read_pages.find(page);
        return (source != job.state.read_pages.end() && source->second == PageSource::Ocr) ||
               job.state.drawn_ink_pages.contains(page);
    };
    std::set<int> pictures_to_check;
    for (int page = 0; page < job.total_pages; ++page) {
        if (plans[size_t(page)].form == PageForm::Picture && read_from_drawing(page))
            pictures_to_check.insert(page);
    }
    // The second look must find nothing: every page where the first found
    // something has become a picture, which carries no text, and every
    // picture where it found something has been drawn again with more boxes.
    constexpr int ATTEMPTS = 3;
    for (int attempt = 1;; ++attempt) {
        written = write_pages(job, plans, made, redacted, [&](int page) { say(WriteProgress::Step::Page, page + 1); });
        say(WriteProgress::Step::Verify);
        const std::unique_ptr<PdfDocument> copy = PdfDocument::open_bytes(written.pdf, job.output_path);
        if (copy->page_count() != job.total_pages)
            throw FileError(QStringLiteral("Il PDF anonimizzato prodotto è incompleto"));
        std::vector<int> vector_pages;
        for (int page = 0; page < job.total_pages; ++page) {
            const PageForm form = plans[size_t(page)].form;
            if (form == PageForm::Vector || form == PageForm::Redacted)
                vector_pages.push_back(page);
        }
        if (attempt == 1)
            result.verified_pages = int(vector_pages.size());
        // A page redacted in its content is written so only when the copy
        // shows, read as any tool reads it, nothing of what its boxes hide.
        bool redaction_failed = false;
        for (int page = 0; page < job.total_pages; ++page) {
            PagePlan& plan = plans[size_t(page)];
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
            continue;
        }
        VerificationFindings leftovers =
            find_leftovers(written.pdf, job.output_path, vector_pages, job.state, job.detection);
        const std::vector<int> pictures(pictures_to_check.begin(), pictures_to_check.end());
        result.pictures_rechecked.insert(pictures_to_check.begin(), pictures_to_check.end());
        pictures_to_check.clear();
        try {
            const VerificationFindings shown =
                find_picture_leftovers(*copy, pictures, job.state, job.detection, job.tesseract, pool_workers());
            for (const auto& [page, areas] : shown) {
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
            if (plan.form != PageForm::Picture)
                ++converted;
            if (plan.form == PageForm::Redacted)
                result.redaction_fallback_pages.insert(page);
            made.erase(page);  // a picture is drawn again with its new boxes
            if (read_from_drawing(page))
                pictures_to_check.insert(page);
            const PageRect bounds = job.document.page_bounds(page);
            const OutputPageLayout layout = output_page_layout(bounds.width(), bounds.height());
            plan.form = PageForm::Picture;
            plan.reason =
                plan.reason.isEmpty() ? reasons::LEFTOVERS : plan.reason + QStringLiteral(", ") + reasons::LEFTOVERS;
            for (const PageRect& area : areas)
                plan.areas.push_back(to_input_page(area, bounds, layout));
            if (!areas.empty())
                continue;
            // Found in the content, placed nowhere: text outside the page or
            // a replacement text shows nothing, but a font that maps its
            // glyphs to other letters shows the value. What OCR reads on the
            // picture is what it shows.
            try {
                const std::vector<PageRect> shown =
                    locate_by_ocr(job.document, page, job.state, job.detection, tesseract);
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
    return written;
}

}  // namespace celanto

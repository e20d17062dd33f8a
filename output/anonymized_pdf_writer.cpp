/*
 * Turns an anonymisation job into a checked PDF and a one-page report, then puts both on disk.
 * Everything is first made in memory: the job is validated, each page gets a plan, and pages that
 * cannot keep their content fall back to pictures. The copy is then written and verified, and the
 * final plans are counted into the result, from which the report is built. Verification may still
 * change the plans, so the counting has to follow it. The digest taken from the bytes in memory is
 * later compared with the file on disk, and a mismatch there discards both files.
 */
#include "output/anonymized_pdf_writer.h"

#include "base/environment.h"
#include "base/files.h"
#include "base/italian_text.h"
#include "document/page_redaction.h"
#include "document/pdf_document.h"
#include "output/copy_verification.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace celanto {

namespace {

// Binary megabytes: 1572864 bytes are shown as 1.5.
constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

// Hex digest of bytes in memory. check_written_output compares it as a string with what
// sha256_file returns, so both must keep the same spelling.
QString sha256_hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Joins only the parts that apply, separated by commas inside one pair of brackets. With 3 vector
// pages, 2 rechecked pictures and 1 conversion, all three parts appear in that order; with neither
// vector pages nor rechecked pictures the fixed sentence is returned instead.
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

// Reads the page sets and counters of the result, so it must run after they are final. The input
// is measured and hashed from disk, the output from the given bytes, because the new file has not
// been written yet.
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
    // Share of the input size saved: 4 MB down to 1 MB gives 75, while 2 MB up to 3 MB gives -50.
    // An empty input, or one whose size reads as 0, gives 0 instead of a division by zero.
    data.reduction_pct = input_bytes > 0 ? double(input_bytes - output_bytes) / double(input_bytes) * 100.0 : 0.0;
    data.size_change = size_change_text(input_bytes, output_bytes);
    data.size_comparison = size_comparison_text(input_bytes, output_bytes);
    data.picture_settings = output_quality_text(job.quality);
    data.jpeg_quality = picture_settings(job.quality).jpeg_quality;
    data.text_kept_option = job.keep_text_selectable;
    // Filled only when the job keeps text; otherwise both fields stay as ReportData initialises
    // them.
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
    // Pages that are not blacked out: 10 pages with 2 black give 8. document_pages keeps the full
    // 10, and that is the number the written file is checked against.
    data.total_pages = job.total_pages - int(result.black_pages.size());
    data.black_pages = page_range_text(result.black_pages);
    data.drawn_ink_page_count = int(job.state.drawn_ink_pages.size());
    data.drawn_ink_pages = page_range_text(job.state.drawn_ink_pages);
    data.verification_info = verification_text(result);
    data.orientation_info = orientation;

    data.entity_type_stats = entity_type_stats(job.state);
    // A set, so that several flagged entities of one type count once: two of one type and one of
    // another give 2.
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

    data.original_hash = sha256_file(job.input_path);
    data.output_hash = sha256_hex(pdf);
    return data;
}

int page_count_of(const QByteArray& pdf, const QString& name)
{
    return PdfDocument::open_bytes(pdf, name)->page_count();
}

}  // namespace

AnonymizedOutput make_anonymized_output(const AnonymizationJob& job, const WriteProgressCallback& progress)
{
    const auto say = [&](WriteProgress::Step step, int page = 0) {
        if (progress)
            progress({step, page, job.total_pages});
    };
    // Both refusals come before the first progress step and before any page work, so a rejected
    // job costs nothing and reports no progress.
    if (const auto problem = output_path_problem(job.input_path, job.output_path))
        throw FileError(*problem);
    // Unread pages stop the job unless it accepts them blacked out; the same map then goes to
    // plan_pages.
    const std::map<int, UnreadReason> unread = unread_pages(job.state, job.total_pages);
    if (!unread.empty() && !job.black_out_unread)
        throw UnreadPagesError(unread);

    say(WriteProgress::Step::Started);
    std::vector<PagePlan> plans = plan_pages(job, unread);
    AnonymizedOutput output;
    AnonymizationResult& result = output.result;
    result.nothing_to_hide = !has_selected_redaction(job.state);
    // Has to precede the filling of to_redact, which copies the areas: a box added to a plan
    // afterwards would not reach the redacted copy.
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
    // Only form and reason change; the areas stay in the plan for the picture. Both loops must
    // finish before write_verified_copy, which chooses how to write and check a page by its form.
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
    // May turn more pages into pictures and add areas to the plans. The redacted document is lent
    // as a plain pointer and stays owned here until the call returns.
    WrittenPages written = write_verified_copy(job, plans, redacted.document.get(), result, progress);

    // Adds one entry per page in page order, so result.pages is indexed by the zero-based page.
    // Redacted pages count as vector pages too: 2 Vector, 1 Redacted, 1 Picture and 1 Black give 3
    // vector, 1 picture and 1 black.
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
    // Takes size and digest from written.pdf, so it must come before the bytes are moved into the
    // output below.
    result.report = build_report_data(job, orientation_text(written.portrait, written.landscape), written.pdf, result);
    // Copied from the report so that the result and the report give the same totals.
    result.flagged_entities = result.report.auto_entities_total;
    result.manual_rectangles = result.report.manual_count;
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
    // Parses the finished report again: anything but exactly one page fails the job before a file
    // is written.
    if (page_count_of(output.report, result.report_path) != 1)
        throw FileError(QStringLiteral("Il report prodotto è incompleto"));
    output.pdf = std::move(written.pdf);
    result.report_written = true;
    return output;
}

// The digest is compared first, which catches any changed or cut-off byte of the PDF; opening both
// files then confirms that they parse and have the expected page counts.
void check_written_output(const AnonymizedOutput& output, const QString& output_path)
{
    const AnonymizationResult& result = output.result;
    const auto incomplete = [](const QString& path) {
        return FileError(
            QStringLiteral("Il file %1 risulta incompleto dopo la scrittura").arg(QDir::toNativeSeparators(path)));
    };
    if (sha256_file(output_path) != result.report.output_hash)
        throw incomplete(output_path);
    try {
        // Compared with document_pages, since blacked-out pages are still pages of the file;
        // total_pages would fall short by their number.
        if (PdfDocument::open(output_path)->page_count() != result.report.document_pages)
            throw incomplete(output_path);
        if (PdfDocument::open(result.report_path)->page_count() != 1)
            throw incomplete(result.report_path);
    } catch (const PdfError&) {
        // A file that cannot be parsed is reported with the same FileError as the other checks.
        throw incomplete(output_path);
    }
}

// Nothing is staged until make_anonymized_output has returned, so a failure in planning,
// verification or the report leaves the disk untouched.
AnonymizationResult write_anonymized_pdf(const AnonymizationJob& job, const WriteProgressCallback& progress)
{
    AnonymizedOutput output = make_anonymized_output(job, progress);
    OutputFiles files;
    files.stage(job.output_path, output.pdf);
    files.stage(output.result.report_path, output.report);
    // Both files are staged before this single commit, so that a failure while staging the report
    // does not leave the PDF in place alone.
    files.commit();
    try {
        // Runs after the commit because it reads the files at their final paths.
        check_written_output(output, job.output_path);
    } catch (...) {
        // Whatever the check throws, both files are withdrawn before the same exception goes on to
        // the caller.
        files.discard();
        throw;
    }
    qInfo().noquote() << QStringLiteral("PDF anonimizzato e report scritti");
    return output.result;
}

}  // namespace celanto

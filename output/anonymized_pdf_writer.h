#pragma once

// The anonymised copy of the open document and its report. Every output page
// is A4, portrait or landscape after the input page. A page with something
// to hide becomes a picture of itself with the black boxes burnt in, or, when
// the job keeps text and the page allows it, keeps its content with what lies
// under the boxes taken out; the other pages keep their vector content.
//
// The writer runs the parts in order: planning (output/page_plan.h), drawing
// (output/page_drawing.h), verification of the written copy
// (output/copy_verification.h), then the report. GUI-free: the window asks
// its questions with the texts and checks of these headers, builds the job
// with make_output_job, calls write_anonymized_pdf, and shows the result.
// The work runs on the calling thread; pictures are drawn and engine runs
// made on worker threads it waits for.

#include "output/coverage_check.h"
#include "output/output_job.h"
#include "output/output_names.h"
#include "output/output_result.h"
#include "output/output_texts.h"
#include "output/page_drawing.h"
#include "output/page_plan.h"
#include "output/report_data.h"
#include "output/report_writer.h"

#include <QByteArray>
#include <QString>

namespace celanto {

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

}  // namespace celanto

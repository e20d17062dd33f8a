#pragma once

// One document from its pages to its entities: the analysis run reads every
// page on worker threads, the last pages are collected once every worker has
// ended, then detection finds the entities. The window drives it from a
// timer and the batch command waits on it; both hear of progress as page
// counts and word it themselves.

#include "detection/entity_detector.h"
#include "document/analysis.h"
#include "document/records.h"
#include "document/tesseract_runner.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace celanto {

class PdfDocument;

// Pages read so far of the total. Called on a worker thread, once per page.
using PageProgress = std::function<void(int pages_read, int total_pages)>;

struct DetectionOutcome {
    DetectionSummary summary;  // of found_entities as detection left them
    // Why detection stopped early: the pages after the failing one were not
    // examined, so data on them may not have been found.
    std::optional<QString> error;
};

namespace detection_texts {
// "Errore nel rilevamento delle entità: …", the log line and the batch
// command's failure.
QString failure_line(const QString& error);
// The window's error box.
QString failure_box(const QString& error);
}  // namespace detection_texts

// identify_entities, with its failure caught and returned for the caller to
// report: the state then holds the entities of the pages before the failing
// one. An entity found again keeps the ticks the user gave it (anonymise,
// whitelist, blacklist) before the run.
[[nodiscard]] DetectionOutcome run_detection(DocumentState& state, PdfDocument* document,
                                             const DetectionSources& sources);

struct PipelineSettings {
    TesseractSettings tesseract;
    int workers = analysis_worker_count();
    bool compact_ocr_storage = false;  // keep scanned pages' words in the compact form
    std::vector<int> pages;            // the pages to read; empty: all of them
};

class DocumentPipeline {
public:
    // document and state must outlive the pipeline; state receives each page
    // as it is collected. progress may be empty.
    DocumentPipeline(PdfDocument& document, int total_pages, DocumentState& state, PipelineSettings settings,
                     PageProgress progress = {});
    // Stops the workers and waits for the pages they are reading.
    ~DocumentPipeline();
    DocumentPipeline(const DocumentPipeline&) = delete;
    DocumentPipeline& operator=(const DocumentPipeline&) = delete;

    // Forgets how the pages of this run were read before; until each is
    // read again it counts as unread.
    void start();
    // Cancels, and returns at once: every worker ends, the engine of a page
    // under way killed and that page left unread. Collecting goes on as
    // usual, and the analysis completes with the pages read; the pages it
    // did not reach stay unread, as cancelled.
    void stop();
    bool cancelled() const { return cancelled_; }

    // Takes the pages read so far into the state. True when every worker has
    // ended and the last pages have been taken: the analysis is complete.
    [[nodiscard]] bool collect();
    // Blocks until the analysis is complete, collecting as pages come.
    void wait();

    // Detection over the pages collected; call once the analysis is complete.
    [[nodiscard]] DetectionOutcome detect(const DetectionSources& sources);

    int pages_collected() const { return run_.pages_collected(); }
    // Pages of this run that are unread once it is complete: not reached,
    // or their reading failed.
    int pages_unread() const;
    // Pages of this run read without error.
    int pages_read() const { return int(run_.pages().size()) - pages_unread(); }
    // Seconds since start().
    double elapsed_seconds() const { return run_.elapsed_seconds(); }

private:
    PdfDocument& document_;
    DocumentState& state_;
    bool compact_ocr_storage_;
    PageProgress progress_;
    bool cancelled_ = false;
    std::atomic<int> pages_done_{0};
    QSemaphore page_read_;  // released once per page, so that wait() wakes
    AnalysisRun run_;       // last: its workers use the members above
};

}  // namespace celanto

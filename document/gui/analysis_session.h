#pragma once

// An analysis run as the window shows it: the pipeline's workers read the
// pages behind the modal progress window, a timer collects what they read at
// once and then every 100 ms, and when the last worker has ended the work
// that needs no widget (detection) runs on a thread of its own, watched by the
// same timer, so that the window keeps answering. Then the window's follow-up
// (text tab, tree, page view) runs and the summary box tells the outcome.
// User-interface thread only.

#include "detection/document_pipeline.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QWidget;

namespace celanto {

class Prompts;
class ProgressDialog;

struct AnalysisSessionHooks {
    // Called once every page is collected: returns the work that needs no
    // widget, which then runs on a thread of its own before after_analysis.
    // The work must touch no widget and nothing the user-interface thread
    // may change meanwhile. May be empty, or return an empty work.
    std::function<std::function<void()>()> background_work;
    // Everything that follows the reading of the pages (and the background
    // work); returns what detection found.
    std::function<DetectionSummary()> after_analysis;
    std::function<void(const QString&)> update_status;
    // Whether the "Resoconto analisi" box is shown at the end.
    std::function<bool()> show_summary;
    // How many rows the review list shows for what was found (several
    // entities of one value share a row); may be empty.
    std::function<int()> review_rows;
    // Called once a run has ended, the summary box closed; may be empty.
    std::function<void()> run_ended;
};

class AnalysisSession : public QObject {
    Q_OBJECT

public:
    // Boxes and the progress window open over window.
    AnalysisSession(QWidget* window, Prompts& prompts, AnalysisSessionHooks hooks);
    ~AnalysisSession() override;

    // Whether a run is under way: its workers read the document, or its
    // background work runs.
    bool running() const { return pipeline_ != nullptr; }
    // Whether the run's work is done: every page collected and the
    // background work ended. The run then ends at its next poll, unless the
    // progress window's cancel question is open; it waits for the answer.
    bool work_done() const { return running() && work_done_; }

    // Starts reading every page of document into state. document and state
    // must stay until the run ends.
    void start(PdfDocument& document, int total_pages, DocumentState& state, PipelineSettings settings);
    // Collects what the workers read; once they have all ended, starts the
    // background work, and once that has ended too, finishes.
    void poll_analysis();
    // The follow-up and the summary; the progress window closes and the run
    // ends whatever happens in them.
    void finish_analysis();

private:
    // Starts the background work on its thread; false when there is none.
    bool start_background_work();

    QWidget* window_;
    Prompts& prompts_;
    AnalysisSessionHooks hooks_;
    DocumentState* state_ = nullptr;
    int total_pages_ = 0;
    std::unique_ptr<DocumentPipeline> pipeline_;
    ProgressDialog* progress_dialog_ = nullptr;
    bool work_done_ = false;
    std::thread background_;
    std::atomic<bool> background_done_{false};
    // What the background work threw, reported once it has ended; written
    // by its thread before background_done_.
    QString background_failure_;
};

}  // namespace celanto

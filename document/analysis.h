#pragma once

// The analysis run: worker threads read every page, from its text layer or
// by OCR, and hand (page, word table) pairs to the user-interface thread
// through a queue. GUI-free: the window polls it with a timer, the batch
// command waits on it.

#include "document/ink_reading.h"
#include "document/pdf_document.h"
#include "document/records.h"
#include "document/tesseract_runner.h"

#include <QElapsedTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace celanto {

struct PageResult {
    int page = 0;
    OcrWordTable table;                // empty when the page was not read
    std::optional<PageSource> source;  // absent when the reading failed
    UnreadReason failure = UnreadReason::Damaged;
    bool drawn_ink = false;  // read from what it draws besides its text layer
};

// Thread-safe first-in first-out queue of page results.
class ResultQueue {
public:
    void push(PageResult result);
    std::vector<PageResult> take_all();

private:
    std::mutex mutex_;
    std::deque<PageResult> results_;
};

// min(4, processors), 2 when the number of processors is unknown.
int analysis_worker_count();

// Contiguous half-open page ranges; the last worker takes the remainder.
std::vector<std::pair<int, int>> page_ranges(int total_pages, int workers);

// Pictures sent to the OCR engine stay within this many pixels: a huge page
// is recognised at a lower resolution instead of taking gigabytes. A1 at
// the usual 144 dpi (16 million pixels) is still read at full resolution.
inline constexpr qint64 OCR_PIXEL_BUDGET = 20'000'000;

struct PageReading {
    OcrWordTable table;
    PageSource source = PageSource::TextLayer;
    // Ink areas were recognised, or the text layer was found to disagree
    // with what the page draws and the page was read by OCR.
    bool drawn_ink = false;
};

// One page as a word table: text layer when it carries at least 50
// characters that can be trusted, otherwise Tesseract on the page rendered
// at scale 2 (less for a huge page). A text-layer page is read against its
// drawing too (see read_drawn_ink): the words of its text-like ink are
// added, and a text layer that does not say what its glyphs draw gives way
// to OCR. checked carries the fonts already checked by the run, if any. A
// page on which nothing is drawn needs no reading. The rendering holds the
// document lock; recognition runs outside it. Throws on failure, and
// OcrError (Cancelled) once *cancel is set while the engine reads the whole
// page, the engine then killed.
PageReading read_page(PdfDocument& document, int page, const TesseractRunner& tesseract,
                      CheckedGlyphs* checked = nullptr, const std::atomic<bool>* cancel = nullptr);

// Why a page whose reading threw was not read.
UnreadReason unread_reason_of(const std::exception& failure);

class OCRWorker {
public:
    using ProgressCallback = std::function<void(int page)>;

    // page_range indexes pages, or positions in *pages when it is given.
    OCRWorker(PdfDocument& pdf_document, std::pair<int, int> page_range, ResultQueue& result_queue,
              ProgressCallback progress_callback, const TesseractRunner& tesseract,
              const std::vector<int>* pages = nullptr, CheckedGlyphs* checked = nullptr);
    // Stops the worker and waits for the page it is reading.
    ~OCRWorker();
    OCRWorker(const OCRWorker&) = delete;
    OCRWorker& operator=(const OCRWorker&) = delete;

    void start();
    // The worker ends before its next page; the engine reading its current
    // page is killed, and that page is left out, as never reached.
    void stop();
    bool is_alive() const { return alive_.load(); }
    void join();
    std::pair<int, int> page_range() const { return page_range_; }

    void run();  // the thread body

private:
    PdfDocument& pdf_document_;
    std::pair<int, int> page_range_;
    ResultQueue& result_queue_;
    ProgressCallback progress_callback_;
    const TesseractRunner& tesseract_;
    const std::vector<int>* pages_;
    CheckedGlyphs* checked_;
    std::atomic<bool> stop_event_{false};
    std::atomic<bool> alive_{false};
    std::thread thread_;
};

class AnalysisRun {
public:
    // Reads pages, or every page of [0, total_pages) when pages is empty.
    AnalysisRun(PdfDocument& document, int total_pages, OCRWorker::ProgressCallback progress,
                TesseractSettings tesseract = {}, int workers = analysis_worker_count(), std::vector<int> pages = {});
    ~AnalysisRun();

    void start();
    void stop();  // every worker ends, its engine killed (see OCRWorker::stop)
    bool workers_running() const;

    // Moves every waiting result into the state (the compact form when asked),
    // with how each page was read or why it was not, and returns how many
    // were taken.
    int collect(DocumentState& state, bool compact_ocr_storage);
    int pages_collected() const { return int(collected_.size()); }
    // The pages this run reads, in ascending order.
    const std::vector<int>& pages() const { return pages_; }
    // Pages of this run collected so far.
    const std::set<int>& collected() const { return collected_; }
    double elapsed_seconds() const { return double(clock_.nsecsElapsed()) / 1e9; }

private:
    PdfDocument& document_;
    int total_pages_;
    OCRWorker::ProgressCallback progress_;
    TesseractRunner tesseract_;
    int worker_count_;
    std::vector<int> pages_;
    ResultQueue queue_;
    CheckedGlyphs checked_;
    std::vector<std::unique_ptr<OCRWorker>> workers_;
    std::set<int> collected_;
    QElapsedTimer clock_;
};

}  // namespace celanto

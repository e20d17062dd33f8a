/*
 * Turns the pages of a document into word tables on several threads and files them in the document
 * state. AnalysisRun splits its page list into ranges, one per OCRWorker; a worker hands each page
 * it reaches to read_page and pushes the outcome into a shared queue, which collect() empties into
 * the state on the caller's thread. The workers hold references to the run's queue, engine runner,
 * glyph checks and page list, so they must be joined before those go.
 */
#include "document/analysis.h"

#include "base/workers.h"
#include "document/ocr_words.h"

#include <QDebug>

#include <algorithm>
#include <new>
#include <numeric>

namespace celanto {

void ResultQueue::push(PageResult result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(std::move(result));
}

std::vector<PageResult> ResultQueue::take_all()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PageResult> taken(std::make_move_iterator(results_.begin()), std::make_move_iterator(results_.end()));
    // The moved-from results still count as elements; left here, they would be taken again as
    // empty pages by the next call.
    results_.clear();
    return taken;
}

int analysis_worker_count()
{
    return pool_workers();
}

std::vector<std::pair<int, int>> page_ranges(int total_pages, int workers)
{
    std::vector<std::pair<int, int>> ranges;
    if (workers <= 0)
        return ranges;
    // Ten pages on 4 workers give a share of 2: [0, 2), [2, 4), [4, 6) and [6, 10). Three pages on
    // 4 workers give a share of 0, so three ranges are empty and the last is [0, 3).
    const int per_worker = total_pages / workers;
    for (int i = 0; i < workers; ++i) {
        const int first = i * per_worker;
        const int end = i == workers - 1 ? total_pages : (i + 1) * per_worker;
        ranges.emplace_back(first, end);
    }
    return ranges;
}

PageReading read_page(PdfDocument& document, int page, const TesseractRunner& tesseract, CheckedGlyphs* checked,
                      const std::atomic<bool>* cancel)
{
    // An empty table with a source set means the page was read and holds nothing, which collect()
    // keeps apart from a failure.
    if (document.page_content(page).blank)
        return {{}, PageSource::Blank};
    PageInk ink;
    StructuredText text = document.structured_text(page, TextPurpose::Reading, ink);
    bool drawn_ink = false;
    // A text layer whose glyphs do not map to characters says nothing about
    // what the page shows: the picture is read instead.
    if (text.plain_text().trimmed().size() >= ocr::MIN_TEXT_LAYER_CHARS && !text.looks_unreadable()) {
        const std::vector<PdfWord> words = text.words();
        // Used when the caller shares no checks; what it learns lasts for this page only.
        CheckedGlyphs own;
        const InkReading drawn = read_drawn_ink(page, PageDrawing(document, page, std::move(ink)), words, tesseract,
                                                checked ? *checked : own);
        if (!drawn.text_disagrees) {
            OcrWordTable table = ocr::table_from_words(words);
            ocr::append_rows(table, drawn.words);
            // text is moved away here, which is possible because words was taken from it
            // beforehand.
            document.keep_reading_text(page, std::move(text));  // detection reads it next
            return {std::move(table), PageSource::TextLayer, drawn.areas_read > 0};
        }
        // Reached only when the drawing overruled a usable text layer. A page that had none goes
        // to OCR with the flag still false.
        drawn_ink = true;
    }
    // An A4 page of 595 by 842 points at scale 2 makes about 2 million pixels, far below the
    // budget. The same scale must go to render and to recognise.
    const double scale =
        scale_within_budget(document.page_bounds(page), tesseract.settings().pixels_per_point, OCR_PIXEL_BUDGET);
    const QImage picture = document.render(page, scale);
    return {tesseract.recognise(picture, scale, cancel), PageSource::Ocr, drawn_ink};
}

UnreadReason unread_reason_of(const std::exception& failure)
{
    if (const auto* ocr_failure = dynamic_cast<const OcrError*>(&failure)) {
        // There is no default: a reason without a case here would pass on to the tests below and
        // end as Damaged.
        switch (ocr_failure->reason()) {
        case OcrError::Reason::EngineMissing:
            return UnreadReason::EngineMissing;
        case OcrError::Reason::TimedOut:
            return UnreadReason::TimedOut;
        case OcrError::Reason::Failed:
            return UnreadReason::EngineFailed;
        case OcrError::Reason::Cancelled:
            return UnreadReason::Cancelled;
        }
    }
    if (dynamic_cast<const PageTooLargeError*>(&failure) || dynamic_cast<const std::bad_alloc*>(&failure))
        return UnreadReason::TooLarge;
    return UnreadReason::Damaged;
}

OCRWorker::OCRWorker(PdfDocument& pdf_document, std::pair<int, int> page_range, ResultQueue& result_queue,
                     ProgressCallback progress_callback, const TesseractRunner& tesseract,
                     const std::vector<int>* pages, CheckedGlyphs* checked)
    : pdf_document_(pdf_document)
    , page_range_(page_range)
    , result_queue_(result_queue)
    , progress_callback_(std::move(progress_callback))
    , tesseract_(tesseract)
    , pages_(pages)
    , checked_(checked)
{
}

OCRWorker::~OCRWorker()
{
    // The flag must be set before the wait, or join() would last until the whole range was read.
    stop();
    join();
}

void OCRWorker::start()
{
    // Set before the thread exists: set afterwards, it could overwrite the false of a thread that
    // had already finished, and the worker would look alive for good.
    alive_ = true;
    thread_ = std::thread([this] { run(); });
}

void OCRWorker::stop()
{
    stop_event_ = true;
}

void OCRWorker::join()
{
    if (thread_.joinable())
        thread_.join();
}

void OCRWorker::run()
{
    for (int position = page_range_.first; position < page_range_.second; ++position) {
        if (stop_event_)
            break;
        const int page = pages_ ? (*pages_)[size_t(position)] : position;
        // The result starts out as a failure, with no source, and becomes a success only once
        // read_page has returned.
        PageResult result{page, {}, std::nullopt};
        try {
            PageReading reading = read_page(pdf_document_, page, tesseract_, checked_, &stop_event_);
            result.table = std::move(reading.table);
            result.source = reading.source;
            result.drawn_ink = reading.drawn_ink;
        } catch (const std::exception& error) {
            result.failure = unread_reason_of(error);
            // A page whose engine the cancel killed was not reached: nothing
            // of it is queued, and the run counts it as cancelled.
            if (result.failure == UnreadReason::Cancelled) {
                qInfo().noquote() << QStringLiteral("Lettura pagina %1 interrotta: analisi annullata").arg(page + 1);
                break;
            }
            qCritical().noquote()
                << QStringLiteral("Errore lettura pagina %1: %2").arg(page + 1).arg(QString::fromUtf8(error.what()));
        }
        // Failed pages are queued too, so the count of collected pages still reaches the total
        // when some cannot be read.
        result_queue_.push(std::move(result));
        // Runs on the worker's thread, so with several workers calls can overlap. The result is
        // already queued by then. An exception leaving the thread body would end the program,
        // hence the catch.
        if (progress_callback_) {
            try {
                progress_callback_(page);
            } catch (const std::exception& error) {
                qWarning().noquote() << QStringLiteral("Aggiornamento avanzamento non riuscito: %1")
                                            .arg(QString::fromUtf8(error.what()));
            }
        }
    }
    // Cleared after the last push: a caller that sees no worker running and then collects once
    // more has every result.
    alive_ = false;
}

AnalysisRun::AnalysisRun(PdfDocument& document, int total_pages, OCRWorker::ProgressCallback progress,
                         TesseractSettings tesseract, int workers, std::vector<int> pages)
    : document_(document)
    , total_pages_(total_pages)
    , progress_(std::move(progress))
    , tesseract_(std::move(tesseract))
    , worker_count_(std::max(1, workers))
    , pages_(std::move(pages))
{
    if (pages_.empty()) {
        // A negative total would become a huge size when converted to size_t.
        pages_.resize(size_t(std::max(0, total_pages_)));
        std::iota(pages_.begin(), pages_.end(), 0);
    }
    // unique drops only neighbouring duplicates, so the sort comes first: {4, 1, 4} becomes {1,
    // 4}. A page left in twice would be read twice but collected once.
    std::sort(pages_.begin(), pages_.end());
    pages_.erase(std::unique(pages_.begin(), pages_.end()), pages_.end());
}

AnalysisRun::~AnalysisRun()
{
    // All workers are told to stop before the first is joined, so they wind down together and not
    // one after another.
    stop();
    workers_.clear();  // each worker joins
}

void AnalysisRun::start()
{
    clock_.start();
    // Ranges count positions in pages_, not page numbers: with pages {3, 7, 9}, position 1 is page
    // 7.
    for (const auto& range : page_ranges(int(pages_.size()), worker_count_))
        workers_.push_back(
            std::make_unique<OCRWorker>(document_, range, queue_, progress_, tesseract_, &pages_, &checked_));
    for (const auto& worker : workers_)
        worker->start();
}

void AnalysisRun::stop()
{
    for (const auto& worker : workers_)
        worker->stop();
}

bool AnalysisRun::workers_running() const
{
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->is_alive(); });
}

// The state is changed without a lock; only the queue is shared with the workers.
int AnalysisRun::collect(DocumentState& state, bool compact_ocr_storage)
{
    std::vector<PageResult> results = queue_.take_all();
    for (PageResult& result : results) {
        if (result.source) {
            state.read_pages[result.page] = *result.source;
            // Each branch erases what the other records, so a page read again in a later run does
            // not keep its old outcome.
            state.unread_reasons.erase(result.page);
        } else {
            state.read_pages.erase(result.page);
            state.unread_reasons[result.page] = result.failure;
        }
        if (result.source && result.drawn_ink)
            state.drawn_ink_pages.insert(result.page);
        else
            state.drawn_ink_pages.erase(result.page);
        // The text is built first because the table may be moved away just below.
        state.page_texts[result.page] = ocr::_build_page_text_from_ocr(result.table);
        if (compact_ocr_storage)
            state.page_ocr_data[result.page] = ocr::_compact_ocr(result.table);
        else
            state.page_ocr_data[result.page] = std::move(result.table);
        collected_.insert(result.page);
    }
    return int(results.size());
}

}  // namespace celanto

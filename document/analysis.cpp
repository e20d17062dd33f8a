#include "document/analysis.h"

#include "document/ocr_words.h"

#include <QDebug>

#include <algorithm>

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
    results_.clear();
    return taken;
}

int analysis_worker_count()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::min(4, processors == 0 ? 2 : int(processors));
}

std::vector<std::pair<int, int>> page_ranges(int total_pages, int workers)
{
    std::vector<std::pair<int, int>> ranges;
    if (workers <= 0)
        return ranges;
    const int per_worker = total_pages / workers;
    for (int i = 0; i < workers; ++i) {
        const int first = i * per_worker;
        const int end = i == workers - 1 ? total_pages : (i + 1) * per_worker;
        ranges.emplace_back(first, end);
    }
    return ranges;
}

OcrWordTable read_page(PdfDocument& document, int page, const TesseractRunner& tesseract)
{
    StructuredText text = document.structured_text(page, TextPurpose::Reading);
    if (text.plain_text().trimmed().size() >= ocr::MIN_TEXT_LAYER_CHARS) {
        OcrWordTable table = ocr::table_from_words(text.words());
        document.keep_reading_text(page, std::move(text));  // detection reads it next
        return table;
    }
    const QImage picture = document.render(page, OCR_SCALE);
    return tesseract.recognise(picture);
}

OCRWorker::OCRWorker(PdfDocument& pdf_document, std::pair<int, int> page_range, ResultQueue& result_queue,
                     ProgressCallback progress_callback, const TesseractRunner& tesseract)
    : pdf_document_(pdf_document)
    , page_range_(page_range)
    , result_queue_(result_queue)
    , progress_callback_(std::move(progress_callback))
    , tesseract_(tesseract)
{
}

OCRWorker::~OCRWorker()
{
    stop();
    join();
}

void OCRWorker::start()
{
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
    for (int page = page_range_.first; page < page_range_.second; ++page) {
        if (stop_event_)
            break;
        OcrWordTable table;
        try {
            table = read_page(pdf_document_, page, tesseract_);
        } catch (const std::exception& error) {
            qCritical().noquote()
                << QStringLiteral("Errore OCR pagina %1: %2").arg(page).arg(QString::fromUtf8(error.what()));
            table = {};
        }
        result_queue_.push({page, std::move(table)});
        if (progress_callback_) {
            try {
                progress_callback_(page);
            } catch (const std::exception& error) {
                qWarning().noquote() << QStringLiteral("Aggiornamento avanzamento non riuscito: %1")
                                            .arg(QString::fromUtf8(error.what()));
            }
        }
    }
    alive_ = false;
}

AnalysisRun::AnalysisRun(PdfDocument& document, int total_pages, OCRWorker::ProgressCallback progress,
                         TesseractSettings tesseract, int workers)
    : document_(document)
    , total_pages_(total_pages)
    , progress_(std::move(progress))
    , tesseract_(std::move(tesseract))
    , worker_count_(std::max(1, workers))
{
}

AnalysisRun::~AnalysisRun()
{
    stop();
    workers_.clear();  // each worker joins
}

void AnalysisRun::start()
{
    clock_.start();
    for (const auto& range : page_ranges(total_pages_, worker_count_))
        workers_.push_back(std::make_unique<OCRWorker>(document_, range, queue_, progress_, tesseract_));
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

int AnalysisRun::collect(DocumentState& state, bool compact_ocr_storage)
{
    std::vector<PageResult> results = queue_.take_all();
    for (PageResult& result : results) {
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

#include "detection/document_pipeline.h"

#include "document/pdf_document.h"

namespace celanto {

namespace {
// Without a page read, wait() still looks at the workers this often.
constexpr int WORKER_CHECK_MS = 100;
}  // namespace

namespace detection_texts {

QString failure_line(const QString& error)
{
    return QStringLiteral("Errore nel rilevamento delle entità: %1").arg(error);
}

QString failure_box(const QString& error)
{
    return QStringLiteral("Il rilevamento delle entità si è interrotto:\n%1\n\n"
                          "Le pagine successive potrebbero contenere dati non rilevati.")
        .arg(error);
}

}  // namespace detection_texts

DetectionOutcome run_detection(DocumentState& state, PdfDocument* document, const DetectionSources& sources)
{
    try {
        return {identify_entities(state, document, sources), std::nullopt};
    } catch (const std::exception& failure) {
        return {summarise_entities(state), QString::fromUtf8(failure.what())};
    }
}

DocumentPipeline::DocumentPipeline(PdfDocument& document, int total_pages, DocumentState& state,
                                   PipelineSettings settings, PageProgress progress)
    : document_(document)
    , state_(state)
    , compact_ocr_storage_(settings.compact_ocr_storage)
    , progress_(std::move(progress))
    , run_(
          document, total_pages,
          [this, total_pages](int) {
              const int read = pages_done_.fetch_add(1) + 1;
              page_read_.release();
              if (progress_)
                  progress_(read, total_pages);
          },
          std::move(settings.tesseract), settings.workers, std::move(settings.pages))
{
}

DocumentPipeline::~DocumentPipeline() = default;

void DocumentPipeline::start()
{
    for (const int page : run_.pages()) {
        state_.read_pages.erase(page);
        state_.unread_reasons[page] = UnreadReason::NotAnalysed;
    }
    run_.start();
}

void DocumentPipeline::stop()
{
    cancelled_ = true;
    run_.stop();
}

bool DocumentPipeline::collect()
{
    run_.collect(state_, compact_ocr_storage_);
    if (run_.workers_running())
        return false;
    // A worker may have queued its last page between the two looks.
    run_.collect(state_, compact_ocr_storage_);
    for (const int page : run_.pages()) {
        if (!run_.collected().count(page))
            state_.unread_reasons[page] = cancelled_ ? UnreadReason::Cancelled : UnreadReason::NotAnalysed;
    }
    return true;
}

int DocumentPipeline::pages_unread() const
{
    int unread = 0;
    for (const int page : run_.pages())
        unread += state_.read_pages.count(page) ? 0 : 1;
    return unread;
}

void DocumentPipeline::wait()
{
    while (!collect())
        page_read_.tryAcquire(1, WORKER_CHECK_MS);
}

DetectionOutcome DocumentPipeline::detect(const DetectionSources& sources)
{
    return run_detection(state_, &document_, sources);
}

}  // namespace celanto

/*
 * Runs one document through reading and then detection. Worker threads read pages and only bump a
 * counter, release a semaphore and report progress; the pages enter the shared DocumentState when
 * collect() is called, either repeatedly by the caller or by wait(). Calls go start(), collect()
 * until it returns true, then detect(), which rebuilds the entities while keeping the user's
 * ticks.
 */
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

namespace {

// Puts back, on every entity found again, the tick it had before.
void restore_flags(FlagMap& flags, const FlagMap& before, const EntityMap& entities)
{
    // Walks the new entities, not the old flags, so a key that was not found again is dropped. A
    // key without an earlier flag keeps what detection gave it; an earlier false also overrides a
    // fresh true.
    for (const auto& [key, entity] : entities) {
        if (const bool* flag = before.find(key))
            flags.insert_or_assign(key, *flag);
    }
}

}  // namespace

DetectionOutcome run_detection(DocumentState& state, PdfDocument* document, const DetectionSources& sources)
{
    // The user's ticks belong to the entity's key, not to one run: a row
    // unticked, or marked for a list, stays so when it is found again.
    const FlagMap anonymization = state.anonymization_flags;
    // Copied before the call because identify_entities clears all three maps first.
    const FlagMap whitelist = state.whitelist_flags;
    const FlagMap blacklist = state.blacklist_flags;
    DetectionOutcome outcome;
    // Stays 0 when detection throws, even if entities of earlier pages were stored.
    int pages = 0;
    try {
        pages = identify_entities(state, document, sources).pages;
    } catch (const std::exception& failure) {
        outcome.error = QString::fromUtf8(failure.what());
    }
    restore_flags(state.anonymization_flags, anonymization, state.found_entities);
    restore_flags(state.whitelist_flags, whitelist, state.found_entities);
    restore_flags(state.blacklist_flags, blacklist, state.found_entities);
    // Counted after the ticks are back, so that flagged reflects them; summarise_entities leaves
    // pages unset.
    outcome.summary = summarise_entities(state);
    outcome.summary.pages = pages;
    return outcome;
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
              // fetch_add returns the old count, so two workers finishing together get distinct
              // numbers, say 4 and 5, though their progress calls may arrive in either order.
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
        state_.drawn_ink_pages.erase(page);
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
    // A collected page is left as it is, even if reading it failed.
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
    // The timeout matters at the end: a worker can exit after its last release, and nothing else
    // would wake this loop. Leftover permits merely cause extra quick turns.
    while (!collect())
        page_read_.tryAcquire(1, WORKER_CHECK_MS);
}

DetectionOutcome DocumentPipeline::detect(const DetectionSources& sources)
{
    // Covers every page in state.page_texts, including any outside this run's list.
    return run_detection(state_, &document_, sources);
}

}  // namespace celanto

/*
 * Settles how a copy is written from the stored options and the front end's choices, and joins
 * that with source and target into one job.
 */
#include "output/output_job.h"

#include "detection/anonymization_options.h"

namespace celanto {

PictureSettings picture_settings(OutputQuality quality)
{
    PictureSettings settings;
    // Only the sharpness changes, jpeg_quality stays the same: a page 595 points wide gets about
    // 1240 pixels instead of 714.
    if (quality == OutputQuality::High)
        settings.pixels_per_point = HIGH_RESOLUTION_FACTOR;
    return settings;
}

OutputSettings output_settings(const AnonymizationOptions& stored, const OutputChoices& choices)
{
    OutputSettings settings;
    settings.quality =
        choices.high_quality.value_or(stored.high_quality_output()) ? OutputQuality::High : OutputQuality::Standard;
    settings.keep_text_selectable = choices.keep_text.value_or(stored.keep_text_selectable());
    return settings;
}

AnonymizationJob make_output_job(const OutputSource& source, const OutputTarget& target, const OutputSettings& settings)
{
    // Filled by position, in the order AnonymizationJob declares its members. document and state
    // stay references, so both must outlive the job.
    AnonymizationJob job{source.document,         source.total_pages, source.state,    source.display_scale,
                         source.input_path,       target.output_path, target.branding, target.detection,
                         source.black_out_unread, target.tesseract};
    job.quality = settings.quality;
    job.keep_text_selectable = settings.keep_text_selectable;
    job.uncovered = source.uncovered;
    return job;
}

}  // namespace celanto

#pragma once

// Runs the Tesseract command-line program on one page picture. The picture
// travels through a pipe: no picture of a client's page is written to disk.

#include "base/error.h"
#include "document/records.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>

namespace celanto {

struct TesseractSettings {
    QString program = QStringLiteral("tesseract");
    QString language = QStringLiteral("ita");
    QString tessdata_dir;         // empty: the engine's own
    int timeout_ms = 120 * 1000;  // a hung engine must not block its worker
    // The resolution pages are drawn at for the engine, in pixels per point
    // (2 is 144 dpi), within the analysis's pixel budget.
    double pixels_per_point = OCR_SCALE;
    // Further engine arguments, such as the page segmentation mode; fixed
    // by the program, never taken from a document.
    QStringList engine_options;
};

// Tesseract's TSV output for a page picture drawn at pixels_per_point, as a
// word table with its boxes in OCR image space (OCR_SCALE pixels per point).
// pixels_per_point must be positive and finite.
[[nodiscard]] OcrWordTable table_from_tesseract_tsv(const QByteArray& tsv, double pixels_per_point);

class TesseractRunner {
public:
    explicit TesseractRunner(TesseractSettings settings = {}) : settings_(std::move(settings)) {}

    // The TSV word table of a page picture drawn at pixels_per_point, its
    // boxes brought to OCR image space (OCR_SCALE pixels per point) whatever
    // the picture's scale. Throws OcrError.
    // Safe to call from any thread; each call runs its own process. Once
    // *cancel is set the engine is killed, with whatever it started, and
    // OcrError (Cancelled) is thrown: nothing it read is returned.
    [[nodiscard]] OcrWordTable recognise(const QImage& page_picture, double pixels_per_point = OCR_SCALE,
                                         const std::atomic<bool>* cancel = nullptr) const;

    const TesseractSettings& settings() const { return settings_; }

private:
    TesseractSettings settings_;
};

}  // namespace celanto

/*
 * Runs the batch command once over a set of generated PDFs and scores the copies it wrote against
 * the recorded truth. A planted place counts as readable when its text can still be extracted near
 * its mapped position, or when its ink is not almost wholly covered on the rendered page. A
 * look-alike counts as blacked when at least half of its area has turned dark. Truth boxes are in
 * input page points, so they pass through PageMapping before being compared with the output.
 * prepare_data_dir writes the options that a run is pointed at through data_dir, so it comes
 * before evaluate_run.
 */
#include "bench/quality/quality_evaluator.h"

#include "detection/entity_types.h"
#include "document/pdf_document.h"
#include "output/anonymized_pdf_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace celanto::quality {

namespace {

// Anything this dark counts as blacked out; glyph strokes are thin enough
// that they never fill most of a word's box.
bool near_black(QRgb pixel)
{
    // Every channel must be below 64: (63, 63, 63) counts, while a dark blue of (0, 0, 100) does
    // not.
    return qRed(pixel) < 64 && qGreen(pixel) < 64 && qBlue(pixel) < 64;
}

struct BlackCount {
    qint64 black = 0;
    qint64 total = 0;
    // An empty count gives 0, so a planted box that maps outside the picture is scored as
    // uncovered, not as hidden.
    double fraction() const { return total ? double(black) / double(total) : 0.0; }
};

// The pixels of rect (in the picture's page space) drawn at scale, inset a
// little so that anti-aliased edges of a box that just fits do not count.
BlackCount count_black(const QImage& image, const PageRect& rect, double scale)
{
    // The inset is one point, or a sixth of the shorter side for small boxes, so a box 3 points
    // high loses 0.5 at each edge and keeps 2 points to count.
    const double inset = std::min(1.0, std::min(rect.width(), rect.height()) / 6);
    const int x0 = std::max(0, int(std::floor((rect.x0 + inset) * scale)));
    const int y0 = std::max(0, int(std::floor((rect.y0 + inset) * scale)));
    // The end is exclusive and clamped to the picture. With an inset of 1 and a scale of 1.5, x
    // from 10 to 40 becomes pixel columns 16 to 58.
    const int x1 = std::min(image.width(), int(std::ceil((rect.x1 - inset) * scale)));
    const int y1 = std::min(image.height(), int(std::ceil((rect.y1 - inset) * scale)));
    BlackCount count;
    for (int y = y0; y < y1; ++y) {
        // Reading the line as QRgb needs a 32-bit picture, which is why the callers convert each
        // rendering to Format_RGB32 first.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            ++count.total;
            if (near_black(line[x]))
                ++count.black;
        }
    }
    return count;
}

// Reduces text to lower-case letters and digits, so that punctuation, spacing and case cannot hide
// a match: "L'Aquila," becomes "laquila".
QString normalized(const QString& text)
{
    QString out;
    for (QChar c : text.toLower())
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

// Input page points to output page points. The writer centres the page on
// A4 at a fixed fit; when the output is some other size, fall back to the
// ratio of the page sizes.
class PageMapping {
public:
    PageMapping(const PageRect& input, const PageRect& output)
    {
        const OutputPageLayout layout = output_page_layout(input.width(), input.height());
        // A page within one point of the expected layout in both directions is taken as the
        // writer's own, which leaves room for rounded page sizes.
        if (std::abs(layout.width - output.width()) < 1 && std::abs(layout.height - output.height()) < 1) {
            sx_ = sy_ = layout.fit;
            dx_ = layout.target.x0;
            dy_ = layout.target.y0;
        } else {
            // Here the offsets stay 0 and each axis gets its own factor, so the input page is
            // stretched over the whole output page.
            sx_ = output.width() / input.width();
            sy_ = output.height() / input.height();
        }
    }
    PageRect map(const PageRect& r) const
    {
        return {dx_ + r.x0 * sx_, dy_ + r.y0 * sy_, dx_ + r.x1 * sx_, dy_ + r.y1 * sy_};
    }

private:
    double sx_ = 1;
    double sy_ = 1;
    double dx_ = 0;
    double dy_ = 0;
};

// Pixels per page point. Rendering and pixel counting must use the same value, or the boxes would
// land on the wrong pixels.
constexpr double RENDER_SCALE = 1.5;

// What is needed from one page of the copy, loaded on first use; a set mapping marks the entry as
// filled.
struct OutputPage {
    QImage picture;
    std::vector<PdfWord> words;
    std::optional<PageMapping> mapping;
};

// Looks for the word in the copy's extracted text, near where it stood. One surviving token is
// enough, so "Mario Rossi" with only "Rossi" left still counts as readable.
bool text_still_there(const IdentifyingWord& word, const std::vector<PdfWord>& words, const PageMapping& mapping)
{
    QStringList tokens;
    // Tokens made of punctuation alone are dropped, because an empty string is contained in every
    // text and would always match.
    for (const QString& token : word.text.split(u' ', Qt::SkipEmptyParts))
        if (!normalized(token).isEmpty())
            tokens << normalized(token);
    for (const PageRect& box : word.boxes) {
        const PageRect target = mapping.map(box);
        for (const PdfWord& out : words) {
            // The target is widened by one point on each side to absorb small shifts: with a
            // target starting at x = 100, a word ending at 99.5 still overlaps by 0.5.
            const double overlap_x = std::min(out.box.x1, target.x1 + 1) - std::max(out.box.x0, target.x0 - 1);
            const double overlap_y = std::min(out.box.y1, target.y1 + 1) - std::max(out.box.y0, target.y0 - 1);
            if (overlap_x <= 0 || overlap_y <= 0)
                continue;
            const QString found = normalized(out.text);
            // The extracted word may be longer than the token, since extraction can join
            // neighbours or keep punctuation.
            for (const QString& token : tokens)
                if (found.contains(token))
                    return true;
        }
    }
    return false;
}

// The part of rect (page space) that holds ink on the input picture: the
// word's glyphs, without the line's empty band above and below them, which
// a box over the word need not cover. rect itself when it holds no ink.
PageRect ink_box(const QImage& input, const PageRect& rect, double scale)
{
    const int x0 = std::max(0, int(std::floor(rect.x0 * scale)));
    const int y0 = std::max(0, int(std::floor(rect.y0 * scale)));
    const int x1 = std::min(input.width(), int(std::ceil(rect.x1 * scale)));
    const int y1 = std::min(input.height(), int(std::ceil(rect.y1 * scale)));
    int top = y1;
    // Starting values that describe an empty range, so bottom stays below top until a row with ink
    // is found.
    int bottom = y0 - 1;
    // A row holds ink when two of its pixels are dark: a speck of dust on a
    // scanned page is not a word. Faint print with no such row falls back to
    // any dark pixel.
    std::vector<int> dark_in_row;
    for (int y = y0; y < y1; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(input.constScanLine(y));
        int dark = 0;
        for (int x = x0; x < x1; ++x)
            dark += qGray(line[x]) < 128 ? 1 : 0;
        dark_in_row.push_back(dark);
    }
    // The stricter threshold goes first and ends the search as soon as it finds a row; single dark
    // pixels count only when no row has two.
    for (const int least : {2, 1}) {
        for (int y = y0; y < y1; ++y)
            if (dark_in_row[size_t(y - y0)] >= least) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (bottom >= top)
            break;
    }
    if (bottom < top)
        return rect;
    // Only the height shrinks. At scale 1.5, ink in pixel rows 153 to 164 gives 102 to 110 points;
    // the + 1 takes in the whole last row, and the limits of rect still apply.
    return {rect.x0, std::max(rect.y0, top / scale), rect.x1, std::min(rect.y1, (bottom + 1) / scale)};
}

// Tests each identifying word of the place and stops at the first one that survives, either as
// text or as ink. Both checks are needed: a black box can lie over text that is still extractable,
// and a scanned word may have no text at all. The page must already have its mapping.
bool place_readable(const PlantedPlace& place, const OutputPage& page, const QImage& input)
{
    std::vector<IdentifyingWord> words = place.words;
    // Without a box for any word, the whole planted text with its rectangles stands in as a single
    // word, so the place is still tested.
    if (words.empty() ||
        std::all_of(words.begin(), words.end(), [](const IdentifyingWord& w) { return w.boxes.empty(); }))
        words = {{place.text, place.rects}};
    for (const IdentifyingWord& word : words) {
        if (text_still_there(word, page.words, *page.mapping))
            return true;
        // Each piece of a word must be at least 90 percent black by itself, so a well-covered
        // first half cannot make up for an open second half.
        for (const PageRect& box : word.boxes)
            if (count_black(page.picture, page.mapping->map(ink_box(input, box, RENDER_SCALE)), RENDER_SCALE)
                    .fraction() < 0.9)
                return true;
    }
    return false;
}

}  // namespace

bool prepare_data_dir(const QString& batch, const QString& sample_pdf, const QString& data_dir, bool extended,
                      QString* problem)
{
    // The program writes its options file with every default on first use;
    // copy that, so that only the one switch differs from a fresh install.
    QTemporaryDir fresh;
    // Takes the JSON result of this run, which is not read; both temporary folders are removed on
    // return.
    QTemporaryDir scratch;
    QProcess process;
    process.start(batch, {QStringLiteral("--quiet"), QStringLiteral("--analyse-only"), QStringLiteral("--data-dir"),
                          fresh.path(), QStringLiteral("--json"), QDir(scratch.path()).filePath("r.json"), sample_pdf});
    process.waitForFinished(-1);
    QJsonObject options;
    QFile defaults(QDir(fresh.path()).filePath(QStringLiteral("anonymization_prefs.json")));
    if (defaults.open(QIODevice::ReadOnly))
        options = QJsonDocument::fromJson(defaults.readAll()).object();
    // Replaces this one key and leaves the other options as they were read.
    options[OPTION_RILEVAMENTO_ESTESO] = extended;
    if (!QDir().mkpath(data_dir)) {
        *problem = QStringLiteral("cannot create %1").arg(data_dir);
        return false;
    }
    QFile out(QDir(data_dir).filePath(QStringLiteral("anonymization_prefs.json")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(options).toJson()) < 0) {
        *problem = QStringLiteral("cannot write the options file in %1").arg(data_dir);
        return false;
    }
    return true;
}

// Starts one process for all documents, then scores them one by one. Planted totals include
// documents that failed, so a refused file worsens the result instead of dropping out of it.
RunScore evaluate_run(const RunSettings& settings, const std::vector<DocumentTruth>& truths)
{
    RunScore score;
    score.documents = int(truths.size());
    const QString json_dir = QDir(settings.output_dir).filePath(QStringLiteral("json"));
    // Creates output_dir as well when it does not exist, which the log file below depends on.
    QDir().mkpath(json_dir);
    QStringList arguments{
        QStringLiteral("--quiet"), QStringLiteral("--data-dir"), settings.data_dir, QStringLiteral("-o"),
        settings.output_dir,       QStringLiteral("--json"),     json_dir};
    for (const DocumentTruth& truth : truths)
        arguments << QDir(settings.set_folder).filePath(truth.name + QStringLiteral(".pdf"));

    QProcess process;
    // The command's own log names temporary folders; keep it beside the
    // output rather than in the printed figures.
    process.setStandardErrorFile(QDir(settings.output_dir).filePath(QStringLiteral("celanto-batch.log")));
    QElapsedTimer clock;
    clock.start();
    process.start(settings.batch, arguments);
    // Waits without a time limit, so wall_seconds covers the whole batch, including the start of
    // the process.
    process.waitForFinished(-1);
    score.wall_seconds = double(clock.nsecsElapsed()) / 1e9;

    // Readable places counted by kind, document and page.
    std::map<std::tuple<QString, QString, int>, int> missed;
    for (const DocumentTruth& truth : truths) {
        const QString input_path = QDir(settings.set_folder).filePath(truth.name + QStringLiteral(".pdf"));
        // The command names the copy itself (a name in the file name is
        // masked too), and says so in its JSON.
        QString output_path;
        QFile result(QDir(json_dir).filePath(truth.name + QStringLiteral(".json")));
        // When the JSON cannot be opened or names no output, the path stays empty and the document
        // is scored as failed.
        if (result.open(QIODevice::ReadOnly))
            output_path = QJsonDocument::fromJson(result.readAll()).object().value(QStringLiteral("output")).toString();
        std::unique_ptr<PdfDocument> input;
        std::unique_ptr<PdfDocument> output;
        try {
            if (!output_path.isEmpty() && QFileInfo::exists(output_path)) {
                input = PdfDocument::open(input_path);
                output = PdfDocument::open(output_path);
                // Pages are compared by index, so a copy with a different number of pages cannot
                // be matched and is treated as failed.
                if (output->page_count() != input->page_count())
                    output.reset();
            }
        } catch (const PdfError&) {
            output.reset();
        }
        const auto on_scan = [&truth](int page) {
            return std::find(truth.scanned_pages.begin(), truth.scanned_pages.end(), page) != truth.scanned_pages.end();
        };
        // Totals are taken before the copy is checked, so that failed documents count in them too.
        for (const PlantedPlace& place : truth.places) {
            ++score.kinds[place.kind].planted;
            score.scanned_places.planted += on_scan(place.page) ? 1 : 0;
        }
        score.look_alikes += int(truth.look_alikes.size());
        for (const LookAlike& look : truth.look_alikes)
            score.scanned_look_alikes += on_scan(look.page) ? 1 : 0;
        if (!output) {
            score.failed_documents << truth.name;
            for (const PlantedPlace& place : truth.places) {
                ++score.kinds[place.kind].readable;
                score.scanned_places.readable += on_scan(place.page) ? 1 : 0;
                // A failed document gets no readable_lines; its name in failed_documents and the
                // misses stand for it.
                ++missed[{place.kind, truth.name, place.page}];
            }
            continue;
        }
        std::vector<OutputPage> pages(size_t(output->page_count()));
        std::vector<QImage> input_pictures(size_t(input->page_count()));
        // Renders a page and extracts its words at the first request, so pages without planted
        // places or look-alikes cost nothing. The returned reference stays valid because pages is
        // not resized afterwards.
        const auto page_at = [&](int p) -> OutputPage& {
            OutputPage& page = pages[size_t(p)];
            if (!page.mapping) {
                page.mapping.emplace(input->page_bounds(p), output->page_bounds(p));
                page.picture = output->render(p, RENDER_SCALE).convertToFormat(QImage::Format_RGB32);
                page.words = output->words(p);
            }
            return page;
        };
        for (const PlantedPlace& place : truth.places) {
            QImage& before = input_pictures[size_t(place.page)];
            // The input picture is kept for later places on the page and for the look-alikes
            // below.
            if (before.isNull())
                before = input->render(place.page, RENDER_SCALE).convertToFormat(QImage::Format_RGB32);
            if (place_readable(place, page_at(place.page), before)) {
                ++score.kinds[place.kind].readable;
                score.scanned_places.readable += on_scan(place.page) ? 1 : 0;
                ++missed[{place.kind, truth.name, place.page}];
                score.readable_lines
                    << QStringLiteral("%1\t%2\t%3\t%4").arg(place.kind, truth.name).arg(place.page).arg(place.text);
            }
        }
        for (const LookAlike& look : truth.look_alikes) {
            OutputPage& page = page_at(look.page);
            QImage& before = input_pictures[size_t(look.page)];
            if (before.isNull())
                before = input->render(look.page, RENDER_SCALE).convertToFormat(QImage::Format_RGB32);
            BlackCount after_count;
            BlackCount before_count;
            // Pixels are summed over all rectangles before dividing, so larger pieces weigh more:
            // 100 black pixels of 100 and 0 of 300 give 0.25, not 0.5.
            for (const PageRect& r : look.rects) {
                const BlackCount a = count_black(page.picture, page.mapping->map(r), RENDER_SCALE);
                const BlackCount b = count_black(before, r, RENDER_SCALE);
                after_count.black += a.black;
                after_count.total += a.total;
                before_count.black += b.black;
                before_count.total += b.total;
            }
            // The look-alike must have been lighter than half before, so one that already stood on
            // a dark ground is not blamed on the command.
            if (after_count.fraction() >= 0.5 && before_count.fraction() < 0.5) {
                ++score.look_alikes_blacked;
                score.scanned_look_alikes_blacked += on_scan(look.page) ? 1 : 0;
                score.blacked_lines << QStringLiteral("%1\t%2\t%3").arg(truth.name).arg(look.page).arg(look.text);
            }
        }
    }
    for (const auto& [key, count] : missed)
        score.misses.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), count});
    // The map yields its entries in key order and the sort is stable, so pages with equal counts
    // stay ordered by kind, document and page.
    std::stable_sort(score.misses.begin(), score.misses.end(),
                     [](const Miss& a, const Miss& b) { return a.count > b.count; });
    return score;
}

}  // namespace celanto::quality

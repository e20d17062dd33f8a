/*
 * Builds the evaluation PDFs together with the truth that says where each planted value and
 * look-alike sits, and turns that truth to and from JSON. For the text set, a document is
 * composed, saved to bytes, reopened, and its truth boxes are corrected against the extracted
 * words before both files are written. The scanned set starts from those PDFs on disk, so they
 * must be written first: pages become turned, noisy JPEG pictures and the boxes are turned by the
 * same angle. Each document seeds its own generator from the common seed and its index.
 */
#include "bench/quality/quality_corpus.h"

#include "base/error.h"
#include "bench/quality/quality_documents.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <random>

namespace celanto::quality {

namespace {

// Coordinates are kept to two decimals, so a truth read back can differ from the one in memory by
// up to 0.005: 72.3456 is stored as 72.35. The order x0, y0, x1, y1 is the one rects_from expects.
QJsonArray rect_json(const PageRect& r)
{
    const auto round = [](double v) { return std::round(v * 100) / 100; };
    return {round(r.x0), round(r.y0), round(r.x1), round(r.y1)};
}

QJsonArray rects_json(const std::vector<PageRect>& rects)
{
    QJsonArray out;
    for (const PageRect& r : rects)
        out.append(rect_json(r));
    return out;
}

// Nothing is checked: a missing or non-numeric coordinate is read as 0.
std::vector<PageRect> rects_from(const QJsonArray& array)
{
    std::vector<PageRect> out;
    for (const QJsonValue& v : array) {
        const QJsonArray r = v.toArray();
        out.push_back({r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()});
    }
    return out;
}

// The layout guesses heights from the font size; the text MuPDF extracts
// says where the glyphs really are, and that is what detection boxes follow.
void snap_to_words(PageRect& rect, const std::vector<PdfWord>& words)
{
    // Both edges start at the opposite side of the box. An accepted word has its middle inside the
    // box, so its top is above rect.y1 and its bottom below rect.y0, and the first one replaces
    // both values.
    double top = rect.y1;
    double bottom = rect.y0;
    bool found = false;
    for (const PdfWord& word : words) {
        // The middle of the word decides which line it belongs to, as boxes of neighbouring lines
        // can overlap. For a box from 100 to 112, a word from 98 to 111 has its middle at 104.5
        // and counts; one from 111 to 124 has it at 117.5 and does not.
        const double middle = (word.box.y0 + word.box.y1) / 2;
        // More than half a unit of shared width is asked for, so a neighbour that only touches the
        // side of the box does not stretch it.
        const bool overlaps = std::min(word.box.x1, rect.x1) - std::max(word.box.x0, rect.x0) > 0.5;
        if (overlaps && middle > rect.y0 && middle < rect.y1) {
            top = std::min(top, word.box.y0);
            bottom = std::max(bottom, word.box.y1);
            found = true;
        }
    }
    // Only top and bottom change; left and right stay as laid out. Without a matching word the box
    // keeps its guessed height.
    if (found) {
        rect.y0 = top;
        rect.y1 = bottom;
    }
}

// Reads the words of all pages once, then corrects the boxes of the truth. The page numbers in the
// truth are used as indexes and must exist in the document.
void snap_truth(DocumentTruth& truth, PdfDocument& document)
{
    std::vector<std::vector<PdfWord>> words;
    for (int p = 0; p < document.page_count(); ++p)
        words.push_back(document.words(p));
    for (PlantedPlace& place : truth.places) {
        for (PageRect& r : place.rects)
            snap_to_words(r, words[size_t(place.page)]);
        for (IdentifyingWord& word : place.words)
            for (PageRect& r : word.boxes)
                snap_to_words(r, words[size_t(place.page)]);
    }
    for (LookAlike& look : truth.look_alikes)
        for (PageRect& r : look.rects)
            snap_to_words(r, words[size_t(look.page)]);
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

// truth_from_json reads these keys back, so a key renamed here must be renamed there. Page sizes
// are stored as width and height alone and come back with their corner at 0, 0.
QByteArray truth_to_json(const DocumentTruth& truth)
{
    QJsonObject root;
    root[QStringLiteral("document")] = QString(truth.name + QStringLiteral(".pdf"));
    root[QStringLiteral("genre")] = truth.genre;
    QJsonArray sizes;
    for (const PageRect& r : truth.page_sizes)
        sizes.append(QJsonArray{r.width(), r.height()});
    root[QStringLiteral("page_sizes")] = sizes;
    QJsonArray places;
    for (const PlantedPlace& place : truth.places) {
        QJsonObject o;
        o[QStringLiteral("page")] = place.page;
        o[QStringLiteral("kind")] = place.kind;
        o[QStringLiteral("text")] = place.text;
        QJsonArray words;
        for (const IdentifyingWord& word : place.words)
            words.append(
                QJsonObject{{QStringLiteral("text"), word.text}, {QStringLiteral("rects"), rects_json(word.boxes)}});
        o[QStringLiteral("words")] = words;
        o[QStringLiteral("rects")] = rects_json(place.rects);
        places.append(o);
    }
    root[QStringLiteral("places")] = places;
    QJsonArray looks;
    for (const LookAlike& look : truth.look_alikes)
        looks.append(QJsonObject{{QStringLiteral("page"), look.page},
                                 {QStringLiteral("text"), look.text},
                                 {QStringLiteral("rects"), rects_json(look.rects)}});
    root[QStringLiteral("look_alikes")] = looks;
    QJsonArray scanned;
    for (const int page : truth.scanned_pages)
        scanned.append(page);
    root[QStringLiteral("scanned_pages")] = scanned;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Broken JSON does not raise an error: it parses to an empty object and yields a truth with empty
// lists.
DocumentTruth truth_from_json(const QByteArray& json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    DocumentTruth truth;
    truth.name = root.value(QStringLiteral("document")).toString();
    // Drops the ".pdf" that truth_to_json added: 001_diffida.pdf becomes 001_diffida.
    truth.name.chop(4);
    truth.genre = root.value(QStringLiteral("genre")).toString();
    for (const QJsonValue& v : root.value(QStringLiteral("page_sizes")).toArray())
        truth.page_sizes.push_back({0, 0, v.toArray()[0].toDouble(), v.toArray()[1].toDouble()});
    for (const QJsonValue& v : root.value(QStringLiteral("places")).toArray()) {
        const QJsonObject o = v.toObject();
        PlantedPlace place;
        place.page = o.value(QStringLiteral("page")).toInt();
        place.kind = o.value(QStringLiteral("kind")).toString();
        place.text = o.value(QStringLiteral("text")).toString();
        for (const QJsonValue& w : o.value(QStringLiteral("words")).toArray())
            place.words.push_back({w.toObject().value(QStringLiteral("text")).toString(),
                                   rects_from(w.toObject().value(QStringLiteral("rects")).toArray())});
        place.rects = rects_from(o.value(QStringLiteral("rects")).toArray());
        truth.places.push_back(place);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("look_alikes")).toArray()) {
        const QJsonObject o = v.toObject();
        truth.look_alikes.push_back({o.value(QStringLiteral("page")).toInt(),
                                     o.value(QStringLiteral("text")).toString(),
                                     rects_from(o.value(QStringLiteral("rects")).toArray())});
    }
    for (const QJsonValue& v : root.value(QStringLiteral("scanned_pages")).toArray())
        truth.scanned_pages.push_back(v.toInt());
    return truth;
}

namespace {

// Where a box lands when its page is turned by angle (degrees) about the
// page's centre: the same size about its turned centre. The box holding the
// turned corners would also take in the ink of the lines and rules next to
// a long word.
PageRect turned(const PageRect& r, const PageRect& page, double angle)
{
    // The steps apply to a point in reverse order: centre to origin, rotate, back again. On a page
    // of 600 by 800 turned by 1 degree, a box centre at (500, 400) moves to about (499.97,
    // 403.49).
    QTransform turn;
    turn.translate(page.width() / 2, page.height() / 2);
    turn.rotate(angle);
    turn.translate(-page.width() / 2, -page.height() / 2);
    const QPointF centre = turn.map(QPointF((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    const double half_width = r.width() / 2;
    const double half_height = r.height() / 2;
    return {centre.x() - half_width, centre.y() - half_height, centre.x() + half_width, centre.y() + half_height};
}

// The page as a scanner gives it: drawn at dpi, turned, with specks of dust
// and a little noise, in grey unless colour.
QImage scanned_picture(PdfDocument& document, int page, double dpi, double angle, bool colour, std::mt19937& random)
{
    // PDF units are 1/72 inch, so 200 dpi means a scale of about 2.78.
    const QImage drawn = document.render(page, dpi / 72.0).convertToFormat(QImage::Format_RGB32);
    QImage sheet(drawn.size(), QImage::Format_RGB32);
    sheet.fill(colour ? QColor(250, 247, 238) : QColor(Qt::white));
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The same turn about the centre as in turned(); the two must agree in direction and angle
        // or the truth boxes miss the ink.
        painter.translate(sheet.width() / 2.0, sheet.height() / 2.0);
        painter.rotate(angle);
        painter.translate(-sheet.width() / 2.0, -sheet.height() / 2.0);
        // Multiplying lets the paper colour show through the white of the page and keeps the ink
        // dark. The corners that the turn uncovers stay plain paper.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, drawn);
    }
    std::uniform_int_distribution<int> noise(-12, 12);
    std::uniform_int_distribution<int> speck(0, 2999);
    for (int y = 0; y < sheet.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(sheet.scanLine(y));
        for (int x = 0; x < sheet.width(); ++x) {
            if (speck(random) == 0) {
                line[x] = qRgb(40, 40, 40);
                continue;
            }
            // One offset for all three channels shifts the brightness and keeps the tint; the
            // clamp stops 250 + 12 from running past 255.
            const int n = noise(random);
            line[x] = qRgb(std::clamp(qRed(line[x]) + n, 0, 255), std::clamp(qGreen(line[x]) + n, 0, 255),
                           std::clamp(qBlue(line[x]) + n, 0, 255));
        }
    }
    return colour ? sheet : sheet.convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

std::vector<DocumentTruth> write_scanned_set(const QString& folder, const QString& text_folder,
                                             const std::vector<DocumentTruth>& truths, std::uint32_t seed)
{
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Impossibile creare la cartella %1").arg(folder));
    std::vector<DocumentTruth> scans;
    for (size_t i = 0; i < truths.size(); ++i) {
        const DocumentTruth& truth = truths[i];
        // The index is multiplied by a large step to set the streams apart: with seed 20240305 the
        // second document uses 20345034. Unsigned arithmetic lets the sum wrap.
        std::mt19937 random(seed + std::uint32_t(i) * 104729u);
        std::uniform_real_distribution<double> turn(-1.0, 1.0);
        const double dpis[] = {200, 240, 300};
        auto source = PdfDocument::open(QDir(text_folder).filePath(truth.name + QStringLiteral(".pdf")));
        DocumentTruth scan = truth;
        scan.name = truth.name + QStringLiteral("_scan");
        const bool mixed = source->page_count() > 1 && random() % 3 == 0;
        // A page left unturned keeps angle 0, so follow can run over all places and leaves its
        // boxes where they are.
        std::vector<double> angles(size_t(source->page_count()), 0.0);
        PdfWriter writer;
        for (int page = 0; page < source->page_count(); ++page) {
            const PageRect bounds = source->page_bounds(page);
            const int out = writer.new_page(bounds.width(), bounds.height());
            // The text page is copied, not drawn as a picture, and stays out of scanned_pages.
            if (mixed && page == 0) {
                writer.show_pdf_page(out, {0, 0, bounds.width(), bounds.height()}, *source, page);
                continue;
            }
            const double angle = turn(random);
            angles[size_t(page)] = angle;
            const QImage picture = scanned_picture(*source, page, dpis[random() % 3], angle, random() % 4 == 0, random);
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter jpeg_writer(&buffer, "jpeg");
            // 60 plus 0 to 25, so the JPEG quality lies between 60 and 85.
            jpeg_writer.setQuality(60 + int(random() % 26));
            if (!jpeg_writer.write(picture))
                throw FileError(QStringLiteral("Impossibile comprimere la pagina"));
            // The picture is stretched over the full page, so the truth keeps its page units
            // whatever the dpi.
            writer.insert_jpeg(out, {0, 0, bounds.width(), bounds.height()}, jpeg);
            scan.scanned_pages.push_back(page);
        }
        // The boxes follow the turn of their page.
        const auto follow = [&](int page, std::vector<PageRect>& rects) {
            for (PageRect& r : rects)
                r = turned(r, source->page_bounds(page), angles[size_t(page)]);
        };
        for (PlantedPlace& place : scan.places) {
            follow(place.page, place.rects);
            for (IdentifyingWord& word : place.words)
                follow(place.page, word.boxes);
        }
        for (LookAlike& look : scan.look_alikes)
            follow(look.page, look.rects);
        const QString pdf = QDir(folder).filePath(scan.name + QStringLiteral(".pdf"));
        const QString json = QDir(folder).filePath(scan.name + QStringLiteral(".json"));
        if (!write_file(pdf, writer.save()) || !write_file(json, truth_to_json(scan)))
            throw FileError(QStringLiteral("Impossibile scrivere %1").arg(pdf));
        scans.push_back(std::move(scan));
    }
    return scans;
}

std::vector<DocumentTruth> write_evaluation_set(const QString& folder, int count, std::uint32_t seed)
{
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Impossibile creare la cartella %1").arg(folder));
    std::vector<DocumentTruth> truths;
    for (int i = 0; i < count; ++i) {
        // Each document has its own stream, so that changing one genre does
        // not reshuffle all the others.
        ValueFactory values(seed + std::uint32_t(i) * 7919u);
        // The genres take turns, so the first GENRE_COUNT documents cover each of them once.
        const int genre = i % GENRE_COUNT;
        DocumentTruth truth;
        // The number is padded to three digits, as in 001_diffida, so that up to 999 documents
        // sort by name in the order they were made.
        truth.name = QStringLiteral("%1_%2").arg(i + 1, 3, 10, QLatin1Char('0')).arg(genre_name(genre));
        PdfWriter writer;
        compose_document(genre, values, writer, truth);
        QByteArray bytes = writer.save();
        {
            // The saved bytes are reopened because word positions come from the finished PDF, not
            // from the layout.
            auto document = PdfDocument::open_bytes(bytes, truth.name);
            snap_truth(truth, *document);
        }
        const QString pdf = QDir(folder).filePath(truth.name + QStringLiteral(".pdf"));
        const QString json = QDir(folder).filePath(truth.name + QStringLiteral(".json"));
        if (!write_file(pdf, bytes) || !write_file(json, truth_to_json(truth)))
            throw FileError(QStringLiteral("Impossibile scrivere %1").arg(pdf));
        truths.push_back(truth);
    }
    return truths;
}

// The search does not enter subfolders, so scans kept in a folder below the set are not picked up
// with it.
std::vector<DocumentTruth> read_evaluation_set(const QString& folder)
{
    std::vector<DocumentTruth> truths;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        // A truth file that cannot be opened is skipped without notice.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        truths.push_back(truth_from_json(file.readAll()));
    }
    return truths;
}

}  // namespace celanto::quality

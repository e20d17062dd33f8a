#include "bench/quality/quality_corpus.h"

#include "app/error.h"
#include "bench/quality/quality_documents.h"
#include "document/pdf_document.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace celanto::quality {

namespace {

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
    double top = rect.y1;
    double bottom = rect.y0;
    bool found = false;
    for (const PdfWord& word : words) {
        const double middle = (word.box.y0 + word.box.y1) / 2;
        const bool overlaps = std::min(word.box.x1, rect.x1) - std::max(word.box.x0, rect.x0) > 0.5;
        if (overlaps && middle > rect.y0 && middle < rect.y1) {
            top = std::min(top, word.box.y0);
            bottom = std::max(bottom, word.box.y1);
            found = true;
        }
    }
    if (found) {
        rect.y0 = top;
        rect.y1 = bottom;
    }
}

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
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

DocumentTruth truth_from_json(const QByteArray& json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    DocumentTruth truth;
    truth.name = root.value(QStringLiteral("document")).toString();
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
    return truth;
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
        const int genre = i % GENRE_COUNT;
        DocumentTruth truth;
        truth.name = QStringLiteral("%1_%2").arg(i + 1, 3, 10, QLatin1Char('0')).arg(genre_name(genre));
        PdfWriter writer;
        compose_document(genre, values, writer, truth);
        QByteArray bytes = writer.save();
        {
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

std::vector<DocumentTruth> read_evaluation_set(const QString& folder)
{
    std::vector<DocumentTruth> truths;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        truths.push_back(truth_from_json(file.readAll()));
    }
    return truths;
}

}  // namespace celanto::quality

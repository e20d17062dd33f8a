#pragma once

// The evaluation set: varied Italian legal documents with fake personal data
// planted at known places, and look-alikes that must stay readable. Each
// document is a text-layer PDF with a truth file (same base name, .json)
// beside it. Everything is drawn from one seeded generator, so a seed always
// gives the same set.

#include "document/records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace celanto::quality {

// One word (or part of one) that identifies someone, with the box of each
// line piece it is drawn in.
struct IdentifyingWord {
    QString text;
    std::vector<PageRect> boxes;
};

struct PlantedPlace {
    int page = 0;
    QString kind;  // persona, codice_fiscale, iban, ...
    QString text;
    std::vector<IdentifyingWord> words;
    std::vector<PageRect> rects;  // the whole value, one per line
};

struct LookAlike {
    int page = 0;
    QString text;
    std::vector<PageRect> rects;
};

struct DocumentTruth {
    QString name;  // base name of the PDF and of the truth file
    QString genre;
    std::vector<PageRect> page_sizes;
    std::vector<PlantedPlace> places;
    std::vector<LookAlike> look_alikes;
    std::vector<int> scanned_pages;  // pages that are pictures with no text layer
};

// Writes at least count documents into folder (created if needed); returns
// their truths, in file-name order. Throws Error when a file cannot be written.
std::vector<DocumentTruth> write_evaluation_set(const QString& folder, int count, std::uint32_t seed);

// A scanned copy of each document of the set, written into folder as
// "{name}_scan.pdf" with its truth: every page rendered at 200 to 300 dpi,
// turned by up to a degree, specked, in grey or in colour, stored as JPEG,
// with no text layer; in some documents of more than one page the first page
// keeps its text (a mixed file). The truth's boxes follow the turn.
std::vector<DocumentTruth> write_scanned_set(const QString& folder, const QString& text_folder,
                                             const std::vector<DocumentTruth>& truths, std::uint32_t seed);

// The truth files of a folder written by write_evaluation_set, by name.
std::vector<DocumentTruth> read_evaluation_set(const QString& folder);

QByteArray truth_to_json(const DocumentTruth& truth);
DocumentTruth truth_from_json(const QByteArray& json);

// Check characters, exposed for the generator's own self-check.
QChar codice_fiscale_check(const QString& first15);
int partita_iva_check(const QString& first10);
bool partita_iva_valid(const QString& digits);
bool iban_valid(const QString& iban);

}  // namespace celanto::quality

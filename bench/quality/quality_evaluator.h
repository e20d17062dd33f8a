#pragma once

// Runs celanto-batch over the evaluation set and measures, against the truth
// files, what the anonymised copies leave readable and what they black out
// that should have stayed.

#include "bench/quality/quality_corpus.h"

#include <map>

namespace celanto::quality {

struct KindScore {
    int planted = 0;
    int readable = 0;
};

// A document page where planted places of one kind stayed readable.
struct Miss {
    QString kind;
    QString document;
    int page = 0;
    int count = 0;
};

struct RunScore {
    double wall_seconds = 0;
    int documents = 0;
    QStringList failed_documents;  // refused or not written: all their places count as readable
    std::map<QString, KindScore> kinds;
    int look_alikes = 0;
    int look_alikes_blacked = 0;
    // The same, for the places and look-alikes on scanned pages only.
    KindScore scanned_places;
    int scanned_look_alikes = 0;
    int scanned_look_alikes_blacked = 0;
    std::vector<Miss> misses;  // worst first
    // One line per readable place and per blacked-out look-alike, with the
    // planted text: only ever written beside the kept copies.
    QStringList readable_lines;
    QStringList blacked_lines;
};

struct RunSettings {
    QString batch;       // the celanto-batch executable
    QString set_folder;  // PDFs and truth files
    QString data_dir;    // holds anonymization_prefs.json
    QString output_dir;  // empty on entry
};

RunScore evaluate_run(const RunSettings& settings, const std::vector<DocumentTruth>& truths);

// Prepares data_dir with the options file the program writes by default and
// the extended detection switch (OPTION_RILEVAMENTO_ESTESO) set to extended.
// Returns false when it cannot.
bool prepare_data_dir(const QString& batch, const QString& sample_pdf, const QString& data_dir, bool extended,
                      QString* problem);

}  // namespace celanto::quality

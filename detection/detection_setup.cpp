/*
 * Builds the word lists, dictionaries and options that detection works with, checks that the
 * shipped data files are usable, and picks the settings for reading scanned pages. The check does
 * not depend on a DetectionSetup, so it can run before one is built. Reading settings follow the
 * extended detection option as it stands at the time of the call.
 */
#include "detection/detection_setup.h"

#include "detection/extended_detection.h"
#include "detection/heuristic_lists.h"

#include <QDir>
#include <QFileInfo>

namespace celanto {

namespace {

// Chosen by measurement on the scanned copies of the evaluation set
// (bench_quality --scanned, scans of 200 to 300 dpi): 216 dpi leaves fewer
// values readable than 144, 252 or 288; the engine's own page segmentation
// does better than reading the page as one block (--psm 6) or as sparse text
// (--psm 11).
constexpr double EXTENDED_OCR_SCALE = 3.0;  // 216 dpi
const QStringList EXTENDED_OCR_OPTIONS = {};

}  // namespace

// Members are built in the order the class declares them, not in the order written here: seeding_
// has to stay declared before whitelist_, which takes its path.
DetectionSetup::DetectionSetup(const Environment& environment)
    : seeding_(ensure_user_whitelist(
          environment.data_dir,
          environment.resource(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("whitelist.dat"))))
    , whitelist_(seeding_.path)
    , blacklist_(environment.data_file(QStringLiteral("blacklist.dat")))
    , dictionaries_(environment.resource_dir)
    , options_(environment.data_file(ANONYMIZATION_PREFS_FILE))
{
    // The constructor of options_ only sets the defaults; the file is read here.
    options_.load_anonymization_prefs();
}

QStringList missing_detection_data(const Environment& environment)
{
    QStringList names{QStringLiteral("nomi_italiani.txt"), QStringLiteral("cognomi.txt"), QStringLiteral("aziende.txt"),
                      QStringLiteral("parole_comuni.txt"), QStringLiteral("comuni.txt")};
    names << heuristic_list_files();
    QStringList missing;
    for (const QString& name : std::as_const(names)) {
        const QFileInfo file(environment.resource(QStringLiteral("assets"), QStringLiteral("data"), name));
        // An empty file counts as missing, because it would load without an error and find
        // nothing.
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            missing << name;
    }
    // A second check, for lists that are present but cannot be used; names the first loop already
    // reported are not repeated.
    for (const QString& name :
         unusable_heuristic_lists(environment.resource(QStringLiteral("assets"), QStringLiteral("data"))))
        if (!missing.contains(name))
            missing << name;
    return missing;
}

QString missing_detection_data_message(const Environment& environment, const QStringList& missing)
{
    return QStringLiteral("Mancano i dati di rilevamento: %1 (cartella %2).\nSenza di essi nomi, cognomi e società "
                          "non verrebbero cercati: reinstalla Celanto.")
        .arg(missing.join(QStringLiteral(", ")),
             QDir::toNativeSeparators(environment.resource(QStringLiteral("assets"), QStringLiteral("data"))));
}

TesseractSettings extended_reading_settings(TesseractSettings base)
{
    // Both fields replace what the caller set; the rest of base is kept. At 72 points per inch, 3
    // pixels per point give 216 dpi.
    base.pixels_per_point = EXTENDED_OCR_SCALE;
    base.engine_options = EXTENDED_OCR_OPTIONS;
    return base;
}

TesseractSettings DetectionSetup::reading_settings(TesseractSettings base) const
{
    return options_.extended_detection() ? extended_reading_settings(std::move(base)) : base;
}

}  // namespace celanto

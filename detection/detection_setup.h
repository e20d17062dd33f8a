#pragma once

// Everything detection reads besides the document: the pattern catalogue, the
// detection options, the whitelist, the blacklist and the name and company
// dictionaries, loaded from the environment's folders. The window and the
// batch command each own one.

#include "base/environment.h"
#include "detection/anonymization_options.h"
#include "detection/blacklist_manager.h"
#include "detection/entity_detector.h"
#include "detection/entity_patterns.h"
#include "detection/names_dictionary_manager.h"
#include "detection/whitelist_manager.h"
#include "document/tesseract_runner.h"

namespace celanto {

// base, read the way extended detection reads scanned pages: at a higher
// resolution, with the engine settings measured best for tables.
TesseractSettings extended_reading_settings(TesseractSettings base);

// The shipped word lists detection cannot do without (first names,
// surnames, companies, ordinary words, municipalities) that are missing,
// empty or unreadable under the environment's resource folder, by file
// name. Without them detection would quietly find less: a front end refuses
// to start.
[[nodiscard]] QStringList missing_detection_data(const Environment& environment);
// "Mancano i dati di rilevamento: cognomi.txt, …" with the folder and what to do.
QString missing_detection_data_message(const Environment& environment, const QStringList& missing);

class DetectionSetup {
public:
    // In this order: whitelist.dat seeded in the data folder from the shipped
    // list when missing, the whitelist, the blacklist, the dictionaries of the
    // resource folder, then the options of anonymization_prefs.json. Nothing
    // here fails: each list falls back as its manager says, and logs why.
    explicit DetectionSetup(const Environment& environment);

    // What seeding the whitelist did; its notice is for the front end to show.
    const WhitelistSeeding& whitelist_seeding() const { return seeding_; }

    // How scanned pages are read: base as it is, or, with extended detection
    // on, at the higher resolution and with the engine settings that read
    // identifiers in tables best.
    TesseractSettings reading_settings(TesseractSettings base) const;

    // The sources as detection reads them. Valid while this object lives.
    DetectionSources sources() const { return {patterns_, options_, whitelist_, blacklist_, dictionaries_}; }

    const EntityPatterns& patterns() const { return patterns_; }
    AnonymizationOptions& options() { return options_; }
    WhitelistManager& whitelist() { return whitelist_; }
    BlacklistManager& blacklist() { return blacklist_; }
    NamesDictionaryManager& dictionaries() { return dictionaries_; }
    const AnonymizationOptions& options() const { return options_; }
    const WhitelistManager& whitelist() const { return whitelist_; }
    const BlacklistManager& blacklist() const { return blacklist_; }
    const NamesDictionaryManager& dictionaries() const { return dictionaries_; }

private:
    WhitelistSeeding seeding_;
    WhitelistManager whitelist_;
    BlacklistManager blacklist_;
    NamesDictionaryManager dictionaries_;
    EntityPatterns patterns_;
    AnonymizationOptions options_;
};

}  // namespace celanto

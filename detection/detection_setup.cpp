#include "detection/detection_setup.h"

namespace celanto {

DetectionSetup::DetectionSetup(const Environment& environment)
    : seeding_(ensure_user_whitelist(
          environment.data_dir,
          environment.resource(QStringLiteral("assets"), QStringLiteral("data"), QStringLiteral("whitelist.dat"))))
    , whitelist_(seeding_.path)
    , blacklist_(environment.data_file(QStringLiteral("blacklist.dat")))
    , dictionaries_(environment.resource_dir)
    , options_(environment.data_file(ANONYMIZATION_PREFS_FILE))
{
    options_.load_anonymization_prefs();
}

}  // namespace celanto

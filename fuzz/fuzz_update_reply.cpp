// The update service's replies as the window and the start-up check read
// them: the latest version of an update reply, the required versions, and
// the comparison with the installed version.

#include "fuzz/fuzz_support.h"

#include "base/environment.h"
#include "app/update_service.h"

#include <QByteArray>

using namespace celanto;
using celanto::fuzz::check;

namespace {

void check_version_order(const QString& a, const QString& b)
{
    check(!_is_newer_version(a, a), "a version newer than itself");
    check(!(_is_newer_version(a, b) && _is_newer_version(b, a)), "two versions each newer than the other");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    const LatestVersion latest = latest_version_from_reply(body);
    check(latest.version.has_value() == latest.error.isEmpty(), "a version and an error, or neither");
    if (latest.version) {
        check(!latest.version->isEmpty() && *latest.version == latest.version->trimmed(), "an untrimmed version");
        const QString remote = remote_version_of(*latest.version);
        check(!remote.isEmpty(), "an empty remote version");
        check_version_order(remote, VERSION_NUMBER);
    }

    const RequiredVersions required = required_versions_from_reply(body);
    check_version_order(required.version, required.tesseract_version);

    // The body itself as a version text, as a hand-written reply may be.
    const QString text = QString::fromUtf8(body);
    (void)_parse_version(text);
    check_version_order(remote_version_of(text), VERSION_NUMBER);
    return 0;
}

// Runs a fuzz target once on every kept input, without libFuzzer: the seed
// corpus and the regression inputs of the target, or the files and folders
// given on the command line. Built by the ordinary build so that the test
// suite checks every kept input on every run, sanitizers included.
//
//   fuzz_replay_<target> [FILE|FOLDER...]

#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The files under each folder, in a fixed order; a missing folder holds none.
QStringList inputs_of(const QStringList& places)
{
    QStringList files;
    for (const QString& place : places) {
        if (QFileInfo(place).isFile()) {
            files << place;
            continue;
        }
        QStringList found;
        QDirIterator it(place, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        std::sort(found.begin(), found.end());
        files << found;
    }
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);

    QStringList places;
    for (int i = 1; i < argc; ++i)
        places << QFile::decodeName(argv[i]);
    const bool defaults = places.isEmpty();
    if (defaults) {
        const QString root = QStringLiteral(CELANTO_SOURCE_DIR "/fuzz");
        places << root + QStringLiteral("/corpus/" CELANTO_FUZZ_TARGET)
               << root + QStringLiteral("/regressions/" CELANTO_FUZZ_TARGET);
    }

    const QStringList files = inputs_of(places);
    // A target without its seeds would pass while checking nothing.
    if (files.isEmpty()) {
        std::fprintf(stderr, "%s: no inputs in %s\n", CELANTO_FUZZ_TARGET,
                     qPrintable(places.join(QStringLiteral(", "))));
        return EXIT_FAILURE;
    }
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read %s\n", CELANTO_FUZZ_TARGET, qPrintable(path));
            return EXIT_FAILURE;
        }
        const QByteArray bytes = file.readAll();
        // Named before running, so that a crash points at its input.
        std::fprintf(stderr, "%s\n", qPrintable(QDir::current().relativeFilePath(path)));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
    std::fprintf(stderr, "%s: %lld inputs replayed\n", CELANTO_FUZZ_TARGET, static_cast<long long>(files.size()));
    return EXIT_SUCCESS;
}

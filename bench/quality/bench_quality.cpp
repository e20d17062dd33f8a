// Detection quality on a generated set of Italian legal documents: how many
// planted personal data stay readable in the anonymised copies, and how many
// look-alikes are blacked out that should have stayed, with the extended
// detection layer off and on.
//   build/bench/quality/bench_quality [--batch PATH] [--set DIR] [--count N] [--seed N] [--generate-only]
//                                     [--keep-output DIR] [--scanned] [--on-only]

#include "bench/quality/quality_corpus.h"
#include "bench/quality/quality_evaluator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace celanto;
using namespace celanto::quality;

namespace {

// A zero whole gives 0.0, so a run without planted places or look-alikes prints 0.0 % instead of
// dividing by zero. Multiplying by 100.0 first makes the sum floating point: 3 of 8 gives 37.5,
// where integer division would give 0.
double percent(int part, int whole)
{
    return whole ? 100.0 * part / whole : 0.0;
}

// Prints one run. The overall number of planted places is added up here from the kinds, while the
// look-alike totals arrive ready made in the score.
void print_score(const QString& label, const RunScore& score)
{
    std::printf("\n== rilevamento_esteso %s: %d documents, wall time %.1f s ==\n", qPrintable(label), score.documents,
                score.wall_seconds);
    if (!score.failed_documents.isEmpty())
        std::printf("documents refused or not written (all their places count as readable): %s\n",
                    qPrintable(score.failed_documents.join(QStringLiteral(", "))));
    int planted = 0;
    int readable = 0;
    for (const auto& [kind, counts] : score.kinds) {
        std::printf("  %-18s planted places readable: %d of %d (%.1f %%)\n", qPrintable(kind), counts.readable,
                    counts.planted, percent(counts.readable, counts.planted));
        planted += counts.planted;
        readable += counts.readable;
    }
    std::printf("  %-18s planted places readable: %d of %d (%.1f %%)\n", "overall", readable, planted,
                percent(readable, planted));
    std::printf("  %-18s look-alikes blacked out: %d of %d (%.1f %%)\n", "overall", score.look_alikes_blacked,
                score.look_alikes, percent(score.look_alikes_blacked, score.look_alikes));
    // Shown when at least one planted place or look-alike was counted on a scanned page; for a set
    // of text PDFs the two rows would be zeros and are left out.
    if (score.scanned_places.planted > 0 || score.scanned_look_alikes > 0) {
        std::printf("  %-18s planted places readable: %d of %d (%.1f %%)\n", "scanned pages",
                    score.scanned_places.readable, score.scanned_places.planted,
                    percent(score.scanned_places.readable, score.scanned_places.planted));
        std::printf("  %-18s look-alikes blacked out: %d of %d (%.1f %%)\n", "scanned pages",
                    score.scanned_look_alikes_blacked, score.scanned_look_alikes,
                    percent(score.scanned_look_alikes_blacked, score.scanned_look_alikes));
    }
    std::printf("  worst misses (kind, document, page, places readable):\n");
    // The list is cut at 20 entries taken from the front, so the heading holds as long as
    // evaluate_run puts the biggest misses first. With 27 misses, 20 are printed and the last line
    // says 7 more.
    const size_t shown = std::min<size_t>(score.misses.size(), 20);
    for (size_t i = 0; i < shown; ++i) {
        const Miss& miss = score.misses[i];
        std::printf("    %-18s %-22s page %-3d %d\n", qPrintable(miss.kind), qPrintable(miss.document), miss.page,
                    miss.count);
    }
    if (score.misses.size() > shown)
        std::printf("    ... and %zu more document pages\n", score.misses.size() - shown);
}

}  // namespace

// Generates the set, optionally swaps it for its scanned copy, then runs and prints the
// measurement once per setting. Returns 1 when the set, the temporary folder or a data folder
// cannot be prepared; poor detection figures do not change the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Detection quality on a generated evaluation set"));
    parser.addHelpOption();
    const QCommandLineOption batch_option(QStringLiteral("batch"), QStringLiteral("celanto-batch to run"),
                                          QStringLiteral("PATH"), QStringLiteral(CELANTO_BATCH_EXECUTABLE));
    const QCommandLineOption set_option(QStringLiteral("set"), QStringLiteral("folder of the evaluation set"),
                                        QStringLiteral("DIR"), QStringLiteral(CELANTO_QUALITY_SET_DIR));
    const QCommandLineOption count_option(QStringLiteral("count"), QStringLiteral("documents to generate"),
                                          QStringLiteral("N"), QStringLiteral("48"));
    const QCommandLineOption seed_option(QStringLiteral("seed"), QStringLiteral("generator seed"), QStringLiteral("N"),
                                         QStringLiteral("20240305"));
    const QCommandLineOption generate_only(QStringLiteral("generate-only"),
                                           QStringLiteral("write the set and its truth files, run nothing"));
    const QCommandLineOption keep_option(QStringLiteral("keep-output"),
                                         QStringLiteral("keep the anonymised copies in DIR/off and DIR/on"),
                                         QStringLiteral("DIR"));
    const QCommandLineOption scanned_option(
        QStringLiteral("scanned"), QStringLiteral("measure scanned copies of the documents (read by OCR) instead"));
    const QCommandLineOption on_only_option(QStringLiteral("on-only"),
                                            QStringLiteral("measure with extended detection on only"));
    parser.addOptions({batch_option, set_option, count_option, seed_option, generate_only, keep_option, scanned_option,
                       on_only_option});
    // Ends the program itself on --help or an unknown option, so the code below does not have to
    // deal with either.
    parser.process(app);

    const QString set_folder = parser.value(set_option);
    // toInt gives 0 for text that is not a number, and the max lifts that to 1: --count abc makes
    // one document. At least one is needed because truths.front() is read further down.
    const int count = std::max(1, parser.value(count_option).toInt());
    const std::uint32_t seed = parser.value(seed_option).toUInt();
    std::vector<DocumentTruth> truths;
    try {
        // Deletes the folder with all it holds, so --set must name one that can be lost. Without
        // this, a run with a smaller count would leave PDFs and truth files of an earlier run
        // beside the new ones.
        QDir(set_folder).removeRecursively();
        truths = write_evaluation_set(set_folder, count, seed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot write the evaluation set: %s\n", error.what());
        return 1;
    }
    QString measured_folder = set_folder;
    if (parser.isSet(scanned_option)) {
        // The scans go into a subfolder of the set, which the removal above clears as well. The
        // text PDFs must still be in place, since write_scanned_set reopens them from set_folder;
        // the returned truths then replace the text ones, with the new names and turned boxes.
        measured_folder = QDir(set_folder).filePath(QStringLiteral("scan"));
        try {
            truths = write_scanned_set(measured_folder, set_folder, truths, seed);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "cannot write the scanned set: %s\n", error.what());
            return 1;
        }
    }
    int places = 0;
    int look_alikes = 0;
    int pages = 0;
    for (const DocumentTruth& truth : truths) {
        places += int(truth.places.size());
        look_alikes += int(truth.look_alikes.size());
        pages += int(truth.page_sizes.size());
    }
    std::printf("evaluation set: %zu documents, %d pages, %d planted places, %d look-alikes (seed %u) in %s\n",
                truths.size(), pages, places, look_alikes, seed, qPrintable(measured_folder));
    // Checked after the scanned set is written, so --generate-only together with --scanned leaves
    // both sets on disk.
    if (parser.isSet(generate_only))
        return 0;

    const QString batch = parser.value(batch_option);
    // Removed with its content when main returns, which takes the data folders and, without
    // --keep-output, the anonymised copies with it.
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    const QString sample = QDir(measured_folder).filePath(truths.front().name + QStringLiteral(".pdf"));
    for (const bool extended : {false, true}) {
        if (!extended && parser.isSet(on_only_option))
            continue;
        const QString label = extended ? QStringLiteral("on") : QStringLiteral("off");
        RunSettings settings;
        settings.batch = batch;
        settings.set_folder = measured_folder;
        settings.data_dir = QDir(work.path()).filePath(QStringLiteral("data_") + label);
        settings.output_dir = parser.isSet(keep_option) ? QDir(parser.value(keep_option)).filePath(label)
                                                        : QDir(work.path()).filePath(QStringLiteral("out_") + label);
        // Leftovers from an earlier kept run must not be mixed with the new copies. With
        // --keep-output DIR this empties DIR/off or DIR/on and leaves the rest of DIR alone; the
        // folder itself goes too, hence the mkpath.
        QDir(settings.output_dir).removeRecursively();
        QDir().mkpath(settings.output_dir);
        QString problem;
        if (!prepare_data_dir(batch, sample, settings.data_dir, extended, &problem)) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 1;
        }
        const RunScore score = evaluate_run(settings, truths);
        print_score(label, score);
        if (parser.isSet(keep_option)) {
            // The planted values are generated; listing them beside the
            // copies is what makes a miss quick to look at.
            QFile list(QDir(settings.output_dir).filePath(QStringLiteral("misses.tsv")));
            // If the list cannot be opened it is skipped and the run goes on, as the scores are
            // already printed. The first column tells the two sorts of line apart.
            if (list.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
                QTextStream out(&list);
                for (const QString& line : score.readable_lines)
                    out << "readable\t" << line << '\n';
                for (const QString& line : score.blacked_lines)
                    out << "blacked\t" << line << '\n';
            }
        }
        // Pushes the off figures out before the on run starts, which matters when the output goes
        // to a file or a pipe and is buffered.
        std::fflush(stdout);
    }
    return 0;
}

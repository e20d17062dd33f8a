/*
 * Reads the word and pattern lists from a data folder and prepares them for matching. The position
 * of a file in heuristic_list_files ties everything together: load_heuristic_lists assigns the
 * fields by index, and unusable_heuristic_lists checks the files from index 7 on. Word lists
 * become lower-case sets, while pattern lists keep their text and order until alternatives joins
 * them into one group.
 */
#include "detection/heuristic_lists.h"

#include "base/error.h"
#include "detection/word_list_file.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace celanto {

namespace {

// The lines of a list: trimmed, without blank lines and comments.
QStringList read_entries(const QString& path)
{
    QStringList entries;
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << QStringLiteral("File %1 non trovato").arg(path);
        return entries;
    }
    // Trimming comes before the test for '#', so an indented comment is skipped as well.
    try {
        word_list_file::read_lines(path, [&entries](const QString& line) {
            const QString entry = line.trimmed();
            if (!entry.isEmpty() && !entry.startsWith(u'#'))
                entries << entry;
        });
    } catch (const Error& error) {
        qCritical().noquote() << QStringLiteral("Errore nel caricamento del file %1: %2").arg(path, error.message());
        // Lines gathered before the failure are dropped too, so a list is never half loaded.
        return {};
    }
    return entries;
}

// Entries that differ only in case become one, and whoever looks a word up must lower it the same
// way.
QSet<QString> lower_set(const QStringList& entries)
{
    QSet<QString> set;
    for (const QString& entry : entries)
        set.insert(word_list_file::full_lower(entry));
    return set;
}

}  // namespace

const QStringList& heuristic_list_files()
{
    // Inserting or moving a name shifts the indexes used below, so the loader and the starting
    // index of the pattern check must change with it.
    static const QStringList files = {
        QStringLiteral("mai_nomi.txt"),
        QStringLiteral("particelle.txt"),
        QStringLiteral("particelle_elise.txt"),
        QStringLiteral("luoghi_con_nomi.txt"),
        QStringLiteral("aziende_congiunzioni.txt"),
        QStringLiteral("aziende_non_iniziali.txt"),
        QStringLiteral("aziende_esclusioni.txt"),
        QStringLiteral("titoli.txt"),
        QStringLiteral("indizi_prima.txt"),
        QStringLiteral("indizi_dopo.txt"),
        QStringLiteral("forme_societarie.txt"),
        QStringLiteral("enti_pubblici.txt"),
    };
    return files;
}

HeuristicLists load_heuristic_lists(const QString& data_dir)
{
    const QDir dir(data_dir);
    const QStringList& files = heuristic_list_files();
    const auto entries = [&](int index) { return read_entries(dir.filePath(files.at(index))); };
    HeuristicLists lists;
    lists.never_names = lower_set(entries(0));
    lists.particles = lower_set(entries(1));
    lists.elided_particles = lower_set(entries(2));
    lists.places_with_names = lower_set(entries(3));
    lists.company_connectors = lower_set(entries(4));
    lists.company_not_first = lower_set(entries(5));
    lists.company_stops = lower_set(entries(6));
    // From here on the entries are regular expressions. Lowering them would change their meaning
    // ("\S" would become "\s"), and a set would lose their order.
    lists.titles = entries(7);
    lists.cues_before = entries(8);
    lists.cues_after = entries(9);
    lists.legal_forms = entries(10);
    lists.public_bodies = entries(11);
    return lists;
}

QStringList unusable_heuristic_lists(const QString& data_dir)
{
    const QDir dir(data_dir);
    const QStringList& files = heuristic_list_files();
    QStringList unusable;
    // The last five hold patterns; the word lists take any line.
    for (qsizetype index = 7; index < files.size(); ++index) {
        const QString path = dir.filePath(files.at(index));
        if (!QFileInfo::exists(path))
            continue;
        // Each entry is compiled on its own, and a single bad one, such as "sig(" with its open
        // group, marks the whole file.
        const QStringList entries = read_entries(path);
        const bool valid = std::all_of(entries.begin(), entries.end(), [](const QString& entry) {
            return QRegularExpression(entry, QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption)
                .isValid();
        });
        if (!valid)
            unusable << files.at(index);
    }
    return unusable;
}

QString alternatives(const QStringList& list)
{
    // An empty "(?:)" would match at every position; the empty negative lookahead always fails
    // instead.
    if (list.isEmpty())
        return QStringLiteral("(?!)");
    // The group keeps the bars from splitting the pattern around it. Entries are joined as they
    // are, without escaping.
    return QStringLiteral("(?:") + list.join(u'|') + u')';
}

}  // namespace celanto

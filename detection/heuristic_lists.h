#pragma once

// The word lists and cue words of the extended layer's name and company
// finders, shipped in the resource folder beside the dictionaries
// ("assets/data/mai_nomi.txt" and the others of HEURISTIC_LIST_FILES). Word
// lists are held lower case; the cue and form lists are alternatives of a
// regular expression, in the order the file gives (the first that fits
// wins), matched ignoring case.

#include <QSet>
#include <QString>
#include <QStringList>

namespace celanto {

struct HeuristicLists {
    // Capitalised words that are never part of a person's name: titles,
    // abbreviations of citations, articles, street words, offices.
    QSet<QString> never_names;
    // Particles that stand before a surname as a word of their own ("Di").
    QSet<QString> particles;
    // Particles elided before a surname ("d" of "D'Angelo", "dell").
    QSet<QString> elided_particles;
    // Regions and towns whose names are made of first names ("reggio emilia").
    QSet<QString> places_with_names;
    // Words that join the words of a company's name ("&", "di").
    QSet<QString> company_connectors;
    // Sentence words a company's name does not start with.
    QSet<QString> company_not_first;
    // Words a company's name does not hold ("bonifico", "da").
    QSet<QString> company_stops;
    // Titles written with a full stop before a name ("sig", "dott\.ssa").
    QStringList titles;
    // Words before a name that make it one ("signora", "ricorrente").
    QStringList cues_before;
    // What follows a name ("nat[oa]\s", "codice\s+fiscale").
    QStringList cues_after;
    // Legal forms of companies ("s\.?\s?r\.?\s?l\.?").
    QStringList legal_forms;
    // Names of public bodies and authorities, anchored at their end where
    // they are whole ("inps$").
    QStringList public_bodies;
};

// The file names, in the order of the fields above.
const QStringList& heuristic_list_files();

// The lists under data_dir (a resource folder's "assets/data"). A file that
// is missing or cannot be read is logged and its list left empty: the front
// ends refuse to start without one (missing_detection_data).
HeuristicLists load_heuristic_lists(const QString& data_dir);

// The files under data_dir that are there but cannot be used: a cue or form
// list with an alternative that is no valid regular expression. The front
// ends treat them as missing.
QStringList unusable_heuristic_lists(const QString& data_dir);

// The alternatives as one group, "(?:a|b)"; a group that matches nothing
// when there are none.
QString alternatives(const QStringList& list);

}  // namespace celanto

#pragma once

#include <QMap>
#include <QSet>
#include <QString>

// Word sets compiled into the program. They are read-only: the managers copy
// them, so editing a list in memory never changes these. Built during static
// initialisation: do not read them from another static initialiser.
namespace celanto {

// Terms never to hide: articles, prepositions, months, court and company
// vocabulary, office and software names. 1,524 entries.
extern const QSet<QString> DEFAULT_WHITELIST;

// Emergency whitelist used when the whitelist file cannot be read. Every entry
// is also in DEFAULT_WHITELIST. 34 entries.
extern const QSet<QString> MINIMAL_WHITELIST;

// Upper-case abbreviations of legal, tax, administrative and technical usage
// that the word pass must not take for names. 131 entries.
extern const QSet<QString> COMMON_ACRONYMS;

// The default whitelist by category; there is one category, "default".
QMap<QString, QSet<QString>> default_whitelist_categories();

}  // namespace celanto

#pragma once

// The regular-expression catalogue of detection and the two fixed patterns.
// Every pattern runs on PCRE2 through QRegularExpression with Unicode
// properties, so \w, \d and \b follow Unicode (letters and digits of any
// script), case-insensitive patterns use Unicode simple case folding, and
// matches are found left to right without overlapping.

#include "detection/entity_types.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace celanto {

struct EntityPattern {
    QString type;     // entity type key, also the option key
    QString pattern;  // the pattern as written in the catalogue
    bool case_insensitive = false;
    QRegularExpression regex;  // compiled with the flags plus multi-line mode
};

// The catalogue: twelve patterns in a fixed order, which is the order of the
// pattern pass and of the options window's check boxes.
class EntityPatterns {
public:
    EntityPatterns();

    const std::vector<EntityPattern>& entries() const { return entries_; }
    std::vector<EntityPattern>::const_iterator begin() const { return entries_.begin(); }
    std::vector<EntityPattern>::const_iterator end() const { return entries_.end(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    const EntityPattern* find(const QString& type) const;
    QStringList types() const;

private:
    std::vector<EntityPattern> entries_;
};

// The twelve pattern types in catalogue order.
QStringList pattern_types();
// The three dictionary types in the options window's order.
QStringList dictionary_types();
// The fifteen detection types: the catalogue's, then the dictionaries'.
QStringList detection_types();

// The words of a page text for the word pass, and the number part of a
// docket number.
inline const QString WORD_PATTERN = QStringLiteral(R"(\b\w+\b)");
inline const QString NUMERO_RUOLO_NUMBER_PATTERN = QStringLiteral(R"(\d{1,6}/\d{2,4})");
// The two compiled; shared, so for one thread at a time.
const QRegularExpression& word_pattern();
const QRegularExpression& numero_ruolo_number_pattern();

// Compiles a catalogue pattern with its flags, Unicode properties and
// multi-line mode. The pattern's text is rewritten where PCRE2 reads it
// differently (see the source); invalid patterns are logged.
QRegularExpression compile_entity_pattern(const QString& pattern, bool case_insensitive);

}  // namespace celanto

#pragma once

// Which detection mechanisms are on: one option per pattern type and per
// dictionary, kept in "anonymization_prefs.json" in the data folder. An
// absent option counts as on. User-interface thread only.

#include "base/insertion_ordered_map.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace celanto {

inline const QString ANONYMIZATION_PREFS_FILE = QStringLiteral("anonymization_prefs.json");

// How the anonymised copy is written; kept in the same file. An absent key
// means what copies were before these options existed: standard pictures,
// and every page with something to hide turned into a picture.
inline const QString OPTION_QUALITA_OUTPUT = QStringLiteral("qualita_output");  // "standard" or "alta"
inline const QString OUTPUT_QUALITY_STANDARD = QStringLiteral("standard");
inline const QString OUTPUT_QUALITY_HIGH = QStringLiteral("alta");
inline const QString OPTION_TESTO_SELEZIONABILE = QStringLiteral("testo_selezionabile");

class AnonymizationOptions {
public:
    // Starts with the defaults; call load_anonymization_prefs() to read the
    // file at filepath.
    explicit AnonymizationOptions(const QString& filepath);

    const QString& filepath() const { return filepath_; }

    // The defaults (every pattern type on, then the first-name and surname
    // dictionaries on), replaced or extended by the file's members in file
    // order when the file exists. A file that cannot be read or is not a JSON
    // object is logged and the defaults apply; unless it holds nothing but
    // white space, it is then kept as it is until a later load reads it.
    void load_anonymization_prefs();
    // Writes every option, in map order, whole or not at all, creating the
    // folder when missing. Throws FileError, logged here with the file's
    // name, also when the last load could not read the file: writing the
    // defaults over it would lose the user's choices. The options in memory
    // stay as they are either way.
    void save_anonymization_prefs() const;

    // False only when the option holds the JSON value false: an absent key,
    // or a value that is not a boolean, leaves the mechanism on.
    bool is_enabled(const QString& key) const;
    // Keeps the key's place in the map, or appends it.
    void set_option(const QString& key, bool enabled);

    // The extended detection layer (OPTION_RILEVAMENTO_ESTESO): on unless the
    // option holds false, as is_enabled reads it.
    bool extended_detection() const;
    void set_extended_detection(bool enabled);

    // The output options: true only for the value "alta", and only for the
    // JSON value true.
    bool high_quality_output() const;
    void set_high_quality_output(bool high);
    bool keep_text_selectable() const;
    void set_keep_text_selectable(bool keep);

    // Keys in map order, unknown ones included.
    QStringList keys() const;
    QJsonValue value(const QString& key) const { return options_.value(key, QJsonValue(QJsonValue::Undefined)); }

    // The file's bytes for the current options: two-space indentation, one
    // member per line, ": " between key and value, non-ASCII characters as
    // they are, no line end after the closing brace.
    QByteArray to_json() const;

private:
    void set_defaults();

    QString filepath_;
    InsertionOrderedMap<QString, QJsonValue> options_;
    QHash<QString, QByteArray> raw_numbers_;  // numbers as the file wrote them
    // Why the file, which exists and holds something, could not be read at
    // the last load; empty after a load that read it or found none.
    QString read_error_;
};

}  // namespace celanto

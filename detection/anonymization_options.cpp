/*
 * Keeps the detection and output options in an insertion-ordered map, reads them from a JSON file
 * and writes them back in the map's order. Loading starts from the defaults, lets QJsonDocument
 * validate the bytes, then walks the top-level members by hand and lays each one over the map.
 * Numbers also keep their original text in a side table, which the setters clear for the key they
 * change. A load that fails on a file with content leaves its reason behind, and saving refuses to
 * run while that reason is set.
 */
#include "detection/anonymization_options.h"

#include "base/files.h"
#include "base/json_writer.h"

#include "detection/entity_types.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace celanto {

namespace {

// QJsonObject sorts its members, but the options keep the file's order: the
// top-level members are walked here, each value handed to QJsonDocument. The
// document has been validated by QJsonDocument before, so this only needs to
// find where tokens end.
qsizetype skip_space(const QByteArray& json, qsizetype at)
{
    while (at < json.size() && (json[at] == ' ' || json[at] == '\t' || json[at] == '\n' || json[at] == '\r'))
        ++at;
    return at;
}

qsizetype skip_string(const QByteArray& json, qsizetype at)
{
    // Starts after the opening quote and steps over the character that follows a backslash, so an
    // escaped quote does not end the string: for "a\"b" the scan passes the quote at index 3,
    // stops at index 5 and returns 6.
    for (++at; at < json.size(); ++at) {
        if (json[at] == '\\')
            ++at;
        else if (json[at] == '"')
            return at + 1;
    }
    return at;
}

// Returns the offset just past the value that starts at the given offset. Brackets are only
// counted, not matched by kind, which is enough for validated JSON: [1,{"b":2}] goes through
// depths 1, 2, 1, 0 and ends after the last bracket.
qsizetype skip_value(const QByteArray& json, qsizetype at)
{
    if (at < json.size() && json[at] == '"')
        return skip_string(json, at);
    int depth = 0;
    for (; at < json.size(); ++at) {
        const char c = json[at];
        if (c == '"') {
            // Strings are skipped whole so that brackets and commas inside them are not counted;
            // the minus one makes up for the loop's own increment.
            at = skip_string(json, at) - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // At depth 0 a closing bracket belongs to the enclosing object, so it ends a bare
            // number, true, false or null: in {"a":12} the value is 12, without the brace.
            if (depth == 0)
                return at;
            if (--depth == 0)
                return at + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return at;
        }
    }
    return at;
}

QJsonValue parse_fragment(const QByteArray& fragment)
{
    // The fragment may be a bare string or number, so it is wrapped into a one-element array to
    // give the parser an array at the top level.
    return QJsonDocument::fromJson('[' + fragment + ']').array().at(0);
}

struct Member {
    QString key;
    QJsonValue value;
    QByteArray raw;  // the value's text as written
};

std::vector<Member> ordered_members(const QByteArray& json)
{
    std::vector<Member> members;
    // A UTF-8 byte order mark takes three bytes and has to be passed before the opening brace is
    // looked for.
    qsizetype at = json.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    at = skip_space(json, at);
    if (at >= json.size() || json[at] != '{')
        return members;
    at = skip_space(json, at + 1);
    while (at < json.size() && json[at] == '"') {
        const qsizetype key_end = skip_string(json, at);
        const QString key = parse_fragment(json.mid(at, key_end - at)).toString();
        at = skip_space(json, key_end);
        at = skip_space(json, at + 1);  // the colon
        const qsizetype value_end = skip_value(json, at);
        const QByteArray raw = json.mid(at, value_end - at);
        members.push_back({key, parse_fragment(raw), raw});
        at = skip_space(json, value_end);
        if (at < json.size() && json[at] == ',')
            at = skip_space(json, at + 1);
    }
    return members;
}

}  // namespace

AnonymizationOptions::AnonymizationOptions(const QString& filepath) : filepath_(filepath)
{
    set_defaults();
}

void AnonymizationOptions::set_defaults()
{
    options_.clear();
    // The company dictionary and the extended layer are not among the
    // defaults: absent, they count as on until the options are saved.
    for (const QString& key : stored_default_options())
        options_.insert_or_assign(key, QJsonValue(true));
}

void AnonymizationOptions::load_anonymization_prefs()
{
    set_defaults();
    // Reset before the early returns below, so that neither old digits nor an old failure outlive
    // a load that finds no file.
    raw_numbers_.clear();
    read_error_.clear();
    if (!QFileInfo::exists(filepath_))
        return;

    // The defaults stand in for a file that could not be read; unless it
    // holds nothing, saving them would replace the user's choices.
    auto unread = [this](const QString& reason, bool nothing_to_lose) {
        QString message = QStringLiteral("Errore nel caricamento preferenze anonimizzazione: %1").arg(reason);
        if (!nothing_to_lose) {
            read_error_ = reason;
            message += QStringLiteral(". Si usano i valori predefiniti e il file %1 resta com'è")
                           .arg(QDir::toNativeSeparators(filepath_));
        }
        qWarning().noquote() << message;
    };
    QFile file(filepath_);
    QByteArray json;
    if (file.open(QIODevice::ReadOnly))
        json = file.readAll();
    // A failed open and a read that broke off midway are both caught here; readAll reports the
    // latter only through error().
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        unread(file.errorString(), false);
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError
                                   ? QStringLiteral("%1 (posizione %2)").arg(error.errorString()).arg(error.offset)
                                   : QStringLiteral("il file non contiene un oggetto JSON");
        // A blank file fails to parse too, but holds no choices to protect, so read_error_ stays
        // empty and a later save may replace it.
        unread(reason, json.trimmed().isEmpty());
        return;
    }
    // Members are applied in file order, so with a repeated key the last one wins. The remove
    // matters then: after "x": 1.0 and "x": true, the digits of the first must not be written in
    // place of true.
    for (Member& member : ordered_members(json)) {
        options_.insert_or_assign(member.key, member.value);
        if (member.value.isDouble())
            raw_numbers_.insert(member.key, member.raw);
        else
            raw_numbers_.remove(member.key);
    }
}

QByteArray AnonymizationOptions::to_json() const
{
    JsonWriter json(/*indented=*/true);
    json.begin_object();
    for (const auto& [key, value] : options_) {
        json.key(key);
        // A number keeps the digits it was read with.
        const auto raw = raw_numbers_.constFind(key);
        // The parsed double cannot tell 1.50 from 1.5, so the stored text is what gets written
        // when there is one.
        if (raw != raw_numbers_.cend())
            json.raw_value(*raw);
        else
            json.value(value);
    }
    json.end_object();
    return json.text();
}

void AnonymizationOptions::save_anonymization_prefs() const
{
    try {
        // Thrown inside the try so that the refusal is logged and rethrown by the same handler as
        // a failed write.
        if (!read_error_.isEmpty())
            throw unread_file_refusal(filepath_, read_error_);
        make_parent_folder(filepath_);
        write_file_atomically(filepath_, to_json());
    } catch (const FileError& error) {
        qCritical().noquote()
            << QStringLiteral("Errore nel salvataggio preferenze anonimizzazione: %1").arg(error.message());
        throw;
    }
}

bool AnonymizationOptions::is_enabled(const QString& key) const
{
    const QJsonValue* value = options_.find(key);
    return !(value && value->isBool() && !value->toBool());
}

void AnonymizationOptions::set_option(const QString& key, bool enabled)
{
    options_.insert_or_assign(key, QJsonValue(enabled));
    // Without this, to_json() would go on writing the number the file held for this key and the
    // new value would be lost on saving.
    raw_numbers_.remove(key);
}

bool AnonymizationOptions::extended_detection() const
{
    return is_enabled(OPTION_RILEVAMENTO_ESTESO);
}

void AnonymizationOptions::set_extended_detection(bool enabled)
{
    set_option(OPTION_RILEVAMENTO_ESTESO, enabled);
}

bool AnonymizationOptions::high_quality_output() const
{
    const QJsonValue* value = options_.find(OPTION_QUALITA_OUTPUT);
    // The comparison is exact: "Alta" or a boolean counts as standard quality.
    return value && value->isString() && value->toString() == OUTPUT_QUALITY_HIGH;
}

void AnonymizationOptions::set_high_quality_output(bool high)
{
    options_.insert_or_assign(OPTION_QUALITA_OUTPUT, QJsonValue(high ? OUTPUT_QUALITY_HIGH : OUTPUT_QUALITY_STANDARD));
    raw_numbers_.remove(OPTION_QUALITA_OUTPUT);
}

bool AnonymizationOptions::keep_text_selectable() const
{
    const QJsonValue* value = options_.find(OPTION_TESTO_SELEZIONABILE);
    // is_enabled() would not do here: it takes an absent key as on, while this option has to be
    // off until it is set.
    return value && value->isBool() && value->toBool();
}

void AnonymizationOptions::set_keep_text_selectable(bool keep)
{
    set_option(OPTION_TESTO_SELEZIONABILE, keep);
}

QStringList AnonymizationOptions::keys() const
{
    QStringList list;
    for (const auto& entry : options_)
        list << entry.first;
    return list;
}

}  // namespace celanto

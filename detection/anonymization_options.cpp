#include "detection/anonymization_options.h"

#include "base/files.h"

#include "detection/entity_patterns.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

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
    for (++at; at < json.size(); ++at) {
        if (json[at] == '\\')
            ++at;
        else if (json[at] == '"')
            return at + 1;
    }
    return at;
}

qsizetype skip_value(const QByteArray& json, qsizetype at)
{
    if (at < json.size() && json[at] == '"')
        return skip_string(json, at);
    int depth = 0;
    for (; at < json.size(); ++at) {
        const char c = json[at];
        if (c == '"') {
            at = skip_string(json, at) - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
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

// Writing, in the layout of the file: nested values are laid out the same
// way, one element per line, two more spaces per level.
void write_string(QByteArray& out, const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Half of a surrogate pair on its own has no UTF-8 form: escaped, it
        // reads back as it was.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            escaped += c;
            escaped += text[++i];
            continue;
        }
        if (c.isSurrogate()) {
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            escaped += QStringLiteral("\\\"");
            break;
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\b':
            escaped += QStringLiteral("\\b");
            break;
        case u'\f':
            escaped += QStringLiteral("\\f");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    escaped += u'"';
    out += escaped.toUtf8();
}

// Shortest round-trip digits; fixed notation for exponents from -4 to 15
// with at least one decimal, otherwise d.ddde±XX.
QByteArray write_double(double value)
{
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(u'e');
    QString mantissa = scientific.left(e);
    const int exponent = scientific.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    QString digits = mantissa;
    digits.remove(u'.');
    QString text;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
        } else if (digits.size() > exponent + 1) {
            text = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
        } else {
            text = digits + QString(exponent + 1 - digits.size(), u'0') + QStringLiteral(".0");
        }
    } else {
        text = digits.left(1);
        if (digits.size() > 1)
            text += u'.' + digits.mid(1);
        text += (exponent < 0 ? QStringLiteral("e-") : QStringLiteral("e+")) +
                QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    return ((negative ? QStringLiteral("-") : QString()) + text).toUtf8();
}

void write_value(QByteArray& out, const QJsonValue& value, int level)
{
    const QByteArray inner(2 * (level + 1), ' ');
    const QByteArray outer(2 * level, ' ');
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        out += number.typeId() == QMetaType::LongLong ? QByteArray::number(number.toLongLong())
                                                      : write_double(value.toDouble());
        break;
    }
    case QJsonValue::String:
        write_string(out, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            break;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += inner;
            write_value(out, array.at(i), level + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += outer + ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        qsizetype i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            out += inner;
            write_string(out, it.key());
            out += ": ";
            write_value(out, it.value(), level + 1);
            out += i + 1 < object.size() ? ",\n" : "\n";
        }
        out += outer + '}';
        break;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    }
}

}  // namespace

AnonymizationOptions::AnonymizationOptions(const QString& filepath) : filepath_(filepath)
{
    set_defaults();
}

void AnonymizationOptions::set_defaults()
{
    options_.clear();
    for (const QString& type : pattern_types())
        options_.insert_or_assign(type, QJsonValue(true));
    // The company dictionary is not among the defaults: absent, it counts as
    // on until the options are saved.
    options_.insert_or_assign(TYPE_NOME_DIZIONARIO, QJsonValue(true));
    options_.insert_or_assign(TYPE_COGNOME_DIZIONARIO, QJsonValue(true));
}

void AnonymizationOptions::load_anonymization_prefs()
{
    set_defaults();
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
        unread(reason, json.trimmed().isEmpty());
        return;
    }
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
    if (options_.empty())
        return "{}";
    QByteArray out = "{\n";
    qsizetype i = 0;
    for (const auto& [key, value] : options_) {
        out += "  ";
        write_string(out, key);
        out += ": ";
        // A number keeps the digits it was read with.
        const auto raw = raw_numbers_.constFind(key);
        if (raw != raw_numbers_.cend())
            out += *raw;
        else
            write_value(out, value, 1);
        out += ++i < options_.size() ? ",\n" : "\n";
    }
    out += '}';
    return out;
}

void AnonymizationOptions::save_anonymization_prefs() const
{
    try {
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
    raw_numbers_.remove(key);
}

bool AnonymizationOptions::high_quality_output() const
{
    const QJsonValue* value = options_.find(OPTION_QUALITA_OUTPUT);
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

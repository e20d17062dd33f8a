/*
 * Builds JSON text by appending to text_ as the calls arrive, never going back over what is
 * written. Keys, scalars and opening brackets first pass through before_value(), which settles the
 * comma and line break from two pieces of state: the stack of open containers in levels_ and the
 * after_key_ flag. value() walks a QJsonValue recursively through the same public calls, so nested
 * data is laid out like hand-made calls. The caller has to match each begin with its end and
 * follow each key with one value.
 */
#include "base/json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <cmath>
#include <cstdlib>

namespace celanto {

namespace {

// Strings and doubles as JsonWriter spells them (see the header).
QByteArray encode_string(const QString& text)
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
    return escaped.toUtf8();
}

// Asks Qt for the shortest scientific form, then moves the decimal point by hand: 1234.5 arrives
// as "1.2345e+03", giving digits "12345" and exponent 3.
QByteArray encode_double(double value)
{
    // JSON has no infinity and no NaN.
    if (!std::isfinite(value))
        return "null";
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(u'e');
    QString mantissa = scientific.left(e);
    const int exponent = scientific.mid(e + 1).toInt();
    // The sign comes off first because the branches below count and slice digits; it goes back on
    // at the return.
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    QString digits = mantissa;
    digits.remove(u'.');
    QString text;
    if (exponent >= -4 && exponent < 16) {
        // Three layouts by where the point falls: 0.05 (digits "5", exponent -2) gets one zero
        // after "0."; 1234.5 is split after four digits; digits "12" with exponent 3 are padded to
        // "1200.0".
        if (exponent < 0) {
            text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
        } else if (digits.size() > exponent + 1) {
            text = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
        } else {
            text = digits + QString(exponent + 1 - digits.size(), u'0') + QStringLiteral(".0");
        }
    } else {
        // Digits "15" with exponent -7 become "1.5e-07"; a three-digit exponent is kept whole.
        text = digits.left(1);
        if (digits.size() > 1)
            text += u'.' + digits.mid(1);
        text += (exponent < 0 ? QStringLiteral("e-") : QStringLiteral("e+")) +
                QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    return ((negative ? QStringLiteral("-") : QString()) + text).toUtf8();
}

}  // namespace

void JsonWriter::new_line()
{
    if (!indented_)
        return;
    text_ += '\n';
    text_ += QByteArray(qsizetype(levels_.size()) * 2, ' ');
}

void JsonWriter::before_value()
{
    // The key has already written the comma and line break for this member, so its value only
    // clears the flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty())
        return;
    if (!levels_.back().empty)
        text_ += ',';
    levels_.back().empty = false;
    new_line();
}

void JsonWriter::begin_object()
{
    before_value();
    text_ += '{';
    levels_.push_back({});
}

void JsonWriter::begin_array()
{
    before_value();
    text_ += '[';
    levels_.push_back({});
}

// Needs an open container. The level is popped before the line break so that the bracket lines up
// with the line that opened it; an empty container stays as "{}" or "[]".
void JsonWriter::close(char bracket)
{
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty)
        new_line();
    text_ += bracket;
}

void JsonWriter::end_object()
{
    close('}');
}

void JsonWriter::end_array()
{
    close(']');
}

void JsonWriter::key(const QString& name)
{
    before_value();
    text_ += encode_string(name);
    text_ += indented_ ? ": " : ":";
    // Set only after before_value() has run for the key itself, which would otherwise consume the
    // flag and lose the comma between members.
    after_key_ = true;
}

// The text is neither checked nor re-indented, so it must be one complete JSON value.
void JsonWriter::raw_value(const QByteArray& json)
{
    before_value();
    text_ += json;
}

void JsonWriter::value(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Array: {
        begin_array();
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array)
            this->value(element);
        end_array();
        return;
    }
    case QJsonValue::Object: {
        begin_object();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            member(it.key(), it.value());
        end_object();
        return;
    }
    case QJsonValue::Bool:
        raw_value(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double: {
        // Integers avoid the route through double, which would turn 9007199254740993 into
        // 9007199254740992.
        const QVariant number = value.toVariant();
        raw_value(number.typeId() == QMetaType::LongLong ? QByteArray::number(number.toLongLong())
                                                         : encode_double(value.toDouble()));
        return;
    }
    case QJsonValue::String:
        raw_value(encode_string(value.toString()));
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        raw_value("null");
        return;
    }
}

}  // namespace celanto

#pragma once

// JSON text written member by member, in the order of the calls: the options
// file and the batch results keep their members in an order of their own,
// which QJsonObject (sorted by key) cannot. Qt Core only.

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace celanto {

// Indented output puts each member and element on its own line, two spaces a
// level, ": " between a key and its value; compact output is one line with
// "," and ":" alone. An array or object handed to value() is laid out through
// the same nesting. Scalars:
// - strings as UTF-8, with '"', '\\' and control characters escaped and a
//   half of a surrogate pair on its own written as \uXXXX, so that it reads
//   back as it was;
// - a number that QJsonValue holds as an integer (a whole double within 64
//   bits included) as that integer; any other number in the shortest digits
//   that read back as the same double, in fixed notation with at least one
//   decimal for exponents from -4 to 15 and as d.ddde±XX otherwise; null for
//   a number that is not finite;
// - null for a null or undefined value.
class JsonWriter {
public:
    explicit JsonWriter(bool indented) : indented_(indented) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the member's name; its value follows.
    void key(const QString& name);
    void value(const QJsonValue& value);
    // A value already encoded as JSON text, written as it is.
    void raw_value(const QByteArray& json);
    void member(const QString& name, const QJsonValue& value)
    {
        key(name);
        this->value(value);
    }

    const QByteArray& text() const { return text_; }

private:
    void before_value();
    void close(char bracket);
    void new_line();

    struct Level {
        bool empty = true;
    };

    const bool indented_;
    QByteArray text_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

}  // namespace celanto

// The JSON writer: the layout of nested values indented and compact, the
// encoding of strings and numbers, and text written call by call.

#include "base/json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace celanto;

namespace {

// Feeds JSON values to JsonWriter in both layouts and compares the bytes with literals spelled out
// in the tables. One slot hands over whole values and, where the row allows it, parses the text
// again with QJsonDocument to see that the value survived. The other slot makes the begin, key,
// value and end calls itself, so the order and nesting come from the calls. Each text comes from a
// fresh writer, so nothing carries over between rows.
QByteArray written(const QJsonValue& value, bool indented)
{
    JsonWriter json(indented);
    json.value(value);
    return json.text();
}

// The value as QJsonDocument reads the text back.
QJsonValue read_back(const QByteArray& text)
{
    QJsonParseError error;
    // QJsonDocument takes only an array or an object at the top level, so the text is wrapped: 42
    // is parsed as [42] and element 0 is the value.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    // Undefined differs from null too, so text that does not parse cannot pass for the null row.
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().at(0);
}

}  // namespace

class TestJsonWriter : public QObject {
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("compact");
        QTest::addColumn<QByteArray>("indented");
        QTest::addColumn<bool>("reads_back");

        // QJsonObject keeps its keys sorted, and the expected texts follow that order.
        const QJsonObject nested{{"liste", QJsonArray{1, QJsonObject{{"vuoto", QJsonValue::Null}}, QJsonArray{}}},
                                 {"nome", "Società"},
                                 {"opzioni", QJsonObject{}}};
        // Two spaces a level: "liste" sits at two, its elements at four, "vuoto" at six. Empty
        // containers stay on one line at any depth.
        QTest::newRow("nested") << QJsonValue(nested)
                                << QByteArray("{\"liste\":[1,{\"vuoto\":null},[]],\"nome\":\"Società\",\"opzioni\":{}}")
                                << QByteArray("{\n"
                                              "  \"liste\": [\n"
                                              "    1,\n"
                                              "    {\n"
                                              "      \"vuoto\": null\n"
                                              "    },\n"
                                              "    []\n"
                                              "  ],\n"
                                              "  \"nome\": \"Società\",\n"
                                              "  \"opzioni\": {}\n"
                                              "}")
                                << true;
        QTest::newRow("empty object") << QJsonValue(QJsonObject{}) << QByteArray("{}") << QByteArray("{}") << true;
        QTest::newRow("empty array") << QJsonValue(QJsonArray{}) << QByteArray("[]") << QByteArray("[]") << true;
        QTest::newRow("array of scalars")
            << QJsonValue(QJsonArray{true, false, "a"}) << QByteArray("[true,false,\"a\"]")
            << QByteArray("[\n  true,\n  false,\n  \"a\"\n]") << true;

        // Strings.
        const QByteArray escaped = "\"virgolette \\\" barra \\\\ a capo \\n\\r tab \\t \\b\\f \\u0001\\u001f /\"";
        // Control characters without a short escape become four lowercase hex digits, and the
        // slash stays bare.
        QTest::newRow("escapes") << QJsonValue(QStringLiteral("virgolette \" barra \\ a capo \n\r tab \t \b\f ") +
                                               QChar(0x01) + QChar(0x1f) + QStringLiteral(" /"))
                                 << escaped << escaped << true;
        const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
        QTest::newRow("lone surrogates") << QJsonValue(lone) << QByteArray("\"a\\ud800b\\udc00\"")
                                         << QByteArray("\"a\\ud800b\\udc00\"") << true;
        // Two UTF-16 units must be joined into one four-byte sequence, F0 9F 98 80, not encoded
        // one by one.
        const QString pair = QString::fromUcs4(U"\U0001F600 è");
        QTest::newRow("pair and accents as UTF-8") << QJsonValue(pair) << QByteArray("\"\xF0\x9F\x98\x80 \xC3\xA8\"")
                                                   << QByteArray("\"\xF0\x9F\x98\x80 \xC3\xA8\"") << true;

        // Numbers: integers as integers, doubles in their shortest digits.
        const auto number = [](const char* name, const QJsonValue& value, const QByteArray& text, bool back = true) {
            // A scalar has no layout, so one text serves both columns.
            QTest::newRow(name) << value << text << text << back;
        };
        number("integer", QJsonValue(42), "42");
        number("negative integer", QJsonValue(-7), "-7");
        // This is -(2^53 + 1), which no double holds: a detour through double would end in 992.
        number("large integer", QJsonValue(qint64(-9007199254740993)), "-9007199254740993");
        number("whole double", QJsonValue(1.0), "1");  // QJsonValue keeps it as an integer
        number("zero", QJsonValue(0.0), "0");
        number("fraction", QJsonValue(0.1), "0.1");
        number("negative fraction", QJsonValue(-0.5), "-0.5");
        number("two decimals", QJsonValue(123.45), "123.45");
        number("small fixed", QJsonValue(0.0001), "0.0001");
        number("small exponent", QJsonValue(1e-7), "1e-07");
        number("large fixed", QJsonValue(1e15 + 0.5), "1000000000000000.5");
        // Above the qint64 maximum, about 9.22e18, so it can only be held as a double.
        number("beyond the integers", QJsonValue(1e19), "1e+19");
        number("large exponent", QJsonValue(1.5e16), "1.5e+16");
        number("shortest round trip", QJsonValue(0.1 + 0.2), "0.30000000000000004");
        // JSON has no infinity. The null written in its place reads back as null, not as the
        // number, hence false.
        number("infinity", QJsonValue(std::numeric_limits<double>::infinity()), "null", false);
        number("null", QJsonValue(QJsonValue::Null), "null");
        number("undefined", QJsonValue(QJsonValue::Undefined), "null", false);
    }

    void values()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, compact);
        QFETCH(QByteArray, indented);
        QFETCH(bool, reads_back);
        QCOMPARE(written(value, false), compact);
        QCOMPARE(written(value, true), indented);
        if (reads_back) {
            // The comparisons above have already tied these literals to the writer's output, so
            // parsing them checks what was written.
            QCOMPARE(read_back(compact), value);
            QCOMPARE(read_back(indented), value);
        }
    }

    void members_in_call_order_data()
    {
        QTest::addColumn<bool>("indented");
        QTest::addColumn<QByteArray>("expected");
        // The keys are deliberately unsorted: going through a QJsonObject would give a, k, m, z.
        QTest::newRow("compact") << false << QByteArray("{\"z\":1.50,\"a\":[1,2],\"m\":[],\"k\":{}}");
        QTest::newRow("indented") << true
                                  << QByteArray("{\n  \"z\": 1.50,\n  \"a\": [\n    1,\n    2\n  ],\n  \"m\": [],\n"
                                                "  \"k\": {}\n}");
    }

    void members_in_call_order()
    {
        QFETCH(bool, indented);
        QFETCH(QByteArray, expected);
        JsonWriter json(indented);
        json.begin_object();
        json.key(QStringLiteral("z"));
        // As a double, 1.50 would lose its last zero.
        json.raw_value("1.50");  // digits kept as they were read
        json.key(QStringLiteral("a"));
        json.begin_array();
        json.value(1);
        json.value(2);
        json.end_array();
        json.member(QStringLiteral("m"), QJsonArray{});
        json.key(QStringLiteral("k"));
        json.begin_object();
        // Nothing was written since begin_object(), and the indented row still wants {} with no
        // line break inside.
        json.end_object();
        json.end_object();
        QCOMPARE(json.text(), expected);
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "test_json_writer.moc"

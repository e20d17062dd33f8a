/*
 * Decides whether a string can be a tax code, a VAT number or an IBAN by its length, its layout
 * and its check characters. Each validator first runs compact, then rejects a wrong length before
 * it indexes into the code, and does its arithmetic only on characters already known to be ASCII
 * digits or capitals. Bad input simply gives false. Apart from constant tables nothing is kept
 * between calls.
 */
#include "detection/identifier_checks.h"

#include <QHash>

#include <array>

namespace celanto {

namespace {

// Drops white space, hyphens, full stops and slashes and raises the rest to capitals. Other
// characters stay and make the later checks fail.
QString compact(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c.isSpace() || c == u'-' || c == u'.' || c == u'/')
            continue;
        out += c.toUpper();
    }
    return out;
}

// Capitals only, which is enough after compact; accented letters are refused, so the table indexes
// stay within 0 to 25.
bool is_ascii_letter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

bool valid_codice_fiscale(const QString& value)
{
    const QString code = compact(value);
    if (code.size() != 16)
        return false;
    // Places of the date, the town code's digits: a digit, or its omocodia
    // letter when codes would clash.
    static const QString omocodia = QStringLiteral("LMNPQRSTUV");
    static const QString months = QStringLiteral("ABCDEHLMPRST");
    for (int i = 0; i < 16; ++i) {
        const QChar c = code.at(i);
        // Counted from 0. The remaining places, 0 to 5, 8, 11 and 15, must hold letters.
        const bool digit_place = i == 6 || i == 7 || i == 9 || i == 10 || i == 12 || i == 13 || i == 14;
        if (digit_place) {
            if (!is_ascii_digit(c) && !omocodia.contains(c))
                return false;
        } else if (!is_ascii_letter(c)) {
            return false;
        }
    }
    // The ninth character is the month, and only twelve letters stand for one.
    if (!months.contains(code.at(8)))
        return false;
    // The official tables: characters in odd places (1st, 3rd, ...) weigh
    // by this table, those in even places by their plain value.
    static constexpr std::array<int, 26> odd_letters = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                                        20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    static constexpr std::array<int, 10> odd_digits = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21};
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar c = code.at(i);
        // Places are counted from 1 in the rule but from 0 here, so an even index is an odd place.
        // An omocodia letter is weighed as the letter it is, not as the digit it replaces.
        const bool odd_place = i % 2 == 0;
        if (is_ascii_digit(c)) {
            const int d = c.unicode() - u'0';
            sum += odd_place ? odd_digits[size_t(d)] : d;
        } else {
            const int l = c.unicode() - u'A';
            sum += odd_place ? odd_letters[size_t(l)] : l;
        }
    }
    // The remainder picks the check letter: a sum of 122 leaves 18, which is 'S'.
    return code.at(15).unicode() == u'A' + sum % 26;
}

bool valid_partita_iva(const QString& value)
{
    const QString code = compact(value);
    // Eleven zeros would pass the sum below, so they are refused by name.
    if (code.size() != 11 || code == QStringLiteral("00000000000"))
        return false;
    int sum = 0;
    for (int i = 0; i < 11; ++i) {
        if (!is_ascii_digit(code.at(i)))
            return false;
    }
    for (int i = 0; i < 10; ++i) {
        int d = code.at(i).unicode() - u'0';
        // Every second digit is doubled, and 9 is taken off a two-digit result: 7 gives 14, then
        // 5.
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The digits 1234567890 sum to 47, so the eleventh must be 3. The outer remainder turns 10
    // into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10 == code.at(10).unicode() - u'0';
}

int iban_length(const QString& country)
{
    static const QHash<QString, int> lengths = {
        {QStringLiteral("IT"), 27}, {QStringLiteral("SM"), 27}, {QStringLiteral("VA"), 22}, {QStringLiteral("DE"), 22},
        {QStringLiteral("FR"), 27}, {QStringLiteral("ES"), 24}, {QStringLiteral("CH"), 21}, {QStringLiteral("AT"), 20},
        {QStringLiteral("BE"), 16}, {QStringLiteral("NL"), 18}, {QStringLiteral("GB"), 22}, {QStringLiteral("LU"), 20},
        {QStringLiteral("PT"), 25}, {QStringLiteral("IE"), 22}, {QStringLiteral("GR"), 27}, {QStringLiteral("PL"), 28},
        {QStringLiteral("CZ"), 24}, {QStringLiteral("HR"), 21}, {QStringLiteral("SI"), 19}, {QStringLiteral("MT"), 31},
        {QStringLiteral("MC"), 27}, {QStringLiteral("DK"), 18}, {QStringLiteral("SE"), 24}, {QStringLiteral("NO"), 15},
        {QStringLiteral("FI"), 18}, {QStringLiteral("RO"), 24}, {QStringLiteral("BG"), 22}, {QStringLiteral("HU"), 28},
        {QStringLiteral("SK"), 24}, {QStringLiteral("LI"), 21},
    };
    return lengths.value(country.toUpper(), 0);
}

bool valid_iban(const QString& value)
{
    const QString code = compact(value);
    // An unknown country has length 0, which no code of five or more characters can equal.
    if (code.size() < 5 || code.size() != iban_length(code.left(2)))
        return false;
    if (!is_ascii_digit(code.at(2)) || !is_ascii_digit(code.at(3)))
        return false;
    // The first four characters go to the end; letters count 10 to 35; the
    // remainder of the whole number by 97 must be 1. Worked a digit at a time.
    const QString rotated = code.mid(4) + code.left(4);
    int remainder = 0;
    for (const QChar c : rotated) {
        if (is_ascii_digit(c)) {
            remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
        } else if (is_ascii_letter(c)) {
            const int n = c.unicode() - u'A' + 10;
            // A letter stands for two digits, hence the factor 100: remainder 5 followed by 'C'
            // (12) gives 512, which leaves 27. The remainder stays below 97, so the product cannot
            // overflow.
            remainder = (remainder * 100 + n) % 97;
        } else {
            return false;
        }
    }
    return remainder == 1;
}

}  // namespace celanto

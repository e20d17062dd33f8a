#include "detection/ocr_identifiers.h"

#include "detection/entity_patterns.h"
#include "detection/identifier_checks.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace celanto {

namespace {

// What OCR reads for a letter where a digit was printed, and the reverse:
// only the shapes it really mixes up.
QChar letter_for(QChar c)
{
    switch (c.unicode()) {
    case '0':
        return u'O';
    case '1':
        return u'I';
    case '2':
        return u'Z';
    case '5':
        return u'S';
    case '6':
        return u'G';
    case '8':
        return u'B';
    case '|':
        return u'I';
    default:
        return QChar();
    }
}

QChar digit_for(QChar c)
{
    switch (c.unicode()) {
    case 'O':
        return u'0';
    case 'I':
    case 'L':
    case '|':
        return u'1';
    case 'Z':
        return u'2';
    case 'S':
        return u'5';
    case 'B':
        return u'8';
    default:
        return QChar();
    }
}

qsizetype digit_count(const QString& value)
{
    return std::count_if(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
}

// The letters and digits of a reading, upper case; "|" kept as the I or 1
// it usually is.
QString compact(QStringView read)
{
    QString out;
    for (const QChar c : read)
        if ((c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'|')
            out += c.toUpper();
    return out;
}

// The first reading of value that check accepts, or empty: each character
// as read when it fits its position, else the one OCR takes it for; a letter
// that may stand for a digit (omocodia) is tried both ways. More than `most`
// characters changed, or more than four tried both ways, is no reading.
// letter_at(i) says whether position i holds a letter, digit_letter_ok(i, c)
// whether the letter c may stand for a digit there.
template <typename LetterAt, typename DigitLetter, typename Check>
QString first_passing(const QString& value, LetterAt letter_at, DigitLetter digit_letter_ok, Check check, int most)
{
    std::vector<QString> choices;
    int changed = 0;
    int doubtful = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        QString options;
        if (letter_at(i)) {
            if (c.isLetter())
                options += c;
            else if (const QChar letter = letter_for(c); !letter.isNull())
                options += letter;
        } else {
            if (c.isDigit())
                options += c;
            else {
                if (c.isLetter() && digit_letter_ok(i, c))
                    options += c;  // omocodia: a letter standing for a digit
                if (const QChar digit = digit_for(c); !digit.isNull())
                    options += digit;
            }
        }
        if (options.isEmpty())
            return {};
        if (options.at(0) != c)
            ++changed;
        if (options.size() > 1)
            ++doubtful;
        choices.push_back(options);
    }
    if (changed > most || doubtful > 4)
        return {};
    // Every combination of the characters tried both ways: at most 16.
    QString reading(value.size(), u' ');
    std::function<QString(size_t)> walk = [&](size_t at) -> QString {
        if (at == choices.size())
            return check(reading) ? reading : QString();
        for (const QChar c : choices[at]) {
            reading[qsizetype(at)] = c;
            if (QString found = walk(at + 1); !found.isEmpty())
                return found;
        }
        return QString();
    };
    return walk(0);
}

// Letters OCR takes for one another, and for digits, by their shape.
QString look_alikes_of(QChar c)
{
    static const QStringList GROUPS = {QStringLiteral("OQDC0"), QStringLiteral("IL1J|T"), QStringLiteral("S5"),
                                       QStringLiteral("BE8"),   QStringLiteral("Z2"),     QStringLiteral("G6C"),
                                       QStringLiteral("UV"),    QStringLiteral("MN"),     QStringLiteral("HN")};
    QString out;
    for (const QString& group : GROUPS)
        if (group.contains(c))
            out += group;
    return out;
}

QString tax_code_reading(const QString& value)
{
    static const QString OMOCODIA = QStringLiteral("LMNPQRSTUV");
    const auto letter_at = [](qsizetype i) { return i < 6 || i == 8 || i == 11 || i == 15; };
    const auto omocodia = [](qsizetype, QChar c) { return OMOCODIA.contains(c); };
    if (QString found = first_passing(value, letter_at, omocodia, valid_codice_fiscale, 3); !found.isEmpty())
        return found;
    // The check letter itself misread ("…F704Q" read "…F7040"): the first
    // fifteen read cleanly and a letter of the same shape checks.
    const auto body_fits = [&](const QString& reading) {
        for (const QChar c : look_alikes_of(value.at(15))) {
            if (!c.isLetter())
                continue;
            if (valid_codice_fiscale(reading.left(15) + c))
                return true;
        }
        return false;
    };
    const QString reading = first_passing(value.left(15) + u'X', letter_at, omocodia, body_fits, 2);
    if (reading.isEmpty())
        return {};
    for (const QChar c : look_alikes_of(value.at(15)))
        if (c.isLetter() && valid_codice_fiscale(reading.left(15) + c))
            return reading.left(15) + c;
    return {};
}

// A word's span with its stray marks ("|", quotes, brackets) left out.
struct Word {
    qsizetype start;
    qsizetype end;
};

std::vector<Word> words_of(const QString& text)
{
    std::vector<Word> words;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        qsizetype first = at;
        qsizetype last = end;
        while (first < last && !text.at(first).isLetterOrNumber())
            ++first;
        while (last > first && !text.at(last - 1).isLetterOrNumber())
            --last;
        if (first < last)
            words.push_back({first, last});
        at = end;
    }
    return words;
}

bool apart_by_spaces(const QString& text, const Word& before, const Word& after)
{
    for (qsizetype at = before.end; at < after.start; ++at)
        if (!text.at(at).isSpace())
            return false;
    return true;
}

}  // namespace

QString corrected_codice_fiscale(const QString& read)
{
    const QString value = compact(read);
    // Some of a tax code's digits are read as digits (omocodia turns some
    // into letters); words have none.
    if (digit_count(value) < 3)
        return {};
    if (value.size() == 16) {
        if (QString found = tax_code_reading(value); !found.isEmpty())
            return found;
        // An omocodia Q read as an O, which is otherwise taken for a 0.
        for (qsizetype i = 6; i < 15; ++i) {
            if (value.at(i) != u'O')
                continue;
            if (QString found = tax_code_reading(QString(value).replace(i, 1, u'Q')); !found.isEmpty())
                return found;
        }
        return {};
    }
    if (value.size() == 17) {
        // A stray mark read as a character: try without each one.
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QString found = tax_code_reading(QString(value).remove(i, 1));
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QString corrected_partita_iva(const QString& read)
{
    const QString value = compact(read);
    if (value.size() != 11)
        return {};
    if (digit_count(value) < 9)
        return {};
    return first_passing(
        value, [](qsizetype) { return false; }, [](qsizetype, QChar) { return false; }, valid_partita_iva, 2);
}

QString corrected_iban(const QString& read)
{
    QString value = compact(read);
    if (value.size() < 27)
        return {};
    value.truncate(27);
    if (value.at(0) != u'I' || (value.at(1) != u'T' && value.at(1) != u'7') || digit_count(value) < 18)
        return {};
    value[1] = u'T';
    // IT, check digits, the CIN letter, ABI and CAB digits, then an account
    // of letters and digits, taken as read.
    const auto letter_at = [](qsizetype i) { return i < 2 || i == 4; };
    QString head = value.left(15);
    const QString account = value.mid(15);
    const auto check = [&account](const QString& reading) { return valid_iban(reading + account); };
    head = first_passing(
        head, letter_at, [](qsizetype, QChar) { return false; }, check, 3);
    return head.isEmpty() ? QString() : head + account;
}

namespace {

// E-mail addresses and telephone numbers as OCR spoils them: a comma or a
// semicolon for a full stop, spaces around "@" and the dots, an accent on a
// letter of the domain, a stray mark between the groups of digits.
void find_spoilt_shapes(const QString& text, const std::function<bool(const QString&)>& enabled,
                        std::vector<OcrIdentifier>& out)
{
    static const QRegularExpression email(
        QStringLiteral(R"((?<![\w.@])[A-Za-z0-9][\w.,\-+%]*\s?@\s?[\w\-]+(?:\s?[.,;]\s?[\w\-]+)*)"
                       R"(\s?[.,;]\s?(?:it|com|net|org|eu|info|biz)(?![A-Za-z0-9]))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression phone(
        QStringLiteral(
            R"((?<![\w+])(?:\+\s?39\s?)?(?:[0O][1-9]\d{0,2}|3\d{2})[°'’.,:\s\-]{1,2}\d{2,8}(?:[\s.\-]\d{2,5}){0,2}(?![\w]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (enabled(TYPE_EMAIL)) {
        QRegularExpressionMatchIterator matches = email.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            out.push_back({TYPE_EMAIL, match.capturedStart(0), match.capturedEnd(0), match.captured(0)});
        }
    }
    if (enabled(TYPE_TELEFONO)) {
        QRegularExpressionMatchIterator matches = phone.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            QString digits;
            for (const QChar c : match.capturedView(0))
                if (c.isDigit())
                    digits += c;
            if (match.captured(0).startsWith(u'+'))
                digits.remove(0, 2);
            const bool mobile = digits.startsWith(u'3');
            if (mobile ? (digits.size() < 9 || digits.size() > 10) : (digits.size() < 6 || digits.size() > 11))
                continue;
            out.push_back({TYPE_TELEFONO, match.capturedStart(0), match.capturedEnd(0), digits});
        }
    }
}

}  // namespace

std::vector<OcrIdentifier> find_ocr_identifiers(const QString& text, const std::function<bool(const QString&)>& enabled)
{
    std::vector<OcrIdentifier> out;
    find_spoilt_shapes(text, enabled, out);
    const std::vector<Word> words = words_of(text);
    const bool tax_codes = enabled(TYPE_CODICE_FISCALE);
    const bool vat = enabled(TYPE_PARTITA_IVA);
    const bool ibans = enabled(TYPE_IBAN);
    for (size_t i = 0; i < words.size();) {
        size_t taken = 0;
        // An IBAN in groups of four: up to nine words. A stray mark may
        // stand glued before its "IT" ("1‘IT58…").
        const QString first_word = compact(QStringView(text).mid(words[i].start, words[i].end - words[i].start));
        const qsizetype iban_at = first_word.startsWith(u'I') ? 0 : first_word.indexOf(QStringLiteral("IT"));
        if (ibans && iban_at >= 0 && iban_at <= 2) {
            QString joined;
            for (size_t n = 0; n < 9 && i + n < words.size() && !taken; ++n) {
                if (n > 0 && !apart_by_spaces(text, words[i + n - 1], words[i + n]))
                    break;
                joined +=
                    n == 0 ? first_word.mid(iban_at)
                           : compact(QStringView(text).mid(words[i + n].start, words[i + n].end - words[i + n].start));
                if (joined.size() >= 27) {
                    const QString reading = corrected_iban(joined);
                    if (!reading.isEmpty() && joined.size() == 27) {
                        out.push_back({TYPE_IBAN, words[i].start, words[i + n].end, reading});
                        taken = n + 1;
                    }
                    break;
                }
            }
        }
        // A tax code or VAT number in one to three words, apart only by
        // spaces: not over a full stop or a comma.
        for (size_t n = 1; n <= 3 && !taken && i + n <= words.size(); ++n) {
            if (n > 1 && !apart_by_spaces(text, words[i + n - 2], words[i + n - 1]))
                break;
            const QString joined =
                compact(QStringView(text).mid(words[i].start, words[i + n - 1].end - words[i].start));
            if (tax_codes && (joined.size() == 16 || joined.size() == 17)) {
                if (const QString reading = corrected_codice_fiscale(joined); !reading.isEmpty()) {
                    out.push_back({TYPE_CODICE_FISCALE, words[i].start, words[i + n - 1].end, reading});
                    taken = n;
                }
            } else if (vat && joined.size() == 11) {
                if (const QString reading = corrected_partita_iva(joined); !reading.isEmpty()) {
                    out.push_back({TYPE_PARTITA_IVA, words[i].start, words[i + n - 1].end, reading});
                    taken = n;
                }
            }
            if (joined.size() > 17)
                break;
        }
        i += taken ? taken : 1;
    }
    // A number inside an IBAN or a tax code is part of it.
    const auto inside_checked = [&out](const OcrIdentifier& found) {
        if (found.type != TYPE_EMAIL && found.type != TYPE_TELEFONO)
            return false;
        return std::any_of(out.begin(), out.end(), [&found](const OcrIdentifier& other) {
            return other.type != TYPE_EMAIL && other.type != TYPE_TELEFONO && other.start < found.end &&
                   other.end > found.start;
        });
    };
    std::vector<OcrIdentifier> kept;
    for (const OcrIdentifier& found : out)
        if (!inside_checked(found))
            kept.push_back(found);
    out = std::move(kept);
    std::stable_sort(out.begin(), out.end(),
                     [](const OcrIdentifier& a, const OcrIdentifier& b) { return a.start < b.start; });
    return out;
}

}  // namespace celanto

#include "detection/extended_detection.h"

#include "detection/entity_patterns.h"
#include "detection/heuristic_lists.h"
#include "detection/identifier_checks.h"
#include "detection/ocr_identifiers.h"
#include "detection/word_list_file.h"

#include <QDate>
#include <QDebug>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>

namespace celanto {

namespace {

constexpr auto CASELESS = QRegularExpression::CaseInsensitiveOption;

const QString MONTHS = QStringLiteral("gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|"
                                      "novembre|dicembre");

// The province codes of the catalogue's REA pattern, "AG|AL|…", so that the
// list is written once.
const QString& province_codes()
{
    // Taken once: building the catalogue compiles its patterns.
    static const QString codes = [] {
        const EntityPatterns catalogue;
        const QString& rea = catalogue.find(TYPE_NUMERO_REA)->pattern;
        const qsizetype from = rea.indexOf(QStringLiteral("(?:")) + 3;
        return rea.mid(from, rea.indexOf(QStringLiteral(")-")) - from);
    }();
    return codes;
}

QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options = {})
{
    return compile_extended_pattern(pattern, options);
}

}  // namespace

ExtendedDetection::ExtendedDetection(const NameWords& words)
    // "+39" or "0039" wherever it stands, then a landline (0 and the area
    // code, perhaps in brackets) or a mobile number (3 and two digits), the
    // digits grouped by single spaces, full stops or hyphens. Lengths are
    // checked afterwards.
    : telephone_(compiled(QStringLiteral(R"((?<![\w+/.,\-])(?:(?:\+|00)39[\s.]*)?)"
                                         R"((?:\(0\d{1,3}\)[\s.]*\d(?:[\s.\-]?\d){4,7})"
                                         R"(|0[1-9]\d{0,2}\s?/\s?\d(?:[\s.]?\d){4,7})"
                                         R"(|0[1-9]\d{0,2}(?:[\s.\-]?\d){4,8})"
                                         R"(|3\d{2}(?:[\s.\-]?\d){6,7}))"
                                         R"((?![\w])(?![.,]\d))")))
    , iban_start_(compiled(QStringLiteral(R"(\b([A-Z]{2})[\s\-]?(\d{2})(?=[\s\-]?[A-Z0-9]))")))
    , web_(compiled(QStringLiteral(R"((?<![\w@./:])www\.(?:[\w\-]+\.)+[A-Za-z]{2,6}\b(?:/[\w\-()@:%+.~#?&/=]*)?)"),
                    CASELESS))
    , rea_(compiled(
          QStringLiteral(R"(\b(?:(?:%1)\s*[\-–]\s+\d{5,7}|(?:%1)\s+[\-–]\s*\d{5,7})"
                         R"(|(?:R\.\s?E\.\s?A\.|REA)\s*(?:n\.?\s*|nr\.?\s*)?(?:(?:%1)\s*[\-–]?\s*)?\d{5,7})\b)")
              .arg(province_codes())))
    , birth_date_(
          compiled(QStringLiteral(R"(\b(?:nat[oa]\s+(?:(?:a|in)\s+[^\n,;:]{1,40}?\s+)?il|data\s+di\s+nascita\s*:?)\s+)"
                                  R"((\d{1,2}[./\-]\d{1,2}[./\-]\d{2,4}|\d{1,2}\s+(?:%1)\s+\d{4}))")
                       .arg(MONTHS),
                   CASELESS))
    , written_date_(compiled(
          QStringLiteral(R"(\b(?:primo|uno|due|tre|quattro|cinque|sei|sette|otto|nove|dieci|undici|dodici|tredici|)"
                         R"(quattordici|quindici|sedici|diciassette|diciotto|diciannove|venti|ventuno|ventidue|)"
                         R"(ventitr[eé]|ventiquattro|venticinque|ventisei|ventisette|ventotto|ventinove|trenta|)"
                         R"(trentuno)\s+(?:\(\d{1,2}\)\s+)?(?:del\s+mese\s+di\s+)?(?:%1)\s+)"
                         R"((?:dell['’]\s*anno\s+)?(?:duemila\w*|millenovecento\w*)(?:\s+\(\d{4}\))?)")
              .arg(MONTHS),
          CASELESS))
    , thousands_(compiled(QStringLiteral(R"(^\d{1,3}(?:\.\d{3})+$)")))
    , numeric_date_(compiled(QStringLiteral(R"(^\d{1,2}[./\-]\d{1,2}[./\-]\d{2,4}$)")))
    , cap_cue_(compiled(QStringLiteral(R"((?:\bCAP|C\.A\.P\.)\s*[:.]?\s*$)"), CASELESS))
    , town_after_(compiled(QStringLiteral(R"(^[ \t\-–]*([A-ZÀ-Ý])[\wÀ-ÿ'’]+)")))
    , street_before_(
          compiled(QStringLiteral(R"(\b(?:via|viale|v\.le|piazza|piazzale|p\.zza|corso|c\.so|largo|vicolo|strada|)"
                                  R"(localit[aà]|loc\.|contrada|c\.da|borgo|frazione|fraz\.)\s[^.;\n]{1,50}?)"
                                  R"(\d{1,4}(?:\s?/\s?[A-Za-z0-9]{1,2}|[A-Za-z])?\s*[,\-–]?\s*$)"),
                   CASELESS))
    , identifier_cue_(compiled(QStringLiteral(R"((?:\bc\.\s?f\.|\bcf\b|cod\.\s?fisc|codice\s+fiscale|\bp\.\s?i\.|)"
                                              R"(p\.\s?iva|\bpiva\b|partita\s+iva|\biban\b|\bvat\b)[^\n]{0,30}$)"),
                               CASELESS))
    // A street word, up to six words of its name (capitalised, numbers,
    // or the particles of street names), and the house number.
    , address_(compiled(QStringLiteral(
          R"(\b(?i:via|viale|v\.le|piazza|piazzale|p\.zza|corso|c\.so|largo|vicolo|vico|strada|contrada|c\.da|)"
          R"(borgo|localit[aà]|loc\.|lungomare|lungotevere|salita|galleria|traversa)\s+)"
          R"((?:(?:[A-ZÀ-Ý0-9][\wÀ-ÿ'’.\-]*|d[aei]|dal|del|della|delle|dello|dei|degli|d['’]|san|santa|santo)\s+){0,6}?)"
          R"([A-ZÀ-Ý0-9][\wÀ-ÿ'’.\-]*,?\s*(?:(?i:n\.|nr\.|civ\.|n°)\s*)?\d{1,4}(?:\s?/\s?[A-Za-z0-9]{1,2}|[A-Za-z](?!\w))?)")))
    // Omocodia turns the digits of a tax code into letters (L to V); the
    // base pattern takes digits only. The check character decides.
    , tax_code_(
          compiled(QStringLiteral(R"(\b[A-Z]{6}[0-9LMNP-V]{2}[A-EHLMPR-T][0-9LMNP-V]{2}[A-Z][0-9LMNP-V]{3}[A-Z]\b)")))
    , repertorio_(compiled(QStringLiteral(R"(\b(?:repertorio|rep\.)\s*(?:n\.?|nr\.?|n°|num\.)?\s*)"
                                          R"((\d{1,3}(?:\.\d{3})+|\d{1,7})(?![\d/]))"),
                           CASELESS))
    // A site without "www." or a scheme: a name and a common ending.
    , domain_(compiled(
          QStringLiteral(
              R"((?<![\w@./:\-])[a-z0-9][a-z0-9\-]{2,62}\.(?:it|com|eu|net|org|info|biz|studio|legal)\b(?![.@\-]?\w))"),
          CASELESS))
    // Pages with a date-of-birth column or label.
    , birth_column_(compiled(QStringLiteral(R"(\b(?:data\s+(?:di\s+)?nascita|nat[oa]\s+il|d\.\s?n\.)\b)"), CASELESS))
    , any_date_(compiled(
          QStringLiteral(R"((?<![\d/.])(\d{1,2})(?:[./\-](\d{1,2})[./\-]|\s+(%1)\s+)(\d{4})(?![\d/.]))").arg(MONTHS),
          CASELESS))
    , bic_(compiled(QStringLiteral(R"(^[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?$)")))
    , bic_cue_(compiled(QStringLiteral(R"(\b(?:BIC|SWIFT)\b[^\n]{0,20}$)"), CASELESS))
    // Public bodies and authorities: not anyone's personal data.
    , public_body_(compiled(
          QStringLiteral("^") + alternatives(words.lists ? words.lists->public_bodies : QStringList()), CASELESS))
    , place_before_(compiled(QStringLiteral(R"((?:\b(?:di|a|in|da|ad|per|presso)|\b\d{5}\s*[\-–]?)\s+$)"), CASELESS))
    , place_after_(compiled(QStringLiteral(R"(^(?:\s*\(\s*[A-Z]{2}\s*\)|\s*,\s*(?:l[iì]\s+)?\d))")))
    , municipalities_(words.municipalities)
    , ordinary_words_(words.ordinary)
    , lists_(words.lists)
    , people_(words)
    , companies_(words)
{
}

std::vector<ExtendedFind> ExtendedDetection::find(const QString& text,
                                                  const std::function<bool(const QString&)>& enabled,
                                                  const TextBreaks& breaks, bool read_by_ocr) const
{
    std::vector<ExtendedFind> out;
    if (enabled(TYPE_TELEFONO))
        find_telephones(text, out);
    if (enabled(TYPE_IBAN))
        find_ibans(text, out);
    if (enabled(TYPE_SITO_WEB))
        find_by(web_, 0, TYPE_SITO_WEB, text, out);
    if (enabled(TYPE_NUMERO_REA))
        find_by(rea_, 0, TYPE_NUMERO_REA, text, out);
    if (enabled(TYPE_DATA_NASCITA))
        find_by(birth_date_, 1, TYPE_DATA_NASCITA, text, out);
    if (enabled(TYPE_DATA_IL_GIORNO))
        find_by(written_date_, 0, TYPE_DATA_IL_GIORNO, text, out);
    if (enabled(TYPE_INDIRIZZO))
        find_by(address_, 0, TYPE_INDIRIZZO, text, out);
    if (enabled(TYPE_CODICE_FISCALE))
        find_tax_codes(text, out);
    find_grouped_identifiers(text, enabled, out);
    if (enabled(TYPE_NUMERO_REPERTORIO))
        find_by(repertorio_, 1, TYPE_NUMERO_REPERTORIO, text, out);
    if (enabled(TYPE_SITO_WEB))
        find_by(domain_, 0, TYPE_SITO_WEB, text, out);
    // On a page read by OCR, also the tax codes the engine misread, as
    // corrected: their birth dates count too.
    QStringList corrected_codes;
    if (read_by_ocr) {
        const auto with_codes = [&enabled](const QString& type) {
            return type == TYPE_CODICE_FISCALE || enabled(type);
        };
        for (const OcrIdentifier& found : find_ocr_identifiers(text, with_codes)) {
            if (found.type == TYPE_CODICE_FISCALE)
                corrected_codes << found.reading;
            if (enabled(found.type))
                out.push_back({found.type, found.start, found.end});
        }
    }
    if (enabled(TYPE_DATA_NASCITA))
        find_birth_dates_in_columns(text, corrected_codes, out);
    if (enabled(TYPE_AZIENDA))
        for (const NameSpan& span : companies_.find(text, breaks))
            out.push_back({TYPE_AZIENDA, span.start, span.end});
    if (enabled(TYPE_PERSONA)) {
        // A name inside an address ("Via Giuseppe Verdi 3") or a company's
        // name ("Studio Associato Rossi & Bianchi") is covered by it.
        const auto within = [&out](const NameSpan& span) {
            return std::any_of(out.begin(), out.end(), [&span](const ExtendedFind& f) {
                return (f.type == TYPE_INDIRIZZO || f.type == TYPE_AZIENDA) && f.start <= span.start &&
                       f.end >= span.end;
            });
        };
        std::vector<ExtendedFind> people;
        for (const NameSpan& span : people_.find(text, breaks))
            if (!within(span))
                people.push_back({TYPE_PERSONA, span.start, span.end});
        out.insert(out.end(), people.begin(), people.end());
    }
    // Digits in groups that a check confirms as a VAT number or an IBAN are
    // not a telephone number too.
    std::vector<ExtendedFind> grouped;
    std::copy_if(out.begin(), out.end(), std::back_inserter(grouped), [](const ExtendedFind& f) { return f.grouped; });
    if (!grouped.empty())
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&grouped](const ExtendedFind& f) {
                                     return f.type == TYPE_TELEFONO &&
                                            std::any_of(grouped.begin(), grouped.end(), [&f](const ExtendedFind& g) {
                                                return g.start < f.end && g.end > f.start;
                                            });
                                 }),
                  out.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const ExtendedFind& a, const ExtendedFind& b) { return a.start < b.start; });
    return out;
}

void ExtendedDetection::find_by(const QRegularExpression& pattern, int group, const QString& type, const QString& text,
                                std::vector<ExtendedFind>& out) const
{
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        qsizetype end = match.capturedEnd(group);
        // A sentence's full stop or comma after an address is not part of it.
        while (end > match.capturedStart(group) && QStringLiteral(".,;:)").contains(text.at(end - 1)))
            --end;
        out.push_back({type, match.capturedStart(group), end});
    }
}

void ExtendedDetection::find_tax_codes(const QString& text, std::vector<ExtendedFind>& out) const
{
    QRegularExpressionMatchIterator matches = tax_code_.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (valid_codice_fiscale(match.captured(0)))
            out.push_back({TYPE_CODICE_FISCALE, match.capturedStart(0), match.capturedEnd(0)});
    }
}

void ExtendedDetection::find_grouped_identifiers(const QString& text,
                                                 const std::function<bool(const QString&)>& enabled,
                                                 std::vector<ExtendedFind>& out) const
{
    const bool tax_codes = enabled(TYPE_CODICE_FISCALE);
    const bool vat = enabled(TYPE_PARTITA_IVA);
    const bool ibans = enabled(TYPE_IBAN);
    if (!tax_codes && !vat && !ibans)
        return;
    // The groups: runs of capitals and digits standing apart from other
    // letters and digits.
    struct Group {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Group> groups;
    for (qsizetype at = 0; at < text.size();) {
        if (!text.at(at).isLetterOrNumber()) {
            ++at;
            continue;
        }
        qsizetype end = at;
        bool plain = true;
        for (; end < text.size() && text.at(end).isLetterOrNumber(); ++end) {
            const QChar c = text.at(end);
            plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
        }
        if (plain)
            groups.push_back({at, end});
        else
            groups.push_back({at, at});  // stops any value running through it
        at = end;
    }
    // Between two groups of one value: white space (a line end too), or one
    // hyphen, maybe the one that breaks the value at a line end.
    const auto apart = [&text](const Group& a, const Group& b) {
        if (a.start == a.end || b.start == b.end || b.start == a.end)
            return false;
        int hyphens = 0;
        for (qsizetype at = a.end; at < b.start; ++at) {
            const QChar c = text.at(at);
            if (c == u'-' || c == QChar(0x2010) || c == QChar(0xAD))
                ++hyphens;
            else if (!c.isSpace())
                return false;
        }
        return hyphens <= 1;
    };
    const auto single = [](const Group& g) { return g.end - g.start == 1; };
    constexpr qsizetype LONGEST = 34;  // an IBAN's longest
    for (size_t i = 0; i < groups.size(); ++i) {
        QString joined = text.mid(groups[i].start, groups[i].end - groups[i].start);
        bool all_single = single(groups[i]);
        for (size_t j = i + 1; j < groups.size() && apart(groups[j - 1], groups[j]); ++j) {
            joined += QStringView(text).mid(groups[j].start, groups[j].end - groups[j].start);
            all_single = all_single && single(groups[j]);
            if (joined.size() > LONGEST)
                break;
            QString type;
            // A code with every digit made a letter is a heading in capitals.
            if (tax_codes && joined.size() == 16 && valid_codice_fiscale(joined) &&
                tax_code_.match(joined).hasMatch() &&
                std::any_of(joined.begin(), joined.end(), [](QChar c) { return c.isDigit(); })) {
                type = TYPE_CODICE_FISCALE;
            } else if (ibans && joined.size() >= 15 && iban_length(joined.left(2)) == joined.size() &&
                       valid_iban(joined)) {
                type = TYPE_IBAN;
            } else if (vat && joined.size() == 11 && valid_partita_iva(joined)) {
                // A tenth of all digit groups pass the check: only after
                // its label, or as eleven spaced digits and no more.
                const QString before =
                    text.mid(std::max<qsizetype>(0, groups[i].start - 40), std::min<qsizetype>(groups[i].start, 40));
                const bool alone = all_single && !(i > 0 && single(groups[i - 1]) && apart(groups[i - 1], groups[i])) &&
                                   !(j + 1 < groups.size() && single(groups[j + 1]) && apart(groups[j], groups[j + 1]));
                if (identifier_cue_.match(before).hasMatch() || alone)
                    type = TYPE_PARTITA_IVA;
            }
            if (type.isEmpty())
                continue;
            out.push_back({type, groups[i].start, groups[j].end, true});
            i = j;
            break;
        }
    }
}

namespace {

// The day, month and two-digit year a tax code carries, or nothing. The
// digits may be letters (omocodia); women's days have 40 added.
std::optional<std::tuple<int, int, int>> birth_in_tax_code(QStringView code)
{
    static const QString OMOCODIA = QStringLiteral("LMNPQRSTUV");
    static const QString MONTHS_CODE = QStringLiteral("ABCDEHLMPRST");
    const auto digit = [](QChar c) {
        if (c.isDigit())
            return c.digitValue();
        return int(OMOCODIA.indexOf(c.toUpper()));
    };
    if (code.size() != 16)
        return std::nullopt;
    const int y1 = digit(code[6]);
    const int y2 = digit(code[7]);
    const int d1 = digit(code[9]);
    const int d2 = digit(code[10]);
    const int month = int(MONTHS_CODE.indexOf(code[8].toUpper())) + 1;
    if (y1 < 0 || y2 < 0 || d1 < 0 || d2 < 0 || month < 1)
        return std::nullopt;
    int day = d1 * 10 + d2;
    if (day > 40)
        day -= 40;
    return std::make_tuple(day, month, y1 * 10 + y2);
}

}  // namespace

void ExtendedDetection::find_birth_dates_in_columns(const QString& text, const QStringList& more_codes,
                                                    std::vector<ExtendedFind>& out) const
{
    // A date is someone's birth date when a tax code on the page carries
    // it, or when the page speaks of dates of birth and the date is at
    // least fourteen years back: letters, hearings and bank transfers carry
    // recent dates.
    std::set<std::tuple<int, int, int>> births;
    QRegularExpressionMatchIterator codes = tax_code_.globalMatch(text);
    while (codes.hasNext()) {
        const QRegularExpressionMatch code = codes.next();
        if (!valid_codice_fiscale(code.captured(0)))
            continue;
        if (const auto birth = birth_in_tax_code(code.capturedView(0)))
            births.insert(*birth);
    }
    for (const QString& code : more_codes)
        if (const auto birth = birth_in_tax_code(code))
            births.insert(*birth);
    const bool column = birth_column_.match(text).hasMatch();
    if (births.empty() && !column)
        return;
    const int last_year = QDate::currentDate().year() - 14;
    QRegularExpressionMatchIterator matches = any_date_.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const bool numeric = match.capturedLength(2) > 0;
        const int month =
            numeric ? match.captured(2).toInt() : int(MONTHS.split(u'|').indexOf(match.captured(3).toLower())) + 1;
        const int day = match.captured(1).toInt();
        const int year = match.captured(4).toInt();
        if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900)
            continue;
        const bool carried = births.count({day, month, year % 100}) > 0;
        if (!carried && !(column && year <= last_year && numeric))
            continue;
        out.push_back({TYPE_DATA_NASCITA, match.capturedStart(0), match.capturedEnd(0)});
    }
}

void ExtendedDetection::find_telephones(const QString& text, std::vector<ExtendedFind>& out) const
{
    QRegularExpressionMatchIterator matches = telephone_.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QStringView value = match.capturedView(0);
        // Amounts ("300.000.000") and dates ("02.08.1955") have the shape too.
        if (thousands_.match(value).hasMatch() || numeric_date_.match(value).hasMatch())
            continue;
        const QStringView trimmed = value.trimmed();
        // The number without its country prefix: landlines have 6 to 11
        // digits, mobile numbers 9 or 10.
        QString national;
        for (const QChar c : value)
            if (c.isDigit())
                national += c;
        if (trimmed.startsWith(u'+'))
            national = national.mid(2);
        else if (trimmed.startsWith(QStringLiteral("0039")))
            national = national.mid(4);
        const auto digits = national.size();
        // Eleven digits in one block are a VAT number or a transfer code.
        if (digits == 11 && value.trimmed().size() == 11)
            continue;
        const bool mobile = national.startsWith(u'3');
        if (mobile ? (digits < 9 || digits > 10) : (digits < 6 || digits > 11))
            continue;
        out.push_back({TYPE_TELEFONO, match.capturedStart(0), match.capturedEnd(0)});
    }
}

void ExtendedDetection::find_ibans(const QString& text, std::vector<ExtendedFind>& out) const
{
    QRegularExpressionMatchIterator starts = iban_start_.globalMatch(text);
    qsizetype resume = 0;
    while (starts.hasNext()) {
        const QRegularExpressionMatch start = starts.next();
        if (start.capturedStart(0) < resume)
            continue;
        const int length = iban_length(start.captured(1));
        if (length == 0)
            continue;
        // The rest of the code: letters and digits, single separators between
        // them, until the country's length is reached.
        int count = 4;
        qsizetype at = start.capturedEnd(0);
        qsizetype end = at;
        while (at < text.size() && count < length) {
            const QChar c = text.at(at);
            if ((c >= u'A' && c <= u'Z') || c.isDigit()) {
                ++count;
                end = ++at;
            } else if ((c.isSpace() || c == u'-') && at + 1 < text.size() && !text.at(at + 1).isSpace()) {
                ++at;
            } else {
                break;
            }
        }
        if (count != length || (end < text.size() && text.at(end).isLetterOrNumber()))
            continue;
        const QString value = text.mid(start.capturedStart(0), end - start.capturedStart(0));
        if (!valid_iban(value))
            continue;
        out.push_back({TYPE_IBAN, start.capturedStart(0), end});
        resume = end;
    }
}

bool ExtendedDetection::only_a_place(const QString& word, const QString& text) const
{
    if (!municipalities_ || municipalities_->isEmpty() || word.isEmpty())
        return false;
    static const QRegularExpression word_before(QStringLiteral(R"((\p{L}[\p{L}'’]*)\s+$)"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression word_after(QStringLiteral(R"(^\s+(\p{L}[\p{L}'’]*))"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const auto key = [](const QString& name) { return name_key(name); };
    int places = 0;
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + word.size())) {
        const qsizetype end = at + word.size();
        const bool whole = (at == 0 || !text.at(at - 1).isLetterOrNumber()) &&
                           (end >= text.size() || !text.at(end).isLetterOrNumber());
        if (!whole)
            continue;
        // The town this word names: itself, or with the word before or after
        // it ("Reggio Emilia", "San Donato Milanese").
        std::vector<std::pair<qsizetype, qsizetype>> towns;
        if (municipalities_->contains(key(word)))
            towns.emplace_back(at, end);
        const QRegularExpressionMatch before =
            word_before.match(text.mid(std::max<qsizetype>(0, at - 30), std::min<qsizetype>(at, 30)));
        const QRegularExpressionMatch after = word_after.match(text.mid(end, 30));
        if (before.hasMatch()) {
            const qsizetype from = at - (before.capturedLength(0));
            if (municipalities_->contains(key(before.captured(1) + u' ' + word)))
                towns.emplace_back(from, end);
        }
        if (after.hasMatch()) {
            const qsizetype to = end + after.capturedEnd(1);
            if (municipalities_->contains(key(word + u' ' + after.captured(1))))
                towns.emplace_back(at, to);
            if (before.hasMatch() &&
                municipalities_->contains(key(before.captured(1) + u' ' + word + u' ' + after.captured(1))))
                towns.emplace_back(at - before.capturedLength(0), to);
        }
        const bool place = std::any_of(towns.begin(), towns.end(), [&](const auto& town) {
            const QString ahead =
                text.mid(std::max<qsizetype>(0, town.first - 30), std::min<qsizetype>(town.first, 30));
            return place_before_.match(ahead).hasMatch() || place_after_.match(text.mid(town.second, 20)).hasMatch();
        });
        if (!place)
            return false;
        ++places;
    }
    return places > 0;
}

bool ExtendedDetection::never_a_name(const QString& key) const
{
    return lists_ && lists_->never_names.contains(key);
}

bool ExtendedDetection::town_follows(const QString& after) const
{
    const QRegularExpressionMatch town = town_after_.match(after);
    if (!town.hasMatch())
        return false;
    // With the list of towns, a town it names, in one to three words, or a
    // word before a province in brackets ("Sesto (MI)").
    if (!municipalities_ || municipalities_->isEmpty())
        return true;
    static const QRegularExpression province(QStringLiteral(R"(^\s*\(\s*[A-Z]{2}\s*\))"));
    QString name;
    qsizetype at = town.capturedStart(1);
    static const QRegularExpression next_word(QStringLiteral(R"(\G\s*([\p{L}'’]+))"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (int words = 0; words < 3; ++words) {
        const QRegularExpressionMatch word = next_word.match(after, at);
        if (!word.hasMatch())
            break;
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + word.captured(1);
        at = word.capturedEnd(0);
        if (municipalities_->contains(name_key(name)) || province.match(after.mid(at)).hasMatch())
            return true;
    }
    return false;
}

Verdict ExtendedDetection::judge(const QString& type, const QString& text, qsizetype start, qsizetype end) const
{
    if (start >= end)
        return Verdict::Keep;
    const QString value = text.mid(start, end - start);
    const QString before = text.mid(std::max<qsizetype>(0, start - 40), std::min<qsizetype>(start, 40));
    const auto has_cue = [&] { return identifier_cue_.match(before).hasMatch(); };
    if (type == TYPE_CODICE_FISCALE)
        return valid_codice_fiscale(value) || has_cue() ? Verdict::Keep : Verdict::Unticked;
    if (type == TYPE_PARTITA_IVA)
        return valid_partita_iva(value) || has_cue() ? Verdict::Keep : Verdict::Unticked;
    if (type == TYPE_IBAN)
        return valid_iban(value) || has_cue() ? Verdict::Keep : Verdict::Unticked;
    if (type == TYPE_NOME_PROPRIO) {
        const QString key = word_list_file::full_lower(value);
        if ((ordinary_words_ && ordinary_words_->contains(key)) || is_common_term(key))
            return Verdict::Drop;
        // A bank's BIC ("BCITITMM", "PASCITMMXXX"): after its label, or an
        // Italian one by its shape.
        if (bic_.match(value).hasMatch() &&
            (bic_cue_.match(before).hasMatch() || value.mid(4, 2) == QLatin1String("IT")))
            return Verdict::Drop;
    }
    if (type == TYPE_AZIENDA_DIZIONARIO && public_body_.match(value).hasMatch())
        return Verdict::Drop;
    if (type == TYPE_TELEFONO) {
        // Eleven digits in one block are a VAT number or a transfer code.
        static const QRegularExpression block(QStringLiteral(R"(^\d{11}$)"));
        if (block.match(value).hasMatch())
            return valid_partita_iva(value) ? Verdict::Drop : Verdict::Unticked;
    }
    if (type == TYPE_CAP) {
        // In an address: after "CAP", before a town ("20121 Milano"), or
        // right after a street and its house number. A number after
        // "n." is a count ("Raccolta n. 28224").
        if (cap_cue_.match(before).hasMatch())
            return Verdict::Keep;
        static const QRegularExpression numbered(QStringLiteral(R"((?:\bn\.|n°|\bnr\.?|\bnum\.)\s*$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        if (numbered.match(before).hasMatch())
            return Verdict::Drop;
        if (town_follows(text.mid(end, 40)) ||
            street_before_.match(text.mid(std::max<qsizetype>(0, start - 70), std::min<qsizetype>(start, 70)))
                .hasMatch())
            return Verdict::Keep;
        return Verdict::Drop;
    }
    return Verdict::Keep;
}

}  // namespace celanto

/*
 * Holds the regular expressions for detection as one static table and turns them into compiled
 * QRegularExpression objects. EntityPatterns walks the table once when constructed and compiles
 * each row through compile_entity_pattern, which first passes the text through to_pcre2. The row
 * order carries over to the compiled entries, to types() and to pattern_types(). Two further
 * patterns stand outside the table; each is compiled on first call and then shared.
 */
#include "detection/entity_patterns.h"

#include <QDebug>

namespace celanto {

namespace {

// Unicode's White_Space characters. PCRE2's \s also takes U+180E, which has
// not been white space since Unicode 6.3; white space is what the patterns mean.
const QString WHITE_SPACE_SET = QStringLiteral(
    R"(\x{09}-\x{0D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})");

// Replaces every \s, inside or outside a character class, by the set above.
// Other escapes are copied untouched. The catalogue has no class whose first
// member is "]", so a "]" always closes the class it is in.
QString to_pcre2(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() * 2);
    // Tells whether the set may go in bare or needs brackets of its own.
    bool in_class = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // An escape is consumed as a pair, so \[ and \] never change in_class, and an escaped
        // backslash followed by s is not taken for \s. A lone backslash at the very end falls
        // through and is copied.
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            ++i;
            if (next == u's') {
                // [\s.-] becomes one class holding the set, the dot and the hyphen; \s* outside a
                // class becomes [set]*, where the brackets make the quantifier apply to the whole
                // set.
                out += in_class ? WHITE_SPACE_SET : u'[' + WHITE_SPACE_SET + u']';
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (c == u'[' && !in_class)
            in_class = true;
        else if (c == u']' && in_class)
            in_class = false;
        out += c;
    }
    return out;
}

struct CatalogueEntry {
    const QString& type;
    const char* pattern;  // UTF-8
    bool case_insensitive;
};

// Where a pattern has a capturing group, group 1 is the value without its lead-in: "repertorio n.
// 1234" captures 1234. In the second docket form the longer abbreviations must stay before the
// shorter, or "N. 12/2024 R.G.N.R." would end at "R.G.". Two rows can match the same text:
// 01234567890 fits both the eleven digits and the telephone pattern.
const CatalogueEntry CATALOGUE[] = {
    {TYPE_CODICE_FISCALE,
     R"re(\b(?:[A-Z]{6}\s*\d{2}\s*[A-Z]\s*\d{2}\s*[A-Z]\s*\d{3}\s*[A-Z]|[A-Z]{3}\s+[A-Z]{3}\s+\d{2}[A-Z]\d{2}\s+[A-Z]\d{3}[A-Z])\b)re",
     true},
    {TYPE_PARTITA_IVA, R"re(\b\d{11}\b)re", false},
    {TYPE_EMAIL, R"re(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)re", true},
    {TYPE_TELEFONO, R"re(\b(?:\+39\s?)?(?:3\d{2}|0\d{1,3})[\s.-]?\d{6,7}\b)re", false},
    {TYPE_SITO_WEB, R"re(https?://(?:www\.)?[-\w@:%._+~#=]{1,256}\.[A-Za-z]{2,6}\b[-\w()@:%_+.~#?&/=]*)re", true},
    {TYPE_NUMERO_RUOLO,
     R"re((?:(?:(?:Num\.|N\.|NR\.)\s+)?(?:R\.G\.N\.R\.|R\.G\.|RGNR|RG)\s+(?:(?:N\.|NR\.)\s+)?\d{1,6}/\d{2,4}|(?:N\.|Num\.)\s+\d{1,6}/\d{2,4}\s+(?:R\.G\.N\.R\.|R\.G\.|RGNR|RG)\.?))re",
     true},
    {TYPE_NUMERO_REA,
     R"re(\b(?:AG|AL|AN|AO|AR|AP|AT|AV|BA|BT|BL|BN|BG|BI|BO|BZ|BS|BR|CA|CL|CB|CE|CT|CZ|CH|CO|CS|CR|KR|CN|EN|FM|FE|FI|FG|FC|FR|GE|GO|GR|IM|IS|SP|AQ|LT|LE|LC|LI|LO|LU|MC|MN|MS|MT|ME|MI|MO|MB|NA|NO|NU|OR|PD|PA|PR|PV|PG|PU|PE|PC|PI|PT|PN|PZ|PO|RG|RA|RC|RE|RI|RN|RM|RO|SA|SS|SV|SI|SR|SO|TA|TE|TR|TO|TP|TN|TV|TS|UD|VA|VE|VB|VC|VR|VV|VI|VT)-\d{6}\b)re",
     false},
    {TYPE_IBAN, R"re(\b[A-Z]{2}[\s\-]?\d{2}(?:[\s\-]?[A-Z0-9]{4}){2,7}(?:[\s\-]?[A-Z0-9]{1,4})?\b)re", false},
    {TYPE_CAP, R"re(\b\d{5}\b)re", false},
    {TYPE_NUMERO_REPERTORIO, R"re((?:repertorio\s*(?:n\.)?\s*)(\d{1,5})\b)re", true},
    {TYPE_DATA_IL_GIORNO,
     R"re((?:il\s+giorno\s+)(\d{1,2}\s+(?:gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|novembre|dicembre)\s+\d{4}))re",
     true},
    {TYPE_NOME_PROPRIO,
     R"re(\b(?:[A-ZÀ-ÖØ-Ý][a-zà-öø-ÿ]{3,}(?:[''\-][A-ZÀ-ÖØ-Ý]?[a-zà-öø-ÿ]+)?|[A-ZÀ-ÖØ-Ý]{6,}(?:[''\-][A-ZÀ-ÖØ-Ý]+)?)\b)re",
     false},
};

}  // namespace

// Always returns an object: an invalid pattern is logged, and the result then matches nothing.
QRegularExpression compile_entity_pattern(const QString& pattern, bool case_insensitive)
{
    QRegularExpression::PatternOptions options =
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption;
    if (case_insensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression regex(to_pcre2(pattern), options);
    if (!regex.isValid()) {
        // The offset counts in the rewritten text, so each \s before the error moves it away from
        // the place in the catalogue.
        qCritical().noquote() << QStringLiteral("Espressione regolare non valida (%1) alla posizione %2")
                                     .arg(regex.errorString())
                                     .arg(regex.patternErrorOffset());
    }
    // Spends the preparation time here instead of during later matches.
    regex.optimize();
    return regex;
}

EntityPatterns::EntityPatterns()
{
    for (const CatalogueEntry& entry : CATALOGUE) {
        // The name pattern contains accented letter ranges, which are read correctly only if the
        // bytes are decoded as UTF-8.
        const QString text = QString::fromUtf8(entry.pattern);
        // Keeps the text as catalogued; regex.pattern() returns the rewritten one, so the two
        // differ wherever \s occurs.
        entries_.push_back(
            {entry.type, text, entry.case_insensitive, compile_entity_pattern(text, entry.case_insensitive)});
    }
}

// The pointer leads into entries_ and is good while this object lives; a type without a pattern,
// such as a dictionary's, gives null.
const EntityPattern* EntityPatterns::find(const QString& type) const
{
    for (const EntityPattern& entry : entries_) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

QStringList EntityPatterns::types() const
{
    QStringList list;
    for (const EntityPattern& entry : entries_)
        list << entry.type;
    return list;
}

QStringList dictionary_types()
{
    return entity_type_keys(EntityGroup::Dictionary);
}

// Reads the keys without compiling anything. The Pattern rows of the entity type table have the
// same keys in the same order, so a new pattern needs a row in both.
QStringList pattern_types()
{
    QStringList list;
    for (const CatalogueEntry& entry : CATALOGUE)
        list << entry.type;
    return list;
}

QStringList detection_types()
{
    return pattern_types() + dictionary_types();
}

const QRegularExpression& word_pattern()
{
    static const QRegularExpression regex = compile_entity_pattern(WORD_PATTERN, false);
    return regex;
}

const QRegularExpression& numero_ruolo_number_pattern()
{
    // Takes the bare number out of a longer docket text: "RG 123/2024" gives 123/2024.
    static const QRegularExpression regex = compile_entity_pattern(NUMERO_RUOLO_NUMBER_PATTERN, false);
    return regex;
}

}  // namespace celanto

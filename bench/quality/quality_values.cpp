/*
 * Draws random Italian personal data and harmless look-alikes from one seeded engine. A Person is
 * drawn first and then handed to the methods that spell its name, tax code, e-mail address or
 * birth date, so that those values agree with each other. A planted value comes back as a Value
 * whose words are the parts of its text that identify someone; look-alikes are plain strings or a
 * Value with an empty kind. The methods share the engine's state, so an added, removed or
 * reordered draw changes what is produced after it. Helpers in the unnamed namespace reduce names
 * to code letters, and the check functions work out the closing characters of the codes.
 */
#include "bench/quality/quality_values.h"

#include <QDate>

namespace celanto::quality {

namespace {

// Both halves: names the program's lists carry and names they do not.
const QStringList MALE_NAMES = {
    "Mario",    "Giuseppe", "Luca",        "Marco",    "Andrea", "Francesco", "Alessandro", "Lorenzo",
    "Matteo",   "Davide",   "Emanuele",    "Giovanni", "Paolo",  "Stefano",   "Nicolò",     "Gualtiero",
    "Fiorenzo", "Arnaldo",  "Gesualdo",    "Rocco",    "Ilario", "Gianpiero", "Samuele",    "Ottorino",
    "Xhuljan",  "Guerrino", "Ermenegildo", "Mohamed",  "Ionut",  "Pierluigi", "Ugo",        "Tancredi"};
const QStringList FEMALE_NAMES = {"Sara",       "Laura",  "Giulia",    "Francesca",  "Chiara",     "Anna",
                                  "Maria",      "Elena",  "Valentina", "Martina",    "Noemi",      "Federica",
                                  "Alessia",    "Silvia", "Roberta",   "Brunella",   "Ornella",    "Loredana",
                                  "Rosalba",    "Tecla",  "Zelinda",   "Annunziata", "Oksana",     "Leonilde",
                                  "Aleksandra", "Jiayi",  "Gelsomina", "Nives",      "Teodolinda", "Ida"};
// The pool mixes spaces, accents and both straight and curly apostrophes. letters_only() removes
// them where a code or an e-mail address needs bare letters, while name() and company() keep them.
const QStringList SURNAMES = {
    "Rossi",      "Bianchi",     "Colombo",    "Ferri",      "Conti",       "Ferraro",      "Rinaldi",
    "Esposito",   "Romano",      "Ricci",      "Marino",     "Greco",       "Bruno",        "Gallo",
    "Costa",      "Fontana",     "Moretti",    "Barbieri",   "Lombardi",    "Mazzà",        "De Luca",
    "La Rosa",    "D'Angelo",    "Dell’Acqua", "Di Stefano", "Del Vecchio", "Della Valle",  "Lo Presti",
    "De Santis",  "Dell'Orto",   "Cantù",      "Zanetti",    "Brambilla",   "Scarabottolo", "Sgarbossa",
    "Tumminello", "Quaglierini", "Zuccolotto", "Bortolazzi", "Manfredonia", "Cicciarelli",  "Abbondandolo",
    "Pizzimenti", "Lo Bianco",   "D'Errico",   "Gatti",      "Neri",        "Dell’Olio",    "Di Gregorio",
    "Cavalli",    "Sartori",     "Fumagalli"};

// One row keeps facts that must match: the province, the cadastral code used in tax codes, the
// postcode range and the telephone district. The postcode bounds are ints without their leading
// zeros, which cap() puts back. The prefix is text because its leading zero counts and phone()
// reads its length.
struct Town {
    const char* name;
    const char* province;
    const char* code;
    int cap_low;
    int cap_high;
    const char* prefix;  // telephone district
};
const std::vector<Town> TOWNS = {
    {"Milano", "MI", "F205", 20121, 20162, "02"},   {"Roma", "RM", "H501", 118, 199, "06"},
    {"Palermo", "PA", "G273", 90121, 90151, "091"}, {"Napoli", "NA", "F839", 80121, 80147, "081"},
    {"Torino", "TO", "L219", 10121, 10156, "011"},  {"Bologna", "BO", "A944", 40121, 40141, "051"},
    {"Firenze", "FI", "D612", 50121, 50145, "055"}, {"Parma", "PR", "G337", 43121, 43126, "0521"},
    {"Bari", "BA", "A662", 70121, 70132, "080"},    {"Genova", "GE", "D969", 16121, 16167, "010"},
    {"Brescia", "BS", "B157", 25121, 25136, "030"}, {"Bergamo", "BG", "A794", 24121, 24129, "035"},
    {"Monza", "MB", "F704", 20900, 20900, "039"},   {"Lecce", "LE", "E506", 73100, 73100, "0832"},
    {"Trento", "TN", "L378", 38121, 38123, "0461"}, {"Cagliari", "CA", "B354", 9121, 9134, "070"},
};

// "Via" fills three of the nine places, so about a third of the addresses get it.
const QStringList STREET_TYPES = {"Via", "Via", "Via", "Viale", "Piazza", "Corso", "Largo", "Vicolo", "Piazzale"};
const QStringList STREET_NAMES = {"Giuseppe Garibaldi",
                                  "Roma",
                                  "XX Settembre",
                                  "dei Mille",
                                  "Dante Alighieri",
                                  "Alessandro Manzoni",
                                  "della Repubblica",
                                  "Cavour",
                                  "Vittorio Emanuele II",
                                  "Giacomo Matteotti",
                                  "delle Rose",
                                  "San Francesco",
                                  "Torino",
                                  "Antonio Gramsci",
                                  "dei Tigli",
                                  "Bergognone",
                                  "Carlo Pisacane",
                                  "Solferino",
                                  "Pietro Micca",
                                  "Santa Chiara",
                                  "Umberto I",
                                  "del Lavoro",
                                  "Mazzini",
                                  "Leopardi",
                                  "Montenapoleone"};

const QStringList MONTHS = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                            "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

const QStringList COMPANY_WORDS = {"Costruzioni", "Logistica",   "Servizi",     "Immobiliare",   "Trasporti",
                                   "Impianti",    "Consulting",  "Alimentari",  "Tessile",       "Meccanica",
                                   "Edilizia",    "Informatica", "Commerciale", "Agroalimentare"};
const QStringList COMPANY_NAMES = {"Gamma",       "Alfa",       "Delta",        "Nord Est", "Sole",   "Orizzonte",
                                   "Tecno",       "Euro",       "Adriatica",    "Brianza",  "Aurora", "Fenice",
                                   "Colle Verde", "Valtellina", "Mediterranea", "Lario"};
const QStringList LEGAL_FORMS = {"S.r.l.", "S.p.A.", "S.r.l.s.", "S.n.c.", "S.a.s.",    "s.r.l.",
                                 "srl",    "S.R.L.", "S.P.A.",   "S.s.",   "Soc. Coop."};

// Each letter of from is replaced by the one at the same index in to, so both strings must keep
// the same length and order. The argument is a copy; the caller's string stays as it was.
QString strip_accents(QString s)
{
    const QString from = QStringLiteral("ÀÁÈÉÌÍÒÓÙÚàáèéìíòóùú");
    const QString to = QStringLiteral("AAEEIIOOUUaaeeiioouu");
    for (int i = 0; i < from.size(); ++i)
        s.replace(from[i], to[i]);
    return s;
}

// Accents go first, because the A to Z filter would otherwise drop the whole letter: "Nicolò"
// gives NICOLO, not NICOL. Spaces and apostrophes vanish, so "D'Errico" gives DERRICO.
QString letters_only(const QString& s)
{
    QString out;
    for (QChar c : strip_accents(s).toUpper())
        if (c >= u'A' && c <= u'Z')
            out += c;
    return out;
}

// Knows capitals only; a lower-case vowel would count as a consonant. Its callers pass text from
// letters_only(), which is upper case.
bool vowel(QChar c)
{
    return QStringLiteral("AEIOU").contains(c);
}

// Returns the consonants, a bar and the vowels, each in their original order: ROSSI gives
// "RSS|OI". The bar is there even when one side is empty, so callers can split on it and read
// parts 0 and 1 without a check.
QString split_letters(const QString& letters)
{
    QString out;
    for (QChar c : letters)
        if (!vowel(c))
            out += c;
    const QString consonants = out;
    out.clear();
    for (QChar c : letters)
        if (vowel(c))
            out += c;
    return consonants + QStringLiteral("|") + out;
}

// Takes consonants first, then vowels, then X as filler, and cuts at three: "Rossi" gives RSS,
// "Neri" gives NRE.
QString surname_code(const QString& surname)
{
    const QStringList parts = split_letters(letters_only(surname)).split(u'|');
    return QString(parts[0] + parts[1] + QStringLiteral("XXX")).left(3);
}

// Differs from surname_code() when there are four or more consonants: the first, third and fourth
// are used and the second is skipped. "Francesco" has F, R, N, C, S, C and gives FNC, while
// "Mario" has only two and gives MRA.
QString name_code(const QString& name)
{
    const QStringList parts = split_letters(letters_only(name)).split(u'|');
    if (parts[0].size() >= 4)
        return QString(parts[0][0]) + parts[0][2] + parts[0][3];
    return QString(parts[0] + parts[1] + QStringLiteral("XXX")).left(3);
}

// The result is text because leading zeros are allowed and must survive. It costs one draw per
// digit.
QString digits(ValueFactory& f, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + f.number(0, 9));
    return out;
}

// Groups of four from the left, the last one shorter.
QString in_fours(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); i += 4)
        out += (i ? QStringLiteral(" ") : QString()) + s.mid(i, 4);
    return out;
}

// Splits at anything that is not a letter or digit, so "(02) 12345678" gives "02" and "12345678".
// Runs of separators make no empty entries.
QStringList groups_of(const QString& text)
{
    QStringList out;
    QString current;
    for (QChar c : text) {
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    // The last group has no separator after it to close it, so it is added here.
    if (!current.isEmpty())
        out << current;
    return out;
}

}  // namespace

// Needs digits and capital letters only, since another character would index outside the table. A
// digit and the letter of the same rank share a value, so 3 and D both count as 3. For
// RSSMRA80A01H501 the sum is 98, and 98 % 26 = 20 gives U.
QChar codice_fiscale_check(const QString& first15)
{
    static const int ODD[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    for (int i = 0; i < 15 && i < first15.size(); ++i) {
        const QChar c = first15[i];
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - u'A';
        sum += i % 2 == 0 ? ODD[v] : v;  // positions 1, 3, 5... are the odd ones
    }
    return QChar(u'A' + sum % 26);
}

// Every second digit is doubled, and taking 9 from a two-digit result equals adding its digits.
// For 1234567890 the sum is 47, so the check digit is 3. The string must hold at least ten digits.
int partita_iva_check(const QString& first10)
{
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = first10[i].digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

bool partita_iva_valid(const QString& digits)
{
    // The length is tested first, so the check function and the index 10 are reached only with
    // eleven characters.
    return digits.size() == 11 && partita_iva_check(digits.left(10)) == digits[10].digitValue();
}

// Accepts solid and space-grouped text, but letters must be capitals for the conversion to hold.
// An empty string leaves remainder 0 and is rejected.
bool iban_valid(const QString& iban)
{
    QString compact;
    for (QChar c : iban)
        if (c != u' ')
            compact += c;
    // The country code and check digits move to the end before the number is read.
    const QString moved = compact.mid(4) + compact.left(4);
    int remainder = 0;
    for (QChar c : moved) {
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - u'A' + 10;
        // Letters become two-digit numbers from 10 to 35, hence the shift by 100. Reducing modulo
        // 97 at each step keeps the value small: the largest is 96 * 100 + 35 = 9635, where the
        // full number would overflow an int.
        remainder = (v >= 10 ? remainder * 100 : remainder * 10) + v;
        remainder %= 97;
    }
    return remainder == 1;
}

// The C++ standard fixes the sequence mt19937 gives for a seed, so the raw draws are the same on
// every platform.
ValueFactory::ValueFactory(std::uint32_t seed) : engine_(seed) {}

// Needs low <= high. With high = low - 1 the span is 0 and the modulo divides by zero, so pick()
// must not be given an empty list, for which it would ask for number(0, -1).
int ValueFactory::number(int low, int high)
{
    // Drawn by hand, not with std::uniform_int_distribution, whose results
    // differ between standard libraries.
    const std::uint32_t span = std::uint32_t(high - low + 1);
    return low + int(engine_() % span);
}

// Works in steps of one ten-thousandth: with p = 0.5 the draws 0 to 4999 give true. One draw is
// used whatever p is.
bool ValueFactory::chance(double p)
{
    return double(engine_() % 10000) < p * 10000;
}

Person ValueFactory::person()
{
    Person p;
    p.female = chance(0.5);
    p.first = p.female ? pick(FEMALE_NAMES) : pick(MALE_NAMES);
    p.last = pick(SURNAMES);
    p.birth_year = number(1938, 2001);
    p.birth_month = number(1, 12);
    // Stopping at 28 keeps the date valid in every month, February included.
    p.birth_day = number(1, 28);
    // Name, cadastral code and province come from the same row, so the birthplace agrees with the
    // tax code.
    const Town& town = pick(TOWNS);
    p.birth_town = QString::fromUtf8(town.name);
    p.birth_code = QString::fromLatin1(town.code);
    p.province = QString::fromLatin1(town.province);
    return p;
}

// A negative style draws 0 to 9. Only 1 to 5 have a case, so 0 and 6 to 9 reach the default and
// about half the random names are plain first name and surname. The words follow the order they
// have in the text.
Value ValueFactory::name(const Person& p, int style)
{
    if (style < 0)
        style = number(0, 9);
    const QString first_initial = p.first.left(1) + QStringLiteral(".");
    switch (style) {
    case 1:  // registry order, in capitals
        return {"persona", p.last.toUpper() + " " + p.first.toUpper(), {p.last.toUpper(), p.first.toUpper()}};
    case 2:
        return {"persona", p.last + " " + p.first, {p.last, p.first}};
    case 3:  // initial and surname
        // The initial is left out of words; only the surname counts as identifying here.
        return {"persona", first_initial + " " + p.last, {p.last}};
    case 4: {  // letter-spaced, as on some letterheads
        // Spaces inside a name are dropped, so "De Luca" becomes "D E L U C A". The wider gap of
        // three spaces is then the only sign of where the surname ends.
        const auto spaced = [](const QString& s) {
            QString out;
            for (QChar c : s.toUpper())
                if (c != u' ')
                    out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + c;
            return out;
        };
        const QString last = spaced(p.last);
        const QString first = spaced(p.first);
        return {"persona", last + "   " + first, {last, first}};
    }
    case 5:
        return {"persona", p.first.toUpper() + " " + p.last.toUpper(), {p.first.toUpper(), p.last.toUpper()}};
    default:
        return {"persona", p.first + " " + p.last, {p.first, p.last}};
    }
}

// Layout by index: surname 0-2, name 3-5, year 6-7, month letter 8, day 9-10, town 11-14, check
// 15. Women have 40 added to the day, so a woman born on 9 March 1975 gets 75C49 in the middle.
Value ValueFactory::codice_fiscale(const Person& p, bool omocodia)
{
    static const char MONTH_LETTERS[] = "ABCDEHLMPRST";
    QString code = surname_code(p.last) + name_code(p.first) +
                   QStringLiteral("%1").arg(p.birth_year % 100, 2, 10, QLatin1Char('0')) +
                   QChar(MONTH_LETTERS[p.birth_month - 1]) +
                   QStringLiteral("%1").arg(p.birth_day + (p.female ? 40 : 0), 2, 10, QLatin1Char('0')) + p.birth_code;
    if (omocodia) {
        // The office replaces digits from the right with letters.
        static const int POSITIONS[] = {14, 13, 12, 10, 9, 7, 6};
        // The letter's index is the digit it stands for: 0 is L, 5 is R, 9 is V.
        const QString letters = QStringLiteral("LMNPQRSTUV");
        // At most three replacements are made, so only the town's digits at 14, 13 and 12 change.
        // With two, F205 becomes F2LR.
        const int replaced = number(1, 3);
        for (int i = 0; i < replaced; ++i)
            code[POSITIONS[i]] = letters[code[POSITIONS[i]].digitValue()];
    }
    // Must come after the replacements, because the check letter is computed over the characters
    // as they finally stand.
    code += codice_fiscale_check(code);
    return {"codice_fiscale", code, {code}};
}

// Seven random digits, a three-digit office number padded with zeros, then the check digit. The
// office is 1 to 100 nine times in ten, otherwise 120 or 888.
Value ValueFactory::partita_iva()
{
    QString first = digits(*this, 7);
    const int office = chance(0.9) ? number(1, 100) : (chance(0.5) ? 120 : 888);
    first += QStringLiteral("%1").arg(office, 3, 10, QLatin1Char('0'));
    const QString code = first + QString::number(partita_iva_check(first));
    return {"partita_iva", code, {code}};
}

// The solid form has 27 characters: IT, two check digits, a check letter, five digits of bank,
// five of branch and twelve of account. Both check parts are computed, the letter first because
// the two digits also cover it.
Value ValueFactory::iban(bool grouped)
{
    static const QStringList ABI = {"03069", "02008", "05034", "01030", "03111", "05696", "06230", "03032", "08327"};
    const QString abi = pick(ABI);
    const QString cab = digits(*this, 5);
    QString account =
        chance(0.3) ? QStringLiteral("CC00") + digits(*this, 8) : QStringLiteral("0000") + digits(*this, 8);
    // Replaces the account drawn above, so about 30% end up fully random, 21% start with CC00 and
    // 49% with 0000.
    if (chance(0.3))
        account = digits(*this, 12);
    // Despite its name this can hold letters, when the account starts with CC. The sum below
    // therefore handles both.
    const QString bban_digits = abi + cab + account;
    // The national check letter.
    static const int ODD[36] = {1,  0,  5, 7, 9,  13, 15, 17, 19, 21, 1,  0,  5,  7,  9,  13, 15, 17,
                                19, 21, 2, 4, 18, 20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    for (int i = 0; i < bban_digits.size(); ++i) {
        const QChar c = bban_digits[i];
        const int v = c.isDigit() ? c.digitValue() : c.unicode() - u'A';
        // The table lists the ten digits first and then the letters, so a letter is looked up 10
        // places on, while its plain value v still starts at 0. The two Cs of a CC00 account sit
        // at indexes 10 and 11 and add ODD[12] = 5 and 2.
        const int odd_index = c.isDigit() ? c.digitValue() : 10 + (c.unicode() - u'A');
        sum += i % 2 == 0 ? ODD[odd_index] : v;
    }
    const QString bban = QString(QChar(u'A' + sum % 26)) + bban_digits;
    QString check = QStringLiteral("00");
    // The check digits end the rearranged number, so raising k by one raises the remainder by one.
    // Some k below 97 therefore gives remainder 1, and the loop leaves through the break.
    for (int k = 0; k < 100; ++k) {
        check = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        if (iban_valid(QStringLiteral("IT") + check + bban))
            break;
    }
    const QString solid = QStringLiteral("IT") + check + bban;
    if (!grouped)
        return {"iban", solid, {solid}};
    const QString text = in_fours(solid);
    // Each group counts as a word of its own: six groups of four and a last one of three.
    return {"iban", text, text.split(u' ')};
}

Value ValueFactory::mobile()
{
    const QString prefix = QString::number(number(320, 393));
    const QString rest = digits(*this, 7);
    return {"telefono", prefix + " " + rest, {prefix, rest}};
}

// A mobile and a landline number are both drawn before the style is looked at, though the text
// uses just one of them.
Value ValueFactory::phone(int style)
{
    if (style < 0)
        style = number(0, 11);
    const QString mobile_prefix = QString::number(number(320, 393));
    const QString m = digits(*this, 7);
    const Town& town = pick(TOWNS);
    const QString area = QString::fromLatin1(town.prefix);
    // The landline length makes up for the prefix, so both together have ten digits: 02 takes 8,
    // 091 takes 7, 0521 takes 6.
    const QString land = digits(*this, area.size() == 2 ? 8 : (area.size() == 3 ? 7 : 6));
    QString text;
    switch (style) {
    case 0:
        text = mobile_prefix + " " + m.left(3) + " " + m.mid(3);
        break;
    case 1:
        text = area + " " + land.left(3) + " " + land.mid(3);
        break;
    case 2:
        text = "(" + area + ") " + land;
        break;
    case 3:
        text = "+39 " + area + " " + land;
        break;
    case 4:
        text = "+39" + mobile_prefix + m;
        // Returns early because +39 is glued to the number here: groups_of() would take the
        // country code and the number as one word.
        return {"telefono", text, {mobile_prefix + m}};
    case 5:
        text = "+39 " + mobile_prefix + "." + m;
        break;
    case 6:
        text = mobile_prefix + "-" + m;
        break;
    case 7:
        text = mobile_prefix + m;
        break;
    case 8:
        text = area + "/" + land;
        break;
    case 9:
        // The last five digits stay together, and the group before them has three, two or one
        // digits depending on the prefix.
        text = area + " " + land.left(land.size() - 5) + " " + land.right(5);
        break;
    case 10:
        text = "+39 " + mobile_prefix + " " + m;
        break;
    default:
        text = area + "." + land;
        break;
    }
    QStringList words = groups_of(text);
    // The country code identifies no one. groups_of() has made it the first word, so it is
    // removed.
    if (text.startsWith(QStringLiteral("+39 ")))
        words.removeFirst();
    return {"telefono", text, words};
}

Value ValueFactory::email(const Person& p)
{
    // Accents, spaces and apostrophes are removed so that the local part is plain ASCII:
    // "D'Angelo" becomes dangelo.
    const QString first = letters_only(p.first).toLower();
    const QString last = letters_only(p.last).toLower();
    static const QStringList DOMAINS = {"gmail.com", "libero.it", "tiscali.it", "hotmail.it",
                                        "alice.it",  "pec.it",    "yahoo.it",   "fastwebnet.it"};
    QString local;
    switch (number(0, 3)) {
    case 0:
        local = first + "." + last;
        break;
    case 1:
        local = first.left(1) + last;
        break;
    case 2:
        // The number is a random one from 60 to 99 and does not follow the birth year.
        local = last + QString::number(number(60, 99));
        break;
    default:
        local = first + "_" + last;
        break;
    }
    const QString text = local + "@" + pick(DOMAINS);
    return {"email", text, {text}};
}

// firm_word goes into the domain unchanged, here and in website(), so the caller must pass text
// that can stand in a domain name.
Value ValueFactory::office_email(const QString& firm_word)
{
    static const QStringList LOCAL = {"info", "segreteria", "studio", "amministrazione", "avvocato"};
    const QString text =
        pick(LOCAL) + (chance(0.3) ? QStringLiteral("@pec.") : QStringLiteral("@")) + firm_word + ".it";
    return {"email", text, {text}};
}

Value ValueFactory::website(const QString& firm_word)
{
    QString text;
    switch (number(0, 2)) {
    case 0:
        text = "www." + firm_word + ".it";
        break;
    case 1:
        text = "https://www." + firm_word + ".it";
        break;
    default:
        text = firm_word + ".com";
        break;
    }
    return {"sito_web", text, {text}};
}

Value ValueFactory::street()
{
    const QString name = pick(STREET_NAMES);
    QString number_text = QString::number(number(1, 180));
    // One number in five gets a letter from A to D, as in 12/B. It stays a single word together
    // with its number.
    if (chance(0.2))
        number_text += "/" + QString(QChar(u'A' + number(0, 3)));
    const QString type = pick(STREET_TYPES);
    const QString text = type + " " + name + (chance(0.3) ? ", n. " : (chance(0.5) ? ", " : " ")) + number_text;
    QStringList words;
    // Keeps only the parts that start with a capital or a digit: "dei Mille" gives "Mille", while
    // "Vittorio Emanuele II" gives all three. The street type is not a word either.
    for (const QString& part : name.split(u' '))
        if (part[0].isUpper() || part[0].isDigit())
            words << part;
    words << number_text;
    return {"indirizzo", text, words};
}

QString ValueFactory::town_of_office(QString* province)
{
    const Town& town = pick(TOWNS);
    // The province is optional: pass null to skip it. cap() below writes through both its pointers
    // without a test, so neither may be null there.
    if (province)
        *province = QString::fromLatin1(town.province);
    return QString::fromUtf8(town.name);
}

Value ValueFactory::cap(QString* town_name, QString* province)
{
    const Town& town = pick(TOWNS);
    *town_name = QString::fromUtf8(town.name);
    *province = QString::fromLatin1(town.province);
    // Padding to five places restores the leading zeros: 118 becomes 00118 for Roma and 9121
    // becomes 09121 for Cagliari.
    const QString text = QStringLiteral("%1").arg(number(town.cap_low, town.cap_high), 5, 10, QLatin1Char('0'));
    return {"cap", text, {text}};
}

Value ValueFactory::birth_date(const Person& p, int style)
{
    if (style < 0)
        style = number(0, 3);
    QString text;
    switch (style) {
    case 0:
        text = QStringLiteral("%1/%2/%3")
                   .arg(p.birth_day, 2, 10, QLatin1Char('0'))
                   .arg(p.birth_month, 2, 10, QLatin1Char('0'))
                   .arg(p.birth_year);
        break;
    case 1:
        text = QStringLiteral("%1.%2.%3")
                   .arg(p.birth_day, 2, 10, QLatin1Char('0'))
                   .arg(p.birth_month, 2, 10, QLatin1Char('0'))
                   .arg(p.birth_year);
        break;
    case 2:
        // The written form leaves the day unpadded, as in "5 marzo 1975", and MONTHS counts from
        // 0.
        text = QStringLiteral("%1 %2 %3").arg(p.birth_day).arg(MONTHS[p.birth_month - 1]).arg(p.birth_year);
        break;
    default:
        text = QStringLiteral("%1-%2-%3")
                   .arg(p.birth_day, 2, 10, QLatin1Char('0'))
                   .arg(p.birth_month, 2, 10, QLatin1Char('0'))
                   .arg(p.birth_year);
        break;
    }
    // Day, month and year become separate words whichever separator the style uses.
    return {"data_nascita", text, groups_of(text)};
}

Value ValueFactory::date(int style)
{
    if (style < 0)
        style = number(0, 2);
    const int day = number(1, 28);
    const int month = number(1, 12);
    const int year = number(2019, 2025);
    QString text;
    if (style == 0)
        text =
            QStringLiteral("%1/%2/%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year);
    else if (style == 1)
        text = QStringLiteral("%1 %2 %3").arg(day).arg(MONTHS[month - 1]).arg(year);
    else
        text =
            QStringLiteral("%1.%2.%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year);
    // The date of a letter, a hearing or a bank transfer says nothing about
    // anyone: a look-alike that must stay readable.
    return {QString(), text, {}};
}

// Handles 0 to 99 and 2000 to 2099, which covers the days and years asked for here; 100 to 1999
// would read past the end of TENS. Zero gives an empty string, so 2000 comes out as just
// "duemila".
QString ValueFactory::number_words(int n)
{
    static const QStringList UNITS = {"",         "uno",    "due",         "tre",      "quattro",
                                      "cinque",   "sei",    "sette",       "otto",     "nove",
                                      "dieci",    "undici", "dodici",      "tredici",  "quattordici",
                                      "quindici", "sedici", "diciassette", "diciotto", "diciannove"};
    static const QStringList TENS = {"",          "",         "venti",    "trenta",  "quaranta",
                                     "cinquanta", "sessanta", "settanta", "ottanta", "novanta"};
    if (n >= 2000)
        return "duemila" + number_words(n - 2000);
    if (n < 20)
        return UNITS[n];
    QString tens = TENS[n / 10];
    const int unit = n % 10;
    // Italian drops the final vowel of the tens before uno and otto: 21 is "ventuno" and 28 is
    // "ventotto".
    if (unit == 1 || unit == 8)
        tens.chop(1);
    return tens + UNITS[unit];
}

// Unlike date(), this returns a kind and words, so it is a value to find and not a look-alike. The
// first of the month is written "primo" instead of "uno".
Value ValueFactory::notarial_date()
{
    const int day = number(1, 28);
    const int month = number(1, 12);
    const int year = number(2019, 2025);
    const QString day_text = day == 1 ? QStringLiteral("primo") : number_words(day);
    const QString year_text = number_words(year);
    const QString text = chance(0.5)
                             ? QString(day_text + " del mese di " + MONTHS[month - 1] + " dell'anno " + year_text)
                             : QString(day_text + " " + MONTHS[month - 1] + " " + year_text);
    return {"data", text, {day_text, MONTHS[month - 1], year_text}};
}

Value ValueFactory::docket()
{
    // Only number and year form the word; the R.G. label around them, before or after, is not part
    // of it.
    const QString n = QStringLiteral("%1/%2").arg(number(100, 45000)).arg(number(2015, 2025));
    switch (number(0, 3)) {
    case 0:
        return {"numero_ruolo", "R.G. n. " + n, {n}};
    case 1:
        return {"numero_ruolo", "R.G. " + n, {n}};
    case 2:
        return {"numero_ruolo", "RG " + n, {n}};
    default:
        return {"numero_ruolo", "n. " + n + " R.G.", {n}};
    }
}

Value ValueFactory::repertorio()
{
    const int n = number(1200, 98000);
    // The part after the dot is padded to three digits, without which 12045 would read 12.45. The
    // lower bound of 1200 means there is always a digit before the dot.
    const QString digits_text =
        chance(0.5) ? QString::number(n) : QStringLiteral("%1.%2").arg(n / 1000).arg(n % 1000, 3, 10, QLatin1Char('0'));
    return {"numero_repertorio", (chance(0.5) ? "Repertorio n. " : "Rep. n. ") + digits_text, {digits_text}};
}

Value ValueFactory::rea(const QString& province)
{
    const QString n = QString::number(number(100000, 2499999));
    switch (number(0, 2)) {
    case 0:
        return {"numero_rea", province + " - " + n, {n}};
    case 1:
        return {"numero_rea", province + "-" + n, {n}};
    default:
        return {"numero_rea", province + " " + n, {n}};
    }
}

Value ValueFactory::company(int style)
{
    if (style < 0)
        style = number(0, 5);
    // Drawn for every style, even those that use no surname.
    const Person p = person();
    QString name;
    switch (style) {
    case 0:
        name = p.last + " " + pick(COMPANY_WORDS);
        break;
    case 1:
        name = (pick(COMPANY_NAMES) + " " + pick(COMPANY_WORDS)).toUpper();
        break;
    case 2: {
        const QString other = person().last;
        // Returns early because a professional studio takes no legal form. Each surname is one
        // word here even when it contains a space, whereas the other styles are split at spaces
        // below.
        return {"azienda", "Studio Associato " + p.last + " & " + other, {p.last, other}};
    }
    case 3:
        name = "Agricola " + pick(COMPANY_NAMES);
        break;
    case 4:
        name = p.last + " & " + person().last;
        break;
    default:
        name = pick(COMPANY_NAMES) + " " + pick(COMPANY_WORDS);
        break;
    }
    QString form = pick(LEGAL_FORMS);
    // Keeps the form in capitals like the rest of the name in this style.
    if (style == 1)
        form = form.toUpper();
    QStringList words;
    // The ampersand and the legal form are left out, so "De Luca & Gatti S.r.l." gives De, Luca
    // and Gatti.
    for (const QString& part : name.split(u' '))
        if (part != QStringLiteral("&"))
            words << part;
    return {"azienda", name + " " + form, words};
}

QString ValueFactory::cro()
{
    QString first = digits(*this, 10);
    // Adding 1 to 9 modulo 10 can never land on the right digit again: with a check digit of 7 the
    // results are 8, 9 and 0 to 6.
    const int wrong = (partita_iva_check(first) + number(1, 9)) % 10;
    return first + QString::number(wrong);
}

QString ValueFactory::bic()
{
    static const QStringList BICS = {"UNCRITM1XXX", "BCITITMM", "BPMOIT22XXX", "PASCITMMXXX",
                                     "CRPPIT2P",    "BAPPIT21", "ICRAITRRXXX"};
    return pick(BICS);
}

QString ValueFactory::amount()
{
    const int euros = number(80, 250000);
    QString whole = QString::number(euros);
    // Goes from right to left, so an inserted dot does not shift the places still to be visited.
    // Stopping above 0 avoids a leading dot: 250000 becomes 250.000, and 80 is left alone.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u'.');
    return (chance(0.7) ? QStringLiteral("€ ") : QStringLiteral("Euro ")) + whole + "," +
           QStringLiteral("%1").arg(number(0, 99), 2, 10, QLatin1Char('0'));
}

QString ValueFactory::citation()
{
    const QString n = QStringLiteral("%1/%2").arg(number(1000, 29999)).arg(number(1990, 2023));
    static const QStringList FORMS = {"Cass. civ. n. ", "Cass. ", "Cass. civ., sez. III, n. ", "Cass. SS.UU. n. ",
                                      "Trib. Milano n. "};
    return pick(FORMS) + n;
}

QString ValueFactory::law_reference()
{
    static const QStringList LAWS = {"D.Lgs. 196/2003", "art. 2043 c.c.",  "art. 633 c.p.c.",
                                     "L. 392/1978",     "art. 1453 c.c.",  "Regolamento (UE) 2016/679",
                                     "D.P.R. 445/2000", "art. 642 c.p.c.", "L. 431/1998",
                                     "art. 2697 c.c.",  "D.Lgs. 81/2008",  "art. 1218 c.c."};
    return pick(LAWS);
}

QString ValueFactory::public_body()
{
    static const QStringList BODIES = {"Agenzia delle Entrate",
                                       "INPS",
                                       "INAIL",
                                       "Camera di Commercio",
                                       "Conservatoria dei Registri Immobiliari",
                                       "Agenzia delle Entrate - Riscossione",
                                       "Ordine degli Avvocati"};
    return pick(BODIES);
}

QString ValueFactory::year()
{
    return QString::number(number(1998, 2025));
}

QString ValueFactory::six_digits()
{
    // The lower bound ensures six digits without padding.
    return QString::number(number(100000, 999999));
}

}  // namespace celanto::quality

#include "detection/name_finders.h"

#include "detection/builtin_word_sets.h"
#include "detection/heuristic_lists.h"
#include "detection/word_list_file.h"

#include <QDebug>

#include <algorithm>
#include <optional>
#include <set>

namespace celanto {

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto CASELESS = QRegularExpression::CaseInsensitiveOption;

QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options = {})
{
    return compile_extended_pattern(pattern, options);
}

// The lists the finders were given, or empty ones.
const HeuristicLists& lists_of(const NameWords& words)
{
    static const HeuristicLists none;
    return words.lists ? *words.lists : none;
}

QString key_of(QStringView text)
{
    QString key = name_key(text);
    key.replace(QStringLiteral("' "), QStringLiteral("'"));  // "Dell’ Acqua" as a scan reads it
    return key;
}

// The built-in whitelist, lower case: function words and the vocabulary of
// courts, companies and taxes, some of which the ordinary-word list lacks.
const QSet<QString>& common_terms()
{
    static const QSet<QString> set = [] {
        QSet<QString> lower;
        for (const QString& term : DEFAULT_WHITELIST)
            lower.insert(word_list_file::full_lower(term));
        return lower;
    }();
    return set;
}

// The letters of a name without accents, apostrophes and spaces, upper case.
QString plain_letters(const QString& key)
{
    QString out;
    for (const QChar c : key.normalized(QString::NormalizationForm_D))
        if (c.isLetter() && c.unicode() < 0x80)
            out += c.toUpper();
    return out;
}

bool is_vowel(QChar c)
{
    return QStringLiteral("AEIOU").contains(c);
}

// The three letters a tax code takes from a surname: its consonants, then
// its vowels, then X.
QString surname_code(const QString& key)
{
    const QString letters = plain_letters(key);
    QString consonants;
    QString vowels;
    for (const QChar c : letters)
        (is_vowel(c) ? vowels : consonants) += c;
    return QString(consonants + vowels + QStringLiteral("XXX")).left(3);
}

// The three letters it takes from a first name: the first, third and
// fourth consonant when there are four or more, else as for a surname.
QString first_name_code(const QString& key)
{
    const QString letters = plain_letters(key);
    QString consonants;
    for (const QChar c : letters)
        if (!is_vowel(c))
            consonants += c;
    if (consonants.size() >= 4)
        return QString(consonants.at(0)) + consonants.at(2) + consonants.at(3);
    return surname_code(key);
}

}  // namespace

QRegularExpression compile_extended_pattern(const QString& pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression regex(pattern, options | UNICODE);
    if (!regex.isValid())
        qCritical().noquote() << QStringLiteral("Rilevamento esteso: modello non valido (%1, posizione %2)")
                                     .arg(regex.errorString())
                                     .arg(regex.patternErrorOffset());
    regex.optimize();
    return regex;
}

QString name_key(QStringView text)
{
    QString key = word_list_file::full_lower(text.toString());
    key.replace(QChar(0x2019), u'\'');
    return key;
}

bool is_common_term(const QString& key)
{
    return common_terms().contains(key);
}

TextBreaks::Kind TextBreaks::between(qsizetype from, qsizetype to) const
{
    const auto any = [from, to](const std::vector<qsizetype>& starts) {
        const auto at = std::upper_bound(starts.begin(), starts.end(), from);
        return at != starts.end() && *at <= to;
    };
    if (any(cells))
        return Cell;
    return any(lines) ? Line : None;
}

PersonNameFinder::PersonNameFinder(const NameWords& words)
    : words_(words)
    // A capitalised word or a word in capitals, with an apostrophe part
    // ("D'Angelo", "Dell’Acqua", a scan's "Dell’ Acqua") and a hyphenated
    // second part.
    , token_(compiled(QStringLiteral(
          R"((?<![\p{L}\p{N}'’])\p{Lu}\p{L}*(?:['’] ?\p{Lu}\p{L}+)?(?:-\p{Lu}\p{L}+)?(?![\p{L}\p{N}]))")))
    , cue_before_(compiled(QStringLiteral(R"((?:\b%1\.|\b%2)\s*:?\s*$)")
                               .arg(alternatives(lists_of(words).titles), alternatives(lists_of(words).cues_before)),
                           CASELESS))
    , cue_after_(compiled(QStringLiteral(R"(^\s*[,(]?\s*%1)").arg(alternatives(lists_of(words).cues_after)), CASELESS))
    // Four or more capitals with white space between each.
    , letter_spaced_(compiled(QStringLiteral(R"((?<![\p{L}\p{N}.])\p{Lu}(?:[ \t]+\p{Lu}){3,}(?![\p{L}\p{N}.]))")))
{
}

bool PersonNameFinder::known_name(const QString& key) const
{
    return words_.names && words_.names->contains(key);
}

bool PersonNameFinder::known(const QString& key) const
{
    return known_name(key) || (words_.surnames && words_.surnames->contains(key));
}

bool PersonNameFinder::ordinary(const QString& key) const
{
    return (words_.ordinary && words_.ordinary->contains(key)) || common_terms().contains(key);
}

bool PersonNameFinder::municipality(const QString& key) const
{
    return words_.municipalities && words_.municipalities->contains(key);
}

std::vector<PersonNameFinder::Token> PersonNameFinder::tokens(const QString& text) const
{
    std::vector<Token> out;
    QRegularExpressionMatchIterator matches = token_.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        Token token;
        token.start = match.capturedStart(0);
        token.end = match.capturedEnd(0);
        token.key = key_of(match.capturedView(0));
        token.dot = token.end < text.size() && text.at(token.end) == u'.';
        const QStringView view = match.capturedView(0);
        token.capitals = view.size() > 1 && view.toString() == view.toString().toUpper();
        token.glued = (token.dot && token.end + 1 < text.size() && text.at(token.end + 1).isLetter()) ||
                      (token.start > 0 && text.at(token.start - 1) == u'.');
        out.push_back(std::move(token));
    }
    return out;
}

std::vector<NameSpan> PersonNameFinder::find(const QString& text, const TextBreaks& breaks) const
{
    std::vector<NameSpan> out;
    find_runs(text, breaks, out);
    find_letter_spaced(text, breaks, out);
    std::sort(out.begin(), out.end(), [](const NameSpan& a, const NameSpan& b) { return a.start < b.start; });
    // One name found twice ("Mario Rossi" by the lists and by its tax code)
    // is one span.
    std::vector<NameSpan> merged;
    for (const NameSpan& span : out) {
        if (!merged.empty() && span.start < merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

namespace {

// Whether only white space (at most one line end) stands between two
// positions.
bool joined(const QString& text, qsizetype from, qsizetype to)
{
    int lines = 0;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n')
            ++lines;
        else if (!c.isSpace())
            return false;
    }
    return lines <= 1;
}

// The first six letters of every tax code in the text, upper case.
std::set<QString> tax_code_prefixes(const QString& text)
{
    static const QRegularExpression tax_code(QStringLiteral(
        R"((?<![A-Za-z0-9])([A-Za-z]{6})[0-9LMNP-VOIlBZ]{2}[A-EHLMPR-Ta-ehlmpr-t][0-9LMNP-VOIlBZ]{2}[A-Za-z][0-9LMNP-VOIlBZ]{3}[A-Za-z](?![A-Za-z0-9]))"));
    std::set<QString> prefixes;
    QRegularExpressionMatchIterator codes = tax_code.globalMatch(text);
    while (codes.hasNext())
        prefixes.insert(codes.next().captured(1).toUpper());
    return prefixes;
}

// Whether a tax code's first six letters spell these two parts of a name,
// in either order.
bool spelled_by(const std::set<QString>& prefixes, const QString& first, const QString& second)
{
    return prefixes.count(surname_code(first) + first_name_code(second)) > 0 ||
           prefixes.count(surname_code(second) + first_name_code(first)) > 0;
}

}  // namespace

PersonNameFinder::Kind PersonNameFinder::kind_of(const Token& token) const
{
    const QString& key = token.key;
    if (key.size() == 1)
        return token.dot && !token.glued ? Kind::Initial : Kind::Never;
    if (lists_of(words_).never_names.contains(key))
        return Kind::Never;
    const qsizetype apostrophe = key.indexOf(u'\'');
    if (apostrophe > 0) {
        // "D'Angelo", "Dell'Acqua", "Dall'Olio"; any other elision
        // ("Nell'ambito", "All'Avv.") starts a sentence.
        if (known(key))
            return Kind::Surname;
        if (!lists_of(words_).elided_particles.contains(key.left(apostrophe)))
            return Kind::Ordinary;
        // "Dell'Orto", "D'Errico": the elided particle makes it a
        // surname, unless the rest is an ordinary word ("Dell'Anno").
        const QString rest = key.mid(apostrophe + 1);
        return known(rest) || !ordinary(rest) ? Kind::Surname : Kind::Plain;
    }
    if (known_name(key))
        return Kind::FirstName;
    if (known(key))
        return Kind::Surname;
    if (ordinary(key))
        return Kind::Ordinary;
    if (token.capitals && words_.acronyms && words_.acronyms->contains(key.toUpper()))
        return Kind::Never;
    // Three capitals are a code ("CRO", "POS") more often than a name.
    if (token.capitals && key.size() < 4)
        return Kind::Never;
    return Kind::Plain;
}

PersonNameFinder::Segment PersonNameFinder::segment_at(const QString& text, const std::vector<Token>& all,
                                                       size_t& i) const
{
    const Token& token = all[i];
    Segment segment{token.start, token.end, kind_of(token), token.key, token.capitals};
    const bool particle = lists_of(words_).particles.contains(token.key) && !token.dot && i + 1 < all.size() &&
                          joined(text, token.end, all[i + 1].start) &&
                          !text.mid(token.end, all[i + 1].start - token.end).contains(u'\n');
    if (particle) {
        const Token& next = all[i + 1];
        const QString compound = token.key + u' ' + next.key;
        const Kind next_kind = kind_of(next);
        // In running text a capitalised particle is a name's ("Di
        // Stefano"); in capitals it may be a preposition ("BONIFICO DI
        // ROSSI"), so only a listed surname counts.
        const bool before_first_name =
            i + 2 < all.size() && known_name(all[i + 2].key) && joined(text, next.end, all[i + 2].start);
        const bool name_like = (!token.capitals || before_first_name) &&
                               (next_kind == Kind::Surname || next_kind == Kind::FirstName ||
                                next_kind == Kind::Plain || (token.capitals && before_first_name));
        if (known(compound) || name_like) {
            segment = {token.start, next.end, Kind::Surname, compound, next.capitals};
            ++i;
        }
    }
    if (segment.key == token.key && lists_of(words_).particles.contains(token.key))
        segment.kind = Kind::Never;  // "la", "del" before no name
    return segment;
}

bool PersonNameFinder::continues_run(const QString& text, const TextBreaks& breaks, const Segment& last,
                                     const Segment& segment) const
{
    if (!joined(text, last.end + (last.kind == Kind::Initial ? 1 : 0), segment.start))
        return false;
    // Capitals next to mixed case only where the word in capitals is a
    // known name ("Mario ROSSI"), not a heading or a label
    // ("GIROCONTO Mario Rossi").
    if (last.capitals != segment.capitals) {
        const Segment& upper = last.capitals ? last : segment;
        if (upper.kind != Kind::FirstName && upper.kind != Kind::Surname)
            return false;
    }
    // Never into the next cell of a table; over a line end only where
    // neither side is in capitals: a heading and the sentence under it,
    // or two rows of a list, are two things.
    const TextBreaks::Kind gap = breaks.between(last.end, segment.start);
    const bool newline = text.mid(last.end, segment.start - last.end).contains(u'\n');
    // In capitals a name goes on over a line end only next to a first name
    // ("il sig. FRANCESCO / MANFREDONIA").
    const bool name_goes_on = (last.kind == Kind::FirstName && segment.kind != Kind::Ordinary) ||
                              (segment.kind == Kind::FirstName && last.kind != Kind::Ordinary);
    if (gap == TextBreaks::Cell)
        return false;
    return !((gap == TextBreaks::Line || newline) && (last.capitals || segment.capitals) && !name_goes_on);
}

std::vector<PersonNameFinder::Run> PersonNameFinder::runs(const QString& text, const TextBreaks& breaks) const
{
    const std::vector<Token> all = tokens(text);
    std::vector<Run> out(1);
    for (size_t i = 0; i < all.size(); ++i) {
        Segment segment = segment_at(text, all, i);
        if (!out.back().empty() && !continues_run(text, breaks, out.back().back(), segment))
            out.emplace_back();
        out.back().push_back(std::move(segment));
    }
    return out;
}

bool PersonNameFinder::titled_at(const QString& text, qsizetype start) const
{
    const QString before = text.mid(std::max<qsizetype>(0, start - 40), std::min<qsizetype>(start, 40));
    return cue_before_.match(before).hasMatch();
}

bool PersonNameFinder::is_person(const QString& text, const Run& run, size_t a, size_t b, bool titled) const
{
    int first = 0;
    int surname = 0;
    int plain = 0;
    int initials = 0;
    int elided = 0;  // "Dell'Orto", whose rest is an ordinary word
    QStringList keys;
    for (size_t k = a; k < b; ++k) {
        keys << run[k].key;
        switch (run[k].kind) {
        case Kind::FirstName:
            ++first;
            break;
        case Kind::Surname:
            ++surname;
            break;
        case Kind::Plain:
            ++plain;
            elided += run[k].key.contains(u'\'') ? 1 : 0;
            break;
        case Kind::Initial:
            ++initials;
            break;
        default:
            break;
        }
    }
    // A trailing initial ("Rossi M.") belongs; a leading one needs a
    // surname after it.
    const int words = int(b - a) - initials;
    const QString whole = keys.join(u' ');
    const bool cued_after = cue_after_.match(text.mid(run[b - 1].end, 30)).hasMatch();
    bool person = false;
    if (words >= 2 && words <= 5 && (first + surname) >= 1)
        person = true;
    else if (words == 2 && elided == 1 && plain == 2)
        person = true;  // "Leonilde Dell'Orto"
    else if (words >= 1 && initials >= 1 && run[a].kind == Kind::Initial && (surname + plain) >= 1 && words <= 2)
        person = true;
    else if (titled && words >= 1 && words <= 3)
        person = true;
    else if (cued_after && words == 1 && (first + surname) == 1 && !municipality(whole))
        person = true;
    else if (cued_after && words >= 2 && words <= 3)
        person = true;
    if (person && !titled && (municipality(whole) || lists_of(words_).places_with_names.contains(whole)))
        person = false;
    // A lone word with a particle ("Di Stefano") is a surname when the
    // list says so, unless the rest is a town: "DI BARI" after "TRIBUNALE
    // ORDINARIO" is the court's seat.
    if (!person && words == 1 && initials == 0 && run[a].key.contains(u' ') && words_.surnames &&
        words_.surnames->contains(run[a].key) && !municipality(run[a].key.mid(run[a].key.indexOf(u' ') + 1)))
        person = true;
    return person;
}

std::vector<NameSpan> PersonNameFinder::judge_stretch(const QString& text, const Run& run, size_t from, size_t to) const
{
    // [from, to): no word in it is never a name. Leading ordinary words
    // ("Pertanto Mario Rossi") are no part of a name unless a title comes
    // right before them ("avv. Bianco"); after a first name, under a title,
    // an ordinary word is a surname ("il sig. Mario Bianco").
    std::vector<NameSpan> out;
    size_t a = from;
    while (a < to) {
        const bool titled = titled_at(text, run[a].start);
        if (run[a].kind == Kind::Ordinary && !titled) {
            ++a;
            continue;
        }
        size_t b = a + 1;
        while (b < to && (run[b].kind != Kind::Ordinary || (titled && run[b - 1].kind == Kind::FirstName && b - a < 3)))
            ++b;
        // [a, b): no ordinary word inside unless titled.
        if (is_person(text, run, a, b, titled)) {
            qsizetype end = run[b - 1].end;
            if (run[b - 1].kind == Kind::Initial)
                ++end;  // its full stop
            out.push_back({run[a].start, end});
        }
        a = b;
    }
    return out;
}

std::vector<NameSpan> PersonNameFinder::judge_runs(const QString& text, const std::vector<Run>& runs) const
{
    // Each run is split where a word can be no part of a name; the ordinary
    // words stay, since a title before them may still make them a name.
    std::vector<NameSpan> out;
    for (const Run& run : runs) {
        size_t from = 0;
        while (from < run.size()) {
            size_t to = from;
            while (to < run.size() && run[to].kind != Kind::Never)
                ++to;
            const std::vector<NameSpan> found = judge_stretch(text, run, from, to);
            out.insert(out.end(), found.begin(), found.end());
            from = to + 1;
        }
    }
    return out;
}

std::vector<NameSpan> PersonNameFinder::spelled_by_tax_codes(const QString& text, const std::vector<Run>& runs) const
{
    // A name no list knows is still a name when a tax code on the page
    // spells it: the code's first six letters come from the surname and the
    // first name ("TUMMINELLO OKSANA" and "TMMKSN…").
    std::vector<NameSpan> out;
    const std::set<QString> prefixes = tax_code_prefixes(text);
    if (prefixes.empty())
        return out;
    const auto usable = [](const Segment& segment) {
        return segment.kind != Kind::Never && segment.kind != Kind::Initial;
    };
    for (const Run& run : runs) {
        for (size_t a = 0; a < run.size(); ++a) {
            for (size_t length = 2; length <= 4 && a + length <= run.size(); ++length) {
                if (!std::all_of(run.begin() + qsizetype(a), run.begin() + qsizetype(a + length), usable))
                    break;
                bool spelled = false;
                for (size_t cut = 1; cut < length && !spelled; ++cut) {
                    QString first;
                    QString second;
                    for (size_t k = a; k < a + length; ++k)
                        (k < a + cut ? first : second) += run[k].key;
                    spelled = spelled_by(prefixes, first, second);
                }
                if (spelled)
                    out.push_back({run[a].start, run[a + length - 1].end});
            }
            // Surname and first name run together by a scan read
            // ("COSTASILVIA"): every place to cut the word is tried.
            const QString& key = run[a].key;
            if (!usable(run[a]) || key.size() < 6)
                continue;
            bool spelled = false;
            for (qsizetype cut = 2; cut + 2 <= key.size() && !spelled; ++cut)
                spelled = spelled_by(prefixes, key.left(cut), key.mid(cut));
            if (spelled)
                out.push_back({run[a].start, run[a].end});
        }
    }
    return out;
}

void PersonNameFinder::find_runs(const QString& text, const TextBreaks& breaks, std::vector<NameSpan>& out) const
{
    const std::vector<Run> all = runs(text, breaks);
    const std::vector<NameSpan> judged = judge_runs(text, all);
    out.insert(out.end(), judged.begin(), judged.end());
    const std::vector<NameSpan> spelled = spelled_by_tax_codes(text, all);
    out.insert(out.end(), spelled.begin(), spelled.end());
}

void PersonNameFinder::find_letter_spaced(const QString& text, const TextBreaks& breaks,
                                          std::vector<NameSpan>& out) const
{
    // "B I A N C H I   L A U R A": the text keeps wide spaces between the
    // words, or, read word by word, single ones; then every place to split
    // the letters in two is tried.
    QRegularExpressionMatchIterator matches = letter_spaced_.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart(0);
        const qsizetype end = match.capturedEnd(0);
        // Words apart: wide spaces, or a gap the page shows.
        QStringList groups(QString{});
        for (qsizetype at = start; at < end; ++at) {
            const QChar c = text.at(at);
            if (c.isLetter()) {
                if (at > start &&
                    (breaks.between(at - 1, at) != TextBreaks::None ||
                     (at >= 2 && text.at(at - 1).isSpace() && text.at(at - 2).isSpace())) &&
                    !groups.last().isEmpty())
                    groups << QString();
                groups.last() += c;
            }
        }
        bool name = false;
        if (groups.size() > 1) {
            // A name as it would be found with its letters joined, or words
            // that are all names: a spaced heading holds a surname or a
            // town now and then ("DI", "MILANO").
            std::vector<NameSpan> joined;
            find_runs(groups.join(u' '), {}, joined);
            name = !joined.empty() || std::all_of(groups.begin(), groups.end(), [this](const QString& group) {
                const QString key = key_of(group);
                return known(key) && !ordinary(key);
            });
        } else {
            const QString key = key_of(groups.first());
            name = known(key);
            for (qsizetype cut = 2; !name && cut + 2 <= key.size(); ++cut)
                name = known(key.left(cut)) && known(key.mid(cut));
        }
        const QString before = text.mid(std::max<qsizetype>(0, start - 40), std::min<qsizetype>(start, 40));
        if (name || cue_before_.match(before).hasMatch())
            out.push_back({start, end});
    }
}

CompanyFormFinder::CompanyFormFinder(const NameWords& words)
    : words_(words)
    , legal_form_(compiled(
          QStringLiteral(R"((?<![\p{L}\p{N}])%1(?![\p{L}\p{N}]))").arg(alternatives(lists_of(words).legal_forms)),
          CASELESS))
    // One word of a company's name, read backwards from its legal form.
    , word_before_(compiled(QStringLiteral(R"(^(?:\p{Lu}[\p{L}\p{N}'’.\-]*|\p{N}+\p{L}[\p{L}\p{N}]*|&|e|ed|di|de|del|)"
                                           R"(della|dei|degli|delle|per|l['’]\p{L}+|d['’]\p{L}+)$)")))
    , associated_(compiled(QStringLiteral(
          R"((?<![\p{L}])Studio\s+(?:Legale\s+|Tecnico\s+|Medico\s+|Notarile\s+)?Associato)"
          R"((?:[ \t]+(?!(?:Via|Viale|Piazza|Piazzale|Corso|Largo|Vicolo|Strada|Tel|Telefono|Fax|Sede|P\.|C\.)\b))"
          R"((?:\p{Lu}[\p{L}'’\-]*|(?:&|e)(?!\p{L})))+)")))
{
}

namespace {

// A capitalised particle inside a sentence starts a surname ("contro Lo
// Bianco Trasporti S.r.l."); at the start of a line it is a sentence word.
bool surname_particle(const QString& text, const QSet<QString>& particles, const CompanyFormFinder::Word& word)
{
    if (!particles.contains(word.key) || !text.at(word.start).isUpper())
        return false;
    qsizetype before = word.start;
    while (before > 0 && text.at(before - 1).isSpace())
        --before;
    return before > 0 && text.at(before - 1).isLetterOrNumber();
}

}  // namespace

std::vector<CompanyFormFinder::Word> CompanyFormFinder::words_before(const QString& text, const TextBreaks& breaks,
                                                                     qsizetype form_start) const
{
    std::vector<Word> taken;    // nearest first
    std::optional<bool> style;  // in capitals
    qsizetype at = form_start;
    int lines = 0;
    while (taken.size() < 7) {
        qsizetype gap = at;
        while (gap > 0 && (text.at(gap - 1) == u' ' || text.at(gap - 1) == u'\t' || text.at(gap - 1) == u'\n'))
            --gap;
        if (gap == at && !taken.empty())
            break;  // words stand apart
        // Over one line end, and only to complete a name of one word:
        // "Colle Verde\nServizi S.r.l.", not a heading above "Gamma
        // Servizi S.r.l.".
        qsizetype word_start = gap;
        while (word_start > 0 && !text.at(word_start - 1).isSpace())
            --word_start;
        const TextBreaks::Kind apart = breaks.between(word_start, at);
        if (apart == TextBreaks::Cell)
            break;
        lines += int(text.mid(gap, at - gap).count(u'\n')) + (apart == TextBreaks::Line ? 1 : 0);
        if (lines > 1 || (lines == 1 && taken.size() >= 2))
            break;
        const QString word = text.mid(word_start, gap - word_start);
        if (word.isEmpty() || !word_before_.match(word).hasMatch() ||
            lists_of(words_).company_stops.contains(key_of(word)))
            break;
        // A longer word with a full stop ends the sentence before the
        // name; "F.lli" and initials stay.
        if (word.endsWith(u'.') && word.count(u'.') == 1 && word.size() > 3)
            break;
        // One name is in one case: "Marco Rossi e GAMMA S.P.A." is a
        // person and a company.
        if (!lists_of(words_).company_connectors.contains(key_of(word)) && word.size() > 1) {
            const bool capitals = word == word.toUpper();
            if (style && *style != capitals)
                break;
            style = capitals;
        }
        taken.push_back({word_start, key_of(word)});
        at = word_start;
    }
    return taken;
}

std::optional<qsizetype> CompanyFormFinder::name_start(const QString& text, std::vector<Word> taken) const
{
    // Leading connectors and sentence words are no part of the name.
    const HeuristicLists& lists = lists_of(words_);
    while (
        !taken.empty() &&
        (lists.company_connectors.contains(taken.back().key) || lists.company_not_first.contains(taken.back().key)) &&
        !surname_particle(text, lists.particles, taken.back()))
        taken.pop_back();
    const bool has_name = std::any_of(taken.begin(), taken.end(), [&lists](const Word& word) {
        return !lists.company_connectors.contains(word.key) && word.key.size() > 1;
    });
    if (!has_name)
        return std::nullopt;
    return taken.back().start;
}

std::vector<NameSpan> CompanyFormFinder::find_by_legal_form(const QString& text, const TextBreaks& breaks) const
{
    std::vector<NameSpan> out;
    QRegularExpressionMatchIterator forms = legal_form_.globalMatch(text);
    while (forms.hasNext()) {
        const QRegularExpressionMatch form = forms.next();
        // "S.s." only with its capital: "ss." after an article number means
        // "and following".
        static const QRegularExpression lower_ss(QStringLiteral(R"(^s\.\s?s\.$)"));
        if (lower_ss.match(form.captured(0)).hasMatch())
            continue;
        if (const std::optional<qsizetype> start = name_start(text, words_before(text, breaks, form.capturedStart(0))))
            out.push_back({*start, form.capturedEnd(0)});
    }
    return out;
}

std::vector<NameSpan> CompanyFormFinder::find_associated_studios(const QString& text, const TextBreaks& breaks) const
{
    std::vector<NameSpan> out;
    QRegularExpressionMatchIterator studios = associated_.globalMatch(text);
    while (studios.hasNext()) {
        const QRegularExpressionMatch studio = studios.next();
        // Not a trailing "e" or "&".
        static const QRegularExpression trailing(QStringLiteral(R"(\s+(?:e|&)$)"));
        QString name = studio.captured(0);
        // Up to the end of its line or cell.
        for (qsizetype at = 1; at < name.size(); ++at)
            if (breaks.between(studio.capturedStart(0) + at - 1, studio.capturedStart(0) + at) != TextBreaks::None &&
                name.at(at).isLetterOrNumber() && name.at(at - 1).isSpace()) {
                name.truncate(at);
                name = name.trimmed();
                break;
            }
        for (QRegularExpressionMatch m = trailing.match(name); m.hasMatch(); m = trailing.match(name))
            name.chop(m.capturedLength(0));
        out.push_back({studio.capturedStart(0), studio.capturedStart(0) + name.size()});
    }
    return out;
}

std::vector<NameSpan> CompanyFormFinder::find(const QString& text, const TextBreaks& breaks) const
{
    std::vector<NameSpan> out = find_by_legal_form(text, breaks);
    const std::vector<NameSpan> studios = find_associated_studios(text, breaks);
    out.insert(out.end(), studios.begin(), studios.end());
    std::sort(out.begin(), out.end(), [](const NameSpan& a, const NameSpan& b) { return a.start < b.start; });
    return out;
}

}  // namespace celanto

#pragma once

// Whole names of people and companies in page text, each as one span, so
// that one box covers the whole name with its particles ("Lo", "D'") and
// its legal form. GUI-free; one object per thread (compiled patterns).

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <QtGlobal>

#include <optional>
#include <vector>

namespace celanto {

struct HeuristicLists;

// The word lists the finders read, all lower case; any may be null. They
// must outlive the finders.
struct NameWords {
    const QSet<QString>* names = nullptr;           // first names
    const QSet<QString>* surnames = nullptr;        // may hold "de santis", "d'angelo"
    const QSet<QString>* ordinary = nullptr;        // ordinary words, none a name
    const QSet<QString>* municipalities = nullptr;  // "reggio emilia"
    const QSet<QString>* acronyms = nullptr;        // upper case
    const HeuristicLists* lists = nullptr;          // titles, particles, cues, legal forms
};

// A pattern of the extended layer, compiled with Unicode properties and
// optimised; an invalid one is logged (it then matches nothing).
QRegularExpression compile_extended_pattern(const QString& pattern, QRegularExpression::PatternOptions options = {});

// A word or name as the word lists hold it: lower case, typographic
// apostrophes made straight.
QString name_key(QStringView text);

// Whether a lower-case word is in the program's built-in whitelist of
// function words and legal vocabulary.
bool is_common_term(const QString& key);

// Where the words of a page text stand apart on the page: the start offset
// of each word that begins a new line, and of each word after a wide gap on
// its line (the next cell of a table). Without them (empty), words are
// taken to run on.
struct TextBreaks {
    std::vector<qsizetype> lines;  // ascending
    std::vector<qsizetype> cells;  // ascending

    enum Kind { None = 0, Line = 1, Cell = 2 };
    // The strongest break among the words starting in (from, to].
    Kind between(qsizetype from, qsizetype to) const;
};

struct NameSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};

// People: first name and surname in either order, in capitals or not, with
// particles, typographic apostrophes and initials; one or more capitalised
// words after a title or before "nato a" or "C.F."; letter-spaced names.
class PersonNameFinder {
public:
    explicit PersonNameFinder(const NameWords& words);
    std::vector<NameSpan> find(const QString& text, const TextBreaks& breaks = {}) const;

    // The steps of find, each public so that it can be tried on its own.

    // What a word can be in a name.
    enum class Kind { FirstName, Surname, Plain, Ordinary, Initial, Never };
    // A capitalised word or a word in capitals of the text.
    struct Token {
        qsizetype start = 0;
        qsizetype end = 0;  // without a dot after it
        QString key;        // lower case, straight apostrophe
        bool dot = false;   // a full stop right after it
        bool capitals = false;
        bool glued = false;  // a letter of an abbreviation: "C.F.", "P.Q.M."
    };
    // A word, a particle with the word after it ("Di Stefano"), or an
    // initial, as a run holds it.
    struct Segment {
        qsizetype start = 0;
        qsizetype end = 0;
        Kind kind = Kind::Never;
        QString key;
        bool capitals = false;
    };
    // Segments that stand together on the page: one line, or a name that
    // goes on over a line end, never into the next cell of a table.
    using Run = std::vector<Segment>;

    std::vector<Token> tokens(const QString& text) const;
    Kind kind_of(const Token& token) const;
    std::vector<Run> runs(const QString& text, const TextBreaks& breaks) const;
    // The stretches of each run that are people's names, by the word lists
    // and the cue words around them.
    std::vector<NameSpan> judge_runs(const QString& text, const std::vector<Run>& runs) const;
    // Words no list knows that a tax code of the text spells.
    std::vector<NameSpan> spelled_by_tax_codes(const QString& text, const std::vector<Run>& runs) const;

private:
    Segment segment_at(const QString& text, const std::vector<Token>& all, size_t& i) const;
    bool continues_run(const QString& text, const TextBreaks& breaks, const Segment& last,
                       const Segment& segment) const;
    bool titled_at(const QString& text, qsizetype start) const;
    std::vector<NameSpan> judge_stretch(const QString& text, const Run& run, size_t from, size_t to) const;
    bool is_person(const QString& text, const Run& run, size_t a, size_t b, bool titled) const;
    void find_runs(const QString& text, const TextBreaks& breaks, std::vector<NameSpan>& out) const;
    void find_letter_spaced(const QString& text, const TextBreaks& breaks, std::vector<NameSpan>& out) const;
    bool known(const QString& key) const;
    bool known_name(const QString& key) const;
    bool ordinary(const QString& key) const;
    bool municipality(const QString& key) const;

    NameWords words_;
    QRegularExpression token_;
    QRegularExpression cue_before_;
    QRegularExpression cue_after_;
    QRegularExpression letter_spaced_;
};

// Companies by legal form: a run of capitalised words (with "&", "e", "di",
// apostrophes) ending in S.r.l., S.p.A., S.n.c., S.a.s., S.s., Soc. coop. and
// the like, in any case and spacing, also across a line end; and "Studio
// Associato" with the names after it.
class CompanyFormFinder {
public:
    explicit CompanyFormFinder(const NameWords& words);
    std::vector<NameSpan> find(const QString& text, const TextBreaks& breaks = {}) const;

    // The steps of find, each public so that it can be tried on its own.

    // A word of a company's name, read backwards from its legal form.
    struct Word {
        qsizetype start = 0;
        QString key;  // lower case
    };
    // Names that end in a legal form, from the start of their first word
    // to the end of the form.
    std::vector<NameSpan> find_by_legal_form(const QString& text, const TextBreaks& breaks) const;
    // "Studio Associato" and the names after it, up to the end of its line
    // or cell.
    std::vector<NameSpan> find_associated_studios(const QString& text, const TextBreaks& breaks) const;
    // The words that may belong to the name before a legal form starting
    // at form_start, nearest first: at most seven, in one case, over at
    // most one line end.
    std::vector<Word> words_before(const QString& text, const TextBreaks& breaks, qsizetype form_start) const;
    // Where the name made of these words starts once the sentence words
    // before it are left out; none when no word of a name is left.
    std::optional<qsizetype> name_start(const QString& text, std::vector<Word> taken) const;

private:
    NameWords words_;
    QRegularExpression legal_form_;
    QRegularExpression word_before_;
    QRegularExpression associated_;
};

}  // namespace celanto

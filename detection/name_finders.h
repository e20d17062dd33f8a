#pragma once

// Whole names of people and companies in page text, each as one span, so
// that one box covers the whole name with its particles ("Lo", "D'") and
// its legal form. GUI-free; one object per thread (compiled patterns).

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <QtGlobal>

#include <vector>

namespace celanto {

// The word lists the finders read, all lower case; any may be null. They
// must outlive the finders.
struct NameWords {
    const QSet<QString>* names = nullptr;           // first names
    const QSet<QString>* surnames = nullptr;        // may hold "de santis", "d'angelo"
    const QSet<QString>* ordinary = nullptr;        // ordinary words, none a name
    const QSet<QString>* municipalities = nullptr;  // "reggio emilia"
    const QSet<QString>* acronyms = nullptr;        // upper case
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
// Whether a lower-case word is one that is never part of a person's name:
// titles, abbreviations ("art", "lgs"), articles, street words, offices.
bool never_a_name(const QString& key);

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

private:
    struct Token;
    std::vector<Token> tokens(const QString& text) const;
    void find_runs(const QString& text, const TextBreaks& breaks, std::vector<NameSpan>& out) const;
    void find_letter_spaced(const QString& text, const TextBreaks& breaks, std::vector<NameSpan>& out) const;
    bool known(const QString& key) const;
    bool known_name(const QString& key) const;
    bool ordinary(const QString& key) const;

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

private:
    NameWords words_;
    QRegularExpression legal_form_;
    QRegularExpression word_before_;
    QRegularExpression associated_;
};

}  // namespace celanto

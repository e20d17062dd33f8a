#pragma once

// The extended detection layer, on by default: identifiers as Italian
// documents really write them (grouped telephone numbers with "+39"
// anywhere, tax codes, VAT numbers and IBANs in groups, letter by letter or
// broken by a hyphen at a line end, "www." addresses, REA numbers with a
// spaced hyphen, birth dates, dates written out in words), and a check of what the
// base patterns find: a tax code, VAT number or IBAN whose check character
// fails and that has no cue beside it is listed unticked, and a five-digit
// number is a postcode only in an address. GUI-free; one object per thread
// (it holds compiled patterns).

#include "detection/entity_types.h"
#include "detection/name_finders.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace celanto {

// A span of the page text the layer proposes as an entity.
struct ExtendedFind {
    QString type;
    qsizetype start = 0;
    qsizetype end = 0;
    // An identifier in groups, letter by letter or broken at a line end:
    // the text search may not find it as written, its words locate it.
    bool grouped = false;
};

// What the layer makes of a find of the base passes.
enum class Verdict {
    Keep,      // as found
    Unticked,  // listed for the user, not hidden unless ticked
    Drop,      // not personal data
};

class ExtendedDetection {
public:
    // words.ordinary: lower-case ordinary Italian words that are no one's
    // name; a proper-noun find among them is dropped. The lists must
    // outlive the object.
    explicit ExtendedDetection(const NameWords& words = {});

    // The layer's own finds in text, in text order, for the types enabled
    // says are on. breaks tells where the words stand apart on the page.
    // On a page read by OCR, tax codes, VAT numbers and IBANs are also
    // taken with the engine's usual confusions when their check confirms
    // the corrected reading.
    std::vector<ExtendedFind> find(const QString& text, const std::function<bool(const QString&)>& enabled,
                                   const TextBreaks& breaks = {}, bool read_by_ocr = false) const;

    // A base find of the given type spanning [start, end) of text. Finds
    // without offsets (start == end) are kept.
    Verdict judge(const QString& type, const QString& text, qsizetype start, qsizetype end) const;

    // Whether a lower-case word is one that is never part of a person's
    // name: titles, abbreviations ("art", "lgs"), articles, street words,
    // offices.
    bool never_a_name(const QString& key) const;

    // Whether word is a municipality that text names only as a place ("di
    // Milano", "nato a Palermo", "Bari, 3 maggio", "Sesto (MI)"), never as
    // someone's name.
    bool only_a_place(const QString& word, const QString& text) const;

private:
    void find_telephones(const QString& text, std::vector<ExtendedFind>& out) const;
    void find_ibans(const QString& text, std::vector<ExtendedFind>& out) const;
    void find_by(const QRegularExpression& pattern, int group, const QString& type, const QString& text,
                 std::vector<ExtendedFind>& out) const;
    bool town_follows(const QString& after) const;
    void find_tax_codes(const QString& text, std::vector<ExtendedFind>& out) const;
    void find_grouped_identifiers(const QString& text, const std::function<bool(const QString&)>& enabled,
                                  std::vector<ExtendedFind>& out) const;
    void find_birth_dates_in_columns(const QString& text, const QStringList& more_codes,
                                     std::vector<ExtendedFind>& out) const;

    QRegularExpression telephone_;
    QRegularExpression iban_start_;
    QRegularExpression web_;
    QRegularExpression rea_;
    QRegularExpression birth_date_;
    QRegularExpression written_date_;
    QRegularExpression thousands_;
    QRegularExpression numeric_date_;
    QRegularExpression cap_cue_;
    QRegularExpression town_after_;
    QRegularExpression street_before_;
    QRegularExpression identifier_cue_;
    QRegularExpression address_;
    QRegularExpression tax_code_;
    QRegularExpression repertorio_;
    QRegularExpression domain_;
    QRegularExpression birth_column_;
    QRegularExpression any_date_;
    QRegularExpression bic_;
    QRegularExpression bic_cue_;
    QRegularExpression public_body_;
    QRegularExpression place_before_;
    QRegularExpression place_after_;
    const QSet<QString>* municipalities_;
    const QSet<QString>* ordinary_words_;
    const HeuristicLists* lists_;
    PersonNameFinder people_;
    CompanyFormFinder companies_;
};

}  // namespace celanto

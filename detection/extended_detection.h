#pragma once

// The extended detection layer, on by default: identifiers as Italian
// documents really write them (grouped telephone numbers with "+39"
// anywhere, IBANs in groups, "www." addresses, REA numbers with a spaced
// hyphen, birth dates, dates written out in words), and a check of what the
// base patterns find: a tax code, VAT number or IBAN whose check character
// fails and that has no cue beside it is listed unticked, and a five-digit
// number is a postcode only in an address. GUI-free; one object per thread
// (it holds compiled patterns).

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace celanto {

// The option that switches the layer; absent means on.
inline const QString OPTION_RILEVAMENTO_ESTESO = QStringLiteral("rilevamento_esteso");
// Dates of birth and street addresses, found only by this layer.
inline const QString TYPE_DATA_NASCITA = QStringLiteral("data_nascita");
inline const QString TYPE_INDIRIZZO = QStringLiteral("indirizzo");

// A span of the page text the layer proposes as an entity.
struct ExtendedFind {
    QString type;
    qsizetype start = 0;
    qsizetype end = 0;
};

// What the layer makes of a find of the base passes.
enum class Verdict {
    Keep,      // as found
    Unticked,  // listed for the user, not hidden unless ticked
    Drop,      // not personal data
};

class ExtendedDetection {
public:
    // ordinary_words: lower-case ordinary Italian words that are no one's
    // name; a proper-noun find among them is dropped. May be null; must
    // outlive the object.
    explicit ExtendedDetection(const QSet<QString>* ordinary_words = nullptr);

    // The layer's own finds in text, in text order, for the types enabled
    // says are on.
    std::vector<ExtendedFind> find(const QString& text, const std::function<bool(const QString&)>& enabled) const;

    // A base find of the given type spanning [start, end) of text. Finds
    // without offsets (start == end) are kept.
    Verdict judge(const QString& type, const QString& text, qsizetype start, qsizetype end) const;

private:
    void find_telephones(const QString& text, std::vector<ExtendedFind>& out) const;
    void find_ibans(const QString& text, std::vector<ExtendedFind>& out) const;
    void find_by(const QRegularExpression& pattern, int group, const QString& type, const QString& text,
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
    const QSet<QString>* ordinary_words_;
};

}  // namespace celanto

#pragma once

// Tax codes, VAT numbers and IBANs in text read by OCR, which confuses O and
// 0, I, l and 1, S and 5, B and 8, Z and 2, and splits a value over several
// words or sticks a stray mark into it. A candidate counts only when its
// check character confirms the corrected reading. Also e-mail addresses and
// telephone numbers with the marks OCR puts in them. GUI-free.

#include <QString>

#include <functional>
#include <vector>

namespace celanto {

struct OcrIdentifier {
    QString type;         // TYPE_CODICE_FISCALE, TYPE_PARTITA_IVA, TYPE_IBAN, TYPE_EMAIL or TYPE_TELEFONO
    qsizetype start = 0;  // the value's span in the text, all its words
    qsizetype end = 0;
    QString reading;  // the corrected value (a telephone's digits)
};

// The identifiers in text whose corrected reading passes its check, for the
// types enabled says are on, in text order; a span is given once.
std::vector<OcrIdentifier> find_ocr_identifiers(const QString& text,
                                                const std::function<bool(const QString&)>& enabled);

// The corrections, exposed for the tests: the value read as a tax code,
// VAT number or IBAN, or empty when no correction passes the check.
QString corrected_codice_fiscale(const QString& read);
QString corrected_partita_iva(const QString& read);
QString corrected_iban(const QString& read);

}  // namespace celanto

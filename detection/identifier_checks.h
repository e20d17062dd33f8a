#pragma once

// The check characters of Italian and international identifiers: a value
// that fails its check is most likely something else of the same shape (a
// bank transfer code taken for a VAT number, a product code for a tax code).
// Separators (white space, hyphens, full stops) are ignored, case too.

#include <QString>

namespace celanto {

// Sixteen characters with the tax code's layout, omocodia letters allowed in
// the digit places, and a matching check letter.
bool valid_codice_fiscale(const QString& value);
// Eleven digits, not all zero, with a matching check digit.
bool valid_partita_iva(const QString& value);
// A known country's length and the ISO 7064 mod 97-10 check.
bool valid_iban(const QString& value);
// The length of an IBAN of the given country code, 0 when unknown.
int iban_length(const QString& country);

}  // namespace celanto

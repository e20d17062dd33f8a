#pragma once

// Counts in Italian messages: "1 pagina", "3 pagine", and the words that agree
// with them ("Aggiunta"/"Aggiunte").

#include <QString>

namespace celanto {

// one for exactly 1, many otherwise (0 takes the plural in Italian).
inline QString plural(qint64 count, const QString& one, const QString& many)
{
    return count == 1 ? one : many;
}

// "1 pagina", "0 pagine", "12 pagine".
inline QString count_text(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + plural(count, one, many);
}

}  // namespace celanto

/*
 * Turns page numbers into fixture pages by plain arithmetic, with no randomness, so the same count
 * gives the same pages in every run and timings can be compared. court_pages asks court_page for
 * numbers from 0 up; each page picks sentences from fixed tables, fills in numbers derived from
 * its own number and the line, and appends the placed text to its content. The tables are static,
 * filled on the first call and only read afterwards. The functions are inline so that several
 * benchmark sources can include them.
 */
#pragma once

// Text-layer pages in the style of an Italian court paper, shared by the
// detection benchmarks: a heading, then lines of prose among which every
// fourth line names people, companies, dates, tax codes, addresses, phones,
// IBANs or docket numbers. Numbers change from page to page, so every page
// brings new entities.

#include "tests/support/pdf_fixtures.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace celanto::bench {

inline test::FixturePage court_page(int number)
{
    static const QStringList first = {"Mario", "Giulia", "Luca", "Francesca", "Giuseppe", "Anna", "Paolo", "Chiara"};
    static const QStringList last = {"Rossi", "Bianchi", "Ferrari", "Esposito", "Romano", "Colombo", "Ricci", "Greco"};
    static const QStringList months = {"gennaio", "marzo", "maggio", "luglio", "settembre", "novembre"};
    static const QStringList prose = {
        "considerato che la parte ricorrente ha depositato la memoria nei termini previsti dalla legge,",
        "rilevato che il giudice ha disposto la comparizione personale delle parti all'udienza fissata",
        "e che all'esito della discussione la causa e' stata trattenuta in decisione senza ulteriori rinvii;",
        "ritenuto che la domanda sia fondata nei limiti di seguito indicati e debba pertanto essere accolta",
        "quanto alle spese di lite, le stesse seguono la soccombenza e sono liquidate come in dispositivo,",
        "tenuto conto del valore della controversia e dell'attivita' difensiva concretamente svolta;",
        "osservato che la documentazione prodotta non e' stata specificamente contestata dalla controparte",
        "e che pertanto i fatti allegati devono ritenersi provati ai sensi dell'articolo 115 del codice;",
        "P.Q.M. il Tribunale, definitivamente pronunciando, ogni altra istanza disattesa o assorbita,",
        "accoglie la domanda e condanna la parte convenuta al pagamento delle somme indicate in motivazione."};

    test::FixturePage page;
    auto line_at = [&page](int line, const QString& text) {
        page.content += test::text_at(56, 60 + line * 18, 10, text);
    };
    line_at(0, QStringLiteral("TRIBUNALE ORDINARIO DI MILANO - Sezione Civile - R.G. n. %1/2024").arg(100 + number));
    for (int line = 1; line < 40; ++line) {
        const int k = number * 40 + line;
        // Dividing by 3 makes surnames advance more slowly than first names, which varies the
        // pairs: k = 44 gives index 4 and index 6, Giuseppe Ricci.
        const QString name = first.at(k % first.size()) + QLatin1Char(' ') + last.at((k / 3) % last.size());
        QString text;
        if (line % 4 != 0) {
            // Since 40 is a multiple of the ten sentences, a given line carries the same prose on
            // every page; only the value lines differ.
            text = prose.at(k % prose.size());
        } else {
            switch ((line / 4) % 5) {
            case 0:
                // The remainders keep the shape fixed: three digits from 100 to 999, and a day
                // from 1 to 28 that exists in every month.
                text = QStringLiteral("Il sig. %1, C.F. RSSMRA70C05F%2X, nato il giorno %3 %4 1970 a Milano,")
                           .arg(name)
                           .arg(100 + k % 900)
                           .arg(1 + k % 28)
                           .arg(months.at(k % months.size()));
                break;
            case 1:
                text = QStringLiteral("residente in via Roma 12, %1 Milano, tel. 333 %2, email %3@example.it;")
                           .arg(20100 + k % 90)
                           .arg(1000000 + k)
                           .arg(last.at(k % last.size()).toLower());
                break;
            case 2:
                // The LL suffix is needed because the eleven-digit number does not fit a 32-bit
                // int; k = 8 gives 12345000008.
                text = QStringLiteral("contro Telecom Italia S.p.A., P.IVA %1, REA MI-%2, in persona del legale")
                           .arg(12345000000LL + k)
                           .arg(100000 + k);
                break;
            case 3:
                // Always four digits, 1000 to 9999, which keeps the IBAN at the 27 characters of
                // an Italian one.
                text = QStringLiteral("con bonifico su IBAN IT60 X054 2811 1010 0000 %1 456 presso Intesa Sanpaolo")
                           .arg(1000 + k % 9000);
                break;
            default:
                text = QStringLiteral("assistito dall'avv. %1, Repertorio n. %2, come da procura in atti.")
                           .arg(name)
                           .arg(1000 + k % 9000);
                break;
            }
        }
        line_at(line, text);
    }
    return page;
}

inline std::vector<test::FixturePage> court_pages(int count)
{
    std::vector<test::FixturePage> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(court_page(i));
    return pages;
}

}  // namespace celanto::bench

#pragma once

// Fake but well-formed Italian personal data for the evaluation set: names
// from pools both inside and outside the program's word lists, tax codes
// and VAT numbers with correct check characters, IBANs that pass mod-97,
// phone numbers in every usual Italian spelling, addresses, dates, company
// names with their legal forms; and look-alikes that must stay readable.

#include "bench/quality/quality_layout.h"

#include <random>

namespace celanto::quality {

struct Person {
    QString first;
    QString last;
    bool female = false;
    int birth_day = 1;
    int birth_month = 1;
    int birth_year = 1970;
    QString birth_town;
    QString birth_code;  // cadastral code of the town
    QString province;
};

class ValueFactory {
public:
    explicit ValueFactory(std::uint32_t seed);

    int number(int low, int high);  // inclusive
    bool chance(double p);
    template <typename T>
    const T& pick(const std::vector<T>& items)
    {
        return items[size_t(number(0, int(items.size()) - 1))];
    }
    QString pick(const QStringList& items) { return items[number(0, int(items.size()) - 1)]; }
    std::mt19937& engine() { return engine_; }

    Person person();
    // "Mario Rossi", "ROSSI MARIO", "M. Rossi", "Rossi Mario", letter-spaced...
    Value name(const Person& person, int style = -1);
    Value full_name(const Person& person) { return name(person, 0); }
    Value codice_fiscale(const Person& person, bool omocodia = false);
    Value partita_iva();
    Value iban(bool grouped);
    Value phone(int style = -1);
    Value mobile();
    Value email(const Person& person);
    Value office_email(const QString& firm_word);
    Value website(const QString& firm_word);
    Value street();
    Value cap(QString* town, QString* province);
    Value birth_date(const Person& person, int style = -1);
    Value date(int style = -1);  // a look-alike: no one's data
    Value notarial_date();
    Value docket();
    Value repertorio();
    Value rea(const QString& province);
    Value company(int style = -1);
    QString town_of_office(QString* province);

    // Look-alikes.
    QString cro();  // 11 digits that fail the partita IVA check
    QString bic();
    QString amount();
    QString citation();
    QString law_reference();
    QString public_body();
    QString year();
    QString six_digits();

    // Written-out numbers for notarial dates.
    static QString number_words(int n);

private:
    std::mt19937 engine_;
};

}  // namespace celanto::quality

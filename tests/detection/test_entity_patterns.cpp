// The pattern catalogue on matching and non-matching texts, and the
// regular-expression semantics detection relies on.

#include "detection/entity_patterns.h"

#include <QTest>

using namespace celanto;

namespace {

// The values a pattern yields in a text, as the pattern pass takes them:
// group 1 for the date and the repertory number, the whole match otherwise.
QStringList values(const EntityPattern& pattern, const QString& text)
{
    // Both of these patterns also match the words that lead up to the value, so the rows below
    // expect group 1: "5 marzo 2024", not "il giorno 5 marzo 2024". Asking a pattern for a group
    // it lacks would give a null string, hence group 0 for the other types.
    const bool group_one = pattern.type == TYPE_DATA_IL_GIORNO || pattern.type == TYPE_NUMERO_REPERTORIO;
    QStringList found;
    // Each search resumes where the last match ended, so values come in text order and without
    // overlap. An invalid expression would give an empty list, just as a text without a match
    // does; validity is therefore asserted apart, in catalogue_is_in_order_with_its_flags().
    QRegularExpressionMatchIterator it = pattern.regex.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(group_one ? 1 : 0);
    return found;
}

}  // namespace

// Qt Test runs a slot once for each row that the _data slot of the same name has filled in. A
// failed QVERIFY or QCOMPARE leaves the slot at once, so later steps in it may rely on the earlier
// checks.
class TestEntityPatterns : public QObject {
    Q_OBJECT

private slots:
    void catalogue_is_in_order_with_its_flags()
    {
        const EntityPatterns patterns;
        // List comparison is sensitive to order: inserting or moving a pattern means changing this
        // list too.
        QCOMPARE(patterns.types(),
                 QStringList({"codice_fiscale", "partita_iva", "email", "telefono", "sito_web", "numero_ruolo",
                              "numero_rea", "iban", "cap", "numero_repertorio", "data_il_giorno", "nome_proprio"}));
        // Twelve patterns and three dictionary types make 15; mid(12) skips the first twelve
        // entries, so the dictionary types have to stay at the end.
        QCOMPARE(detection_types().size(), 15);
        QCOMPARE(detection_types().mid(12),
                 QStringList({"nome_dizionario", "cognome_dizionario", "azienda_dizionario"}));
        const QStringList insensitive = {"codice_fiscale",    "email",         "sito_web", "numero_ruolo",
                                         "numero_repertorio", "data_il_giorno"};
        for (const EntityPattern& p : patterns) {
            QVERIFY2(p.regex.isValid(), qPrintable(p.type + ": " + p.regex.errorString()));
            // Ties the catalogue's flag to the list above; the last check of the loop ties the
            // compiled option to the flag. Changing one of the three alone fails.
            QCOMPARE(p.case_insensitive, insensitive.contains(p.type));
            QVERIFY(p.regex.patternOptions().testFlag(QRegularExpression::MultilineOption));
            // Makes \d and \b follow Unicode properties instead of ASCII; the row with
            // Arabic-Indic digits depends on it.
            QVERIFY(p.regex.patternOptions().testFlag(QRegularExpression::UseUnicodePropertiesOption));
            QCOMPARE(p.regex.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption), p.case_insensitive);
        }
    }

    void patterns_match_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // Streamed values must match the columns in type and order, which this lambda settles once
        // for the whole table.
        auto row = [](const char* name, const char* type, const QString& text, const QStringList& expected) {
            QTest::newRow(name) << QString::fromLatin1(type) << text << expected;
        };
        const QStringList none;

        row("cf plain", "codice_fiscale", "CF RSSMRA80A01H501U.", {"RSSMRA80A01H501U"});
        row("cf spaced groups", "codice_fiscale", "RSSMRA 80 A 01 H 501 U", {"RSSMRA 80 A 01 H 501 U"});
        row("cf spaced form", "codice_fiscale", "c.f. RSS MRA 80A01 H501U nato", {"RSS MRA 80A01 H501U"});
        row("cf lower case", "codice_fiscale", "rssmra80a01h501u", {"rssmra80a01h501u"});
        // No-break spaces count as white space, and the value keeps them as written.
        row("cf no-break spaces", "codice_fiscale", QString::fromUtf8("RSS\u00A0MRA\u00A080A01\u00A0H501U"),
            {QString::fromUtf8("RSS\u00A0MRA\u00A080A01\u00A0H501U")});
        // U+180E is no longer white space.
        row("cf mongolian separator", "codice_fiscale", QString::fromUtf8("RSS\u180EMRA\u180E80A01\u180EH501U"), none);
        row("cf fifteen characters", "codice_fiscale", "RSSMRA80A01H501", none);
        // Between X and R there is no word boundary, so the sixteen characters after the X are not
        // taken.
        row("cf inside a word", "codice_fiscale", "XRSSMRA80A01H501U", none);

        row("piva", "partita_iva", "P.IVA 12345678901,", {"12345678901"});
        row("piva twelve digits", "partita_iva", "123456789012", none);
        row("piva ten digits", "partita_iva", "1234567890", none);

        row("email", "email", "scrivere a mario.rossi@studio-legale.it.", {"mario.rossi@studio-legale.it"});
        row("email capitals", "email", "MARIO@EXAMPLE.COM", {"MARIO@EXAMPLE.COM"});
        row("email without domain", "email", "mario@localhost", none);

        row("phone mobile", "telefono", "cell. 333 1234567", {"333 1234567"});
        row("phone landline dotted", "telefono", "tel. 02.1234567", {"02.1234567"});
        // The leading \b keeps "+39" out after a space: the number itself is
        // still found.
        row("phone +39 after space", "telefono", "tel. +39 333 1234567", {"333 1234567"});
        // Here a word boundary does lie before the plus sign, between the letter l and a character
        // that is no word character, so the prefix is part of the value.
        row("phone +39 after a word", "telefono", "tel+39 3331234567", {"+39 3331234567"});
        row("phone too short", "telefono", "333 12345", none);

        row("web https", "sito_web", "vedi https://www.example.it/path?x=1&y=2 oggi",
            {"https://www.example.it/path?x=1&y=2"});
        row("web http", "sito_web", "HTTP://Example.COM", {"HTTP://Example.COM"});
        row("web no scheme", "sito_web", "www.example.it", none);

        row("rg dotted", "numero_ruolo", "R.G. n. 123/2024", {"R.G. n. 123/2024"});
        row("rg plain", "numero_ruolo", "RG 4567/23", {"RG 4567/23"});
        row("rg after number", "numero_ruolo", "N. 123/2024 R.G.", {"N. 123/2024 R.G."});
        row("rgnr lower case", "numero_ruolo", "r.g.n.r. 55/2021", {"r.g.n.r. 55/2021"});
        row("rg num prefix", "numero_ruolo", "Num. RG 12/2020", {"Num. RG 12/2020"});
        row("rg without space", "numero_ruolo", "R.G.123/2024", none);

        row("rea", "numero_rea", "REA MI-123456", {"MI-123456"});
        row("rea unknown province", "numero_rea", "XX-123456", none);
        row("rea lower case", "numero_rea", "mi-123456", none);

        row("iban compact", "iban", "IBAN IT60X0542811101000000123456", {"IT60X0542811101000000123456"});
        row("iban spaced", "iban", "IT60 X054 2811 1010 0000 0123 456", {"IT60 X054 2811 1010 0000 0123 456"});
        row("iban hyphens", "iban", "IT60-X054-2811-1010-0000-0123-456", {"IT60-X054-2811-1010-0000-0123-456"});
        row("iban lower case", "iban", "it60x0542811101000000123456", none);

        row("cap", "cap", "20121 Milano", {"20121"});
        row("cap six digits", "cap", "201210", none);
        // The value comes back in the digits of the text, not converted to ASCII.
        row("cap arabic-indic digits", "cap", QString::fromUtf8("\u0662\u0660\u0661\u0662\u0661"),
            {QString::fromUtf8("\u0662\u0660\u0661\u0662\u0661")});

        row("repertorio", "numero_repertorio", "Repertorio n. 1234", {"1234"});
        row("repertorio no n", "numero_repertorio", "REPERTORIO 56789", {"56789"});
        // Six digits give nothing rather than a cut-off 12345.
        row("repertorio six digits", "numero_repertorio", "Repertorio n. 123456", none);

        row("date", "data_il_giorno", "il giorno 5 marzo 2024", {"5 marzo 2024"});
        row("date capitals", "data_il_giorno", "IL GIORNO 12 DICEMBRE 1999", {"12 DICEMBRE 1999"});
        // Unicode case folding: long s folds to s.
        row("date long s", "data_il_giorno", QString::fromUtf8("il giorno 1 \u017Fettembre 2020"),
            {QString::fromUtf8("1 \u017Fettembre 2020")});
        row("date bad month", "data_il_giorno", "il giorno 5 marzolino 2024", none);
        row("date without giorno", "data_il_giorno", "il 5 marzo 2024", none);

        row("name", "nome_proprio", "Mario Rossi", {"Mario", "Rossi"});
        // The literal is split after \xED because a hex escape takes every hex digit that follows:
        // with the a joined on, it would be read as \xEDa.
        row("name accents", "nome_proprio",
            QString::fromLatin1("Niccol\xF2 \xC0lvaro Garc\xED"
                                "a"),
            {QString::fromLatin1("Niccol\xF2"), QString::fromLatin1("\xC0lvaro"),
             QString::fromLatin1("Garc\xED"
                                 "a")});
        // One letter before the apostrophe is too few for the pattern, so D' is lost; the extended
        // layer finds such names whole.
        row("name apostrophe", "nome_proprio", "Dell'Acqua D'Angelo", {"Dell'Acqua", "Angelo"});
        row("name hyphen", "nome_proprio", "Rossi-Bianchi", {"Rossi-Bianchi"});
        // A word all in capitals needs more than five letters: BIANCHI has seven, ROSSI five.
        row("name capitals", "nome_proprio", "BIANCHI ROSSI", {"BIANCHI"});
        row("name too short", "nome_proprio", "Ugo mario", none);
        row("name outside latin-1", "nome_proprio", QString::fromUtf8("\u0141ukasz"), none);
    }

    void patterns_match()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const EntityPatterns patterns;
        const EntityPattern* pattern = patterns.find(type);
        // The pointer is dereferenced in the next step, so a row whose type is not in the
        // catalogue has to stop here.
        QVERIFY(pattern);
        QCOMPARE(values(*pattern, text), expected);
    }

    void fixed_patterns()
    {
        QStringList words;
        QRegularExpressionMatchIterator it =
            word_pattern().globalMatch(QString::fromUtf8("città, perché l'atto_1 n\u0301o"));
        while (it.hasNext())
            words << it.next().captured(0);
        // Letters of any script are word characters, as are digits and the
        // underscore; a combining mark is not.
        QCOMPARE(words,
                 QStringList({QString::fromUtf8("città"), QString::fromUtf8("perché"), "l", "atto_1", "n", "o"}));

        // Up to six digits are taken before the slash, and no boundary is asked for in front of
        // them. Starting from the 1, a seventh digit stands where the slash should be; starting
        // from the 2, the slash fits, so 234567/2024 is found.
        const QRegularExpressionMatch number = numero_ruolo_number_pattern().match("R.G. n. 1234567/2024");
        QVERIFY(number.hasMatch());
        QCOMPARE(number.captured(0), QStringLiteral("234567/2024"));
    }

    void matches_do_not_overlap()
    {
        const EntityPatterns patterns;
        QCOMPARE(values(*patterns.find("cap"), "20121 20122 20123"), QStringList({"20121", "20122", "20123"}));
        // The date's offsets cover "il giorno" too.
        const QString text = QStringLiteral("Fatto il giorno 5 marzo 2024 a Roma");
        const QRegularExpressionMatch m = patterns.find("data_il_giorno")->regex.match(text);
        // The match starts at 6, after "Fatto ", and ends at 28, after the year; group 1 alone
        // would start at 16.
        QCOMPARE(m.capturedStart(0), text.indexOf("il giorno"));
        QCOMPARE(m.capturedEnd(0), text.indexOf(" a Roma"));
    }
};

QTEST_GUILESS_MAIN(TestEntityPatterns)
#include "test_entity_patterns.moc"

// The extended detection layer on text-layer pages the tests write: the
// identifiers Italian documents really carry, found and located as one
// entity each; check characters and context that keep look-alikes readable;
// and nothing of it when the option is off.

#include "detection/entity_locator.h"
#include "detection/extended_detection.h"
#include "detection/identifier_checks.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"

#include <QRegularExpression>
#include <QTest>

using namespace celanto;
using celanto::test::DetectionFixture;

namespace {

// Detection over one text-layer page with the given line, the extended
// layer on or off.
struct LineRun {
    // The whole run happens in the constructor, so a LineRun is ready to query once built. The
    // option and the page have to be in place before fixture.run(). No word lists are handed to
    // the fixture, so rows tried this way should not depend on a dictionary.
    LineRun(const QString& line, bool extended) : fixture({})
    {
        fixture.options->set_option(OPTION_RILEVAMENTO_ESTESO, extended);
        doc = test::open_lines_pdf(QStringLiteral("riga.pdf"), {line});
        test::add_text_layer_page(state, *doc, 0);
        fixture.run(state, doc.get());
    }

    // The entity of that type and value, or null.
    const EntityData* entity(const QString& type, const QString& value) const
    {
        // The key is built from type and exact value: "+39 02 87654321" and "02 87654321" are two
        // different entities. The pointer leads into state, so it is good only while this object
        // lives.
        return state.found_entities.find(entity_key(type, value));
    }
    bool flagged(const QString& type, const QString& value) const
    {
        // An entity can be listed without being ticked; a key with no flag counts as unticked
        // here.
        return state.anonymization_flags.value(entity_key(type, value), false);
    }
    // Whether any flagged entity's value holds text.
    bool hides(const QString& text) const
    {
        // A substring is enough, so "13533" is also caught inside a longer value such as
        // "13533/2001".
        for (const auto& [key, found] : state.found_entities)
            if (found.value.contains(text) && state.anonymization_flags.value(key, false))
                return true;
        return false;
    }

    DetectionFixture fixture;
    std::unique_ptr<PdfDocument> doc;
    DocumentState state;
};

// Detection with the word lists the program ships (names, surnames,
// companies, ordinary words, municipalities) over a page of the given lines,
// or of text placed by the caller; the extended layer on.
struct ShippedRun {
    explicit ShippedRun(const QStringList& lines) : fixture({})
    {
        run(test::open_lines_pdf(QStringLiteral("righe.pdf"), lines));
    }
    // For pages where the position of the text matters: table cells, headings and letter-spaced
    // text, which a list of lines cannot express.
    explicit ShippedRun(const test::FixturePage& page) : fixture({})
    {
        run(PdfDocument::open(test::write_temp_file(QStringLiteral("pagina.pdf"), test::build_pdf({page}))));
    }

    void run(std::unique_ptr<PdfDocument> opened)
    {
        // Takes over the document and keeps it open as long as the results, because tests measure
        // the boxes on it afterwards. Dictionaries and option are set before fixture.run(), since
        // setting them later would not change what was found.
        doc = std::move(opened);
        // The lists are read from the source tree, by a path fixed at compile time, so the tests
        // need that tree at run time.
        fixture.dictionaries = std::make_unique<NamesDictionaryManager>(QStringLiteral(CELANTO_SOURCE_DIR));
        fixture.options->set_option(OPTION_RILEVAMENTO_ESTESO, true);
        test::add_text_layer_page(state, *doc, 0);
        fixture.run(state, doc.get());
    }

    // The flagged entities' values.
    QStringList hidden() const
    {
        // Unticked candidates are left out. The order is that of the entity map, so callers look
        // values up instead of comparing lists.
        QStringList values;
        for (const auto& [key, found] : state.found_entities)
            if (state.anonymization_flags.value(key, false))
                values << found.value;
        return values;
    }
    // Whether a flagged entity's value holds word as a whole word.
    bool hides_word(const QString& word) const
    {
        // A word ends at whatever is neither letter nor digit: "2001" counts as held by
        // "13533/2001", while "ss" is not held by "Rossi". The word is escaped so that punctuation
        // in it is matched literally, and case has to match.
        const QRegularExpression whole(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(word) +
                                       QStringLiteral("(?![\\p{L}\\p{N}])"));
        for (const QString& value : hidden())
            if (whole.match(value).hasMatch())
                return true;
        return false;
    }

    DetectionFixture fixture;
    std::unique_ptr<PdfDocument> doc;
    DocumentState state;
};

// Lines 16 pt apart from the top of the page, in the given font.
QByteArray lines_at(const QStringList& lines, const char* font = "F1")
{
    // The first line stands at y = 100, the second at 116: close enough to read as consecutive
    // lines, as the rows with a hyphen at the line end need.
    QByteArray content;
    for (int i = 0; i < lines.size(); ++i)
        content += test::text_at(72, 100 + 16 * i, 11, lines.at(i), 842, font);
    return content;
}

// Text set glyph by glyph, pitch points apart, as letter-spaced headings
// are: a space advances by the pitch too, so words stand further apart.
QByteArray spaced_at(double y, const QString& text, double pitch)
{
    // No space character is written; only the distance tells words apart. With pitch 26, "MARIO
    // ROSSI" puts the last letter of the first word at 144 and the R at 222: 78 points between the
    // words against 26 between letters. A long value needs a small pitch: 27 characters at 19
    // points reach x = 534.
    QByteArray content;
    double x = 40;
    for (const QChar c : text) {
        if (c != u' ')
            content += test::text_at(x, y, 11, QString(c));
        x += pitch;
    }
    return content;
}

// The letters and digits of text, upper case.
QString letters_and_digits(const QString& text)
{
    // Reduces "RSSMRA80A01- H501U" to "RSSMRA80A01H501U", so the text read back from boxes can be
    // compared with a value whatever spaces or hyphens either has. A letter or digit that a box
    // misses, or takes in from a neighbour, still shows.
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toUpper();
    return out;
}

}  // namespace

// Single lines with identifiers are mostly tried with LineRun; names, companies and positioned
// text use ShippedRun, where the shipped lists have a say. What must be found stands against what
// must stay readable, so a rule loosened for one side shows up on the other. No slot leaves state
// behind for another.
class TestExtendedDetection : public QObject {
    Q_OBJECT

private slots:
    void check_characters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        // The 15 characters before the check letter add up to 122 by the tax code's odd and even
        // tables; 122 mod 26 is 18, the letter S.
        QTest::newRow("tax code") << "cf"
                                  << "RSSMRA85T10A562S" << true;
        QTest::newRow("tax code, lower case, spaced") << "cf"
                                                      << "rssmra 85t10 a562s" << true;
        // Codes that would be the same for two people are told apart by letters in place of
        // digits: N stands for 2 here. The sum rises from 122 to 137, and 137 mod 26 is 7, so the
        // check letter becomes H.
        QTest::newRow("tax code, omocodia") << "cf"
                                            << "RSSMRA85T10A56NH" << true;
        QTest::newRow("tax code, wrong check letter") << "cf"
                                                      << "RSSMRA85T10A562T" << false;
        QTest::newRow("tax code, no month letter") << "cf"
                                                   << "RSSMRA85Z10A562S" << false;
        // Every second digit is doubled, less 9 when the result is above 9. The odd places give 15
        // and the even ones 14, 29 in all, so the last digit has to be 1.
        QTest::newRow("VAT number") << "piva"
                                    << "06363391001" << true;
        QTest::newRow("VAT number 2") << "piva"
                                      << "01114601006" << true;
        // The same sum gives 47, which calls for a last digit of 3, not 1.
        QTest::newRow("transfer code") << "piva"
                                       << "12345678901" << false;
        // Zeros satisfy the sum, 0 calling for 0, so this value has to be turned down on its own
        // account.
        QTest::newRow("all zero") << "piva"
                                  << "00000000000" << false;
        QTest::newRow("IBAN") << "iban"
                              << "IT60X0542811101000000123456" << true;
        QTest::newRow("IBAN in groups") << "iban"
                                        << "IT60 X054 2811 1010 0000 0123 456" << true;
        // A valid IBAN leaves 1 on division by 97. With the country code and check digits moved to
        // the end, one more in the last digit adds 1,000,000, which leaves 27: the remainder
        // becomes 28.
        QTest::newRow("IBAN, one digit changed") << "iban"
                                                 << "IT60X0542811101000000123457" << false;
        // 26 characters, where an Italian IBAN has 27.
        QTest::newRow("IBAN, short") << "iban"
                                     << "IT60X054281110100000012345" << false;
    }

    void check_characters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        // Any kind but "cf" and "piva" goes to valid_iban(), so a new kind needs a branch of its
        // own.
        if (kind == QLatin1String("cf"))
            QCOMPARE(valid_codice_fiscale(value), valid);
        else if (kind == QLatin1String("piva"))
            QCOMPARE(valid_partita_iva(value), valid);
        else
            QCOMPARE(valid_iban(value), valid);
    }

    // Each row a way the data is written that the base patterns miss: one
    // flagged entity for the whole value, located on the page.
    void finds_what_the_patterns_miss_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        // Whether the base patterns alone miss it (an IBAN in groups they
        // find too; the layer checks it and keeps one entity).
        QTest::addColumn<bool>("base_misses");
        // The base pattern takes a mobile number as a prefix and one block, "333 1234567"; three
        // groups need the layer.
        QTest::newRow("mobile in three groups") << "Cellulare 334 689 5827 per urgenze"
                                                << "telefono"
                                                << "334 689 5827" << true;
        QTest::newRow("Rome landline grouped") << "tel. 06 728 4627, fax"
                                               << "telefono"
                                               << "06 728 4627" << true;
        QTest::newRow("Milan landline grouped") << "Telefono 02 876 54321"
                                                << "telefono"
                                                << "02 876 54321" << true;
        // The bracket belongs to the value, so the box has to cover it too.
        QTest::newRow("area code in brackets") << "tel. (06) 96176499"
                                               << "telefono"
                                               << "(06) 96176499" << true;
        QTest::newRow("long area code in brackets") << "Parma, tel. (0521) 565917."
                                                    << "telefono"
                                                    << "(0521) 565917" << true;
        // After a space the base pattern leaves "+39" out, so what it finds is at best a shorter
        // value; base_misses is about the whole one.
        QTest::newRow("+39 after a space") << "Tel: +39 02 87654321"
                                           << "telefono"
                                           << "+39 02 87654321" << true;
        QTest::newRow("+39 joined") << "whatsapp +393921258737"
                                    << "telefono"
                                    << "+393921258737" << true;
        QTest::newRow("+39 and a full stop") << "cell. +39 335.8038342"
                                             << "telefono"
                                             << "+39 335.8038342" << true;
        QTest::newRow("IBAN in groups, short last group, hyphens")
            << "IBAN: IT60-X054-2811-1010-0000-0123-456 intestato"
            << "iban"
            << "IT60-X054-2811-1010-0000-0123-456" << false;
        QTest::newRow("web address without scheme") << "visitate www.studiolegaleferri.it."
                                                    << "sito_web"
                                                    << "www.studiolegaleferri.it" << true;
        QTest::newRow("REA with spaced hyphen") << "iscritta al n. MI - 945495 del REA"
                                                << "numero_rea"
                                                << "MI - 945495" << true;
        // The value is the date alone. The words of birth give it its type; the town may stand
        // between them and the date or, as in the next row, be missing.
        QTest::newRow("birth date") << "nata a Palermo il 03/08/1955, residente"
                                    << "data_nascita"
                                    << "03/08/1955" << true;
        QTest::newRow("birth date without town") << "nato il 12 marzo 1961 e residente"
                                                 << "data_nascita"
                                                 << "12 marzo 1961" << true;
        // The value ends with the house number: the comma and the town stay outside, the letter
        // after the slash does not.
        QTest::newRow("street address") << "residente in Via Giuseppe Verdi 14/B, Milano"
                                        << "indirizzo"
                                        << "Via Giuseppe Verdi 14/B" << true;
        QTest::newRow("street with particles") << "con sede in corso Vittorio Emanuele II n. 120"
                                               << "indirizzo"
                                               << "corso Vittorio Emanuele II n. 120" << true;
        QTest::newRow("square") << "domiciliato in piazza dei Martiri, 3 presso lo studio"
                                << "indirizzo"
                                << "piazza dei Martiri, 3" << true;
        // A date in words, from the day on: "il giorno" is left out, as it is by the base
        // pattern's group 1.
        QTest::newRow("notarial date")
            << "L'anno duemilaventiquattro, il giorno cinque del mese di marzo dell'anno duemilaventiquattro"
            << "data_il_giorno"
            << "cinque del mese di marzo dell'anno duemilaventiquattro" << true;
    }

    void finds_what_the_patterns_miss()
    {
        QFETCH(QString, line);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(bool, base_misses);
        const LineRun on(line, true);
        const EntityData* found = on.entity(type, value);
        QVERIFY2(found, qPrintable(test::entity_keys(on.state).join(QStringLiteral(" | "))));
        // A candidate may be listed unticked, so its presence alone does not prove that the value
        // gets hidden.
        QVERIFY(on.flagged(type, value));
        QCOMPARE(found->count(), 1);
        QVERIFY2(found->occurrences.front().rect, "not located");
        // The whole value is one entity: no shorter find of the same type
        // inside it is left beside it.
        for (const auto& [key, other] : on.state.found_entities)
            QVERIFY2(other.type != type || other.value == value || !value.contains(other.value), qPrintable(key));

        // Off, the base patterns alone.
        const LineRun off(line, false);
        // Compared, not merely asserted, so a row also fails once the base patterns learn to find
        // its value and it no longer shows anything about the layer.
        QCOMPARE(!off.entity(type, value), base_misses);
    }

    // Identifiers in groups, letter by letter, in brackets or broken by a
    // hyphen at a line end: one flagged entity of the value as the page text
    // has it, whose boxes take in every glyph of it and nothing beside it.
    void grouped_and_split_identifiers_data()
    {
        // Page content instead of a line, so that rows can choose position, font and letter
        // spacing. value is written as the page text gives it, with a single space for each gap or
        // line break.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("tax code in groups")
            << lines_at({"codice fiscale RSS MRA 80A01 H501 U residente"}) << "codice_fiscale"
            << "RSS MRA 80A01 H501 U";
        QTest::newRow("tax code with hyphens") << lines_at({"C.F. RSS-MRA-80A01-H501U, residente"}) << "codice_fiscale"
                                               << "RSS-MRA-80A01-H501U";
        // The hyphen stays in the value and the line break becomes a space. Joined, the code is
        // RSSMRA80A01H501U, whose sum of 98 leaves 20 mod 26, the letter U.
        QTest::newRow("tax code hyphenated at a line end")
            << lines_at({"il sottoscritto, codice fiscale RSSMRA80A01-", "H501U, residente in Roma"})
            << "codice_fiscale"
            << "RSSMRA80A01- H501U";
        QTest::newRow("tax code in braces, typewriter")
            << lines_at({"C.F. {RSSMRA80A01H501U} del ricorrente"}, "F2") << "codice_fiscale"
            << "RSSMRA80A01H501U";
        QTest::newRow("tax code in groups in braces")
            << lines_at({"C.F. {RSS MRA 80A01 H501 U}"}, "F2") << "codice_fiscale"
            << "RSS MRA 80A01 H501 U";
        QTest::newRow("tax code letter-spaced") << spaced_at(100, "RSSMRA80A01H501U", 22) << "codice_fiscale"
                                                << "R S S M R A 8 0 A 0 1 H 5 0 1 U";
        QTest::newRow("IBAN in groups of four") << lines_at({"IBAN IT60 X054 2811 1010 0000 0123 456 presso"}) << "iban"
                                                << "IT60 X054 2811 1010 0000 0123 456";
        // The hyphen falls inside a group of four: 1010 is broken into "10-" and "10". Without
        // hyphen and spaces the 27 characters are there again.
        QTest::newRow("IBAN in groups, hyphenated at a line end")
            << lines_at({"accredito sul conto IT60 X054 2811 10-", "10 0000 0123 456 presso la banca"}) << "iban"
            << "IT60 X054 2811 10- 10 0000 0123 456";
        QTest::newRow("IBAN in brackets") << lines_at({"conto [IT60X0542811101000000123456] intestato"}, "F2") << "iban"
                                          << "IT60X0542811101000000123456";
        // Groups of 2, 2, 1, 5, 5 and 12 characters, 27 in all, instead of fours.
        QTest::newRow("IBAN by bank codes") << lines_at({"coordinate IT 60 X 05428 11101 000000123456"}) << "iban"
                                            << "IT 60 X 05428 11101 000000123456";
        QTest::newRow("IBAN letter-spaced") << spaced_at(100, "IT60X0542811101000000123456", 19) << "iban"
                                            << "I T 6 0 X 0 5 4 2 8 1 1 1 0 1 0 0 0 0 0 0 1 2 3 4 5 6";
        QTest::newRow("VAT number in groups") << lines_at({"P.IVA 587 654 321 07 con sede"}) << "partita_iva"
                                              << "587 654 321 07";
        // Joined, the groups give 06363391001, which passes the VAT check, and the label stands
        // before them; the phone type must not take any part of it.
        QTest::newRow("VAT number in groups, shaped like a phone number")
            << lines_at({"P.IVA 063 633 910 01 con sede"}) << "partita_iva"
            << "063 633 910 01";
        QTest::newRow("VAT number hyphenated at a line end")
            << lines_at({"la società, partita IVA 5876543-", "2107, in persona del legale"}) << "partita_iva"
            << "5876543- 2107";
        // The page text has the same single space between words as between letters, so only the
        // positions show where the first name ends.
        QTest::newRow("name letter-spaced") << spaced_at(100, "MARIO  ROSSI", 26) << "persona"
                                            << "M A R I O R O S S I";
        QTest::newRow("name letter-spaced, surname first")
            << spaced_at(100, "BIANCHI   LAURA", 24) + test::text_at(40, 130, 11, QStringLiteral("Avvocato"))
            << "persona"
            << "B I A N C H I L A U R A";
    }

    void grouped_and_split_identifiers()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QFETCH(QString, value);
        test::FixturePage page;
        page.content = content;
        const ShippedRun on(page);
        const QString key = entity_key(type, value);
        const EntityData* found = on.state.found_entities.find(key);
        // The message gives the page text first: a value in the row that differs from it by one
        // space is enough for the lookup to fail.
        QVERIFY2(found, qPrintable(on.state.page_texts.at(0) + QStringLiteral(" => ") +
                                   test::entity_keys(on.state).join(QStringLiteral(" | "))));
        QVERIFY(on.state.anonymization_flags.value(key, false));
        QCOMPARE(found->count(), 1);
        // One row in the tree for it: no other entity over its text.
        for (const auto& [other_key, other] : on.state.found_entities)
            QVERIFY2(other_key == key || !value.contains(other.value), qPrintable(other_key));
        const EntityOccurrence& occurrence = found->occurrences.front();
        QVERIFY2(occurrence.rect, "not located");
        // What lies wholly inside the boxes is the value, every glyph of it.
        LocatorPage locator(on.doc.get(), 0);
        // The first box, then the others in their order, which must be reading order for the
        // comparison below to hold.
        QString covered = locator.text_in_rect(*occurrence.rect);
        for (const PageRect& more : occurrence.more_rects)
            covered += locator.text_in_rect(more);
        QCOMPARE(letters_and_digits(covered), letters_and_digits(value));
        // A letter-spaced run is one box over the whole run.
        if (value.size() > 2 && value.at(1) == u' ')
            QVERIFY(occurrence.more_rects.empty());
    }

    // Where the page text is not made of the page's words, a value broken
    // by a hyphen at a line end is still boxed on both lines, by the search
    // that joins them.
    void hyphenated_value_located_by_search()
    {
        DetectionFixture fixture({});
        fixture.options->set_option(OPTION_RILEVAMENTO_ESTESO, true);
        test::FixturePage page;
        page.content = lines_at({"il sottoscritto, codice fiscale RSSMRA80A01-", "H501U, residente in Roma"});
        const auto doc =
            PdfDocument::open(test::write_temp_file(QStringLiteral("a_capo.pdf"), test::build_pdf({page})));
        DocumentState state;
        test::add_text_layer_page(state, *doc, 0);
        // One word that the page does not have is enough. It has to be appended after the page has
        // been added and before run(), so that detection meets a page text that does not match the
        // page's words.
        state.page_texts[0] += QStringLiteral(" fine");
        fixture.run(state, doc.get());
        const QString key = entity_key(TYPE_CODICE_FISCALE, QStringLiteral("RSSMRA80A01- H501U"));
        const EntityData* found = state.found_entities.find(key);
        QVERIFY2(found, qPrintable(test::entity_keys(state).join(u'|')));
        const EntityOccurrence& occurrence = found->occurrences.front();
        QVERIFY(occurrence.rect);
        // Exactly two boxes, one for each line: a single box over both would also take in other
        // text of the two lines.
        QCOMPARE(occurrence.more_rects.size(), size_t(1));
        LocatorPage locator(doc.get(), 0);
        QCOMPARE(letters_and_digits(locator.text_in_rect(*occurrence.rect) +
                                    locator.text_in_rect(occurrence.more_rects.front())),
                 QStringLiteral("RSSMRA80A01H501U"));
    }

    // Groups and spaced capitals that spell nothing stay readable: the
    // joined groups fail their check, or the letters are no one's name.
    void grouped_look_alikes_stay_readable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("groups failing the tax code's check")
            << lines_at({"riferimento RSS MRA 80A01 H501 X"}) << "RSS MRA 80A01 H501 X";
        // The first ten digits call for a 7, as in "587 654 321 07" among the rows that are found;
        // the 8 fails in spite of the label.
        QTest::newRow("groups failing the VAT check")
            << lines_at({"P.IVA 587 654 321 08 della ditta"}) << "587 654 321 08";
        // These digits do pass the check. In groups and without a label beside them that is not
        // enough: a single check digit lets about one number in ten through by chance.
        QTest::newRow("number groups without a label")
            << lines_at({"estratto 587 654 321 07 pagine"}) << "587 654 321 07";
        // Joined, the amounts make eleven digits, as many as a VAT number has: 12503007518.
        QTest::newRow("amounts in a table row") << lines_at({"totale 1 250 300 75 18 euro"}) << "1 250 300 75 18";
        // A foreign IBAN has to pass the same division by 97; this one leaves 28 instead of 1.
        QTest::newRow("groups failing the IBAN check")
            << lines_at({"rif. GB82 WEST 1234 5698 7654 33"}) << "GB82 WEST 1234 5698 7654 33";
        QTest::newRow("letter-spaced, failing the IBAN check")
            << spaced_at(100, "IT60X0542811101000000123457", 19)
            << "I T 6 0 X 0 5 4 2 8 1 1 1 0 1 0 0 0 0 0 0 1 2 3 4 5 7";
        QTest::newRow("hyphenated words at a line end")
            << lines_at({"la documentazione ammini-", "strativa del contratto"}) << "ammini strativa";
        QTest::newRow("letter-spaced heading")
            << spaced_at(100, "CONTRATTO  DI  LOCAZIONE", 20) << "C O N T R A T T O D I L O C A Z I O N E";
        QTest::newRow("letter-spaced court heading")
            << spaced_at(100, "TRIBUNALE  DI  MILANO", 22) << "T R I B U N A L E D I M I L A N O";
        QTest::newRow("letter-spaced digits") << spaced_at(100, "12345678901", 20) << "1 2 3 4 5 6 7 8 9 0 1";
    }

    void grouped_look_alikes_stay_readable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        test::FixturePage page;
        page.content = content;
        const ShippedRun on(page);
        // Each word is tried on its own, since hiding just one of them is already wrong. In the
        // letter-spaced rows a word is one letter or digit, and a value hiding it would have to
        // hold that character standing alone.
        for (const QString& word : text.split(u' '))
            QVERIFY2(!on.hides_word(word), qPrintable(word + QStringLiteral(": ") + on.hidden().join(u'|')));
    }

    // Look-alikes stay readable: no flagged entity holds them.
    void leaves_look_alikes_readable_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        // Eleven digits like a VAT number. They fail its check and no label speaks for them, so
        // the value may be listed, but unticked.
        QTest::newRow("transfer code (CRO)") << "CRO 12345678901 del bonifico"
                                             << "12345678901";
        QTest::newRow("estimate number") << "preventivo n. 20240318755 accettato"
                                         << "20240318755";
        QTest::newRow("case-law citation") << "si veda Cass. civ. n. 13533/2001 sul punto"
                                           << "13533";
        QTest::newRow("five-digit number in a sentence") << "il lotto 45821 fu aggiudicato"
                                                         << "45821";
        // Letters and digits stand where a tax code has them, but the ninth character, G, is no
        // month letter.
        QTest::newRow("product code shaped like a tax code") << "codice articolo ABCDEF12G34H567I"
                                                             << "ABCDEF12G34H567I";
        QTest::newRow("amount") << "pari a euro 300.000.000 complessivi"
                                << "300.000.000";
        // Starts with 02 and has stops, like the landline 02.1234567.
        QTest::newRow("date with dots") << "in data 02.08.1955 la parte"
                                        << "02.08.1955";
    }

    void leaves_look_alikes_readable()
    {
        QFETCH(QString, line);
        QFETCH(QString, text);
        const LineRun on(line, true);
        QVERIFY2(!on.hides(text), qPrintable(test::entity_keys(on.state).join(QStringLiteral(" | "))));
    }

    // Headings and sentence openings in the ordinary-word list are not
    // proper nouns; a surname beside them still is.
    void ordinary_words_are_not_names()
    {
        test::WordLists lists;
        // Written in lower case here and with capitals on the page, so the lookup must not depend
        // on case. There are no name lists, so Bartolomei has to come from the pattern for
        // capitalised words.
        lists.ordinary_words = {QStringLiteral("premesso"), QStringLiteral("tribunale"), QStringLiteral("ordinario")};
        DetectionFixture fixture(lists);
        DocumentState state;
        const auto doc = test::open_lines_pdf(
            QStringLiteral("intestazione.pdf"),
            {QStringLiteral("TRIBUNALE ORDINARIO DI MILANO"), QStringLiteral("Premesso che Bartolomei ha chiesto")});
        test::add_text_layer_page(state, *doc, 0);
        fixture.options->set_option(OPTION_RILEVAMENTO_ESTESO, true);
        fixture.run(state, doc.get());
        const QStringList keys = test::entity_keys(state);
        for (const char* word : {"TRIBUNALE", "ORDINARIO", "Premesso"})
            QVERIFY2(!keys.contains(QStringLiteral("nome_proprio_") + QLatin1String(word)), qPrintable(keys.join('|')));
        // Without this check the test would also pass if nothing were detected at all.
        QVERIFY2(keys.contains(QStringLiteral("nome_proprio_Bartolomei")), qPrintable(keys.join('|')));
    }

    // A failed check with a cue beside it is still the data: the user wrote
    // "P.IVA" before it. A failed check alone is listed, unticked.
    void cues_and_unticked_candidates()
    {
        // 12345678901 fails its check, which calls for a 3 at the end; the label alone gets it
        // ticked.
        const LineRun cued(QStringLiteral("P.IVA 12345678901 della società"), true);
        QVERIFY(cued.flagged(QStringLiteral("partita_iva"), QStringLiteral("12345678901")));
        // The same number without a label: it must be in the list for the user to tick, hence one
        // check for presence and one for the flag.
        const LineRun bare(QStringLiteral("CRO 12345678901 del bonifico"), true);
        QVERIFY(bare.entity(QStringLiteral("partita_iva"), QStringLiteral("12345678901")));
        QVERIFY(!bare.flagged(QStringLiteral("partita_iva"), QStringLiteral("12345678901")));
        // No label here, but the check holds, and that is enough for eleven digits written
        // together; it is not enough for digits in groups.
        const LineRun valid(QStringLiteral("numero 06363391001 in calce"), true);
        QVERIFY(valid.flagged(QStringLiteral("partita_iva"), QStringLiteral("06363391001")));
    }

    // Whole names, each as one flagged entity over the whole name, located:
    // no particle, initial or apostrophe left out of its box.
    void whole_names_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("capitals, surname first") << "3 COLOMBO SARA CLMSRA80A41F205Z 12/01/1980"
                                                 << "persona"
                                                 << "COLOMBO SARA";
        // The particle has two letters, below the length the base pattern asks for, and must still
        // be in the value.
        QTest::newRow("capitals with a particle") << "4 DE LUCA NOEMI € 1.200,00"
                                                  << "persona"
                                                  << "DE LUCA NOEMI";
        QTest::newRow("capitals, particle La") << "Creditore: LA ROSA EMANUELE"
                                               << "persona"
                                               << "LA ROSA EMANUELE";
        QTest::newRow("capitals, accented surname") << "ricorrente MAZZÀ MARCO, rappresentato"
                                                    << "persona"
                                                    << "MAZZÀ MARCO";
        QTest::newRow("capitals, accents on both") << "5 LUCÀ NICOLÒ € 300,00"
                                                   << "persona"
                                                   << "LUCÀ NICOLÒ";
        // The base pattern skips short words in capitals, as it does ROSSI; the layer has to take
        // NERI in.
        QTest::newRow("four-letter surname in capitals") << "7 NERI ALESSIA € 80,00"
                                                         << "persona"
                                                         << "NERI ALESSIA";
        QTest::newRow("typographic apostrophe") << "la sig.ra Lucrezia Dell’Acqua dichiara"
                                                << "persona"
                                                << "Lucrezia Dell’Acqua";
        // The base pattern gives only Angelo for this surname; a box made from that would leave D'
        // readable.
        QTest::newRow("D' inside the box") << "il sig. Marco D'Angelo, nato a Bari"
                                           << "persona"
                                           << "Marco D'Angelo";
        QTest::newRow("initial and D'") << "firmato N. D'Angelo in calce"
                                        << "persona"
                                        << "N. D'Angelo";
        QTest::newRow("initial") << "visto il parere di M. Rinaldi sul punto"
                                 << "persona"
                                 << "M. Rinaldi";
        QTest::newRow("after a title") << "compare il sig. Federico Conti, il quale"
                                       << "persona"
                                       << "Federico Conti";
        QTest::newRow("unknown names after a title") << "l'avv. Gelsomino Quaglierini del foro"
                                                     << "persona"
                                                     << "Gelsomino Quaglierini";
        QTest::newRow("hyphenated first name") << "la signora Anna-Maria Rossi, coniuge"
                                               << "persona"
                                               << "Anna-Maria Rossi";
        // The page text has the letters a space apart, whatever the page
        // shows between the words.
        QTest::newRow("letter-spaced") << "Avv. B I A N C H I   L A U R A"
                                       << "persona"
                                       << "B I A N C H I L A U R A";
        // The bank label before the name and the phone label after it are capitalised too, and
        // neither may join it.
        QTest::newRow("elided particle, unknown first name") << "GIROCONTO Leonilde Dell'Orto TEL. 339 7358673"
                                                             << "persona"
                                                             << "Leonilde Dell'Orto";
        // The code's first six letters are consonants of the name: TUMMINELLO gives TMM, OKSANA
        // gives KSN. The match vouches for the two words beside the code.
        QTest::newRow("spelled by the tax code beside it") << "TUMMINELLO OKSANA TMMKSN80A41H501R"
                                                           << "persona"
                                                           << "TUMMINELLO OKSANA";
        // How scans come back from the engine: a space after the
        // apostrophe, surname and first name run together, an O for a 0 in
        // the tax code beside them.
        QTest::newRow("space after the apostrophe") << "il legale rappresentante Zelinda Dell’ Acqua P.IVA"
                                                    << "persona"
                                                    << "Zelinda Dell’ Acqua";
        QTest::newRow("initial and typographic apostrophe") << "Il Giudice - S. Dell’Olio Sentenza"
                                                            << "persona"
                                                            << "S. Dell’Olio";
        // CSTSLV fits COSTA and SILVIA, so the code shows that the single word holds a surname and
        // a first name.
        QTest::newRow("run together, spelled by the tax code") << "10 | COSTASILVIA CSTSLV48H47G337M 07/06/1948"
                                                               << "persona"
                                                               << "COSTASILVIA";
        // With the O read as a 0, the code says year 01, M for August, day 22, which is the date
        // on the line. CNT fits CONTI; GTR fits GUALTIERO, where of four consonants the first,
        // third and fourth count.
        QTest::newRow("tax code read with an O") << "13. | CONTIGUALTIERO CNTGTRO1M22B157P | 22/08/2001"
                                                 << "persona"
                                                 << "CONTIGUALTIERO";
        QTest::newRow("company ending in a legal form") << "contro Agricola Colle Verde S.s., con sede"
                                                        << "azienda"
                                                        << "Agricola Colle Verde S.s.";
        // Lo Bianco could stand as a surname by itself; the legal form at the end makes the whole
        // a company.
        QTest::newRow("company named after a surname with a particle") << "contro Lo Bianco Trasporti S.R.L., P.IVA"
                                                                       << "azienda"
                                                                       << "Lo Bianco Trasporti S.R.L.";
        QTest::newRow("associated firm") << "Studio Associato Conti & Ferraro, Milano"
                                         << "azienda"
                                         << "Studio Associato Conti & Ferraro";
        QTest::newRow("company in capitals") << "ingiunge a GAMMA LOGISTICA S.P.A. di pagare"
                                             << "azienda"
                                             << "GAMMA LOGISTICA S.P.A.";
        QTest::newRow("legal form without stops") << "fornitore Orizzonte Logistica srl, via"
                                                  << "azienda"
                                                  << "Orizzonte Logistica srl";
        QTest::newRow("co-operative") << "socio della Lario Logistica Soc. coop. dal 2019"
                                      << "azienda"
                                      << "Lario Logistica Soc. coop.";
        QTest::newRow("names and an ampersand") << "contro Romano & La Rosa S.p.A., in persona"
                                                << "azienda"
                                                << "Romano & La Rosa S.p.A.";
        QTest::newRow("after a bank's label") << "BONIFICO DA COLLE VERDE SERVIZI S.N.C."
                                              << "azienda"
                                              << "COLLE VERDE SERVIZI S.N.C.";
        // No words of birth are needed: 62, L for July and 61, a woman's day with 40 added, give
        // 21/07/1962, the date beside the code.
        QTest::newRow("date of birth a tax code carries") << "2 ZANETTI OKSANA ZNTKSN62L61F839E 21/07/1962"
                                                          << "data_nascita"
                                                          << "21/07/1962";
        // Letters stand in for digits in the place code: U, P and V are 8, 3 and 9, so FUPV is
        // F839.
        QTest::newRow("tax code with omocodia") << "codice TMMRCC63E06FUPVA in atti"
                                                << "codice_fiscale"
                                                << "TMMRCC63E06FUPVA";
        QTest::newRow("repertorio with a thousands stop") << "Repertorio n. 86.645 Raccolta n. 12.311"
                                                          << "numero_repertorio"
                                                          << "86.645";
        QTest::newRow("site without www") << "sito: studiolegalebianchi.com"
                                          << "sito_web"
                                          << "studiolegalebianchi.com";
        QTest::newRow("phone with a slash") << "tel. 06/16026866 fax"
                                            << "telefono"
                                            << "06/16026866";
    }

    void whole_names()
    {
        QFETCH(QString, line);
        QFETCH(QString, type);
        QFETCH(QString, value);
        const ShippedRun on({line});
        const EntityData* found = on.state.found_entities.find(entity_key(type, value));
        QVERIFY2(found, qPrintable(test::entity_keys(on.state).join(QStringLiteral(" | "))));
        QVERIFY(on.state.anonymization_flags.value(entity_key(type, value), false));
        QVERIFY2(found->occurrences.front().rect, "not located");
        // Its words are in no other entity beside it: the tree has one row
        // for the name, not one for each word.
        for (const auto& [key, other] : on.state.found_entities)
            QVERIFY2(key == entity_key(type, value) || other.type == QLatin1String("codice_fiscale") ||
                         other.type == QLatin1String("telefono") || !value.contains(other.value),
                     qPrintable(key));
    }

    // What the base passes hide and is no one's data: headings and legal
    // words in capitals, public bodies, towns, codes. Not one word of it is
    // hidden with the extended layer on.
    void look_alikes_stay_readable_data()
    {
        QTest::addColumn<QStringList>("lines");
        // The words are looked for one by one, so text need not be a phrase from the page: it may
        // skip words of no interest or, as with the person's name between two verbs, words that
        // may well be hidden.
        QTest::addColumn<QString>("text");
        QTest::newRow("heading") << QStringList{"PREMESSO CHE", "il ricorrente ha chiesto"} << "PREMESSO CHE";
        QTest::newRow("court heading") << QStringList{"TRIBUNALE ORDINARIO DI MILANO", "Il Giudice, letti gli atti"}
                                       << "TRIBUNALE ORDINARIO DI MILANO";
        // "Di Bari" is also a surname the lists hold.
        QTest::newRow("court in a town that is a surname")
            << QStringList{"TRIBUNALE ORDINARIO DI BARI", "Il Giudice, letti gli atti"} << "DI BARI";
        QTest::newRow("decree heading") << QStringList{"DECRETO INGIUNTIVO", "R.G. n. 1234/2024"}
                                        << "DECRETO INGIUNTIVO";
        QTest::newRow("verbs in capitals")
            << QStringList{"INGIUNGE", "a Mario Rossi di pagare", "AVVERTE"} << "INGIUNGE AVVERTE";
        QTest::newRow("section heading") << QStringList{"SVOLGIMENTO DEL PROCESSO"} << "SVOLGIMENTO DEL PROCESSO";
        QTest::newRow("republic") << QStringList{"REPUBBLICA ITALIANA", "IN NOME DEL POPOLO ITALIANO"}
                                  << "REPUBBLICA ITALIANA POPOLO";
        QTest::newRow("article heading") << QStringList{"Art. 1 – Canone", "Il canone annuo è fissato"} << "Art Canone";
        QTest::newRow("BIC") << QStringList{"PAGAMENTO POS 594551 PASCITMMXXX"} << "PASCITMMXXX";
        QTest::newRow("BIC after its label") << QStringList{"IBAN e BIC BCITITMM della banca"} << "BCITITMM";
        QTest::newRow("public bodies") << QStringList{"versamenti all'INPS e all'INAIL e all'Agenzia delle Entrate"}
                                       << "INPS INAIL Agenzia Entrate";
        QTest::newRow("registry office") << QStringList{"trascritto presso la Conservatoria dei Registri Immobiliari"}
                                         << "Conservatoria Registri Immobiliari";
        QTest::newRow("towns as places") << QStringList{"nato a Reggio Emilia, residente in Bologna (BO)"}
                                         << "Reggio Emilia Bologna";
        QTest::newRow("bank statement label") << QStringList{"GIROCONTO Mario Rossi TEL. 339 7358673"} << "GIROCONTO";
        // The first number passes the VAT check and may be hidden; only the phone label between
        // the two numbers is tested.
        QTest::newRow("VAT number as a phone") << QStringList{"P.IVA 08927020621 tel. 02 1234567"} << "tel";
        QTest::newRow("year and citation")
            << QStringList{"Cass. civ. n. 13533/2001, ribadita nel 2004"} << "13533 2001 2004";
        QTest::newRow("six-digit number") << QStringList{"la pratica n. 548857 è chiusa"} << "548857";
        // The abbreviation resembles the legal form S.s., which the layer takes as the end of a
        // company name.
        QTest::newRow("and following") << QStringList{"ai sensi degli artt. 1175 ss. c.c. e segg."} << "ss";
        // No words of birth and no tax code stand beside these dates, unlike the ones the layer
        // takes as dates of birth.
        QTest::newRow("transaction dates")
            << QStringList{"12/03/2024 14/03/2024 BONIFICO € 120,00"} << "12/03/2024 14/03/2024";
    }

    // With the list of towns, a capitalised word after five digits is a town
    // only when the list has it.
    void postcodes_before_known_towns()
    {
        // The first and last lines have a town after the number, the last one a town of three
        // words. The middle line has words in capitals there, written as a town might be, that
        // name none.
        const ShippedRun on({QStringLiteral("domiciliato in Viale Pietro Micca 52, 25128 Brescia (BS)"),
                             QStringLiteral("il lotto 28224 COMPRAVENDITA IMMOBILIARE"),
                             QStringLiteral("recapito 20121 San Donato Milanese")});
        QVERIFY2(on.hides_word(QStringLiteral("25128")), qPrintable(on.hidden().join(u'|')));
        QVERIFY2(on.hides_word(QStringLiteral("20121")), qPrintable(on.hidden().join(u'|')));
        QVERIFY2(!on.hides_word(QStringLiteral("28224")), qPrintable(on.hidden().join(u'|')));
    }

    // Its rows come from look_alikes_stay_readable_data(); Qt Test pairs the two by name, so the
    // slot in between does not matter.
    void look_alikes_stay_readable()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        const ShippedRun on(lines);
        for (const QString& word : text.split(u' '))
            QVERIFY2(!on.hides_word(word), qPrintable(word + QStringLiteral(": ") + on.hidden().join(u'|')));
    }

    // A name stops where the page puts space between the words: the next
    // cell of a table, or a heading's line above a sentence.
    void names_stop_at_cells_and_headings()
    {
        test::FixturePage page;
        // BIANCHI LAURA and MILANO share a line, 228 points apart from start to start, as two
        // cells would be. The heading is 20 points above the sentence, so in reading order NAPOLI
        // is followed by "Il Giudice".
        page.content = test::text_at(72, 100, 10, QStringLiteral("BIANCHI LAURA")) +
                       test::text_at(300, 100, 10, QStringLiteral("MILANO")) +
                       test::text_at(72, 140, 12, QStringLiteral("TRIBUNALE DI NAPOLI")) +
                       test::text_at(72, 160, 12, QStringLiteral("Il Giudice Mario Rossi, letti gli atti"));
        const ShippedRun on(page);
        const QStringList hidden = on.hidden();
        // The exact names must be there before the loop looks for values that reach too far;
        // otherwise a run that found nothing would pass.
        QVERIFY2(hidden.contains(QStringLiteral("BIANCHI LAURA")), qPrintable(hidden.join(u'|')));
        QVERIFY2(hidden.contains(QStringLiteral("Mario Rossi")), qPrintable(hidden.join(u'|')));
        for (const QString& value : hidden)
            QVERIFY2(!(value.contains(QStringLiteral("LAURA")) && value.contains(QStringLiteral("MILANO"))) &&
                         !(value.contains(QStringLiteral("Rossi")) &&
                           (value.contains(QStringLiteral("NAPOLI")) || value.contains(QStringLiteral("Giudice")))),
                     qPrintable(value));
    }

    // Off, the layer adds nothing: no whole name, no company by its form.
    void off_means_the_base_passes_only()
    {
        // First the same sentence with the layer on: it shows that there is something to find, so
        // its absence below is due to the option.
        const ShippedRun on(QStringList{QStringLiteral("il sig. Marco D'Angelo e GAMMA LOGISTICA S.P.A.")});
        QVERIFY2(on.state.found_entities.find(entity_key(QStringLiteral("persona"), QStringLiteral("Marco D'Angelo"))),
                 qPrintable(test::entity_keys(on.state).join(u'|')));
        test::WordLists lists;
        // The option is not set for this fixture, so the test relies on the fixture leaving the
        // layer off; a new options file would have it on.
        DetectionFixture off_fixture(lists);
        DocumentState state;
        const auto doc = test::open_lines_pdf(QStringLiteral("spento.pdf"),
                                              {QStringLiteral("il sig. Marco D'Angelo e GAMMA LOGISTICA S.P.A.")});
        // The shipped lists replace the empty ones before run(), so both runs know the same names
        // and differ by the layer alone.
        off_fixture.dictionaries = std::make_unique<NamesDictionaryManager>(QStringLiteral(CELANTO_SOURCE_DIR));
        test::add_text_layer_page(state, *doc, 0);
        off_fixture.run(state, doc.get());
        for (const auto& [key, entity] : state.found_entities)
            QVERIFY2(entity.type != QLatin1String("persona") && entity.type != QLatin1String("azienda"),
                     qPrintable(key));
        // The base passes must have found something, or the loop above would have had nothing to
        // check.
        QVERIFY(!state.found_entities.empty());
    }

    void postcodes_only_in_addresses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("postcode");
        QTest::newRow("before a town") << "via Roma 12, 20121 Milano" << true;
        QTest::newRow("town in capitals") << "Corso Italia 3 - 00198 ROMA (RM)" << true;
        QTest::newRow("after CAP") << "CAP 20121" << true;
        // No town and no label: the street and house number before it are the evidence.
        QTest::newRow("after a street, end of line") << "residente in via Verdi 4, 40121" << true;
        QTest::newRow("a count") << "sono pervenute 12500 domande" << false;
        QTest::newRow("a citation") << "sentenza n. 13533/2001" << false;
        // Both numbers have five digits, and the second is followed by a word in capitals, as a
        // postcode would be by its town.
        QTest::newRow("a numbered register") << "Repertorio n. 53370 Raccolta n. 28224 COMPRAVENDITA" << false;
    }

    void postcodes_only_in_addresses()
    {
        QFETCH(QString, line);
        QFETCH(bool, postcode);
        const LineRun on(line, true);
        bool found = false;
        // The flag is not looked at: in the rows that expect no postcode there must not even be an
        // unticked candidate.
        for (const auto& [key, entity] : on.state.found_entities)
            found = found || entity.type == QLatin1String("cap");
        QCOMPARE(found, postcode);
    }
};

QTEST_GUILESS_MAIN(TestExtendedDetection)
#include "test_extended_detection.moc"

// The steps of the name and company finders, each on a table of page texts:
// how a word is classed, how words gather into runs, which stretches are
// people, the names a tax code spells, and the companies found by their
// legal form. Small dictionaries of the test's own; the finders' word lists
// and cue words as shipped.

#include "base/environment.h"
#include "detection/heuristic_lists.h"
#include "detection/name_finders.h"

#include <QTest>

using namespace celanto;

namespace {

using Kind = PersonNameFinder::Kind;

// The spans as the text they cover, joined by "|".
QString covered(const QString& text, const std::vector<NameSpan>& spans)
{
    // Spans are half-open, so the length is end minus start. An empty list of spans gives an empty
    // string, which is how a row states that nothing may be found.
    QStringList parts;
    for (const NameSpan& span : spans)
        parts << text.mid(span.start, span.end - span.start);
    return parts.join(u'|');
}

// Where each listed word starts in text: table cells or line starts.
std::vector<qsizetype> starts_of(const QString& text, const QStringList& words)
{
    // Offsets keep the order of the words, not of the text. Each word must occur in the text, and
    // its first occurrence is the one used: "Rossi" in "Mario Rossi" gives 6.
    std::vector<qsizetype> starts;
    for (const QString& word : words)
        starts.push_back(text.indexOf(word));
    return starts;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, so the two names must change together.
class TestNameFinders : public QObject {
    Q_OBJECT

    HeuristicLists lists_;
    // Entries are in lower case while the rows write "Mario" and "MARIO". "emilia" is here on
    // purpose: it is also half of a town in municipalities_.
    QSet<QString> names_{"mario", "anna", "francesco", "laura", "leonilde", "emilia", "carla"};
    // A surname with a particle is one entry, space or apostrophe included.
    QSet<QString> surnames_{"rossi", "bianchi", "manfredonia", "di stefano", "d'angelo", "verdi"};
    // "bianco" and "orto" are words that also serve as surnames in the rows below, where a title,
    // a first name or an elided particle has to tip the balance.
    QSet<QString> ordinary_{"pertanto", "bianco", "contratto", "orto", "anno", "giroconto", "servizi"};
    QSet<QString> municipalities_{"reggio emilia", "bari", "milano"};
    // Unlike the other sets this one is in capitals. "CRO" is left out, so its row shows that
    // three capitals need no listing.
    QSet<QString> acronyms_{"INAIL"};

    // Hands out the addresses of the members, not copies, so the finders built from it see the
    // lists that initTestCase has loaded and must not outlive the test object.
    NameWords words() const { return {&names_, &surnames_, &ordinary_, &municipalities_, &acronyms_, &lists_}; }

private slots:
    // Runs once before the other slots. A failed check here keeps them from running, so a missing
    // data folder does not show up as dozens of wrong rows.
    void initTestCase()
    {
        lists_ = load_heuristic_lists(
            Environment::from_process().resource(QStringLiteral("assets"), QStringLiteral("data")));
        QVERIFY(!lists_.never_names.isEmpty());
        QVERIFY(!lists_.legal_forms.isEmpty());
    }

    void word_kinds_data()
    {
        QTest::addColumn<QString>("text");  // the first capitalised word is classed
        // The kind travels as an int, a type Qt Test can already store in a column and print when
        // a comparison fails.
        QTest::addColumn<int>("kind");
        QTest::newRow("first name") << "Mario" << int(Kind::FirstName);
        QTest::newRow("surname") << "Rossi" << int(Kind::Surname);
        QTest::newRow("first name in capitals") << "MARIO" << int(Kind::FirstName);
        QTest::newRow("ordinary word") << "Pertanto" << int(Kind::Ordinary);
        QTest::newRow("unknown word") << "Zanotti" << int(Kind::Plain);
        QTest::newRow("title") << "Avv. Zanotti" << int(Kind::Never);
        QTest::newRow("street word") << "Piazza Garibaldi" << int(Kind::Never);
        // This row and the next differ in what follows the first letter and its full stop: a word
        // makes it an initial, another dotted letter makes it part of an abbreviation.
        QTest::newRow("initial") << "M. Rossi" << int(Kind::Initial);
        QTest::newRow("letter of an abbreviation") << "C.F." << int(Kind::Never);
        QTest::newRow("three capitals are a code") << "CRO" << int(Kind::Never);
        QTest::newRow("listed acronym") << "INAIL" << int(Kind::Never);
        QTest::newRow("elided particle, listed") << "D'Angelo" << int(Kind::Surname);
        // "errico" is in none of the sets and the elided particle still makes a surname. In the
        // next row "orto" is an ordinary word, which lowers the result to Plain.
        QTest::newRow("elided particle, unknown rest") << "D'Errico" << int(Kind::Surname);
        QTest::newRow("elided particle, ordinary rest") << "Dell'Orto" << int(Kind::Plain);
    }

    void word_kinds()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        const PersonNameFinder finder(words());
        const std::vector<PersonNameFinder::Token> tokens = finder.tokens(text);
        // QVERIFY leaves the function when it fails, so front() is not reached on an empty list.
        QVERIFY(!tokens.empty());
        QCOMPARE(int(finder.kind_of(tokens.front())), kind);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cells");  // words that start a table cell
        QTest::addColumn<QString>("runs");       // segments' keys by a space, runs by "|"
        QTest::newRow("one line") << "Mario Rossi" << QStringList() << "mario rossi";
        // Same text as the row above. The cell that starts at offset 6 is the only reason for two
        // runs.
        QTest::newRow("next cell of a table") << "Mario Rossi" << QStringList{"Rossi"} << "mario|rossi";
        QTest::newRow("heading in capitals above a name")
            << "CONTRATTO\nMario Rossi" << QStringList() << "contratto|mario rossi";
        // A line end joins a first name to a surname when both are in capitals. The next row has
        // two surnames around the line end, and they stay apart.
        QTest::newRow("name in capitals over a line end")
            << "il sig. FRANCESCO\nMANFREDONIA" << QStringList() << "francesco manfredonia";
        QTest::newRow("surname in capitals over a line end")
            << "ROSSI\nMANFREDONIA" << QStringList() << "rossi|manfredonia";
        QTest::newRow("label in capitals before a name")
            << "GIROCONTO Mario Rossi" << QStringList() << "giroconto|mario rossi";
        QTest::newRow("particle with its surname") << "Di Stefano" << QStringList() << "di stefano";
        QTest::newRow("particle before no name") << "Della Repubblica" << QStringList() << "della repubblica";
        QTest::newRow("words apart") << "Mario, Rossi" << QStringList() << "mario|rossi";
    }

    void runs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cells);
        QFETCH(QString, runs);
        const PersonNameFinder finder(words());
        // Only the cells are set by hand; the line ends that matter to the rows are newlines in
        // the text itself.
        TextBreaks breaks;
        breaks.cells = starts_of(text, cells);
        QStringList found;
        for (const PersonNameFinder::Run& run : finder.runs(text, breaks)) {
            QStringList keys;
            // Keys are joined by a space, so the expected text shows where runs end but cannot
            // tell one segment "di stefano" from the two segments "di" and "stefano".
            for (const PersonNameFinder::Segment& segment : run)
                keys << segment.key;
            found << keys.join(u' ');
        }
        QCOMPARE(found.join(u'|'), runs);
    }

    // The whole finder: the stretches judged to be people, the names tax
    // codes spell and letter-spaced names, one span each.
    void people_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("names");
        QTest::newRow("first name and surname") << "firmato da Mario Rossi oggi"
                                                << "Mario Rossi";
        QTest::newRow("surname first, in capitals") << "ROSSI MARIO"
                                                    << "ROSSI MARIO";
        QTest::newRow("leading ordinary word") << "Pertanto Mario Rossi firma"
                                               << "Mario Rossi";
        // "Bianco" is in the ordinary words, so the title alone makes it a person. Without one,
        // "Pertanto Bianco" further down gives nothing.
        QTest::newRow("title and an ordinary word") << "l'avv. Bianco interviene"
                                                    << "Bianco";
        QTest::newRow("title, first name, ordinary word") << "il sig. Mario Bianco"
                                                          << "Mario Bianco";
        QTest::newRow("title and an unknown word") << "il dott. Zanotti"
                                                   << "Zanotti";
        QTest::newRow("cue word before") << "la ricorrente Zanotti Ermenegilda"
                                         << "Zanotti Ermenegilda";
        // A single listed surname is enough here because "nato a" follows it.
        QTest::newRow("cue after, one surname") << "Rossi, nato a Milano"
                                                << "Rossi";
        QTest::newRow("cue after, two unknown words") << "Zanotti Ermenegilda, codice fiscale"
                                                      << "Zanotti Ermenegilda";
        // The same two words as in the rows with a cue, to show that the cue is what decides.
        QTest::newRow("unknown words, no cue") << "Zanotti Ermenegilda"
                                               << "";
        QTest::newRow("ordinary words alone") << "Pertanto Bianco"
                                              << "";
        QTest::newRow("leading initial") << "sentito M. Rossi"
                                         << "M. Rossi";
        QTest::newRow("trailing initial") << "sentito Rossi Mario M. oggi"
                                          << "Rossi Mario M.";
        // An initial does not stand in for a first name after a surname. The row above passes
        // because "Mario" is there too.
        QTest::newRow("surname and an initial alone") << "sentito Rossi M. oggi"
                                                      << "";
        QTest::newRow("particle with a listed surname") << "contro Di Stefano"
                                                        << "Di Stefano";
        QTest::newRow("elided surname after a first name") << "Leonilde Dell'Orto"
                                                           << "Leonilde Dell'Orto";
        // "Emilia" is a listed first name, but the two words together are a listed municipality,
        // and that wins.
        QTest::newRow("town made of a first name") << "con sede in Reggio Emilia"
                                                   << "";
        // The street word is left out of the span without ruling out the listed names after it.
        QTest::newRow("title before the street word") << "Via Mario Rossi"
                                                      << "Mario Rossi";
        // The code opens with three letters for the surname and three for the first name,
        // consonants first: TUMMINELLO gives TMM and OKSANA gives KSN, so both unknown words are
        // confirmed.
        QTest::newRow("tax code spells unknown words") << "TUMMINELLO OKSANA TMMKSN80A41H501U"
                                                       << "TUMMINELLO OKSANA";
        // CST comes from COSTA and SLV from SILVIA, so one unbroken word can hold both names.
        QTest::newRow("tax code spells words run together") << "COSTASILVIA CSTSLV85M50F205Z"
                                                            << "COSTASILVIA";
        // RSS and MRA do not fit these words, so a tax code nearby is not enough by itself.
        QTest::newRow("tax code of someone else") << "TUMMINELLO OKSANA RSSMRA85T10A562S"
                                                  << "";
        // One space parts the letters and three part the words. The span covers the text as
        // written, spaces included.
        QTest::newRow("letter-spaced name") << "B I A N C H I   L A U R A"
                                            << "B I A N C H I   L A U R A";
    }

    void people()
    {
        QFETCH(QString, text);
        QFETCH(QString, names);
        const PersonNameFinder finder(words());
        QCOMPARE(covered(text, finder.find(text)), names);
    }

    void companies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cells");  // words that start a table cell
        QTest::addColumn<QString>("companies");
        QTest::newRow("legal form with dots") << "la Alfa Beta S.r.l. con sede" << QStringList() << "Alfa Beta S.r.l.";
        QTest::newRow("legal form in capitals, no dots") << "GAMMA SERVIZI SPA" << QStringList() << "GAMMA SERVIZI SPA";
        QTest::newRow("cooperative written out")
            << "Delta Società Cooperativa a r.l." << QStringList() << "Delta Società Cooperativa a r.l.";
        // The change from mixed case to capitals keeps the person and the "e" out of the company.
        QTest::newRow("person before a company in capitals")
            << "Marco Rossi e GAMMA S.P.A." << QStringList() << "GAMMA S.P.A.";
        // "DA" is in capitals like the name, yet it and the word before it stay out. Compare "Lo"
        // two rows down, which is kept as part of the name.
        QTest::newRow("transfer to a company") << "BONIFICO DA ALFA S.R.L." << QStringList() << "ALFA S.R.L.";
        QTest::newRow("sentence word before") << "contro la Beta S.p.A." << QStringList() << "Beta S.p.A.";
        QTest::newRow("capitalised particle in a sentence")
            << "contro Lo Bianco Trasporti S.r.l." << QStringList() << "Lo Bianco Trasporti S.r.l.";
        // Only "Servizi" stands before the form on its line, so one word is taken from the line
        // above. The next row shows the limit: "Verde" is taken, "Colle" is not.
        QTest::newRow("one word completed over a line end")
            << "Verde\nServizi S.r.l." << QStringList() << "Verde\nServizi S.r.l.";
        QTest::newRow("no more than that over a line end")
            << "Colle Verde\nServizi S.r.l." << QStringList() << "Verde\nServizi S.r.l.";
        // Two words already precede the form on its own line, so nothing is taken from the
        // heading.
        QTest::newRow("heading above a name")
            << "Spettabile Ditta\nGamma Servizi S.r.l." << QStringList() << "Gamma Servizi S.r.l.";
        QTest::newRow("previous cell") << "Fornitore Alfa S.r.l." << QStringList{"Alfa"} << "Alfa S.r.l.";
        QTest::newRow("and following, after an article") << "art. 1341 ss. c.c." << QStringList() << "";
        QTest::newRow("legal form alone") << "una S.r.l. da costituire" << QStringList() << "";
        // Here the form comes first and the name follows it, up to the end of the line.
        QTest::newRow("associated studio") << "Studio Legale Associato Rossi e Bianchi\nVia Roma 1" << QStringList()
                                           << "Studio Legale Associato Rossi e Bianchi";
        QTest::newRow("associated studio, no trailing e")
            << "Studio Associato Verdi e" << QStringList() << "Studio Associato Verdi";
    }

    void companies()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cells);
        QFETCH(QString, companies);
        const CompanyFormFinder finder(words());
        TextBreaks breaks;
        breaks.cells = starts_of(text, cells);
        QCOMPARE(covered(text, finder.find(text, breaks)), companies);
    }

    // The walk back from a legal form: the words it takes, nearest first,
    // and where the name starts once sentence words are left out.
    void words_before_a_legal_form_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("name");
        QTest::newRow("two words") << "Alfa Beta S.r.l."
                                   << "beta alfa"
                                   << "Alfa Beta";
        QTest::newRow("stops at a sentence's full stop") << "firmato. Alfa S.r.l."
                                                         << "alfa"
                                                         << "Alfa";
        // The walk takes the lower-case "e" but not "Rossi", whose case differs from GAMMA.
        // Dropping the "e" is left to name_start.
        QTest::newRow("stops at a change of case") << "Rossi e GAMMA S.P.A."
                                                   << "gamma e"
                                                   << "GAMMA";
        // Words are taken but none can start a name, so name_start returns no value and the
        // expected name is empty.
        QTest::newRow("connectors alone") << "e di S.r.l."
                                          << "di e"
                                          << "";
        // Eight words stand before the form; "Uno", the farthest, is left out.
        QTest::newRow("at most seven words") << "Uno Due Tre Quattro Cinque Sei Sette Otto S.r.l."
                                             << "otto sette sei cinque quattro tre due"
                                             << "Due Tre Quattro Cinque Sei Sette Otto";
    }

    void words_before_a_legal_form()
    {
        QFETCH(QString, text);
        QFETCH(QString, taken);
        QFETCH(QString, name);
        const CompanyFormFinder finder(words());
        // Finds "S.r." or "S.p." in either case, which is enough to place the form: in "Alfa Beta
        // S.r.l." it starts at 10.
        const qsizetype form = text.indexOf(QRegularExpression(QStringLiteral(R"((?i)s\.[rp]\.)")));
        // Rejects both -1, no form found, and 0, a form with nothing before it to walk over.
        QVERIFY(form > 0);
        // From here on the name words means this list and hides the member function, so the finder
        // has to be built first. The empty braces pass no breaks.
        const std::vector<CompanyFormFinder::Word> words = finder.words_before(text, {}, form);
        QStringList keys;
        for (const CompanyFormFinder::Word& word : words)
            keys << word.key;
        QCOMPARE(keys.join(u' '), taken);
        // Takes the list just as words_before returns it, nearest word first.
        const std::optional<qsizetype> start = finder.name_start(text, words);
        // The cut runs up to the form, so trimmed() drops the space before it. A null QString
        // compares equal to the row's empty one.
        QCOMPARE(start ? text.mid(*start, form - *start).trimmed() : QString(), name);
    }
};

// No widgets or windows are used, so the test runs without a display. The moc file is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestNameFinders)
#include "test_name_finders.moc"

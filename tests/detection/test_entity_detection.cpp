// identify_entities over text-layer pages of PDFs the tests write and over
// scanned pages whose word tables are built here.

#include "detection/entity_locator.h"
#include "document/ocr_words.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"

#include <QTest>

using namespace celanto;
using celanto::test::DetectionFixture;
using celanto::test::OcrWord;
using celanto::test::WordLists;

namespace {

// Filters by type but keeps the order of found_entities, so comparing the result with a list
// checks the order too.
QStringList keys_of_type(const DocumentState& state, const QString& type)
{
    QStringList keys;
    for (const auto& [key, entity] : state.found_entities) {
        if (entity.type == type)
            keys << key;
    }
    return keys;
}

// Returns a reference into the state's map. A missing key ends the whole program through qFatal,
// since a QVERIFY cannot leave a function that returns a value.
const EntityData& entity(const DocumentState& state, const QString& key)
{
    const EntityData* found = state.found_entities.find(key);
    if (!found)
        qFatal("missing entity");
    return *found;
}

// Finds the nth word of page 0, counted from 0, whose text is exactly the given one. nth goes down
// only on a match, because && skips the second half otherwise: with nth 1 the first match compares
// 1 and the second compares 0 and is returned. Words keep their punctuation, so "ENI." and "ENI"
// are different words.
PageRect word_box(PdfDocument& doc, const QString& text, int nth = 0)
{
    for (const PdfWord& w : doc.words(0)) {
        if (w.text == text && nth-- == 0)
            return w.box;
    }
    qFatal("missing word");
}

// True when outer contains inner, with slack granted on each side for rounding. Tests use it where
// a rectangle may rightly be larger than one word, such as a date over three words, and compare
// for equality elsewhere.
bool covers(const PageRect& outer, const PageRect& inner, double slack = 0.01)
{
    return outer.x0 <= inner.x0 + slack && outer.y0 <= inner.y0 + slack && outer.x1 >= inner.x1 - slack &&
           outer.y1 >= inner.y1 - slack;
}

// Detection on one text-layer page holding the given lines.
struct TextLayerRun {
    // Only prepares the document and the state. Detection waits for run(), so a test can change
    // fixture.options in between.
    TextLayerRun(const QString& name, const QStringList& lines, const WordLists& lists) : fixture(lists)
    {
        doc = test::open_lines_pdf(name, lines);
        test::add_text_layer_page(state, *doc, 0);
    }
    DetectionSummary run() { return fixture.run(state, doc.get()); }

    DetectionFixture fixture;
    std::unique_ptr<PdfDocument> doc;
    DocumentState state;
};

}  // namespace

// Cases with a blank PDF page or a thin text layer show where a rectangle comes from: on the blank
// page only the word table can supply it, on the thin layer only the PDF's text can. The others
// use ordinary text-layer pages and compare with the boxes of the document's own words.
class TestEntityDetection : public QObject {
    Q_OBJECT

private slots:
    void passes_create_entities_in_order_and_flag_them()
    {
        test::FixturePage first;
        first.content = test::text_at(72, 100, 12, "Mario Rossi, CAP 20121, presso ENI");
        test::FixturePage second;
        second.content = test::text_at(72, 100, 12, "Giulia Rossi 20121");
        auto doc = PdfDocument::open(test::write_temp_file("order.pdf", test::build_pdf({first, second})));
        DetectionFixture fixture({{}, {}, {"mario", "giulia"}, {"rossi"}, {"eni"}});
        DocumentState state;
        test::add_text_layer_page(state, *doc, 0);
        test::add_text_layer_page(state, *doc, 1);
        // Left over from an earlier run: all of it goes.
        state.found_entities.insert_or_assign("custom_x", EntityData{"custom", "x", {}});
        // A false flag that survived the run would fail the loop over anonymization_flags below,
        // and the entity would show up as an extra key.
        state.anonymization_flags.insert_or_assign("custom_x", false);
        state.whitelist_flags.insert_or_assign("custom_x", true);
        state.blacklist_flags.insert_or_assign("custom_x", true);

        const DetectionSummary summary = fixture.run(state, doc.get());

        // On a page the patterns come first, then first names, surnames and companies. The second
        // page adds only its two Giulia entities; its "Rossi" and "20121" go to entities the first
        // page created.
        QCOMPARE(test::entity_keys(state),
                 QStringList({"cap_20121", "nome_proprio_Mario", "nome_proprio_Rossi", "nome_dizionario_Mario",
                              "cognome_dizionario_Rossi", "azienda_dizionario_ENI", "nome_proprio_Giulia",
                              "nome_dizionario_Giulia"}));
        for (const auto& [key, flag] : state.anonymization_flags)
            QVERIFY2(flag, qPrintable(key));
        // With every flag true, equal sizes mean one flag for each entity and none left over from
        // before the run.
        QCOMPARE(state.anonymization_flags.size(), state.found_entities.size());
        QVERIFY(state.whitelist_flags.empty());
        QVERIFY(state.blacklist_flags.empty());

        const EntityData& rossi = entity(state, "cognome_dizionario_Rossi");
        QCOMPARE(rossi.count(), 2);
        QCOMPARE(rossi.occurrences[0].page, 0);
        QCOMPARE(rossi.occurrences[1].page, 1);
        // Occurrences from the surname list carry 0 for both start and end, so they have no place
        // in the page text. Code that cuts text by these offsets must expect an empty span here.
        QCOMPARE(rossi.occurrences[0].start, 0);
        QCOMPARE(rossi.occurrences[0].end, 0);
        QCOMPARE(entity(state, "cap_20121").count(), 2);

        const QString page_text = state.page_texts.at(0);
        const EntityOccurrence& eni = entity(state, "azienda_dizionario_ENI").occurrences.at(0);
        // Company matches do carry real offsets into the page text, unlike the dictionary words
        // above.
        QCOMPARE(page_text.mid(eni.start, eni.end - eni.start), QStringLiteral("ENI"));
        QVERIFY(eni.rect && covers(*eni.rect, word_box(*doc, "ENI")));

        QCOMPARE(summary.pages, 2);
        QCOMPARE(summary.entities, 8);
        // Six on the first page (the postcode, Mario and Rossi as proper nouns, Mario as first
        // name, Rossi as surname, ENI) and five on the second, which has no company.
        QCOMPARE(summary.occurrences, 11);
        QCOMPARE(summary.located, 11);
    }

    void entities_follow_page_order_on_many_pages()
    {
        // Pages are read in parallel; entities are still created page after
        // page.
        const QStringList names = {"Anna", "Bruno", "Carla", "Dario", "Elena", "Fabio",
                                   "Gina", "Irene", "Luca",  "Marta", "Nadia", "Oscar"};
        // Each page has a name of its own, the shared surname and a postcode ending in i % 10. The
        // twelve pages run from 20120 to 20129 and then repeat 20120 and 20121. "Presente" is
        // whitelisted because its capital would otherwise make it a proper noun.
        std::vector<test::FixturePage> pages(size_t(names.size()));
        for (int i = 0; i < names.size(); ++i)
            pages[size_t(i)].content =
                test::text_at(72, 100, 12, "Presente " + names.at(i) + " e Rossi, CAP 2012" + QString::number(i % 10));
        auto doc = PdfDocument::open(test::write_temp_file("many.pdf", test::build_pdf(pages)));
        DetectionFixture fixture({{"presente"}, {}, {}, {"rossi"}, {}});
        DocumentState state;
        // Pages are added last to first, so the expected order can only come from the page numbers
        // and not from the order in which the state was filled.
        for (int i = int(names.size()) - 1; i >= 0; --i)
            test::add_text_layer_page(state, *doc, i);
        fixture.run(state, doc.get());

        QStringList expected;
        for (int i = 0; i < names.size(); ++i) {
            const QString cap = "cap_2012" + QString::number(i % 10);
            // Pages 10 and 11 repeat the postcodes of pages 0 and 1 and so add no key. The
            // surname's two keys appear on page 0 alone for the same reason.
            if (!expected.contains(cap))
                expected << cap;
            expected << "nome_proprio_" + names.at(i);
            if (i == 0)
                expected << "nome_proprio_Rossi"
                         << "cognome_dizionario_Rossi";
        }
        QCOMPARE(test::entity_keys(state), expected);
        const EntityData& rossi = entity(state, "cognome_dizionario_Rossi");
        QCOMPARE(rossi.count(), int(names.size()));
        for (int i = 0; i < rossi.count(); ++i) {
            // One occurrence for each page, in page order, even though the pages may finish
            // reading in another order.
            QCOMPARE(rossi.occurrences[size_t(i)].page, i);
            QVERIFY(rossi.occurrences[size_t(i)].rect);
        }
    }

    // Page numbers in messages count from 1: index 3 is "pagina 4".
    void failing_search_ends_the_run()
    {
        auto doc = test::open_lines_pdf("failing.pdf", {"il giorno 5 marzo 2024"});
        DetectionFixture fixture({});
        DocumentState state;
        test::add_text_layer_page(state, *doc, 0);
        // A page the document does not have: its words count as none, but
        // the text search for the date fails.
        state.page_texts[3] = QStringLiteral("il giorno 6 marzo 2024");
        // Must be set before the run. Qt Test fails the case if the warning never comes, so this
        // also checks that unreadable words are reported and do not yet stop the run.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Testo della pagina 4 non leggibile"));
        QVERIFY_THROWS_EXCEPTION(PdfError, fixture.run(state, doc.get()));
        // The exception does not undo earlier work: the date of page 0 stays in the state. In the
        // key the type is "data_il_giorno" and the value "5 marzo 2024".
        QCOMPARE(test::entity_keys(state), QStringList({"data_il_giorno_5 marzo 2024"}));
    }

    void patterns_on_a_text_layer_page_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("matched");    // text between start and end
        QTest::addColumn<QStringList>("words");  // page words the rectangle covers

        // The value in the key is the bare date, while start and end also span "il giorno". The
        // rectangle is only required to cover the three words of the date.
        QTest::newRow("date") << "Roma, il giorno 5 marzo 2024 alle"
                              << "data_il_giorno_5 marzo 2024"
                              << "il giorno 5 marzo 2024" << QStringList{"5", "marzo", "2024"};
        // The value is just "1234", but the span in the text starts at the word "Repertorio".
        QTest::newRow("repertorio") << "Repertorio n. 1234 Raccolta"
                                    << "numero_repertorio_1234"
                                    << "Repertorio n. 1234" << QStringList{"1234"};
        // The blanks between the groups stay in the value, and one rectangle has to reach over all
        // four words.
        QTest::newRow("spaced tax code") << "C.F. RSS MRA 80A01 H501U nato"
                                         << "codice_fiscale_RSS MRA 80A01 H501U"
                                         << "RSS MRA 80A01 H501U" << QStringList{"RSS", "MRA", "80A01", "H501U"};
        // The international prefix is outside both the value and the span.
        QTest::newRow("phone +39") << "tel. +39 333 1234567 ore"
                                   << "telefono_333 1234567"
                                   << "333 1234567" << QStringList{"333", "1234567"};
        // The hyphens are kept in the value, which is therefore the text on the page and not a
        // normalised form.
        QTest::newRow("iban separators") << "IBAN IT60-X054-2811-1010-0000-0123-456 presso"
                                         << "iban_IT60-X054-2811-1010-0000-0123-456"
                                         << "IT60-X054-2811-1010-0000-0123-456"
                                         << QStringList{"IT60-X054-2811-1010-0000-0123-456"};
        // The comma is not part of the value, but the page's word is "123/2024,", and the
        // rectangle must cover that word in full.
        QTest::newRow("docket") << "causa R.G. n. 123/2024, udienza"
                                << "numero_ruolo_R.G. n. 123/2024"
                                << "R.G. n. 123/2024" << QStringList{"R.G.", "n.", "123/2024,"};
        // \xF2 is a small o with grave accent in Latin-1. It must count as a letter, or the name
        // would end at "Niccol".
        QTest::newRow("latin-1 noun") << QString::fromLatin1("sig. Niccol\xF2 presente")
                                      << QString::fromLatin1("nome_proprio_Niccol\xF2")
                                      << QString::fromLatin1("Niccol\xF2")
                                      << QStringList{QString::fromLatin1("Niccol\xF2")};
        // The full stop that ends the sentence must not become part of the address. With no words
        // listed, only the presence of a rectangle is checked.
        QTest::newRow("email") << "scrivere a mario.rossi@example.it."
                               << "email_mario.rossi@example.it"
                               << "mario.rossi@example.it" << QStringList{};
    }

    void patterns_on_a_text_layer_page()
    {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QFETCH(QString, matched);
        QFETCH(QStringList, words);
        TextLayerRun run(QStringLiteral("pattern_%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'), {line}, {});
        run.run();
        // A line may yield other entities as well, so only the row's own key is required. On
        // failure the message lists the keys that were found.
        QVERIFY2(run.state.found_entities.contains(key), qPrintable(test::entity_keys(run.state).join(" | ")));
        const EntityData& found = entity(run.state, key);
        QCOMPARE(found.count(), 1);
        const EntityOccurrence& occurrence = found.occurrences[0];
        QCOMPARE(run.state.page_texts.at(0).mid(occurrence.start, occurrence.end - occurrence.start), matched);
        // Has to come before the loop, which dereferences the optional; a failed QVERIFY leaves
        // the test here.
        QVERIFY(occurrence.rect);
        for (const QString& word : words)
            QVERIFY2(covers(*occurrence.rect, word_box(*run.doc, word)), qPrintable(word));
    }

    void same_value_twice_takes_rectangles_in_reading_order()
    {
        // The first number follows "CAP" and the second stands without it, yet both must count as
        // occurrences of one postcode.
        TextLayerRun run("twice.pdf", {"CAP 20121 e poi", "ancora 20121 fine"}, {});
        run.run();
        const EntityData& cap = entity(run.state, "cap_20121");
        QCOMPARE(cap.count(), 2);
        QCOMPARE(cap.occurrences[0].rect, std::optional<PageRect>(word_box(*run.doc, "20121", 0)));
        QCOMPARE(cap.occurrences[1].rect, std::optional<PageRect>(word_box(*run.doc, "20121", 1)));
    }

    void whitelist_and_blacklist_on_a_pattern_match_data()
    {
        QTest::addColumn<bool>("whitelisted");
        QTest::addColumn<bool>("blacklisted");
        QTest::addColumn<bool>("found");
        QTest::newRow("neither") << false << false << true;
        // A whitelisted word is dropped from the pattern matches, but the last row shows that a
        // blacklist entry for the same word cancels this.
        QTest::newRow("whitelist") << true << false << false;
        QTest::newRow("both") << true << true << true;
    }

    void whitelist_and_blacklist_on_a_pattern_match()
    {
        QFETCH(bool, whitelisted);
        QFETCH(bool, blacklisted);
        QFETCH(bool, found);
        WordLists lists;
        if (whitelisted)
            lists.whitelist << "tribunale";
        // The lists have "tribunale" and "TRIBUNALE" where the page has "Tribunale", so both
        // comparisons have to ignore case.
        if (blacklisted)
            lists.blacklist << "TRIBUNALE";
        TextLayerRun run("tribunale.pdf", {"Tribunale di Milano"}, lists);
        run.run();
        QCOMPARE(run.state.found_entities.contains("nome_proprio_Tribunale"), found);
        // The whitelist removes only its own word; the other proper noun on the line is found in
        // every row.
        QVERIFY(run.state.found_entities.contains("nome_proprio_Milano"));
    }

    void word_pass_rules_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("blacklist");
        QTest::addColumn<QStringList>("expected");  // every key, in order

        const QStringList none;
        // Each spelling is an entity of its own. The capitalised word is found by the pattern and
        // by the name list, the one in capitals by the name list alone, and the one in lower case
        // by neither.
        QTest::newRow("Mario MARIO mario")
            << "Mario MARIO mario" << none
            << QStringList{"nome_proprio_Mario", "nome_dizionario_Mario", "nome_dizionario_MARIO"};
        // A blacklist entry lets the word pass accept the lower-case spelling too, which adds a
        // fourth key and leaves the first three as they were.
        QTest::newRow("blacklisted lower case") << "Mario MARIO mario" << QStringList{"mario"}
                                                << QStringList{"nome_proprio_Mario", "nome_dizionario_Mario",
                                                               "nome_dizionario_MARIO", "nome_dizionario_mario"};
        // "riva" is on the surname list, yet only "Riva" counts. In capitals the word gives
        // nothing, unlike "ROSSI" in the next row.
        QTest::newRow("RIVA and Riva") << "RIVA Riva" << none
                                       << QStringList{"nome_proprio_Riva", "cognome_dizionario_Riva"};
        // All three words are on the surname list, but "INAIL" and "CTU" in capitals are passed
        // over.
        QTest::newRow("acronyms") << "INAIL CTU ROSSI" << none << QStringList{"cognome_dizionario_ROSSI"};
        // Blacklisting lifts that exclusion, and the word is then reported as the surname the list
        // says it is.
        QTest::newRow("blacklisted acronym")
            << "INAIL" << QStringList{"inail"} << QStringList{"cognome_dizionario_INAIL"};
        // The word pass still needs a dictionary: a word that is only blacklisted gets no entity
        // from it. "Zorro" comes from the proper noun pattern.
        QTest::newRow("blacklist only") << "zorro Zorro" << QStringList{"zorro"} << QStringList{"nome_proprio_Zorro"};
        // A word on both lists gives one entity for each, first name before surname.
        QTest::newRow("name and surname")
            << "Andrea" << none
            << QStringList{"nome_proprio_Andrea", "nome_dizionario_Andrea", "cognome_dizionario_Andrea"};
        // "al" is on both lists and still yields nothing in either spelling, and the pattern does
        // not take "Al" for a proper noun.
        QTest::newRow("short words") << "Al AL" << none << QStringList{};
    }

    void word_pass_rules()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, blacklist);
        QFETCH(QStringList, expected);
        WordLists lists{
            {}, blacklist, {"mario", "andrea", "al"}, {"riva", "inail", "ctu", "rossi", "andrea", "al"}, {}};
        TextLayerRun run("words.pdf", {line}, lists);
        run.run();
        // A blacklisted word is also an entity of its own, which
        // test_blacklist_entities checks; here only the word pass counts.
        QStringList keys = test::entity_keys(run.state);
        // Removes the keys the blacklist creates for itself, such as "blacklist_mario" and
        // "blacklist_MARIO", which would otherwise stand among the expected ones.
        keys.removeIf([](const QString& key) { return key.startsWith(TYPE_BLACKLIST + u'_'); });
        QCOMPARE(keys, expected);
        for (const auto& [key, data] : run.state.found_entities) {
            // Goes over the entities that were filtered out of keys as well, so the blacklist's
            // own occurrences need a rectangle too.
            for (const EntityOccurrence& occurrence : data.occurrences)
                QVERIFY2(occurrence.rect, qPrintable(key));
        }
    }

    void company_pass_data()
    {
        QTest::addColumn<QStringList>("companies");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");
        // "Venice" and "enigma" contain "eni" inside a longer word and must not match. The full
        // stop and the brackets do end a word, and the spellings "ENI" and "Eni" become two
        // entities.
        QTest::newRow("eni") << QStringList{"eni"} << "Venice enigma ENI. (Eni) ENI"
                             << QStringList{"azienda_dizionario_ENI", "azienda_dizionario_Eni"};
        // Unlike overlapping blacklist entries, a company name inside a longer one is still
        // reported: "Italia" gets its own entity although it lies within "Telecom Italia".
        QTest::newRow("telecom italia") << QStringList{"italia", "telecom italia"} << "la Telecom Italia spa"
                                        << QStringList{"azienda_dizionario_Telecom Italia",
                                                       "azienda_dizionario_Italia"};
    }

    void company_pass()
    {
        QFETCH(QStringList, companies);
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        TextLayerRun run("companies.pdf", {line}, {{}, {}, {}, {}, companies});
        run.run();
        // Limited to the company type, because capitalised words on the line can also become
        // proper nouns.
        QCOMPARE(keys_of_type(run.state, "azienda_dizionario"), expected);
        const QString text = run.state.page_texts.at(0);
        for (const QString& key : expected) {
            const EntityData& company = entity(run.state, key);
            for (const EntityOccurrence& occurrence : company.occurrences) {
                QCOMPARE(text.mid(occurrence.start, occurrence.end - occurrence.start), company.value);
                QVERIFY(occurrence.rect);
            }
        }
        // Only the "eni" row has these words; in the other one word_box would end the program.
        if (expected.first() == "azienda_dizionario_ENI") {
            // Two hits of ENI take the two rectangles in reading order.
            const EntityData& eni = entity(run.state, "azienda_dizionario_ENI");
            QCOMPARE(eni.count(), 2);
            // word_box compares whole words, so "ENI." names the first hit and "ENI" the last
            // without counting.
            QVERIFY(covers(*eni.occurrences[0].rect, word_box(*run.doc, "ENI.")));
            QVERIFY(covers(*eni.occurrences[1].rect, word_box(*run.doc, "ENI")));
            const PageRect bracketed = word_box(*run.doc, "(Eni)");
            const PageRect eni_rect = *entity(run.state, "azienda_dizionario_Eni").occurrences.at(0).rect;
            // The rectangle must lie within the word "(Eni)" and begin to the right of its left
            // edge, so the opening bracket is not covered.
            QVERIFY(covers(bracketed, eni_rect) && eni_rect.x0 > bracketed.x0);
        }
    }

    void options_switch_mechanisms_off()
    {
        const QStringList line = {"Mario Rossi CAP 20121 presso ENI il giorno 5 marzo 2024"};
        const WordLists lists{{}, {}, {"mario"}, {"rossi"}, {"eni"}};
        {
            TextLayerRun run("options_all_off.pdf", line, lists);
            // Options are changed after construction and before run(), which is the only moment at
            // which they can affect the result.
            for (const QString& type : detection_types())
                run.fixture.options->set_option(type, false);
            const DetectionSummary summary = run.run();
            QVERIFY(run.state.found_entities.empty());
            QVERIFY(run.state.anonymization_flags.empty());
            QCOMPARE(summary.entities, 0);
        }
        {
            TextLayerRun run("options_some_off.pdf", line, lists);
            run.fixture.options->set_option("cap", false);
            run.fixture.options->set_option("azienda_dizionario", false);
            run.fixture.options->set_option("cognome_dizionario", false);
            run.run();
            // The postcode, surname and company are gone and the rest keep their usual order.
            // "Rossi" remains as a proper noun, since switching off the surname list does not
            // touch the pattern.
            QCOMPARE(test::entity_keys(run.state), QStringList({"data_il_giorno_5 marzo 2024", "nome_proprio_Mario",
                                                                "nome_proprio_Rossi", "nome_dizionario_Mario"}));
        }
    }

    void page_without_text_yields_nothing()
    {
        auto doc = test::open_lines_pdf("absent.pdf", {"Mario Rossi"});
        DetectionFixture fixture({{}, {}, {"mario"}, {"rossi"}, {}});
        DocumentState state;
        // The page has a filled word table but no entry in page_texts. Detection reads the text,
        // so a table alone yields no entities.
        state.page_ocr_data[0] = ocr::table_from_words(doc->words(0));
        fixture.run(state, doc.get());
        QVERIFY(state.found_entities.empty());
    }

    void scanned_page_locates_through_the_word_table()
    {
        // A blank PDF page: nothing to search there, every rectangle comes
        // from the word table.
        test::FixturePage blank;
        auto doc = PdfDocument::open(test::write_temp_file("blank.pdf", test::build_pdf({blank})));
        // Three lines with tops at 100, 200 and 300. The checks below refer to words by index:
        // "Rossi" is 0, 4 and 6, the docket runs from 1 to 3, "ENI" is 5 and "Mario" is 7.
        const std::vector<OcrWord> words = {
            {"Rossi", 100, 100, 100},  {"R.G.", 220, 100, 80}, {"n.", 310, 100, 30},     {"123/2024", 350, 100, 150},
            {"Rossi,", 100, 200, 110}, {"ENI", 230, 200, 60},  {"Rossi", 100, 300, 100}, {"Mario", 220, 300, 90}};
        DetectionFixture fixture({{}, {}, {"mario"}, {"rossi"}, {"eni"}});
        DocumentState state;
        test::add_scanned_page(state, 0, test::scanned_table(words));
        // Pins down that the page text is the table's words joined by single blanks, with no trace
        // of the line ends. The docket pattern depends on this form.
        QCOMPARE(state.page_texts.at(0), QStringLiteral("Rossi R.G. n. 123/2024 Rossi, ENI Rossi Mario"));
        fixture.run(state, doc.get());

        auto box = [&](int i) {
            return ocr_to_page(words[size_t(i)].left, words[size_t(i)].top, words[size_t(i)].width,
                               words[size_t(i)].height);
        };
        const EntityData& rossi = entity(state, "cognome_dizionario_Rossi");
        QCOMPARE(rossi.count(), 3);
        QCOMPARE(rossi.occurrences[0].rect, std::optional<PageRect>(box(0)));
        // The second occurrence is the word "Rossi,": its box counts for the name and is used
        // whole, comma included.
        QCOMPARE(rossi.occurrences[1].rect, std::optional<PageRect>(box(4)));
        QCOMPARE(rossi.occurrences[2].rect, std::optional<PageRect>(box(6)));
        // The pattern pass consumes its own candidates for its own key.
        QCOMPARE(entity(state, "nome_proprio_Rossi").occurrences[2].rect, std::optional<PageRect>(box(6)));

        const EntityData& docket = entity(state, "numero_ruolo_R.G. n. 123/2024");
        // One rectangle spans the three words of the docket, from the left edge of "R.G." to the
        // right edge of "123/2024". In the table's units that is from 220 to 350 + 150 = 500.
        const PageRect expected_docket{box(1).x0, box(1).y0, box(3).x1, box(3).y1};
        QCOMPARE(docket.occurrences.at(0).rect, std::optional<PageRect>(expected_docket));

        QCOMPARE(entity(state, "azienda_dizionario_ENI").occurrences.at(0).rect, std::optional<PageRect>(box(5)));
        QCOMPARE(entity(state, "nome_dizionario_Mario").occurrences.at(0).rect, std::optional<PageRect>(box(7)));
    }

    void scanned_page_falls_back_to_the_text_layer()
    {
        // Recognition misread the values; the page's own thin text layer
        // holds them.
        auto doc = test::open_lines_pdf("thin_layer.pdf", {"20121", "45/2023"});
        DetectionFixture fixture({});
        DocumentState state;
        // The table has letters in place of digits, "2Ol2l" for 20121 and "4S/2O23" for 45/2023,
        // so looking the values up among its words finds nothing.
        test::add_scanned_page(
            state, 0,
            test::scanned_table(
                {{"CAP", 100, 100, 60}, {"2Ol2l", 180, 100, 90}, {"RG", 100, 200, 40}, {"4S/2O23", 160, 200, 120}}));
        // The text has the postcode twice while the PDF's text layer has it once, which leaves the
        // second occurrence without a rectangle to take.
        state.page_texts[0] = QStringLiteral("CAP 20121 20121 RG 45/2023");
        fixture.run(state, doc.get());

        const EntityData& cap = entity(state, "cap_20121");
        QCOMPARE(cap.count(), 2);
        QCOMPARE(cap.occurrences[0].rect, std::optional<PageRect>(word_box(*doc, "20121")));
        // An occurrence that cannot be located is kept and counted with an empty rect, and it does
        // not reuse the first one's rectangle.
        QVERIFY(!cap.occurrences[1].rect);  // one candidate, two occurrences
        // Only the number part of the docket is in the text layer.
        QCOMPARE(entity(state, "numero_ruolo_RG 45/2023").occurrences.at(0).rect,
                 std::optional<PageRect>(word_box(*doc, "45/2023")));
    }

    // Regression: a value broken over a line end was covered on its first
    // line only, leaving the rest readable in the output.
    void value_over_a_line_end_is_covered_on_both_lines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("second_line_part");
        // "333" ends the first line and "1234567" starts the second. The key joins them with a
        // blank, as if they stood on one line.
        QTest::newRow("phone number") << QStringList{QStringLiteral("Per contatti chiamare il numero 333"),
                                                     QStringLiteral("1234567 in orario di ufficio.")}
                                      << "telefono_333 1234567"
                                      << "1234567";
        // Breaks in the middle of the code, so that two of its four groups fall on the second
        // line.
        QTest::newRow("spaced tax code") << QStringList{QStringLiteral("Codice fiscale del ricorrente RSS MRA"),
                                                        QStringLiteral("80A01 H501U come da documento.")}
                                         << "codice_fiscale_RSS MRA 80A01 H501U"
                                         << "80A01 H501U";
    }

    void value_over_a_line_end_is_covered_on_both_lines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        QFETCH(QString, second_line_part);
        DetectionFixture fixture({});
        auto document = test::open_lines_pdf(QStringLiteral("a_capo.pdf"), lines);
        DocumentState state;
        test::add_text_layer_page(state, *document, 0);
        fixture.run(state, document.get());
        // This local pointer hides the helper function of the same name. find gives null for a
        // missing key, so the check below must come before it is used.
        const EntityData* entity = state.found_entities.find(key);
        QVERIFY2(entity, qPrintable(test::entity_keys(state).join(QLatin1Char('|'))));
        QCOMPARE(entity->occurrences.size(), size_t(1));
        const EntityOccurrence& occurrence = entity->occurrences[0];
        QVERIFY(occurrence.rect);
        // One further rectangle for the second line and not one for each word: "80A01 H501U" has
        // to come back as a single piece of text.
        QCOMPARE(occurrence.more_rects.size(), size_t(1));
        QCOMPARE(document->text_in_rect(0, occurrence.more_rects[0]), second_line_part);
        // y grows down the page, so the second rectangle starts about where the first one ends.
        // The allowance of 1 accepts line boxes that overlap slightly.
        QVERIFY(occurrence.more_rects[0].y0 > occurrence.rect->y1 - 1);
    }
};

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestEntityDetection)
#include "test_entity_detection.moc"

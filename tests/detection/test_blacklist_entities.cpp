// Blacklist entries as entities of their own: found wherever the page has
// them, located on text-layer pages of PDFs the tests write (compared with
// the PDF layer's own search) and on scanned pages through word tables built
// here.

#include "detection/entity_detector.h"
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

// Keys come out in the order found_entities iterates. Tests that compare several keys therefore
// check the order in which entities appear as well as which ones exist.
QStringList blacklist_keys(const DocumentState& state)
{
    QStringList keys;
    for (const auto& [key, entity] : state.found_entities) {
        if (entity.type == TYPE_BLACKLIST)
            keys << key;
    }
    return keys;
}

// The reference points into the state's own map, so the state must outlive it. QVERIFY cannot be
// used here because it returns without a value; qFatal ends the whole test program instead and
// prints the key that was looked for.
const EntityData& entity(const DocumentState& state, const QString& key)
{
    const EntityData* found = state.found_entities.find(key);
    if (!found)
        qFatal("missing entity %s", qPrintable(key));
    return *found;
}

// Expected rectangles go through ocr_to_page so that they are in the coordinates of
// EntityOccurrence::rect and can be compared with it for equality.
PageRect ocr_rect(const OcrWord& w)
{
    return ocr_to_page(w.left, w.top, w.width, w.height);
}

// Detection on one text-layer page holding the given lines.
struct TextLayerRun {
    // Detection has already finished when the constructor returns, so a test can read state at
    // once. Anything that should influence the run has to arrive through lists or lines.
    TextLayerRun(const QString& name, const QStringList& lines, const WordLists& lists) : fixture(lists)
    {
        doc = test::open_lines_pdf(name, lines);
        test::add_text_layer_page(state, *doc, 0);
        // The page text must be in state by now: the run takes its pages from there and uses the
        // document to locate what it finds.
        fixture.run(state, doc.get());
    }

    // The PDF layer's own hits of text, each with a rectangle per line.
    std::vector<SearchHit> hits(const QString& text) { return doc->search(0, text); }

    // The document stays open next to the state, so a test can search it again after detection and
    // compare rectangles.
    DetectionFixture fixture;
    std::unique_ptr<PdfDocument> doc;
    DocumentState state;
};

// Works only inside a data-driven test, where currentDataTag names the row. The prefix "entry"
// with the row "twice with punctuation" gives "entry_twice_with_punctuation.pdf", so the rows of
// one test do not share a file.
QString file_name(const char* prefix)
{
    return QStringLiteral("%1_%2.pdf")
        .arg(QLatin1String(prefix), QLatin1String(QTest::currentDataTag()))
        .replace(' ', '_');
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data"; the slots
// without such a partner run once. Most cases go through the whole detector, and the last one
// calls the locator's text search directly.
class TestBlacklistEntities : public QObject {
    Q_OBJECT

private slots:
    void entry_on_a_text_page_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("blacklist");
        QTest::addColumn<QStringList>("whitelist");
        QTest::addColumn<QString>("value");  // as the page has it
        QTest::addColumn<int>("count");

        const QStringList none;
        QTest::newRow("word no pattern finds")
            << "Il ricorso viene depositato oggi" << QStringList{"ricorso"} << none << "ricorso" << 1;
        QTest::newRow("date") << "nato il 03/08/1955 a Roma" << QStringList{"03/08/1955"} << none << "03/08/1955" << 1;
        QTest::newRow("phrase") << "ricoverato presso Villa Serena di Roma" << QStringList{"Villa Serena"} << none
                                << "Villa Serena" << 1;
        QTest::newRow("entry in capitals")
            << "firmato il ricorso oggi" << QStringList{"RICORSO"} << none << "ricorso" << 1;
        // In Latin-1 \xE0 is the small and \xC0 the capital a with grave accent. Ignoring case
        // must therefore work beyond ASCII, and the value keeps the small letter the page has.
        QTest::newRow("accented capitals")
            << QString::fromLatin1("firmato da \xE0ngelo oggi") << QStringList{QString::fromLatin1("\xC0NGELO")} << none
            << QString::fromLatin1("\xE0ngelo") << 1;
        // White space around the entry is dropped, and the inner run of blanks and a tab matches
        // the single blank on the page. Neither the entry's spacing nor the full stop gets into
        // the value.
        QTest::newRow("entry with loose white space")
            << "presso Villa Serena." << QStringList{QStringLiteral(" Villa \t  Serena ")} << none << "Villa Serena"
            << 1;
        // Read as a regular expression, "a+b" would match "aab" and miss the text "a+b", and "(a"
        // would not even compile. The one expected hit shows that entries are taken letter by
        // letter and that "(a" does not disturb its neighbour.
        QTest::newRow("regex characters are literal")
            << "voce aab e a+b" << QStringList{"a+b", "(a"} << none << "a+b" << 1;
        // A comma after the first and a full stop after the second both end the word. The two hits
        // share one entity with two occurrences.
        QTest::newRow("twice with punctuation")
            << "il ricorso, anzi il ricorso." << QStringList{"ricorso"} << none << "ricorso" << 2;
        // The blacklist wins: the entity is created and flagged for anonymization although the
        // whitelist has the same word in two spellings.
        QTest::newRow("also on the whitelist") << "Il ricorso viene depositato" << QStringList{"ricorso"}
                                               << QStringList{"ricorso", "Ricorso"} << "ricorso" << 1;
        // Entries that are empty or only white space must be skipped; they give no key and do not
        // stop the entry after them.
        QTest::newRow("blank entries") << "Il ricorso viene depositato" << QStringList{"", "   ", "ricorso"} << none
                                       << "ricorso" << 1;
    }

    void entry_on_a_text_page()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, blacklist);
        QFETCH(QStringList, whitelist);
        QFETCH(QString, value);
        QFETCH(int, count);
        // WordLists is filled by position: whitelist, blacklist, first names, surnames, companies.
        TextLayerRun run(file_name("entry"), {line}, {whitelist, blacklist, {}, {}, {}});

        // The key is made from the spelling on the page, not from the entry. For the entry
        // "RICORSO" it is "blacklist_ricorso".
        const QString key = entity_key(TYPE_BLACKLIST, value);
        QCOMPARE(blacklist_keys(run.state), QStringList{key});
        const EntityData& found = entity(run.state, key);
        QCOMPARE(found.type, TYPE_BLACKLIST);
        QCOMPARE(found.value, value);
        QVERIFY(run.state.anonymization_flags.value(key, false));
        QCOMPARE(found.count(), count);

        const std::vector<SearchHit> hits = run.hits(value);
        // The number of hits is checked before the loop, which indexes hits and occurrences side
        // by side up to count.
        QCOMPARE(hits.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            const EntityOccurrence& occurrence = found.occurrences[size_t(i)];
            QCOMPARE(occurrence.page, 0);
            // start and end are offsets into the page text with end exclusive, so their difference
            // is the length of the value.
            QCOMPARE(run.state.page_texts.at(0).mid(occurrence.start, occurrence.end - occurrence.start), value);
            // The i-th occurrence must take the i-th hit of the search. These rows stand on one
            // line, so a hit's first rectangle is all of it.
            QCOMPARE(occurrence.rect, std::optional<PageRect>(hits[size_t(i)].front()));
            QCOMPARE(run.doc->text_in_rect(0, *occurrence.rect), value);
            QVERIFY(occurrence.more_rects.empty());
        }
    }

    // "rossi" has to leave "Rossini" alone and "villa serena" has to leave "Villa Serenata" alone,
    // since in both the word goes on after the entry ends. Only the separate "ROSSI" is left, in
    // the page's capitals.
    void not_inside_a_longer_word()
    {
        TextLayerRun run("longer_words.pdf", {"Rossini e Villa Serenata, ROSSI presente"},
                         {{}, {"rossi", "villa serena"}, {}, {}, {}});
        QCOMPARE(blacklist_keys(run.state), QStringList{"blacklist_ROSSI"});
        // The search also meets "Rossi" inside "Rossini": the match takes the
        // hit that is its own.
        const std::vector<SearchHit> hits = run.hits("ROSSI");
        QCOMPARE(hits.size(), size_t(2));
        const EntityData& rossi = entity(run.state, "blacklist_ROSSI");
        QCOMPARE(rossi.count(), 1);
        QCOMPARE(rossi.occurrences[0].rect, std::optional<PageRect>(hits[1].front()));
    }

    void another_pass_on_the_same_span_keeps_its_entity_data()
    {
        QTest::addColumn<QStringList>("whitelist");
        QTest::newRow("not whitelisted") << QStringList{};
        QTest::newRow("whitelisted") << QStringList{"milano"};
    }

    void another_pass_on_the_same_span_keeps_its_entity()
    {
        QFETCH(QStringList, whitelist);
        // The pattern pass and the blacklist both claim "Milano". Neither may swallow the other,
        // so two entities with the same offsets come out. In the second row the whitelist does not
        // remove the pattern's entity, because the word is blacklisted too.
        TextLayerRun run(file_name("same_span"), {"Tribunale di Milano"}, {whitelist, {"Milano"}, {}, {}, {}});
        const EntityData& pattern = entity(run.state, "nome_proprio_Milano");
        const EntityData& listed = entity(run.state, "blacklist_Milano");
        QVERIFY(run.state.anonymization_flags.value("nome_proprio_Milano", false));
        QVERIFY(run.state.anonymization_flags.value("blacklist_Milano", false));
        QCOMPARE(listed.occurrences[0].start, pattern.occurrences[0].start);
        QCOMPARE(listed.occurrences[0].end, pattern.occurrences[0].end);
        QVERIFY(listed.occurrences[0].rect);
        QCOMPARE(run.doc->text_in_rect(0, *listed.occurrences[0].rect), QStringLiteral("Milano"));
    }

    // A phrase broken over a line end must be covered on both lines, also
    // when the same phrase stands earlier on one line.
    void phrase_over_a_line_end_data()
    {
        QTest::addColumn<QStringList>("lines");
        // Counts from 0 and is also the last occurrence, so a row expects broken + 1 of them: one
        // for "alone", two for the other row.
        QTest::addColumn<int>("broken");  // which occurrence runs over the line end
        QTest::newRow("alone") << QStringList{"il paziente presso Villa", "Serena da anni."} << 0;
        QTest::newRow("after one on a line")
            << QStringList{"la struttura Villa Serena ospita", "il paziente presso Villa", "Serena da anni."} << 1;
    }

    void phrase_over_a_line_end()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, broken);
        TextLayerRun run(file_name("line_end"), lines, {{}, {"villa serena"}, {}, {}, {}});
        // The value has a plain blank even where the page has a line end between the words, so the
        // broken and the unbroken phrase fall under one key.
        QCOMPARE(blacklist_keys(run.state), QStringList{"blacklist_Villa Serena"});
        const EntityData& found = entity(run.state, "blacklist_Villa Serena");
        QCOMPARE(found.count(), broken + 1);
        QVERIFY(run.state.anonymization_flags.value("blacklist_Villa Serena", false));

        const std::vector<SearchHit> hits = run.hits("Villa Serena");
        QCOMPARE(hits.size(), size_t(broken + 1));
        for (int i = 0; i <= broken; ++i) {
            const EntityOccurrence& occurrence = found.occurrences[size_t(i)];
            const SearchHit& hit = hits[size_t(i)];
            QCOMPARE(occurrence.rect, std::optional<PageRect>(hit.front()));
            // The first rectangle of a hit goes to rect and the remaining ones to more_rects. For
            // a hit on one line the range from begin() + 1 to end() is empty, and so must
            // more_rects be.
            QCOMPARE(occurrence.more_rects, std::vector<PageRect>(hit.begin() + 1, hit.end()));
        }
        const EntityOccurrence& over = found.occurrences[size_t(broken)];
        QCOMPARE(run.doc->text_in_rect(0, *over.rect), QStringLiteral("Villa"));
        QCOMPARE(over.more_rects.size(), size_t(1));
        QCOMPARE(run.doc->text_in_rect(0, over.more_rects[0]), QStringLiteral("Serena"));
        // y grows down the page. The allowance of 1 lets the boxes of neighbouring lines overlap
        // slightly and still tells the second line from the first.
        QVERIFY(over.more_rects[0].y0 > over.rect->y1 - 1);
    }

    // Counted from the start of the line, the phrase takes 0 to 12, which leaves "Villa" at 15 to
    // 20 and "Serena" at 28 to 34 for the shorter entries. "Villa" stands before the phrase in the
    // list, so length decides and not list order.
    void overlapping_entries_give_the_longer_phrase()
    {
        TextLayerRun run("overlap.pdf", {"Villa Serena e Villa Verde, Serena"},
                         {{}, {"Villa", "Villa Serena", "Serena"}, {}, {}, {}});
        QCOMPARE(blacklist_keys(run.state),
                 QStringList({"blacklist_Villa Serena", "blacklist_Villa", "blacklist_Serena"}));
        const EntityData& phrase = entity(run.state, "blacklist_Villa Serena");
        QCOMPARE(phrase.count(), 1);
        QCOMPARE(phrase.occurrences[0].rect, std::optional<PageRect>(run.hits("Villa Serena").at(0).front()));
        // The shorter entries take only their own spans, and there the
        // rectangles of their own words, not of the words inside the phrase.
        for (const QString& word : {QStringLiteral("Villa"), QStringLiteral("Serena")}) {
            const EntityData& found = entity(run.state, entity_key(TYPE_BLACKLIST, word));
            QCOMPARE(found.count(), 1);
            QVERIFY(found.occurrences[0].start >= phrase.occurrences[0].end);
            QCOMPARE(found.occurrences[0].rect, std::optional<PageRect>(run.hits(word).at(1).front()));
        }
    }

    void scanned_page_locates_through_the_word_table()
    {
        // A blank PDF page: nothing to search there, every rectangle comes
        // from the word table.
        test::FixturePage blank;
        auto doc = PdfDocument::open(test::write_temp_file("blank_blacklist.pdf", test::build_pdf({blank})));
        // Each word gives text, left, top and width. The tops 100, 200 and 300 make three lines,
        // and "Villa" at the end of the first with "Serena," at the start of the second forms the
        // broken phrase.
        const std::vector<OcrWord> words = {{"Il", 100, 100, 40},       {"ricorso", 150, 100, 140},
                                            {"presso", 300, 100, 120},  {"Villa", 430, 100, 100},
                                            {"Serena,", 100, 200, 130}, {"RICORSO", 240, 200, 160},
                                            {"Villa", 100, 300, 100},   {"Verde", 210, 300, 100}};
        DetectionFixture fixture({{"ricorso"}, {"ricorso", "Villa Serena", "villa"}, {}, {}, {}});
        DocumentState state;
        test::add_scanned_page(state, 0, test::scanned_table(words));
        fixture.run(state, doc.get());

        // Keys follow the position of the first match on the page: "RICORSO" comes after the
        // phrase although its entry is the first in the list. The two spellings of "ricorso" are
        // separate entities.
        QCOMPARE(blacklist_keys(state),
                 QStringList({"blacklist_ricorso", "blacklist_Villa Serena", "blacklist_RICORSO", "blacklist_Villa"}));
        for (const QString& key : blacklist_keys(state)) {
            QVERIFY(state.anonymization_flags.value(key, false));
            QCOMPARE(entity(state, key).count(), 1);
        }
        // Returns a copy, so phrase below does not depend on the map. The loop above has made sure
        // that each key has exactly one occurrence.
        const auto occurrence = [&](const QString& key) { return entity(state, key).occurrences.at(0); };
        QCOMPARE(occurrence("blacklist_ricorso").rect, std::optional<PageRect>(ocr_rect(words[1])));
        QCOMPARE(occurrence("blacklist_RICORSO").rect, std::optional<PageRect>(ocr_rect(words[5])));
        // A phrase over a line end: a rectangle on each line.
        const EntityOccurrence phrase = occurrence("blacklist_Villa Serena");
        QCOMPARE(phrase.rect, std::optional<PageRect>(ocr_rect(words[3])));
        // The table has one box for each word, so the rectangle takes in the comma of "Serena,"
        // even though the value ends before it.
        QCOMPARE(phrase.more_rects, std::vector<PageRect>{ocr_rect(words[4])});
        // "Villa" of the third line, not the one inside the phrase.
        QCOMPARE(occurrence("blacklist_Villa").rect, std::optional<PageRect>(ocr_rect(words[6])));
    }

    void scanned_page_with_another_text_uses_the_word_search()
    {
        // The page text is not the table's words: the value is looked for
        // among them as the other finds are.
        test::FixturePage blank;
        auto doc = PdfDocument::open(test::write_temp_file("blank_other_text.pdf", test::build_pdf({blank})));
        const std::vector<OcrWord> words = {{"Il", 100, 100, 40}, {"ricorso.", 150, 100, 150}};
        DetectionFixture fixture({{}, {"ricorso"}, {}, {}, {}});
        DocumentState state;
        test::add_scanned_page(state, 0, test::scanned_table(words));
        // Two blanks instead of one move "ricorso" from offset 3 to 4, so offsets in this text no
        // longer fit the table's words joined by single blanks.
        state.page_texts[0] = QStringLiteral("Il  ricorso.");
        fixture.run(state, doc.get());
        // The table's word is "ricorso." with its full stop; the search must accept it for the
        // value "ricorso" and return the word's whole box.
        QCOMPARE(entity(state, "blacklist_ricorso").occurrences.at(0).rect,
                 std::optional<PageRect>(ocr_rect(words[1])));
    }

    void text_search_hits_keep_whole_hits_of_the_value()
    {
        auto doc = test::open_lines_pdf("hits.pdf", {"VILLA SERENA e Villa Serena poi Villa", "Serena fine"});
        // The page holds a plain pointer to the document, so doc is declared first and destroyed
        // last.
        LocatorPage page(doc.get(), 0);
        // The PDF layer's search ignores case and would meet the phrase three times here. This
        // function keeps the hits whose text is the value itself, so two are left.
        const std::vector<SearchHit> hits = locate::text_search_hits(page, "Villa Serena");
        // The capitals are another value; the last hit runs over a line end.
        QCOMPARE(hits.size(), size_t(2));
        QCOMPARE(hits[0].size(), size_t(1));
        QCOMPARE(doc->text_in_rect(0, hits[0][0]), QStringLiteral("Villa Serena"));
        QCOMPARE(hits[1].size(), size_t(2));
        QCOMPARE(doc->text_in_rect(0, hits[1][1]), QStringLiteral("Serena"));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBlacklistEntities)
#include "test_blacklist_entities.moc"

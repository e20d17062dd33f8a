// Locating occurrences: text-layer pages through the PDF layer on PDFs the
// tests write, scanned pages through word tables built here, and the company
// search against the entry-by-entry search it replaces.

#include "detection/company_matcher.h"
#include "detection/entity_locator.h"
#include "document/ocr_words.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace celanto;
using namespace celanto::locate;
using celanto::test::OcrWord;

namespace {

// Matches the whole word exactly, case and attached punctuation included, on page 0 only. For the
// line "Rossi, ROSSI" a caller must therefore ask for "Rossi,". Callers take the result with
// at(0), which throws if the word is absent instead of reading past the end.
std::vector<PdfWord> words_named(PdfDocument& doc, const QString& text)
{
    std::vector<PdfWord> found;
    for (const PdfWord& w : doc.words(0)) {
        if (w.text == text)
            found.push_back(w);
    }
    return found;
}

// The slack applies to each side separately, so rounding in the coordinates doesn't fail a test:
// an outer left edge of 10.005 still covers an inner one of 10.
bool covers(const PageRect& outer, const PageRect& inner, double slack = 0.01)
{
    return outer.x0 <= inner.x0 + slack && outer.y0 <= inner.y0 + slack && outer.x1 >= inner.x1 - slack &&
           outer.y1 >= inner.y1 - slack;
}

// Expected boxes go through the same conversion from scan to page coordinates as the table's rows,
// so tests can state a word's position in scan units only.
PageRect ocr_rect(const OcrWord& w)
{
    return ocr_to_page(w.left, w.top, w.width, w.height);
}

// The company pass as written: entry after entry, every hit from position 0,
// the next search one character after the last hit.
std::vector<CompanyHit> naive_company_hits(const QStringList& entries, const QString& text)
{
    std::vector<CompanyHit> hits;
    // Lowering keeps the length, so a position found in the lowered text is also valid in the
    // original.
    const QString lowered = lower_one_for_one(text);
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const QString& entry = entries.at(e);
        // Searching for an empty string would hit at every position. Skipping it inside the loop
        // leaves the numbers of the later entries unchanged.
        if (entry.isEmpty())
            continue;
        // Stepping by one character and not by the entry's length keeps overlapping hits: "ab ab"
        // in "ab ab ab" is found at 0 and at 3.
        for (qsizetype i = lowered.indexOf(entry, 0); i >= 0; i = lowered.indexOf(entry, i + 1)) {
            const qsizetype end = i + entry.size();
            // A hit needs a boundary on both sides, and the start or end of the text counts as
            // one. An underscore is neither letter nor digit, so "eni_x" holds a hit for "eni"
            // while "2eni" doesn't.
            if (i > 0 && text.at(i - 1).isLetterOrNumber())
                continue;
            if (end < text.size() && text.at(end).isLetterOrNumber())
                continue;
            // Hits come out grouped by entry and, within an entry, by rising start. The comparison
            // with the matcher goes position by position, so this order is part of what is tested.
            hits.push_back({int(e), i, end});
        }
    }
    return hits;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no fields: each test builds its own PDF, table or matcher,
// so tests can run alone or in a different order.
class TestEntityLocator : public QObject {
    Q_OBJECT

private slots:
    void strip_punctuation_data()
    {
        // Column names and types must agree with the QFETCH calls in the test slot, because they
        // are only matched at run time.
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("guillemets") << QString::fromUtf8("«Rossi»") << "Rossi";
        QTest::newRow("brackets and comma") << "(D'Angelo),"
                                            << "D'Angelo";
        QTest::newRow("typographic quotes") << QString::fromUtf8("“Rossi’") << "Rossi";
        QTest::newRow("white space") << "\tRossi;\n"
                                     << "Rossi";
        QTest::newRow("angle and curly") << "<{[Rossi]}>"
                                         << "Rossi";
        // Marks go from the two ends only. The final stop is removed, while the apostrophe and
        // hyphen between letters survive.
        QTest::newRow("inner marks stay") << "l'atto-bis."
                                          << "l'atto-bis";
        QTest::newRow("hyphen is not stripped") << "Rossi-"
                                                << "Rossi-";
        QTest::newRow("only punctuation") << "...!?"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void strip_punctuation()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(_strip_punctuation(word), expected);
    }

    void all_twenty_six_marks_are_stripped()
    {
        // Four white space characters, eight plain marks, four curly quotes, eight brackets and
        // two guillemets make 26. The size check guards this literal itself, so a mark lost in an
        // edit is noticed.
        const QString marks = QString::fromUtf8(" \t\r\n,.;:!?'\"\u201C\u201D\u2018\u2019()[]{}<>\u00AB\u00BB");
        QCOMPARE(marks.size(), 26);
        // Stripping stops at the first character outside the set, so a single unrecognised mark on
        // either side of the x would leave a remainder and fail.
        QCOMPARE(_strip_punctuation(marks + "x" + marks), QStringLiteral("x"));
        QCOMPARE(_strip_punctuation(QStringLiteral("-x/")), QStringLiteral("-x/"));
    }

    void letter_case_shapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("capitals");
        QTest::addColumn<bool>("capitalised");
        QTest::newRow("Mario") << "Mario" << false << true;
        QTest::newRow("MARIO") << "MARIO" << true << false;
        QTest::newRow("mario") << "mario" << false << false;
        QTest::newRow("Mario Rossi") << "Mario Rossi" << false << false;
        // Digits don't count against capitals, but at least one letter is needed: "RG123" is all
        // capitals, while "20121" has neither shape. A lone capital with a digit, as in "A1",
        // counts as capitals and not as capitalised.
        QTest::newRow("RG123") << "RG123" << true << false;
        QTest::newRow("A1") << "A1" << true << false;
        QTest::newRow("digits") << "20121" << false << false;
        QTest::newRow("accented") << QString::fromUtf8("Àlvaro") << false << true;
    }

    void letter_case_shapes()
    {
        QFETCH(QString, text);
        QFETCH(bool, capitals);
        QFETCH(bool, capitalised);
        QCOMPARE(is_all_capitals(text), capitals);
        QCOMPARE(is_capitalised(text), capitalised);
    }

    void dedupe_and_reading_order()
    {
        const PageRect a{10, 20, 30, 40};
        const PageRect a_again{10.0001, 20.0004, 30, 40};  // equal to three decimals
        const PageRect b{10.002, 20, 30, 40};
        // Rounded to three decimals, 10.0001 and 20.0004 become 10.000 and 20.000, so a_again
        // falls together with a. 10.002 stays different, so b is kept.
        QCOMPARE(_dedupe_rects({a, a_again, b}), (std::vector<PageRect>{a, b}));

        const PageRect lower_left{5, 60, 20, 70};
        const PageRect upper_right{50, 20, 60, 30};
        const PageRect upper_left{5, 20, 20, 30};
        const PageRect upper_left_taller{5, 20, 20, 35};
        // Order is by top edge, then left edge, and for the same corner the shorter box comes
        // first. The repeated upper_left is also dropped, so five boxes go in and four come out.
        QCOMPARE(_sort_rects_reading_order({lower_left, upper_right, upper_left_taller, upper_left, upper_left}),
                 (std::vector<PageRect>{upper_left, upper_left_taller, upper_right, lower_left}));
    }

    void similarity_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("expected");
        // The ratio is twice the matched characters over the sum of both lengths. Here "2012"
        // matches, giving 2 * 4 / 10 = 0.8.
        QTest::newRow("20121/20122") << "20121"
                                     << "20122" << 0.8;
        QTest::newRow("rossi/russi") << "rossi"
                                     << "russi" << 0.8;
        // Two empty strings have a length sum of zero, so this result can't come from the division
        // and needs a case of its own.
        QTest::newRow("both empty") << ""
                                    << "" << 1.0;
        QTest::newRow("one empty") << "rossi"
                                   << "" << 0.0;
        QTest::newRow("tribunale") << "tribunale"
                                   << "tribunali" << 16.0 / 18.0;
        // Cases where another choice among equally long blocks would change
        // the result: earliest in a, then earliest in b.
        QTest::newRow("earliest in a") << "cbcbcc"
                                       << "cabcab" << 8.0 / 12.0;
        QTest::newRow("earliest in b") << "acacab"
                                       << "cbbcc" << 4.0 / 11.0;
        QTest::newRow("earliest in a again") << "aaaca"
                                             << "abaa" << 4.0 / 9.0;
        // Counted in code points each string has three characters, two of them equal, so 4/6.
        // Counted in UTF-16 units the emoji would be two characters and the result 6/8.
        QTest::newRow("code points") << QString::fromUtf8("a\U0001F600b") << QString::fromUtf8("a\U0001F600c")
                                     << 4.0 / 6.0;
    }

    void similarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, expected);
        // Values such as 0.8 and 16/18 have no exact binary form, hence the tolerance. The message
        // prints the ratio actually computed.
        QVERIFY2(qAbs(similarity_ratio(a, b) - expected) < 1e-12, qPrintable(QString::number(similarity_ratio(a, b))));
    }

    void single_word_search_is_case_sensitive_and_keeps_punctuation()
    {
        auto doc = test::open_lines_pdf("rossi_comma.pdf", {"Rossi, ROSSI"});
        LocatorPage page(doc.get(), 0);
        // White space around the value is ignored and the page word is compared without its outer
        // punctuation, but the box returned is that of the whole word, comma included. "ROSSI"
        // isn't counted.
        const std::vector<PageRect> rects = single_word_rects_case_sensitive(page, " Rossi ");
        QCOMPARE(rects.size(), size_t(1));
        QCOMPARE(rects[0], words_named(*doc, "Rossi,").at(0).box);
        // A value of two words, like an empty one, gives no result here, since the search compares
        // against one page word at a time.
        QVERIFY(single_word_rects_case_sensitive(page, "Mario Rossi").empty());
        QVERIFY(single_word_rects_case_sensitive(page, "").empty());
    }

    void nth_occurrence_gets_nth_box_in_reading_order()
    {
        // Written out of reading order: the lower line first, then the upper
        // line's right word, then its left word.
        test::FixturePage fixture;
        fixture.content = test::text_at(72, 140, 12, "Rossi") + test::text_at(300, 100, 12, "Rossi") +
                          test::text_at(72, 100, 12, "Rossi");
        auto doc = PdfDocument::open(test::write_temp_file("three_rossi.pdf", test::build_pdf({fixture})));
        std::vector<PageRect> expected;
        for (const PdfWord& w : words_named(*doc, "Rossi"))
            expected.push_back(w.box);
        QCOMPARE(expected.size(), size_t(3));
        // Sorting by top edge and then left edge builds the expected reading order independently
        // of the locator's own sort.
        std::sort(expected.begin(), expected.end(),
                  [](const PageRect& a, const PageRect& b) { return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0); });
        // These two checks guard the fixture. The first two boxes must share the upper line with
        // the third below, and the PDF layer's first word must not already be the first in reading
        // order, or the test would pass without any sorting.
        QVERIFY(expected[0].x0 < expected[1].x0 && expected[1].y0 < expected[2].y0);
        QVERIFY(doc->words(0).at(0).box != expected[0]);

        LocatorPage page(doc.get(), 0);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(_get_rect_for_text_match_index(page, "Rossi", n), std::optional<PageRect>(expected[size_t(n)]));
        // Indexes start at 0, so with three occurrences index 3 is one too many and gives no
        // rectangle, not the last one again.
        QVERIFY(!_get_rect_for_text_match_index(page, "Rossi", 3));
    }

    void part_of_a_word_is_found_by_text_search()
    {
        auto doc = test::open_lines_pdf("dangelo.pdf", {"Mario D'Angelo"});
        LocatorPage page(doc.get(), 0);
        // The single word search fails because the page word is "D'Angelo". The lookup by index
        // still succeeds through the text search, whose box covers only the matched letters, so it
        // starts more than a point to the right of the word.
        QVERIFY(single_word_rects_case_sensitive(page, "Angelo").empty());
        const std::optional<PageRect> rect = _get_rect_for_text_match_index(page, "Angelo", 0);
        QVERIFY(rect);
        QCOMPARE(page.text_in_rect(*rect), QStringLiteral("Angelo"));
        const PageRect word = words_named(*doc, "D'Angelo").at(0).box;
        QVERIFY(covers(word, *rect));
        QVERIFY(rect->x0 > word.x0 + 1);
    }

    void multi_word_value_before_a_comma_counts_once()
    {
        // The plain hit and the hit with the comma are one occurrence: it
        // gets the wider rectangle, and the next occurrence its own.
        auto doc = test::open_lines_pdf("mario_rossi.pdf", {"il teste Mario Rossi, nato", "poi Mario Rossi firma"});
        LocatorPage page(doc.get(), 0);
        // Three rectangles for two occurrences: the plain text hits twice and the form with the
        // comma once. Counting them as they stand would give index 1 to the first occurrence
        // again.
        QCOMPARE(_sort_rects_reading_order(_search_with_punctuation(page, "Mario Rossi")).size(), size_t(3));
        const std::optional<PageRect> first = _get_rect_for_text_match_index(page, "Mario Rossi", 0);
        const std::optional<PageRect> second = _get_rect_for_text_match_index(page, "Mario Rossi", 1);
        QVERIFY(first && second);
        QCOMPARE(page.text_in_rect(*first), QStringLiteral("Mario Rossi,"));
        QCOMPARE(page.text_in_rect(*second), QStringLiteral("Mario Rossi"));
        QVERIFY(second->y0 > first->y1);
        QVERIFY(!_get_rect_for_text_match_index(page, "Mario Rossi", 2));
    }

    void text_search_candidates_drop_other_words_and_cases()
    {
        auto doc = test::open_lines_pdf("eni_words.pdf", {"Venice enigma ENI. (Eni) ENI"});
        LocatorPage page(doc.get(), 0);
        // The text search finds "eni" inside every word that holds it.
        QCOMPARE(page.search("ENI").size(), size_t(5));
        const std::vector<PageRect> upper = text_search_candidates(page, "ENI");
        QCOMPARE(upper.size(), size_t(2));
        // The box takes in the stop that follows the word, whereas for "(Eni)" the box below reads
        // without its brackets.
        QCOMPARE(page.text_in_rect(upper[0]), QStringLiteral("ENI."));
        QCOMPARE(page.text_in_rect(upper[1]), QStringLiteral("ENI"));
        const std::vector<PageRect> title = text_search_candidates(page, "Eni");
        QCOMPARE(title.size(), size_t(1));
        QCOMPARE(page.text_in_rect(title[0]), QStringLiteral("Eni"));
    }

    void page_search_agrees_with_the_pdf_layer_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("hyphenated");
        // The hyphen in the middle of the second line must not count, since only one at a line end
        // matters.
        QTest::newRow("no hyphen at a line end")
            << QStringList{"Mario Rossi, nato a Milano il", "giorno 5 marzo 2024 - via Roma", "Telecom Italia S.p.A."}
            << false;
        // Trailing blanks after "Mi-" still leave it a hyphenated end. "Rossi" is split once as
        // "Ros-" and "si," and appears whole once, so its search gives two rectangles plus one.
        QTest::newRow("hyphen at a line end")
            << QStringList{"Mario Ros-", "si, nato a Mi-  ", "lano il giorno anonimiz-", "zazione Rossi"} << true;
    }

    void page_search_agrees_with_the_pdf_layer()
    {
        // The page reuses its reading text for search when no line ends with
        // a hyphen; either way it finds what the document's own search finds.
        QFETCH(QStringList, lines);
        QFETCH(bool, hyphenated);
        // Lines 16 pt apart, close enough for MuPDF to join a hyphenated end.
        test::FixturePage fixture;
        for (int i = 0; i < lines.size(); ++i)
            fixture.content += test::text_at(72, 100 + 16 * i, 12, lines.at(i));
        auto doc = PdfDocument::open(test::write_temp_file("search_agrees.pdf", test::build_pdf({fixture})));
        // Confirms that the row really exercises the branch it is meant for. Without this a change
        // in the fixture could leave both rows on the same branch.
        QCOMPARE(doc->structured_text(0, TextPurpose::Reading).has_hyphenated_line_end(), hyphenated);
        // "Milano" and "anonimizzazione" exist in the second row only across a line break. The
        // single characters "a" and "-" test very short needles, the hyphen being the one that
        // joining affects.
        QStringList needles = {"Rossi", "Milano", "anonimizzazione", "5 marzo 2024", "il giorno", "a", "-"};
        // Each word and each pair of neighbours is searched too. The pairs include the last word
        // of a line with the first of the next, so searches across line ends are covered.
        const std::vector<PdfWord> words = doc->words(0);
        for (size_t i = 0; i < words.size(); ++i) {
            needles << words[i].text;
            if (i + 1 < words.size())
                needles << words[i].text + " " + words[i + 1].text;
        }
        LocatorPage page(doc.get(), 0);
        for (const QString& needle : std::as_const(needles)) {
            // A hit is a list of rectangles, while the page returns one flat list. The comparison
            // is therefore also sensitive to the order of hits and of rectangles within a hit.
            std::vector<PageRect> expected;
            for (const SearchHit& hit : doc->search(0, needle))
                expected.insert(expected.end(), hit.begin(), hit.end());
            QVERIFY2(page.search(needle) == expected, qPrintable(needle));
        }
        // Over the hyphenated break a hit has one rectangle per line.
        QCOMPARE(page.search("Rossi").size(), hyphenated ? size_t(3) : size_t(1));
    }

    // A span of the page text is boxed by the words it touches, one box per
    // line, whatever the search would make of it; a page text that is not
    // the page's words gives nothing.
    void word_runs_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("boxed");  // what each box holds
        QTest::newRow("groups") << QStringList{"C.F. RSS MRA 80A01 H501 U del ricorrente"} << "RSS MRA 80A01 H501 U"
                                << QStringList{"RSS MRA 80A01 H501 U"};
        QTest::newRow("hyphen at a line end") << QStringList{"codice RSSMRA80A01-", "H501U residente"}
                                              << "RSSMRA80A01- H501U" << QStringList{"RSSMRA80A01-", "H501U"};
        // The braces belong to the first and last words, so the box holds them although the value
        // doesn't: boxes grow to whole words.
        QTest::newRow("in braces") << QStringList{"C.F. {RSS MRA 80A01 H501 U}"} << "RSS MRA 80A01 H501 U"
                                   << QStringList{"{RSS MRA 80A01 H501 U}"};
    }

    void word_runs()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, value);
        QFETCH(QStringList, boxed);
        auto doc = test::open_lines_pdf("gruppi.pdf", lines);
        DocumentState state;
        test::add_text_layer_page(state, *doc, 0);
        const QString& text = state.page_texts.at(0);
        const qsizetype start = text.indexOf(value);
        QVERIFY(start >= 0);
        LocatorPage page(doc.get(), 0);
        // The span is given by offsets into the page text, with the end one past the last
        // character.
        const std::vector<PageRect> boxes = word_run_boxes(page, text, start, start + value.size());
        QStringList read;
        for (const PageRect& box : boxes)
            read << page.text_in_rect(box);
        QCOMPARE(read, boxed);
        // The span itself is still valid, but the longer text no longer corresponds to the page's
        // words, so offsets into it can't be trusted to point at the right boxes.
        QVERIFY(word_run_boxes(page, text + QStringLiteral(" altro"), start, start + value.size()).empty());
    }

    void search_with_punctuation_concatenates_hits()
    {
        auto doc = test::open_lines_pdf("punctuated.pdf", {"Rossi, poi Rossi. fine"});
        LocatorPage page(doc.get(), 0);
        const std::vector<PageRect> rects = _search_with_punctuation(page, "rossi");
        // The plain search hits twice, then "rossi," and "rossi." once each. Hits are listed
        // variant by variant and not by position, so 2 lies over 0 and 3 over 1, and the
        // lower-case value finds "Rossi".
        QCOMPARE(rects.size(), size_t(4));
        QVERIFY(rects[0].x0 < rects[1].x0);
        QCOMPARE(rects[2].x0, rects[0].x0);
        QVERIFY(rects[2].x1 > rects[0].x1);  // "Rossi," is wider than "Rossi"
        QCOMPARE(rects[3].x0, rects[1].x0);
    }

    void docket_number_split_or_joined_differently()
    {
        auto doc = test::open_lines_pdf("ruolo.pdf", {"ruolo R. G. n. 123/2024 del", "R.G. n. 123/2024, altro"});
        LocatorPage page(doc.get(), 0);
        // The first line writes "R. G." as two words and the second "R.G." as one, and the value
        // must find both. Indexes again follow reading order.
        const std::optional<PageRect> split = numero_ruolo_rect_from_words(page, "R.G. n. 123/2024", 0);
        const std::optional<PageRect> joined = numero_ruolo_rect_from_words(page, "R.G. n. 123/2024", 1);
        QVERIFY(split && joined);
        for (const QString& word : QStringList{"R.", "G.", "n."})
            QVERIFY(covers(*split, words_named(*doc, word).at(0).box));
        // The word just before the docket must stay outside the box, so the run of words starts
        // exactly at "R.".
        QVERIFY(!covers(*split, words_named(*doc, "ruolo").at(0).box));
        QVERIFY(covers(*joined, words_named(*doc, "R.G.").at(0).box));
        QVERIFY(covers(*joined, words_named(*doc, "123/2024,").at(0).box));
        QVERIFY(!numero_ruolo_rect_from_words(page, "R.G. n. 123/2024", 2));
        QVERIFY(!numero_ruolo_rect_from_words(page, "  ", 0));
        // The typed docket finds the same rectangle as the words do.
        QCOMPARE(_get_rect_for_text_match_index(page, "R.G. n. 123/2024", 0, "numero_ruolo"), split);
    }

    void normalize_docket_tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // Stops vanish inside the token too and letters become capitals. "R." and "G." thus reduce
        // to "R" and "G", which joined equal the "RG" of "R.G.". The slash in a number is kept.
        QTest::newRow("R.G.") << "R.G."
                              << "RG";
        QTest::newRow("n.") << "n."
                            << "N";
        QTest::newRow("number and comma") << "123/2024,"
                                          << "123/2024";
        QTest::newRow("brackets") << " (rg) "
                                  << "RG";
        QTest::newRow("only a stop") << "."
                                     << "";
    }

    void normalize_docket_tokens()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(normalize_numero_ruolo_token(token), expected);
    }

    void consumption_runs_past_the_candidates()
    {
        RectUsageMap usage;
        const PageRect first{10, 10, 20, 20};
        const PageRect second{10, 40, 20, 50};
        // Given out of order and with a duplicate on purpose: the calls must hand out first, then
        // second, and the duplicate must not count as a third box.
        const std::vector<PageRect> candidates{second, first, first};
        const QString key = QStringLiteral("cognome_dizionario_Rossi");
        QCOMPARE(_consume_single_rect_for_match(usage, 0, key, candidates), std::optional<PageRect>(first));
        QCOMPARE(_consume_single_rect_for_match(usage, 0, key, candidates), std::optional<PageRect>(second));
        QVERIFY(!_consume_single_rect_for_match(usage, 0, key, candidates));
        // The third call found nothing but still raised the count, which therefore records the
        // requests made and not the boxes handed out.
        QCOMPARE(usage.value(qMakePair(0, key)), 3);
        // Another page keeps its own count.
        QCOMPARE(_consume_single_rect_for_match(usage, 1, key, candidates), std::optional<PageRect>(first));
    }

    void ocr_sequence_skips_empty_rows()
    {
        const OcrWord de{"De", 200, 300, 60};
        const OcrWord luca{"Luca,", 280, 300, 100};
        OcrWordTable table = test::scanned_table({de});
        // A row without text between the two words must not break the sequence "De Luca".
        table.append(QString(), 0, 0, 0, 0, -1);
        table.append(luca.text, luca.left, luca.top, luca.width, luca.height, luca.conf);
        const OcrData data = table;
        const std::vector<PageRect> rects = find_entity_coords_in_ocr("De Luca", &data);
        QVERIFY(!rects.empty());
        // The box joins both words, with scan units halved: left 200 becomes 100, the right edge
        // 280 + 100 = 380 becomes 190, and top 300 becomes 150.
        const PageRect expected{100, 150, 190, 170};
        // The same box may be reported more than once, so each is compared first and only the
        // deduplicated list must have one element.
        for (const PageRect& r : rects)
            QCOMPARE(r, expected);
        QCOMPARE(_sort_rects_reading_order(rects).size(), size_t(1));

        // The compact form gives the same answer.
        const OcrData compact = ocr::_compact_ocr(table);
        QCOMPARE(_sort_rects_reading_order(find_entity_coords_in_ocr("De Luca", &compact)),
                 (std::vector<PageRect>{expected}));
    }

    void ocr_comparison_and_fuzzy_fallback_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("found");  // indexes of the rows found
        // A value in capitals or capitalised is compared with its case, a lower-case one without.
        // Surrounding punctuation in the row is ignored either way.
        QTest::newRow("strict capitals miss") << "ROSSI" << QStringList{"Rossi"} << QList<int>{};
        QTest::newRow("strict capitalised miss") << "Rossi" << QStringList{"ROSSI"} << QList<int>{};
        QTest::newRow("lower case matches") << "rossi" << QStringList{"Rossi"} << QList<int>{0};
        QTest::newRow("strict with punctuation") << "Rossi" << QStringList{"(Rossi);"} << QList<int>{0};
        QTest::newRow("fuzzy 20121") << "20121" << QStringList{"20122", "30999"} << QList<int>{0};
        // The fallback returns each row that is similar enough, not just the best one. "20121x"
        // scores 10/11 and "2012" scores 8/9.
        QTest::newRow("fuzzy every row") << "20121" << QStringList{"20122", "20121x", "2012"} << QList<int>{0, 1, 2};
        // "Rossi" and "Rosso" also reach 0.8, the score accepted for 20121 and 20122. What rules
        // this row out is the capitalised value, which gets no fallback.
        QTest::newRow("fuzzy not for strict") << "Rossi" << QStringList{"Rosso"} << QList<int>{};
        QTest::newRow("fuzzy not for two words") << "mario rossi" << QStringList{"mario", "rosso"} << QList<int>{};
        // The row strips down to an empty string, which must not match a value.
        QTest::newRow("punctuation row") << "x" << QStringList{"..."} << QList<int>{};
        QTest::newRow("empty value") << "" << QStringList{"Rossi"} << QList<int>{};
    }

    void ocr_comparison_and_fuzzy_fallback()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, found);
        std::vector<OcrWord> words;
        for (int i = 0; i < rows.size(); ++i)
            words.push_back({rows.at(i), 100, 100 + 60 * i, 120});
        const OcrData data = test::scanned_table(words);
        std::vector<PageRect> expected;
        for (int i : found)
            expected.push_back(ocr_rect(words[size_t(i)]));
        // A start on the structural row and one on the word after it find
        // the same words.
        QCOMPARE(_dedupe_rects(find_entity_coords_in_ocr(value, &data)), expected);
    }

    void ocr_without_table()
    {
        QVERIFY(find_entity_coords_in_ocr("Rossi", nullptr).empty());
        const OcrData empty = OcrWordTable{};
        QVERIFY(find_entity_coords_in_ocr("Rossi", &empty).empty());
        QVERIFY(find_entity_coords_fuzzy("Rossi", &empty).empty());
    }

    void unreadable_page_gives_no_words_but_search_fails_loudly()
    {
        auto doc = test::open_lines_pdf("one_page.pdf", {"Rossi"});
        LocatorPage page(doc.get(), 7);
        // Must be registered before the first read, because the warning comes from there. The
        // message counts pages from 1, so index 7 is reported as 8.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Testo della pagina 8 non leggibile"));
        QVERIFY(page.words().empty());
        QCOMPARE(page.text_in_rect({0, 0, 600, 800}), QString());
        QVERIFY(single_word_rects_case_sensitive(page, "Rossi").empty());
        // The word list hides the read error behind an empty result, but the search passes it on,
        // so a caller of search must be ready for PdfError.
        QVERIFY_THROWS_EXCEPTION(PdfError, page.search("Rossi"));

        // With no document at all even the punctuation search returns an empty list and doesn't
        // throw.
        LocatorPage no_document(nullptr, 0);
        QVERIFY(no_document.words().empty());
        QVERIFY(_search_with_punctuation(no_document, "Rossi").empty());
    }

    void company_hits_respect_word_boundaries()
    {
        const CompanyMatcher matcher({"telecom italia", "italia", "eni"});
        const QString text = QStringLiteral("Venice enigma ENI. (Eni) Telecom Italia 2eni eni_x");
        std::vector<std::tuple<int, QString>> found;
        for (const CompanyHit& hit : matcher.find_hits(text))
            found.emplace_back(hit.entry, text.mid(hit.start, hit.end - hit.start));
        // "Italia" is reported although it lies inside the "Telecom Italia" hit, so overlapping
        // entries don't suppress each other. Venice, enigma and "2eni" fail the boundary rule.
        const std::vector<std::tuple<int, QString>> expected{
            {0, "Telecom Italia"}, {1, "Italia"}, {2, "ENI"}, {2, "Eni"}, {2, "eni"}};
        QCOMPARE(found, expected);
    }

    void company_scan_equals_entry_by_entry_search()
    {
        // The entries overlap and contain one another, as "ab ab", "ab", "aba", "a" and "b" do.
        // The empty one must give no hits and still keep its number, so that "a" remains entry 10.
        const QStringList entries = {"telecom italia",           "ab ab", "ab", "italia", "aba", "a.b", "b", "eni",
                                     QString::fromUtf8("città"), "",      "a"};
        // Few distinct characters make hits frequent, and the space, stop, digit and underscore
        // create both kinds of boundary.
        const QString alphabet = QString::fromUtf8("abAB .eniENIàÀcitCIT1_");
        // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
        QRandomGenerator random(20240305);
        const CompanyMatcher matcher(entries);
        for (int round = 0; round < 400; ++round) {
            QString text;
            const int length = random.bounded(60);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(int(alphabet.size())));
            // The alphabet has no l, m or o, so random text can never contain "telecom italia" or
            // "italia". Appending them here gives those entries real hits.
            if (round % 7 == 0)
                text += QStringLiteral(" Telecom Italia CITTÀ");
            const std::vector<CompanyHit> fast = matcher.find_hits(text);
            const std::vector<CompanyHit> slow = naive_company_hits(entries, text);
            // Equal sizes are checked first because the loop below indexes both lists up to the
            // size of one. QCOMPARE leaves the test on a mismatch.
            QCOMPARE(fast.size(), slow.size());
            for (size_t i = 0; i < fast.size(); ++i) {
                QCOMPARE(fast[i].entry, slow[i].entry);
                QCOMPARE(fast[i].start, slow[i].start);
                QCOMPARE(fast[i].end, slow[i].end);
            }
        }
    }

    void lower_case_keeps_every_offset()
    {
        // The usual lower case of "İ" is two characters, which would shift each later offset by
        // one. The last letter lies outside the basic plane and takes two units, at 14 and 15, so
        // surrogate pairs must be lowered as a whole.
        const QString text = QString::fromUtf8("İSTANBUL ÀÉ Ǆ \U00010400x");
        const QString lowered = lower_one_for_one(text);
        QCOMPARE(lowered.size(), text.size());
        QCOMPARE(lowered.mid(9, 2), QString::fromUtf8("àé"));
        QCOMPARE(lowered.mid(14, 2), QString::fromUtf8("\U00010428"));
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEntityLocator)
#include "test_entity_locator.moc"

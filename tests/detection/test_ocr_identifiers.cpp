// Identifiers as OCR reads them: the usual confusions are corrected only
// where the check character confirms the corrected reading, and a value read
// in pieces is one find over all its words. One scanned page, read by the
// real engine, shows a tax code in a table cell and a phone number broken
// over two lines boxed whole.

#include "detection/detection_setup.h"
#include "detection/document_pipeline.h"
#include "detection/extended_detection.h"
#include "detection/ocr_identifiers.h"
#include "tests/support/detection_fixture.h"
#include "tests/support/pdf_fixtures.h"

#include <QTest>

using namespace celanto;

// The first tests call the correcting and finding functions directly on strings, so a failure
// there points to the rules themselves. The last one goes through the scan, the engine and the
// pipeline, and can also fail because the engine read the page differently.
class TestOcrIdentifiers : public QObject {
    Q_OBJECT

private slots:
    void confusions_data()
    {
        // Qt Test turns plain string literals into QString when they are streamed into a row, so
        // they fit these column types.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("expected");  // empty: not taken
        // The eleventh character must be a digit, so O becomes 0. The check sum of the corrected
        // code is 80 from the odd places and 42 from the even ones: 122, remainder 18 by 26, which
        // is S, the letter read.
        QTest::newRow("tax code, O for 0") << "cf"
                                           << "RSSMRA85T1OA562S"
                                           << "RSSMRA85T10A562S";
        // This reading is already correct and has to come back unchanged.
        QTest::newRow("tax code, 0 for O") << "cf"
                                           << "RSSMRA85T10A562S"
                                           << "RSSMRA85T10A562S";
        // The first six places hold letters, so here the correction goes the other way, from digit
        // to letter.
        QTest::newRow("tax code, 5 for S in the name") << "cf"
                                                       << "R5SMRA85T10A562S"
                                                       << "RSSMRA85T10A562S";
        QTest::newRow("tax code, l for 1") << "cf"
                                           << "RSSMRA85Tl0A562S"
                                           << "RSSMRA85T10A562S";
        QTest::newRow("tax code, B for 8") << "cf"
                                           << "RSSMRAB5T10A562S"
                                           << "RSSMRA85T10A562S";
        QTest::newRow("tax code, a stray mark") << "cf"
                                                << "RSSMRA85T10:A562S"
                                                << "RSSMRA85T10A562S";
        // There are 17 characters instead of 16, so one has to be dropped. Leaving out either 5
        // gives the same valid code.
        QTest::newRow("tax code, an extra character") << "cf"
                                                      << "RSSMRA855T10A562S"
                                                      << "RSSMRA85T10A562S";
        // In omocodia a letter stands in for a digit to keep two people's codes apart, here N for
        // 2. It must not be turned back: N raises the sum from 122 to 137, remainder 7, which
        // gives the H that was read.
        QTest::newRow("tax code, omocodia kept") << "cf"
                                                 << "RSSMRA85T10A56NH"
                                                 << "RSSMRA85T10A56NH";
        // The last place must be a letter, and 0 can be O or Q. The sum decides: 172 leaves 16,
        // which is Q, while O would need 14.
        QTest::newRow("tax code, check letter Q read as 0") << "cf"
                                                            << "MZZSFN49L23F7040"
                                                            << "MZZSFN49L23F704Q";
        QTest::newRow("omocodia split over two words") << "cf"
                                                       << "MRTTCR56M2 6FUPVI"
                                                       << "MRTTCR56M26FUPVI";
        // Two corrections at once, one of them in the check letter itself. The sum for the
        // corrected code is 120, remainder 16, again Q.
        QTest::newRow("tax code, 6 for G and 0 for the check Q") << "cf"
                                                                 << "PZZGLI50E4162730"
                                                                 << "PZZGLI50E41G273Q";
        // Correcting O to 0 gives a sum that calls for S, but T was read, so the value is refused
        // instead of being given a new check letter.
        QTest::newRow("tax code, check fails") << "cf"
                                               << "RSSMRA85T1OA562T"
                                               << "";
        // Five replacements would produce the valid code RSSMRA85T10A562S, yet it is refused. With
        // so many changes a match of the check letter proves little.
        QTest::newRow("tax code, too many doubts") << "cf"
                                                   << "R55MRABST1OA562S"
                                                   << "";
        // In a digit's place O can be 0 or the omocodia letter Q. With 0 the sum is 122 and calls
        // for S. With Q it is 127, remainder 23, which is the X that was read.
        QTest::newRow("tax code, omocodia Q read as O") << "cf"
                                                        << "LRSGUO01H01F7LOX"
                                                        << "LRSGUO01H01F7LQX";
        QTest::newRow("VAT number, O for 0") << "piva"
                                             << "O6363391001"
                                             << "06363391001";
        QTest::newRow("VAT number, l and I for 1") << "piva"
                                                   << "0lll46OlOO6"
                                                   << "";
        // Read as 5, the S would be the check digit, but these ten digits call for 6.
        QTest::newRow("VAT number, S for 5") << "piva"
                                             << "0111460100S"
                                             << "";
        QTest::newRow("VAT number, I for 1") << "piva"
                                             << "0I114601006"
                                             << "01114601006";
        QTest::newRow("VAT number, check fails") << "piva"
                                                 << "O6363391002"
                                                 << "";
        QTest::newRow("IBAN, O in the bank code") << "iban"
                                                  << "IT60 XO54 2811 1010 0000 0123 456"
                                                  << "IT60X0542811101000000123456";
        // The country code must be letters, so the 7 becomes T. The spaces in the row above are
        // dropped before the check.
        QTest::newRow("IBAN, 7 for T") << "iban"
                                       << "I760X0542811101000000123456"
                                       << "IT60X0542811101000000123456";
        // Only the last digit differs from the valid IBAN, which is enough for the remainder by 97
        // to stop being 1.
        QTest::newRow("IBAN, check fails") << "iban"
                                           << "IT60X0542811101000000123457"
                                           << "";
    }

    void confusions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, read);
        QFETCH(QString, expected);
        QString found;
        // Each kind has its own function. A kind other than "cf" or "piva" is treated as an IBAN,
        // so a misspelt one in a row would go there.
        if (kind == QLatin1String("cf"))
            found = corrected_codice_fiscale(read);
        else if (kind == QLatin1String("piva"))
            found = corrected_partita_iva(read);
        else
            found = corrected_iban(read);
        QCOMPARE(found, expected);
    }

    // E-mail addresses and phone numbers with OCR's marks in them.
    void spoilt_shapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        // The expected value is the text as it stands, comma included. The find marks what is on
        // the page and does not repair it.
        QTest::newRow("comma for a stop") << "scrivere a giuseppe,rinaldi@yahoo.it oggi"
                                          << "email"
                                          << "giuseppe,rinaldi@yahoo.it";
        QTest::newRow("spaces around @ and the dot") << "PEC segreteria @ pec. notaioneri.it — www"
                                                     << "email"
                                                     << "segreteria @ pec. notaioneri.it";
        // The underscore after the domain stays outside the span, as does the amount that follows.
        QTest::newRow("trailing underscore") << "luca_romano@pec.it_ € 228"
                                             << "email"
                                             << "luca_romano@pec.it";
        QTest::newRow("accent in the domain") << "Fax 0461 976 914 -- amministrazione @stuidiolegaledésantis.it - www"
                                              << "email"
                                              << "amministrazione @stuidiolegaledésantis.it";
        // The span starts at the glued "1‘" because no space divides it from the IBAN, but it
        // leaves out the separate "11" before it. At the other end it takes in the detached "540"
        // and stops before the next word.
        QTest::newRow("IBAN with a mark glued before it") << "ordinante —11 1‘IT5BWOS69601154000087821 540 Beneficiario"
                                                          << "iban"
                                                          << "1‘IT5BWOS69601154000087821 540";
        QTest::newRow("O in the area code") << "tel. +39 O11 2871272 fax"
                                            << "telefono"
                                            << "+39 O11 2871272";
        // The date just before the number must not be drawn into it.
        QTest::newRow("degree sign after the area code") << "27/11/1968 030° 047 7215 lombardi"
                                                         << "telefono"
                                                         << "030° 047 7215";
    }

    void spoilt_shapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(QString, value);
        // The callback can veto finds. Accepting everything here leaves the shape of the text as
        // the only thing under test.
        const std::vector<OcrIdentifier> found = find_ocr_identifiers(text, [](const QString&) { return true; });
        QStringList spans;
        // The end of a find is exclusive, so its length is end minus start. Each find becomes
        // "type:text", and a failure prints them all.
        for (const OcrIdentifier& f : found)
            spans << f.type + u':' + text.mid(f.start, f.end - f.start);
        // Only the presence of the expected span is required. Other finds in the same text do not
        // fail the row.
        QVERIFY2(spans.contains(type + u':' + value), qPrintable(spans.join(u'|')));
    }

    // A value in pieces is one find over all its words; ordinary words of
    // the same length are not taken.
    void pieces_are_one_find()
    {
        const QString text =
            QStringLiteral("codice fiscale RSSMRA85 T1OA562S nato | IBAN IT60 X054 2811 1010 0000 0123 456 | "
                           "P.IVA 0I114601006, precisazioni contrattuali");
        const auto all = [](const QString&) { return true; };
        const std::vector<OcrIdentifier> found = find_ocr_identifiers(text, all);
        // Exactly three, in the order of the text. A find per piece, or one made of the two
        // closing words, would raise the count.
        QCOMPARE(found.size(), size_t(3));
        QCOMPARE(found[0].type, TYPE_CODICE_FISCALE);
        QCOMPARE(text.mid(found[0].start, found[0].end - found[0].start), QStringLiteral("RSSMRA85 T1OA562S"));
        QCOMPARE(found[1].type, TYPE_IBAN);
        QCOMPARE(text.mid(found[1].start, found[1].end - found[1].start),
                 QStringLiteral("IT60 X054 2811 1010 0000 0123 456"));
        QCOMPARE(found[2].type, TYPE_PARTITA_IVA);
        // The span keeps the text as read, 0I114601006, while reading holds the corrected number.
        QCOMPARE(found[2].reading, QStringLiteral("01114601006"));
        const auto none = [](const QString&) { return false; };
        // With a callback that refuses everything, even values with a valid check character are
        // dropped.
        QVERIFY(find_ocr_identifiers(text, none).empty());
    }

    // The real engine on a scanned page: a tax code in a table cell, one in
    // groups and a phone number broken over two lines are each one flagged
    // entity, boxed over everything the engine read of them.
    void scanned_page_boxes_whole_values()
    {
        test::FixturePage page;
        // The second column starts at x = 260, apart from the names at 72. The phone number is
        // split after 334, with its remaining digits at the start of the next line, 18 points
        // lower.
        page.content =
            test::text_at(72, 100, 11, QStringLiteral("COGNOME NOME")) +
            test::text_at(260, 100, 11, QStringLiteral("CODICE FISCALE")) +
            test::text_at(72, 124, 11, QStringLiteral("ROSSI MARIO")) +
            test::text_at(260, 124, 11, QStringLiteral("RSSMRA85T10A562S")) +
            test::text_at(72, 200, 12, QStringLiteral("Per ogni comunicazione chiamare il numero 334")) +
            test::text_at(72, 218, 12, QStringLiteral("689 5827 dalle nove alle diciotto.")) +
            test::text_at(72, 260, 12, QStringLiteral("Codice fiscale del convenuto: RSS MRA 80A01 H501 U")) +
            test::text_at(72, 300, 12, QStringLiteral("C.F. {BNCLRA70C41F205I} in atti"), 842, "F2");
        const QString path = test::scanned_pdf(QStringLiteral("scansione.pdf"), {page}, {0});
        auto doc = PdfDocument::open(path);
        test::DetectionFixture fixture({});
        // The option has to be on before detect() runs with the fixture's sources.
        fixture.options->set_option(OPTION_RILEVAMENTO_ESTESO, true);
        // The state is declared outside the block so that the results outlive the pipeline that
        // fills it.
        DocumentState state;
        {
            PipelineSettings settings;
            // A point is 1/72 of an inch, so 4 pixels per point means 288 dots per inch.
            settings.tesseract.pixels_per_point = 4.0;
            DocumentPipeline pipeline(*doc, 1, state, settings);
            pipeline.start();
            // Detection works on the recognised text, so the reading has to finish before detect()
            // is called.
            pipeline.wait();
            QVERIFY(!pipeline.detect(fixture.sources()).error);
        }
        // Looks for an entity of the given type that is flagged for anonymisation, an absent flag
        // counting as not flagged. The result points into the state, so it is valid only while
        // found_entities stays unchanged.
        const auto flagged_covering = [&](const QString& type, const QString& drawn) {
            for (const auto& [key, entity] : state.found_entities) {
                if (entity.type != type || !state.anonymization_flags.value(key, false))
                    continue;
                // Blanks are removed on both sides, line breaks included, so "RSS MRA 80A01 H501
                // U" equals the unbroken code. The whole value has to match: a find over only some
                // of the groups does not count.
                if (entity.value.simplified().remove(u' ') == QString(drawn).remove(u' '))
                    return &entity;
            }
            // All returns of a lambda without a stated type must agree, so a bare nullptr would
            // not compile next to the pointer above.
            return static_cast<const EntityData*>(nullptr);
        };
        const EntityData* tax_code = flagged_covering(TYPE_CODICE_FISCALE, QStringLiteral("RSSMRA85T10A562S"));
        // On failure the recognised text is printed, which shows whether the engine misread the
        // page or the detection missed the value.
        QVERIFY2(tax_code, qPrintable(state.page_texts[0]));
        QVERIFY(tax_code->occurrences.front().rect);
        // Read in groups, as printed.
        const EntityData* grouped = flagged_covering(TYPE_CODICE_FISCALE, QStringLiteral("RSSMRA80A01H501U"));
        QVERIFY2(grouped, qPrintable(state.page_texts[0]));
        // Five groups on the page, but one occurrence with one box, since they all stand on one
        // line.
        QCOMPARE(grouped->count(), 1);
        const EntityOccurrence& code = grouped->occurrences.front();
        QVERIFY(code.rect);
        QVERIFY(code.more_rects.empty());
        // From the first group to the last: the label's words stop well
        // before it, at 12 points a glyph at most.
        QVERIFY2(code.rect->x0 > 200 && code.rect->x0 < 260 && code.rect->x1 > 360,
                 qPrintable(QStringLiteral("%1 %2").arg(code.rect->x0).arg(code.rect->x1)));
        // In braces, in a typewriter font.
        const EntityData* braced = flagged_covering(TYPE_CODICE_FISCALE, QStringLiteral("BNCLRA70C41F205I"));
        QVERIFY2(braced, qPrintable(state.page_texts[0]));
        QVERIFY(braced->occurrences.front().rect);
        const EntityData* phone = flagged_covering(TYPE_TELEFONO, QStringLiteral("334 689 5827"));
        QVERIFY2(phone, qPrintable(test::entity_keys(state).join(u'|')));
        const EntityOccurrence& call = phone->occurrences.front();
        // Two lines: a box on each.
        QVERIFY(call.rect);
        // The first line's box is in rect and the second line's is the single extra one.
        QCOMPARE(call.more_rects.size(), size_t(1));
        // The second box must lie below the first, y growing down the page. Two points of overlap
        // are allowed for the engine's loose boxes.
        QVERIFY(call.more_rects.front().y0 > call.rect->y1 - 2);
    }
};

QTEST_GUILESS_MAIN(TestOcrIdentifiers)
#include "test_ocr_identifiers.moc"

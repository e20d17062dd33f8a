// The extended detection layer on text-layer pages the tests write: the
// identifiers Italian documents really carry, found and located as one
// entity each; check characters and context that keep look-alikes readable;
// and nothing of it when the option is off.

#include "detection/extended_detection.h"
#include "detection/identifier_checks.h"
#include "tests/support/detection_fixture.h"

#include <QTest>

using namespace celanto;
using celanto::test::DetectionFixture;

namespace {

// Detection over one text-layer page with the given line, the extended
// layer on or off.
struct LineRun {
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
        return state.found_entities.find(entity_key(type, value));
    }
    bool flagged(const QString& type, const QString& value) const
    {
        return state.anonymization_flags.value(entity_key(type, value), false);
    }
    // Whether any flagged entity's value holds text.
    bool hides(const QString& text) const
    {
        for (const auto& [key, found] : state.found_entities)
            if (found.value.contains(text) && state.anonymization_flags.value(key, false))
                return true;
        return false;
    }

    DetectionFixture fixture;
    std::unique_ptr<PdfDocument> doc;
    DocumentState state;
};

}  // namespace

class TestExtendedDetection : public QObject {
    Q_OBJECT

private slots:
    void check_characters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("tax code") << "cf"
                                  << "RSSMRA85T10A562S" << true;
        QTest::newRow("tax code, lower case, spaced") << "cf"
                                                      << "rssmra 85t10 a562s" << true;
        QTest::newRow("tax code, omocodia") << "cf"
                                            << "RSSMRA85T10A56NH" << true;
        QTest::newRow("tax code, wrong check letter") << "cf"
                                                      << "RSSMRA85T10A562T" << false;
        QTest::newRow("tax code, no month letter") << "cf"
                                                   << "RSSMRA85Z10A562S" << false;
        QTest::newRow("VAT number") << "piva"
                                    << "06363391001" << true;
        QTest::newRow("VAT number 2") << "piva"
                                      << "01114601006" << true;
        QTest::newRow("transfer code") << "piva"
                                       << "12345678901" << false;
        QTest::newRow("all zero") << "piva"
                                  << "00000000000" << false;
        QTest::newRow("IBAN") << "iban"
                              << "IT60X0542811101000000123456" << true;
        QTest::newRow("IBAN in groups") << "iban"
                                        << "IT60 X054 2811 1010 0000 0123 456" << true;
        QTest::newRow("IBAN, one digit changed") << "iban"
                                                 << "IT60X0542811101000000123457" << false;
        QTest::newRow("IBAN, short") << "iban"
                                     << "IT60X054281110100000012345" << false;
    }

    void check_characters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(bool, valid);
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
        QTest::newRow("mobile in three groups") << "Cellulare 334 689 5827 per urgenze"
                                                << "telefono"
                                                << "334 689 5827" << true;
        QTest::newRow("Rome landline grouped") << "tel. 06 728 4627, fax"
                                               << "telefono"
                                               << "06 728 4627" << true;
        QTest::newRow("Milan landline grouped") << "Telefono 02 876 54321"
                                                << "telefono"
                                                << "02 876 54321" << true;
        QTest::newRow("area code in brackets") << "tel. (06) 96176499"
                                               << "telefono"
                                               << "(06) 96176499" << true;
        QTest::newRow("long area code in brackets") << "Parma, tel. (0521) 565917."
                                                    << "telefono"
                                                    << "(0521) 565917" << true;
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
        QTest::newRow("birth date") << "nata a Palermo il 03/08/1955, residente"
                                    << "data_nascita"
                                    << "03/08/1955" << true;
        QTest::newRow("birth date without town") << "nato il 12 marzo 1961 e residente"
                                                 << "data_nascita"
                                                 << "12 marzo 1961" << true;
        QTest::newRow("street address") << "residente in Via Giuseppe Verdi 14/B, Milano"
                                        << "indirizzo"
                                        << "Via Giuseppe Verdi 14/B" << true;
        QTest::newRow("street with particles") << "con sede in corso Vittorio Emanuele II n. 120"
                                               << "indirizzo"
                                               << "corso Vittorio Emanuele II n. 120" << true;
        QTest::newRow("square") << "domiciliato in piazza dei Martiri, 3 presso lo studio"
                                << "indirizzo"
                                << "piazza dei Martiri, 3" << true;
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
        QVERIFY(on.flagged(type, value));
        QCOMPARE(found->count(), 1);
        QVERIFY2(found->occurrences.front().rect, "not located");
        // The whole value is one entity: no shorter find of the same type
        // inside it is left beside it.
        for (const auto& [key, other] : on.state.found_entities)
            QVERIFY2(other.type != type || other.value == value || !value.contains(other.value), qPrintable(key));

        // Off, the base patterns alone.
        const LineRun off(line, false);
        QCOMPARE(!off.entity(type, value), base_misses);
    }

    // Look-alikes stay readable: no flagged entity holds them.
    void leaves_look_alikes_readable_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("transfer code (CRO)") << "CRO 12345678901 del bonifico"
                                             << "12345678901";
        QTest::newRow("estimate number") << "preventivo n. 20240318755 accettato"
                                         << "20240318755";
        QTest::newRow("case-law citation") << "si veda Cass. civ. n. 13533/2001 sul punto"
                                           << "13533";
        QTest::newRow("five-digit number in a sentence") << "il lotto 45821 fu aggiudicato"
                                                         << "45821";
        QTest::newRow("product code shaped like a tax code") << "codice articolo ABCDEF12G34H567I"
                                                             << "ABCDEF12G34H567I";
        QTest::newRow("amount") << "pari a euro 300.000.000 complessivi"
                                << "300.000.000";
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
        QVERIFY2(keys.contains(QStringLiteral("nome_proprio_Bartolomei")), qPrintable(keys.join('|')));
    }

    // A failed check with a cue beside it is still the data: the user wrote
    // "P.IVA" before it. A failed check alone is listed, unticked.
    void cues_and_unticked_candidates()
    {
        const LineRun cued(QStringLiteral("P.IVA 12345678901 della società"), true);
        QVERIFY(cued.flagged(QStringLiteral("partita_iva"), QStringLiteral("12345678901")));
        const LineRun bare(QStringLiteral("CRO 12345678901 del bonifico"), true);
        QVERIFY(bare.entity(QStringLiteral("partita_iva"), QStringLiteral("12345678901")));
        QVERIFY(!bare.flagged(QStringLiteral("partita_iva"), QStringLiteral("12345678901")));
        const LineRun valid(QStringLiteral("numero 06363391001 in calce"), true);
        QVERIFY(valid.flagged(QStringLiteral("partita_iva"), QStringLiteral("06363391001")));
    }

    void postcodes_only_in_addresses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("postcode");
        QTest::newRow("before a town") << "via Roma 12, 20121 Milano" << true;
        QTest::newRow("town in capitals") << "Corso Italia 3 - 00198 ROMA (RM)" << true;
        QTest::newRow("after CAP") << "CAP 20121" << true;
        QTest::newRow("after a street, end of line") << "residente in via Verdi 4, 40121" << true;
        QTest::newRow("a count") << "sono pervenute 12500 domande" << false;
        QTest::newRow("a citation") << "sentenza n. 13533/2001" << false;
    }

    void postcodes_only_in_addresses()
    {
        QFETCH(QString, line);
        QFETCH(bool, postcode);
        const LineRun on(line, true);
        bool found = false;
        for (const auto& [key, entity] : on.state.found_entities)
            found = found || entity.type == QLatin1String("cap");
        QCOMPARE(found, postcode);
    }
};

QTEST_GUILESS_MAIN(TestExtendedDetection)
#include "test_extended_detection.moc"

// What the reading of a written copy may still find without the copy
// failing: the review's decisions, one find at a time.

#include "document/records.h"
#include "output/output_verification.h"

#include <QTest>

using namespace celanto;

namespace {

// Three states and not a bool, because the flags are a map: a find can be listed there as ticked,
// listed as unticked, or have no entry. Where the review decided nothing, the table expects a
// missing entry to count like a tick.
enum class FoundFlag { Absent, Unticked, Ticked };

}  // namespace

// The macro has to stand at global scope, so it follows the closed unnamed namespace. It makes the
// enum known to the meta-type system that carries the table's values.
Q_DECLARE_METATYPE(FoundFlag)

class TestOutputVerification : public QObject {
    Q_OBJECT

private slots:
    // original_*: the one entity the review listed (none when the type is
    // empty), ticked or not. found_*: what detection found in the copy, and
    // how it listed it.
    void review_decides_what_may_stay_data()
    {
        QTest::addColumn<QString>("original_type");
        QTest::addColumn<QString>("original_value");
        QTest::addColumn<bool>("original_ticked");
        QTest::addColumn<QString>("found_type");
        QTest::addColumn<QString>("found_value");
        QTest::addColumn<FoundFlag>("found_flag");
        QTest::addColumn<bool>("allowed");

        const QString person = QStringLiteral("persona");
        const QString company = QStringLiteral("azienda");
        const QString name = QStringLiteral("Mario Rossi");
        const QString code = QStringLiteral("RSSMRA80A01H501U");

        QTest::newRow("unticked key allowed") << person << name << false << person << name << FoundFlag::Absent << true;
        QTest::newRow("ticked value found again is a finding")
            << person << name << true << person << name << FoundFlag::Absent << false;
        // The review's tick outranks the flag that detection set in the copy.
        QTest::newRow("ticked key stays a finding though detection lists it unticked")
            << person << name << true << person << name << FoundFlag::Unticked << false;
        // The decision belongs to the value, not to the key: type and letter case both differ
        // here, detection even ticked the find, and it may still stay.
        QTest::newRow("unticked value under another key allowed")
            << person << name << false << company << QStringLiteral("MARIO ROSSI") << FoundFlag::Ticked << true;
        // Without its dots and spaces the found value is RSSMRA80A01H501U again, the one left
        // unticked.
        QTest::newRow("unticked value spelled with spaces and dots allowed")
            << QStringLiteral("codice_fiscale") << code << false << QStringLiteral("numero_ruolo")
            << QStringLiteral("RSS.MRA 80A01 H501U") << FoundFlag::Absent << true;
        QTest::newRow("ticked value under another key is a finding")
            << person << name << true << company << name << FoundFlag::Absent << false;
        QTest::newRow("detection-unticked find allowed")
            << QString() << QString() << false << QStringLiteral("email") << QStringLiteral("m.rossi@posta.it")
            << FoundFlag::Unticked << true;
        QTest::newRow("new ticked find is a finding")
            << QString() << QString() << false << QStringLiteral("email") << QStringLiteral("m.rossi@posta.it")
            << FoundFlag::Ticked << false;
        QTest::newRow("new find without a flag is a finding")
            << QString() << QString() << false << QStringLiteral("telefono") << QStringLiteral("333 1234567")
            << FoundFlag::Absent << false;
        // Neither value has a letter or digit. If both were cut down to those, they would be two
        // equal empty texts, and one unticked dash would let through every find made of
        // punctuation.
        QTest::newRow("an unticked value of no letters allows nothing")
            << QStringLiteral("blacklist") << QStringLiteral("- -") << false << QStringLiteral("blacklist")
            << QStringLiteral("...") << FoundFlag::Absent << false;
    }
    void review_decides_what_may_stay()
    {
        QFETCH(QString, original_type);
        QFETCH(QString, original_value);
        QFETCH(bool, original_ticked);
        QFETCH(QString, found_type);
        QFETCH(QString, found_value);
        QFETCH(FoundFlag, found_flag);
        QFETCH(bool, allowed);

        DocumentState original;
        // With no type, both maps stay empty: a review that listed nothing.
        if (!original_type.isEmpty()) {
            const QString key = entity_key(original_type, original_value);
            original.found_entities[key] = EntityData{original_type, original_value, {EntityOccurrence(0, 0, 5)}};
            // Entity and flag share one key, as the flag is looked up by it.
            original.anonymization_flags[key] = original_ticked;
        }
        DocumentState found;
        const QString key = entity_key(found_type, found_value);
        const EntityData entity{found_type, found_value, {EntityOccurrence(0, 0, 5)}};
        found.found_entities[key] = entity;
        if (found_flag != FoundFlag::Absent)
            found.anonymization_flags[key] = found_flag == FoundFlag::Ticked;

        // The decisions come from the reviewed state alone; the state of the copy is handed over
        // with each question.
        const ReviewDecisions review(original);
        QCOMPARE(review.allows(found, key, entity), allowed);
    }
};

QTEST_GUILESS_MAIN(TestOutputVerification)
#include "test_output_verification.moc"

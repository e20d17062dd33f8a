// One output job from the same stored options, whichever front end builds
// it: the window passes no choices, the batch command its --quality and
// --keep-text, and both go through the same factory.

#include "output/output_job.h"
#include "tests/support/detection_fixture.h"
#include "tools/batch_options.h"

#include <QTest>

using namespace celanto;

// Runs a table of stored options and command-line flags through the settings and job factories,
// and checks what comes out. Each row stores a quality and a keep-text choice in a fresh fixture,
// parses the flags as the batch command would, and turns both routes into settings with the same
// function. The batch settings must match the row's expected pair, and each result is then built
// into a job whose fields are compared with what went in. No output is written: the test ends at
// the job.
class TestOutputJob : public QObject {
    Q_OBJECT

private slots:
    void window_and_batch_build_the_same_job_data()
    {
        QTest::addColumn<bool>("stored_high");
        QTest::addColumn<bool>("stored_keep");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("keep");

        const QStringList none;
        const QStringList high = {QStringLiteral("--quality"), QStringLiteral("high")};
        const QStringList standard = {QStringLiteral("--quality"), QStringLiteral("standard")};
        const QStringList keep = {QStringLiteral("--keep-text")};
        // Four stored combinations times five flag sets give twenty rows. A flag wins over the
        // stored value it concerns and leaves the other alone: stored high and pictures with
        // --quality standard expects standard and still no kept text.
        for (const bool stored_high : {false, true}) {
            for (const bool stored_keep : {false, true}) {
                const QString stored =
                    QStringLiteral("%1 %2").arg(stored_high ? QStringLiteral("alta") : QStringLiteral("standard"),
                                                stored_keep ? QStringLiteral("testo") : QStringLiteral("immagini"));
                QTest::addRow("%s, no flags", qPrintable(stored))
                    << stored_high << stored_keep << none << stored_high << stored_keep;
                QTest::addRow("%s, --quality high", qPrintable(stored))
                    << stored_high << stored_keep << high << true << stored_keep;
                QTest::addRow("%s, --quality standard", qPrintable(stored))
                    << stored_high << stored_keep << standard << false << stored_keep;
                QTest::addRow("%s, --keep-text", qPrintable(stored))
                    << stored_high << stored_keep << keep << stored_high << true;
                QTest::addRow("%s, --quality standard --keep-text", qPrintable(stored))
                    << stored_high << stored_keep << standard + keep << false << true;
            }
        }
    }
    void window_and_batch_build_the_same_job()
    {
        QFETCH(bool, stored_high);
        QFETCH(bool, stored_keep);
        QFETCH(QStringList, flags);
        QFETCH(bool, high);
        QFETCH(bool, keep);

        test::DetectionFixture fixture({});
        fixture.options->set_high_quality_output(stored_high);
        fixture.options->set_keep_text_selectable(stored_keep);
        const std::unique_ptr<PdfDocument> document =
            test::open_lines_pdf(QStringLiteral("atto.pdf"), {QStringLiteral("Atto di citazione")});
        QVERIFY(document);
        const DocumentState state;
        const DetectionSources sources = fixture.sources();

        // The program name comes first, as in argv, and the input file last, after the flags and
        // their values.
        const batch::ParsedCommandLine parsed = batch::parse_command_line(
            QStringList{QStringLiteral("celanto-batch")} + flags + QStringList{QStringLiteral("atto.pdf")});
        QCOMPARE(parsed.action, batch::ParsedCommandLine::Action::Run);

        const OutputSettings window = output_settings(*fixture.options, OutputChoices{});
        // The new variable hides the namespace of the same name, but a name before :: is looked up
        // without regard to variables, so the call still resolves.
        const OutputSettings batch = output_settings(*fixture.options, batch::output_choices(parsed.options));
        const OutputSettings expected{high ? OutputQuality::High : OutputQuality::Standard, keep};
        QVERIFY(batch == expected);
        // With flags the two may rightly differ: stored high with --quality standard gives High
        // for the window and Standard for the batch.
        if (flags.isEmpty())
            QVERIFY(window == batch);

        const OutputSource source{
            *document, 1, state, 1.0, QStringLiteral("atto.pdf"), true, UncoveredChoice::BlackLines};
        TesseractSettings engine;
        engine.program = QStringLiteral("/opt/motore/tesseract");
        const OutputTarget target{QStringLiteral("atto_anonimizzato.pdf"), {}, sources, engine};
        // Both settings are built even where they differ, so a job that took its quality from the
        // stored options instead of its argument would fail here.
        for (const OutputSettings& settings : {window, batch}) {
            const AnonymizationJob job = make_output_job(source, target, settings);
            // Addresses are compared, not contents: the job refers to the caller's document, state
            // and options, which must therefore outlive it.
            QCOMPARE(&job.document, document.get());
            QCOMPARE(&job.state, &state);
            QVERIFY(&job.detection.options == fixture.options.get());
            QCOMPARE(job.output_path, QStringLiteral("atto_anonimizzato.pdf"));
            QCOMPARE(job.tesseract.program, engine.program);
            QVERIFY(job.black_out_unread);
            QCOMPARE(job.uncovered, UncoveredChoice::BlackLines);
            QCOMPARE(job.quality, settings.quality);
            QCOMPARE(job.keep_text_selectable, settings.keep_text_selectable);
        }
    }
};

QTEST_GUILESS_MAIN(TestOutputJob)
#include "test_output_job.moc"

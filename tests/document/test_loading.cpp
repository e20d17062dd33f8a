// Opening documents within the limits: every refusal with its message.

#include "document/document_loader.h"
#include "document/pdf_writer.h"
#include "tests/support/pdf_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace celanto;
using celanto::test::FixturePage;

namespace {

// 200 × 1024 × 1024 bytes, the 200 MB the refusal message speaks of.
constexpr qint64 LIMIT_BYTES = 209715200;

QByteArray one_page_pdf()
{
    FixturePage page;
    page.content = test::text_at(72, 100, 12, QStringLiteral("Atto di citazione"));
    return test::build_pdf({page});
}

// Copies the one-page document onto a new page and saves it under both passwords. The user
// password is the one needed to open a PDF, so an empty one leaves the result readable without
// asking.
QByteArray encrypted_pdf(const QString& user, const QString& owner)
{
    auto source = PdfDocument::open(test::write_temp_file(QStringLiteral("plain.pdf"), one_page_pdf()));
    PdfWriter writer;
    writer.show_pdf_page(writer.new_page(595, 842), {0, 0, 595, 842}, *source, 0);
    PdfSaveOptions options;
    options.user_password = user;
    options.owner_password = owner;
    return writer.save(options);
}

}  // namespace

// Each test puts a file in the shared directory and passes its path to open_checked_pdf. The
// outcome holds a refusal or a document with its page count, or neither when the path is empty.
class TestLoading : public QObject {
    Q_OBJECT

private slots:
    // A failure here stops the run before tests write into a directory that was not created.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");  // start of the message

        // The file closes as the lambda returns, so its bytes are on disk before refusals() opens
        // the path.
        const auto file = [this](const QString& name, const QByteArray& bytes) {
            const QString path = dir_.filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            return path;
        };

        // One byte over the limit, as a sparse file.
        const QString big = dir_.filePath(QStringLiteral("grande.pdf"));
        {
            QFile f(big);
            f.open(QIODevice::WriteOnly);
            f.write(one_page_pdf());
            // Growing the file to 209715201 bytes writes no data for the added part. One byte over
            // still rounds to the "200.0 MB" in the message.
            f.resize(LIMIT_BYTES + 1);
        }
        QTest::newRow("one byte over the size limit") << big << "PDF troppo grande"
                                                      << "Il file selezionato pesa 200.0 MB.\nLimite massimo: 200 MB.";

        // One page more than the 1000 that accepted_documents_data() expects to open.
        std::vector<FixturePage> many(1001);
        QTest::newRow("1001 pages") << file(QStringLiteral("lungo.pdf"), test::build_pdf(many)) << "Troppe pagine"
                                    << "Il PDF contiene 1001 pagine.\nLimite massimo: 1000 pagine.";

        QTest::newRow("open password") << file(QStringLiteral("protetto.pdf"), encrypted_pdf("segreta", "padrone"))
                                       << "PDF protetto"
                                       << "Il PDF è protetto da password e non può essere aperto.";

        test::FixtureOptions objects;
        // These entries come on top of the document's own, so the total is above 200000 however
        // many objects the page needs.
        objects.extra_xref_entries = 200001;
        FixturePage page;
        QTest::newRow("too many objects")
            << file(QStringLiteral("oggetti.pdf"), test::build_pdf({page}, objects)) << "Documento sospetto"
            << "Il PDF contiene un numero eccessivo di oggetti interni.\nOperazione annullata per sicurezza.";

        QTest::newRow("text named .pdf") << file(QStringLiteral("testo.pdf"), "Solo testo, niente PDF.\n") << "Errore"
                                         << "Il file non è un PDF valido o è corrotto.";
        // The first 60 bytes keep the PDF header but lose the end of the file, where a reader
        // looks for the cross-reference table.
        QTest::newRow("truncated PDF") << file(QStringLiteral("troncato.pdf"), one_page_pdf().left(60)) << "Errore"
                                       << "Il file non è un PDF valido o è corrotto.";
        // The expected text stops at the line break because refusals() compares only the start of
        // the message; this row and the folder row leave the rest open.
        QTest::newRow("missing file") << dir_.filePath(QStringLiteral("assente.pdf")) << "Errore apertura PDF"
                                      << "Impossibile aprire il PDF:\n";
        QDir(dir_.path()).mkdir(QStringLiteral("cartella.pdf"));
        QTest::newRow("folder") << dir_.filePath(QStringLiteral("cartella.pdf")) << "Errore apertura PDF"
                                << "Impossibile aprire il PDF:\n";
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const LoadOutcome outcome = open_checked_pdf(path);
        QVERIFY(!outcome.document);
        // QVERIFY returns from the test on failure, so the lines below never dereference an empty
        // refusal.
        QVERIFY(outcome.refusal);
        QCOMPARE(outcome.refusal->title, title);
        QVERIFY2(outcome.refusal->message.startsWith(message), qPrintable(outcome.refusal->message));
    }

    void unreadable_file_is_refused()
    {
        // Permission bits do not stop root from reading, so the file would open and the test would
        // fail for no fault of the loader.
        if (geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = dir_.filePath(QStringLiteral("chiuso.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(one_page_pdf());
        f.close();
        // An empty set clears every permission bit. It comes after the content is written and
        // closed, since the file could not be opened for writing afterwards.
        QVERIFY(f.setPermissions(QFileDevice::Permissions()));
        const LoadOutcome outcome = open_checked_pdf(path);
        QVERIFY(outcome.refusal);
        QCOMPARE(outcome.refusal->title, QStringLiteral("Errore apertura PDF"));
    }

    void accepted_documents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pages");
        QTest::newRow("owner password only") << encrypted_pdf(QString(), QStringLiteral("padrone")) << 1;
        QTest::newRow("1000 pages") << test::build_pdf(std::vector<FixturePage>(1000)) << 1000;
        test::FixtureOptions objects;
        // 199980 extra entries leave room for 20 of the document's own before the total reaches
        // 200000.
        objects.extra_xref_entries = 200000 - 20;
        QTest::newRow("objects just under the limit") << test::build_pdf({FixturePage{}}, objects) << 1;
    }

    void accepted_documents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pages);
        // The rows reuse one file name, so Truncate must drop the previous row's bytes.
        const QString path = dir_.filePath(QStringLiteral("accettato.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const LoadOutcome outcome = open_checked_pdf(path);
        // The message may be evaluated even when the check passes, so it tests for a refusal
        // before reading from it.
        QVERIFY2(!outcome.refusal, outcome.refusal ? qPrintable(outcome.refusal->message) : "");
        QVERIFY(outcome.document);
        QCOMPARE(outcome.page_count, pages);
        QCOMPARE(outcome.document->page_count(), pages);
    }

    // Reaches the exact size in two passes: build once with an estimated padding, measure the
    // result, then correct the padding by the difference. If the first build came out 50 bytes
    // over the limit, the second gets 50 bytes less; if it fell short, the difference is negative
    // and padding is added.
    void file_exactly_at_the_size_limit_opens()
    {
        const QByteArray plain = one_page_pdf();
        test::FixtureOptions options;
        options.padding = LIMIT_BYTES - plain.size();
        const QByteArray bytes = test::build_pdf({FixturePage{}}, options);
        test::FixtureOptions exact;
        exact.padding = options.padding - (bytes.size() - LIMIT_BYTES);
        const QString path = dir_.filePath(QStringLiteral("limite.pdf"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(test::build_pdf({FixturePage{}}, exact));
        }
        // Confirms that the correction hit the limit to the byte; otherwise the test could pass on
        // a slightly smaller file.
        QCOMPARE(QFileInfo(path).size(), LIMIT_BYTES);
        const LoadOutcome outcome = open_checked_pdf(path);
        QVERIFY(!outcome.refusal);
        QCOMPARE(outcome.page_count, 1);
        // Frees the 200 MB at once instead of holding them until the directory is removed.
        QFile::remove(path);
    }

    void empty_path_does_nothing()
    {
        const LoadOutcome outcome = open_checked_pdf(QString());
        QVERIFY(!outcome.document);
        QVERIFY(!outcome.refusal);
    }

private:
    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestLoading)
#include "test_loading.moc"

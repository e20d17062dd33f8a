// The recent documents helper on its own: the question before an unsaved
// review is thrown away, and a recent document that has gone.

#include "app/gui/recent_documents.h"
#include "document/records.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using celanto::DocumentState;
using celanto::RecentDocuments;
using celanto::RecentDocumentsHooks;
using celanto::test::FakePrompts;

// Exercises RecentDocuments without a main window, through hooks that read and record plain fields
// of a fixture. One test runs a table of cases through the unsaved review question and checks the
// answer, the number of saves and the prompt shown. The other remembers two paths, one of them
// with no file behind it, and opens both. The tests set the fixture's fields after it is built,
// and the hooks see the new values because they look them up when called.
class TestRecentDocuments : public QObject {
    Q_OBJECT

    struct Fixture {
        QTemporaryDir dir;
        // Its initialiser uses dir, and members are initialised in the order they are declared, so
        // dir has to stay above it.
        QString prefs_path = dir.filePath(QStringLiteral("ui_prefs.ini"));
        QWidget window;
        DocumentState document;
        FakePrompts prompts;
        bool open = true;
        bool save_succeeds = true;
        int saves = 0;
        QStringList opened;
        // Filled in by the constructor after the hooks are made. The save hook reads it through
        // this when it is called, by which time it is set.
        RecentDocuments* recent = nullptr;

        Fixture()
        {
            // The hooks capture this, so a fixture has to stay where it was built; a copy would
            // still report to the first one.
            RecentDocumentsHooks hooks;
            hooks.document_open = [this] { return open; };
            hooks.document_name = [] { return QStringLiteral("atto.pdf"); };
            hooks.open_document = [this](const QString& path) { opened << path; };
            // A save that succeeds leaves the review as saved; one cancelled in
            // its dialog changes nothing.
            hooks.save_review = [this] {
                // Counted before the outcome is known, so a cancelled save still shows up as one
                // attempt.
                ++saves;
                if (save_succeeds)
                    recent->mark_review_saved();
            };
            recent = new RecentDocuments(window, prefs_path, document, prompts, std::move(hooks));
            // Takes the empty document as the saved state. Without this baseline, the row for an
            // untouched review could not tell what counts as a change.
            recent->mark_review_saved();
        }
    };

private slots:
    void unsaved_review_guard_data()
    {
        QTest::addColumn<bool>("document_open");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");  // 0 save, 1 do not save, 2 cancel; -1 no question expected
        QTest::addColumn<bool>("save_succeeds");
        QTest::addColumn<bool>("may_go_on");
        QTest::addColumn<int>("saves");

        QTest::newRow("untouched review") << true << false << -1 << true << true << 0;
        // The review is changed here, yet with no document open there is nothing to ask about.
        QTest::newRow("no document") << false << true << -1 << true << true << 0;
        QTest::newRow("saved first") << true << true << 0 << true << true << 1;
        // The save hook returns nothing, so the helper has to look at whether the review is still
        // unsaved afterwards. It is, and the answer is false even though one save was tried.
        QTest::newRow("save cancelled keeps the document") << true << true << 0 << false << false << 1;
        QTest::newRow("not saved") << true << true << 1 << true << true << 0;
        QTest::newRow("cancel") << true << true << 2 << true << false << 0;
    }

    void unsaved_review_guard()
    {
        QFETCH(bool, document_open);
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, save_succeeds);
        QFETCH(bool, may_go_on);
        QFETCH(int, saves);

        Fixture fixture;
        fixture.open = document_open;
        fixture.save_succeeds = save_succeeds;
        // The rectangle is added after the baseline was taken, so the review now differs from its
        // saved state.
        if (changed)
            fixture.document.rectangles.push_back(celanto::Rectangle{10, 10, 50, 30, 0});
        // An answer is queued only for the rows that expect the question.
        if (answer >= 0)
            fixture.prompts.choice_answers = {answer};

        QCOMPARE(fixture.recent->confirm_discard_review(), may_go_on);
        QCOMPARE(fixture.saves, saves);
        const auto asked = fixture.prompts.of_kind(FakePrompts::Kind::Choice);
        // A row with answer -1 expects no question at all. A failed comparison leaves the test, so
        // asked[0] below is reached only when one question was recorded.
        QCOMPARE(asked.size(), size_t(answer >= 0 ? 1 : 0));
        if (answer >= 0) {
            QCOMPARE(asked[0].title, QStringLiteral("Revisione non salvata"));
            QVERIFY(asked[0].text.contains(QStringLiteral("atto.pdf")));
            QCOMPARE(asked[0].parent, &fixture.window);
        }
    }

    void a_recent_document_that_has_gone_leaves_the_list()
    {
        Fixture fixture;
        const QString kept = fixture.dir.filePath(QStringLiteral("resta.pdf"));
        const QString gone = fixture.dir.filePath(QStringLiteral("sparito.pdf"));
        // An empty file is enough, as its content plays no part here. The other path is never
        // created.
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        fixture.recent->remember_recent_file(gone);
        fixture.recent->remember_recent_file(kept);
        // The latest remembered comes first. The extra parentheses keep the macro from splitting
        // the list at its comma.
        QCOMPARE(fixture.recent->recent_files(), (QStringList{kept, gone}));

        fixture.recent->open_recent_file(gone);
        QCOMPARE(fixture.prompts.of_kind(FakePrompts::Kind::Warning).size(), size_t(1));
        QVERIFY(fixture.opened.isEmpty());
        // The failed attempt removes just the missing entry and leaves the other in place.
        QCOMPARE(fixture.recent->recent_files(), QStringList{kept});

        // The list still works after the removal: a path that exists goes on to the open hook.
        fixture.recent->open_recent_file(kept);
        QCOMPARE(fixture.opened, QStringList{kept});
    }
};

int main(int argc, char** argv)
{
    // Kept ahead of QApplication so that whatever it prepares is in place when the application
    // starts.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestRecentDocuments test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_recent_documents.moc"

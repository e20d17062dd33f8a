// NoticeDialog: button order, closing before the action runs, the close box,
// and placement over the parent.

#include "base/environment.h"
#include "document/gui/notice_dialog.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using celanto::NoticeDialog;

// Drives NoticeDialog with a real parent window and real mouse clicks, checking its look, button
// order, closing and position. The dialog tests build a notice on a fresh parent, then close it or
// press a button, and a local string list records which actions ran. A QPointer follows the
// notice, because it deletes itself some time after closing and several tests wait for the pointer
// to turn null. Placement is checked first as plain arithmetic, then against a live notice. The
// optional rectangle is registered as a metatype because the placement table stores it in a
// QVariant.
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {

// Gives each label a callback that appends that label to ran. The list is held by plain pointer,
// so it has to outlive any press of a button, while the label is copied because the loop reference
// does not last. For {Scarica, Esci}, pressing the second button would leave ran as {Esci}.
std::vector<NoticeDialog::Action> recording_actions(const QStringList& labels, QStringList* ran)
{
    std::vector<NoticeDialog::Action> actions;
    for (const QString& label : labels)
        actions.emplace_back(label, [ran, label] { *ran << label; });
    return actions;
}

// The notice's buttons from left to right as laid out on screen.
QStringList buttons_left_to_right(const QWidget* dialog)
{
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    // findChildren follows the object tree, which says nothing about the screen, so the buttons
    // are sorted by x. Since x() is relative to the parent widget, the order means something as
    // long as the buttons share one parent.
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QStringList labels;
    for (const QPushButton* button : buttons)
        labels << button->text();
    return labels;
}

}  // namespace

class TestNoticeDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> parent;

private slots:
    // Qt Test calls this before each test function and again before each data row, so a test does
    // not inherit a window from the one before. The parent is larger than the notice both ways,
    // which leaves room to centre it.
    void init()
    {
        parent = std::make_unique<QMainWindow>();
        parent->setObjectName(QStringLiteral("parent_window"));
        parent->setGeometry(100, 100, 1200, 800);
        parent->show();
        // The parent must really be on screen before a notice is placed over it. If this check
        // fails, Qt Test does not run the test body.
        QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    }

    // Deleting the parent also deletes a notice that is still its child, so one closed but not yet
    // deleted does not linger into the next test.
    void cleanup() { parent.reset(); }

    void shows_at_once_with_title_and_message()
    {
        QStringList ran;
        QPointer<NoticeDialog> notice = new NoticeDialog(parent.get(), QStringLiteral("Aggiornamento disponibile"),
                                                         QStringLiteral("È disponibile una nuova versione."),
                                                         recording_actions({QStringLiteral("Scarica")}, &ran));
        // Nothing here calls show(), so the constructor itself has to make the notice visible.
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->windowTitle(), QStringLiteral("Aggiornamento disponibile"));
        QCOMPARE(notice->size(), QSize(520, 220));
        // Equal minimum and maximum sizes mean the user cannot resize the notice. The placement
        // rows depend on the fixed 520 × 220 checked just above.
        QCOMPARE(notice->minimumSize(), notice->maximumSize());
        QCOMPARE(notice->windowModality(), Qt::WindowModal);
        auto* title = notice->findChild<QLabel*>(QStringLiteral("notice_title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Aggiornamento disponibile"));
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pointSize(), 11);
        auto* message = notice->findChild<QLabel*>(QStringLiteral("notice_message"));
        QVERIFY(message);
        QCOMPARE(message->text(), QStringLiteral("È disponibile una nuova versione."));
        QVERIFY(message->wordWrap());
        QCOMPARE(message->maximumWidth(), 460);
        QVERIFY(ran.isEmpty());
        notice->close();
    }

    void buttons_are_laid_out_from_the_right_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("left_to_right");
        QTest::newRow("one") << QStringList{"Chiudi"} << QStringList{"Chiudi"};
        QTest::newRow("update notice") << QStringList{"Scarica", "Chiudi"} << QStringList{"Chiudi", "Scarica"};
        // The order is mirrored: the first action given ends up rightmost and the last one
        // leftmost.
        QTest::newRow("three") << QStringList{"Scarica Tesseract", "Ignora", "Altro"}
                               << QStringList{"Altro", "Ignora", "Scarica Tesseract"};
    }

    void buttons_are_laid_out_from_the_right()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, left_to_right);
        QStringList ran;
        QPointer<NoticeDialog> notice = new NoticeDialog(parent.get(), QStringLiteral("Titolo"),
                                                         QStringLiteral("Testo"), recording_actions(actions, &ran));
        // The layout may settle only once events are processed, so the order is read again until
        // it matches or the wait runs out.
        QTRY_COMPARE(buttons_left_to_right(notice), left_to_right);
        // The first action's button sits against the right edge.
        auto* first = notice->findChild<QPushButton*>(QStringLiteral("notice_button_0"));
        QVERIFY(first);
        QCOMPARE(first->text(), actions.constFirst());
        // The gap between the button and the right edge may be at most 30 pixels. In a notice 520
        // wide, the button must end at x 490 or beyond.
        QVERIFY(notice->width() - (first->x() + first->width()) <= 30);
        notice->close();
    }

    void a_button_closes_the_notice_then_runs_its_action_data()
    {
        // The number is both the action's index in the list and the suffix of the button's object
        // name, so 1 presses notice_button_1, the Chiudi button.
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QString>("expected_action");
        QTest::newRow("Scarica") << 0 << "Scarica";
        QTest::newRow("Chiudi") << 1 << "Chiudi";
    }

    void a_button_closes_the_notice_then_runs_its_action()
    {
        QFETCH(int, pressed);
        QFETCH(QString, expected_action);
        QStringList ran;
        // Stays empty until an action runs, which keeps "no action ran" apart from "ran while the
        // notice was hidden".
        std::optional<bool> visible_when_run;
        QPointer<NoticeDialog> notice;
        std::vector<NoticeDialog::Action> actions;
        for (const QString& label : {QStringLiteral("Scarica"), QStringLiteral("Chiudi")}) {
            // The notice does not exist yet when the callbacks are made, so the pointer is
            // captured by reference and read when the button is pressed. The label is copied
            // because the loop variable is gone by then. A notice already deleted counts as not
            // visible.
            actions.emplace_back(label, [&, label] {
                ran << label;
                visible_when_run = notice && notice->isVisible();
            });
        }
        notice = new NoticeDialog(parent.get(), QStringLiteral("Aggiornamento disponibile"), QStringLiteral("Testo"),
                                  std::move(actions));
        auto* button = notice->findChild<QPushButton*>(QStringLiteral("notice_button_%1").arg(pressed));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Comparing the whole list shows that the pressed button's action ran exactly once and the
        // other one not at all.
        QCOMPARE(ran, QStringList{expected_action});
        QVERIFY(visible_when_run.has_value());
        QVERIFY(!*visible_when_run);
        // Deletion comes later than closing, so the check keeps processing events until the
        // pointer clears.
        QTRY_VERIFY(notice.isNull());
    }

    void the_close_box_runs_no_action()
    {
        QStringList ran;
        QPointer<NoticeDialog> notice =
            new NoticeDialog(parent.get(), QStringLiteral("Tesseract non è installato"), QStringLiteral("Testo"),
                             recording_actions({QStringLiteral("Scarica Tesseract"), QStringLiteral("Esci")}, &ran));
        // What the title bar's close button delivers.
        QVERIFY(notice->close());
        QTRY_VERIFY(notice.isNull());
        // Checked after the deletion, so an action started while the notice was being torn down
        // would be caught too.
        QVERIFY(ran.isEmpty());
    }

    void an_action_without_a_callable_just_closes()
    {
        std::vector<NoticeDialog::Action> actions;
        // The null callable must be skipped when the button is pressed, while the closing still
        // takes place.
        actions.emplace_back(QStringLiteral("Chiudi"), nullptr);
        QPointer<NoticeDialog> notice =
            new NoticeDialog(parent.get(), QStringLiteral("Titolo"), QStringLiteral("Testo"), std::move(actions));
        QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("notice_button_0")), Qt::LeftButton);
        QTRY_VERIFY(notice.isNull());
    }

    void placement_data()
    {
        QTest::addColumn<std::optional<QRect>>("parent_area");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        // Half of the spare room is added to the parent's corner: 100 + (1200 - 520) / 2 = 440 and
        // 100 + (800 - 220) / 2 = 390.
        QTest::newRow("centred over the parent")
            << std::optional<QRect>(QRect(100, 100, 1200, 800)) << QSize(1920, 1080) << QPoint(440, 390);
        // The sums give -110 and -60, and negative coordinates are raised to 0.
        QTest::newRow("small parent at the origin is clamped")
            << std::optional<QRect>(QRect(0, 0, 300, 100)) << QSize(1920, 1080) << QPoint(0, 0);
        // Here x is -50 + 40 = -10, raised to 0, while y is -20 + 20 = 0 without any clamping.
        QTest::newRow("parent partly off screen")
            << std::optional<QRect>(QRect(-50, -20, 600, 260)) << QSize(1920, 1080) << QPoint(0, 0);
        // Both differences are -1. Halving has to round down to -1, giving 10 - 1 = 9; plain C++
        // integer division would round towards zero and give 10.
        QTest::newRow("odd difference rounds down")
            << std::optional<QRect>(QRect(10, 10, 519, 219)) << QSize(1920, 1080) << QPoint(9, 9);
        // An empty optional makes the screen the area to centre in: (1920 - 520) / 2 = 700 and
        // (1080 - 220) / 2 = 430.
        QTest::newRow("no parent: centred on the screen")
            << std::optional<QRect>() << QSize(1920, 1080) << QPoint(700, 430);
        QTest::newRow("no parent, small screen") << std::optional<QRect>() << QSize(400, 200) << QPoint(0, 0);
    }

    void placement()
    {
        QFETCH(std::optional<QRect>, parent_area);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(NoticeDialog::placement(parent_area, screen), expected);
    }

    void a_notice_opens_over_its_parent()
    {
        QPointer<NoticeDialog> notice =
            new NoticeDialog(parent.get(), QStringLiteral("Titolo"), QStringLiteral("Testo"), {});
        // The window manager may have moved the parent, so its actual corner is used instead of
        // the 100, 100 asked for in init().
        const QPoint parent_origin = parent->mapToGlobal(QPoint(0, 0));
        const QPoint expected = NoticeDialog::placement(QRect(parent_origin, parent->size()), QSize(1920, 1080));
        QCOMPARE(notice->pos(), expected);
        notice->close();
    }
};

int main(int argc, char** argv)
{
    // Comes before QApplication, which reads its platform settings from the environment while it
    // is being built.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestNoticeDialog test;
    // qExec returns the number of failed tests, so the process exits with 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_notice_dialog.moc"

// The drawn theme icons, the toolbar icon loader and the hover tooltips.

#include "base/environment.h"
#include "widgets/hover_tooltip.h"
#include "app/gui/icons.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using celanto::HoverTooltip;

namespace {
// Checks the drawn theme icons, the icon loader and the hover tooltips, mostly with tables of
// inputs and expected results. The icons are tested by sampling single pixels, so a change of
// shape shows up without comparing whole images. Tooltip position and colours are tested first as
// plain functions. A live tooltip is then driven by enter and leave events sent by hand, and its
// grabbed image is compared with those same colours. This amber is the one expected for both the
// sun and the moon.
const QColor AMBER(255, 196, 0);
}

class TestThemeAndTooltips : public QObject {
    Q_OBJECT

private slots:
    void theme_icons_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QColor>("expected");  // an invalid colour means fully transparent
        // Pixels count from 0 to 13 in the 14 × 14 icon, so 7, 7 lies at the middle.
        QTest::newRow("sun: centre of the disc") << "sun" << QPoint(7, 7) << AMBER;
        QTest::newRow("sun: ray above") << "sun" << QPoint(7, 2) << AMBER;
        QTest::newRow("sun: ray to the left") << "sun" << QPoint(2, 7) << AMBER;
        // Rows like this one check the gaps. Without them, an icon filled with solid amber would
        // pass.
        QTest::newRow("sun: between two rays") << "sun" << QPoint(4, 0) << QColor();
        QTest::newRow("sun: corner") << "sun" << QPoint(0, 0) << QColor();
        QTest::newRow("moon: left of the crescent") << "moon" << QPoint(2, 6) << AMBER;
        // Together with the row above it, this tells a crescent from a full disc.
        QTest::newRow("moon: open to the right") << "moon" << QPoint(9, 6) << QColor();
        QTest::newRow("moon: corner") << "moon" << QPoint(13, 0) << QColor();
        QTest::newRow("system: screen") << "system" << QPoint(6, 5) << QColor(210, 210, 210);
        QTest::newRow("system: screen frame") << "system" << QPoint(2, 5) << QColor(160, 160, 160);
        QTest::newRow("system: stand") << "system" << QPoint(6, 10) << QColor(160, 160, 160);
        QTest::newRow("system: base") << "system" << QPoint(6, 12) << QColor(160, 160, 160);
        QTest::newRow("system: beside the stand") << "system" << QPoint(1, 10) << QColor();
    }

    void theme_icons()
    {
        QFETCH(QString, icon);
        QFETCH(QPoint, pixel);
        QFETCH(QColor, expected);
        const auto icons = celanto::create_theme_icons(14);
        QCOMPARE(icons.size(), size_t(3));
        // This format keeps colour and alpha as separate, unmultiplied values, which makes the
        // sampled pixel directly comparable.
        const QImage image = icons.at(icon).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(14, 14));
        const QColor actual = image.pixelColor(pixel);
        // For a transparent pixel only the alpha matters, as its colour cannot be seen.
        if (!expected.isValid()) {
            QCOMPARE(actual.alpha(), 0);
        } else {
            // Full opacity is required too, so a sampled point must not fall on a softened edge.
            QCOMPARE(actual.alpha(), 255);
            QCOMPARE(actual.rgb(), expected.rgb());
        }
    }

    void load_icon_scales_a_shipped_icon_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("Linux and Windows") << QSize(15, 15);
        QTest::newRow("macOS") << QSize(12, 12);
        QTest::newRow("default") << QSize(20, 20);
    }

    void load_icon_scales_a_shipped_icon()
    {
        QFETCH(QSize, size);
        const QPixmap icon = celanto::load_icon(celanto::base_dir(), QStringLiteral("open.png"), size);
        QVERIFY(!icon.isNull());
        // The result must have exactly the requested size, whatever the size of the shipped image.
        QCOMPARE(icon.size(), size);
        // Scaling must keep the transparency, or the icon would show a solid box on the toolbar.
        QVERIFY(icon.hasAlphaChannel());
    }

    void load_icon_warns_about_a_missing_icon()
    {
        // Must be set up before the call. It also makes the test fail if the warning does not
        // come, so the message text is part of what is checked.
        QTest::ignoreMessage(QtWarningMsg, "Icona non trovata: assente.png");
        QVERIFY(celanto::load_icon(celanto::base_dir(), QStringLiteral("assente.png"), QSize(15, 15)).isNull());
    }

    void tooltip_position_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("tip");
        QTest::addColumn<QPoint>("expected");
        // Window at (100, 100), 800 × 600: bounds 104..896 × 104..696.
        QTest::newRow("below right of the pointer") << QPoint(300, 300) << QSize(80, 20) << QPoint(312, 312);
        // To the right the tip would end at 850 + 12 + 80 = 942, past 896, so it flips to 850 - 12
        // - 80 = 758.
        QTest::newRow("near the right edge: left of the pointer")
            << QPoint(850, 300) << QSize(80, 20) << QPoint(758, 312);
        // The same rule vertically: 690 + 12 + 20 = 722 is past 696, so y becomes 690 - 12 - 20 =
        // 658.
        QTest::newRow("near the bottom: above the pointer") << QPoint(300, 690) << QSize(80, 20) << QPoint(312, 658);
        QTest::newRow("both edges") << QPoint(850, 690) << QSize(80, 20) << QPoint(758, 658);
        // The flip gives 150 - 12 - 790 = -652, which is then raised to the left bound, 104.
        QTest::newRow("flipped past the left bound is clamped")
            << QPoint(150, 300) << QSize(790, 20) << QPoint(104, 312);
        // A tip 900 wide cannot fit in 792, so one side has to give way, and the start of the text
        // stays inside the window.
        QTest::newRow("wider than the window: left bound wins")
            << QPoint(300, 300) << QSize(900, 20) << QPoint(104, 312);
        // 50 + 12 = 62 lies above the top bound, so y is raised to 104.
        QTest::newRow("pointer above the window top") << QPoint(300, 50) << QSize(80, 20) << QPoint(312, 104);
    }

    void tooltip_position()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, tip);
        QFETCH(QPoint, expected);
        QCOMPARE(celanto::tooltip_position(pointer, tip, QRect(100, 100, 800, 600)), expected);
    }

    void tooltip_colours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("frame");
        QTest::newRow("light") << false << "#f0f0f0"
                               << "#111111"
                               << "#b8b08a";
        QTest::newRow("dark") << true << "#2f2f2f"
                              << "#f2f2f2"
                              << "#6a6a6a";
    }

    void tooltip_colours()
    {
        QFETCH(bool, dark);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QFETCH(QString, frame);
        const celanto::TooltipColors colors = celanto::tooltip_colors(dark);
        // name() writes the colour as lower-case #rrggbb, which is why the table uses that form.
        QCOMPARE(colors.background.name(), background);
        QCOMPARE(colors.text.name(), text);
        QCOMPARE(colors.frame.name(), frame);
    }

    void tooltip_appears_on_enter_and_goes_on_leave_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light theme") << false;
        QTest::newRow("dark theme") << true;
    }

    void tooltip_appears_on_enter_and_goes_on_leave()
    {
        QFETCH(bool, dark);
        QWidget window;
        window.setObjectName(QStringLiteral("tooltip_host"));
        window.setGeometry(100, 100, 400, 300);
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Apri"), &window);
        button->setObjectName(QStringLiteral("tooltip_button"));
        layout->addWidget(button);
        window.show();
        // The window has to be on screen before the button's position is mapped to global
        // coordinates below.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        HoverTooltip* tooltip = HoverTooltip::attach(button, QStringLiteral("Carica PDF"), [dark] { return dark; });
        // Attaching alone creates no window; the tip appears when the pointer enters.
        QVERIFY(!tooltip->tip_window());

        const QPoint local(5, 5);
        const QPoint global = button->mapToGlobal(local);
        QEnterEvent enter(local, local, global);
        // sendEvent delivers the event before it returns, so the tip must be up at once, with no
        // delay to wait for.
        QApplication::sendEvent(button, &enter);
        QFrame* tip = tooltip->tip_window();
        QVERIFY(tip);
        QCOMPARE(celanto::tooltip_label(tip)->text(), QStringLiteral("Carica PDF"));
        QVERIFY(tip->isVisible());
        // The frame colour round the edge, the background inside it.
        const QImage image = tip->grab().toImage();
        const celanto::TooltipColors colors = celanto::tooltip_colors(dark);
        // Two opposite corners are sampled, which between them touch all four sides of the frame.
        QCOMPARE(image.pixelColor(0, 0), colors.frame);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), colors.frame);
        // Two pixels in from the edge must already be background, so the frame can be at most 2
        // pixels thick.
        QCOMPARE(image.pixelColor(2, 2), colors.background);
        // The same 4 pixel margin as in the position table, applied to where the window really is.
        const QRect bounds = QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).adjusted(4, 4, -4, -4);
        QVERIFY(bounds.contains(QRect(tip->pos(), tip->size())));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        // The tip is looked up again through the tooltip, because the pointer taken earlier may no
        // longer be valid.
        QVERIFY(!tooltip->tip_window());
    }

    void registering_again_replaces_the_text()
    {
        QPushButton button;
        button.setObjectName(QStringLiteral("relabelled_button"));
        HoverTooltip::attach(&button, QStringLiteral("Tema: Sistema"), nullptr);
        HoverTooltip::attach(&button, QStringLiteral("Tema: Chiaro"), nullptr);
        // Counting the children shows that the second call did not leave two tooltips answering
        // the same button.
        QCOMPARE(button.findChildren<HoverTooltip*>().size(), 1);
        QCOMPARE(HoverTooltip::of(&button)->text(), QStringLiteral("Tema: Chiaro"));
    }
};

int main(int argc, char** argv)
{
    // Runs ahead of QApplication, and the test object is declared after it, so the test is
    // destroyed while the application still exists.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestThemeAndTooltips test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_theme_and_tooltips.moc"

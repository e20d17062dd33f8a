// The page view on its own, with real pages: the page-number field, zoom at
// the printed size, fitting, centring, the wheel across pages, Ctrl+wheel
// around the pointer, and drawn rectangles that keep their page area.

#include "document/gui/page_canvas.h"
#include "document/gui/page_view_panel.h"
#include "document/page_view.h"
#include "document/pdf_document.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace celanto;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

// Page sizes are in points, 1/72 inch, as PDF pages measure them.
constexpr double A4_WIDTH = 595;
constexpr double A4_HEIGHT = 842;
// One inch is 72 points and 2.54 cm, so a centimetre is about 28.35 points. A 4.2 cm wide
// rectangle is therefore about 119 points wide.
constexpr double CM = 72.0 / 2.54;  // points

// Builds the fixture pages, each with one line of text at x 72, y 100, numbered from 1. That line
// is the only dark content, so tests can look for it near y 100 and expect white elsewhere.
std::vector<FixturePage> pages(int count, double width = A4_WIDTH, double height = A4_HEIGHT)
{
    std::vector<FixturePage> content(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        content[size_t(i)] = FixturePage{width, height, {}, 0};
        content[size_t(i)].content = test::text_at(72, 100, 12, QStringLiteral("Pagina numero %1").arg(i + 1), height);
    }
    return content;
}

// A panel showing a document held in memory.
struct View {
    // Tests read the rectangles and the recorded prompts here after acting through the panel, and
    // queue answers here before it asks. Members are destroyed in reverse order, so the panel goes
    // first, while the document, prompts and state it works with still exist.
    DocumentState state;
    FakePrompts prompts;
    std::unique_ptr<PdfDocument> document;
    std::unique_ptr<PageViewPanel> panel;

    View(const std::vector<FixturePage>& content, QSize size)
    {
        // The document must be open before show_new_document() runs, because the total_pages hook
        // dereferences it.
        document = PdfDocument::open_bytes(test::build_pdf(content), QStringLiteral("prova.pdf"));
        PageViewHooks hooks;
        // The hooks capture this, so a View has to stay where it was built; moving one would leave
        // them pointing at the old object.
        hooks.open_document = [this] { return document.get(); };
        hooks.total_pages = [this] { return document->page_count(); };
        hooks.open_file = [] {};
        hooks.files_dropped = [](const QStringList&) {};
        hooks.update_status = [](const QString&) {};
        panel = std::make_unique<PageViewPanel>(state, prompts, std::move(hooks), false);
        panel->manual_tab()->hide();  // the window's notebook would hold it
        panel->resize(size);
        panel->show();
        panel->show_new_document();
    }

    PageCanvas* canvas() const { return panel->canvas(); }
    QScrollBar* vbar() const { return canvas()->verticalScrollBar(); }
    QScrollBar* hbar() const { return canvas()->horizontalScrollBar(); }
    // Display pixels per point at zoom 1.0.
    double printed_scale() const { return canvas()->logicalDpiX() / 72.0; }
    // Scene pixels per page point at the current zoom. Multiply points by it to get canvas
    // positions, and call it again after each zoom change, since an earlier value no longer fits.
    double scale() const { return display_scale(panel->render_scale(), panel->ui_zoom()); }
    QString zoom_text() const { return panel->findChild<QLabel*>(QStringLiteral("zoom_label"))->text(); }
    QSpinBox* page_field() const { return panel->findChild<QSpinBox*>(QStringLiteral("page_number_field")); }

    // The page picture on the canvas, in scene and in viewport coordinates.
    QGraphicsPixmapItem* page_item() const
    {
        // Takes the first pixmap found and passes over other kinds of item. Callers use the result
        // without a null check, so a page must already be shown.
        for (QGraphicsItem* item : canvas()->scene()->items()) {
            if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
                return pixmap;
        }
        return nullptr;
    }
    // The mapping rounds to whole viewport pixels, which is why the tests compare this rectangle
    // with a tolerance of a pixel or more.
    QRect page_on_viewport() const { return canvas()->mapFromScene(page_item()->sceneBoundingRect()).boundingRect(); }

    // Sends a wheel event straight to the viewport, where a scroll area receives its input.
    // Delivery is synchronous, so the result can be checked on the next line. A delta of 120 is
    // one notch; positive turns up, negative down.
    void wheel(int delta, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = canvas()->viewport();
        QWheelEvent event(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

    // Whether the canvas as painted holds dark (text) pixels within 15 px of
    // the given height on the page, in points.
    bool shows_dark_pixels_near(double page_y) const
    {
        // Pending layout and paint work has to run first, so that the grabbed picture matches the
        // scroll position just set.
        QApplication::processEvents();
        const QImage shot = canvas()->viewport()->grab().toImage();
        // Points become scene pixels through scale(), then viewport rows through the scroll
        // position. The rows searched are clamped to the picture, so a height scrolled out of view
        // finds nothing instead of reading outside the image.
        const int y = canvas()->mapFromScene(QPointF(0, page_y * scale())).y();
        for (int row = std::max(0, y - 15); row < std::min(shot.height(), y + 15); ++row)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, row)) < 100)
                    return true;
        return false;
    }

    // Drives the press, drag and release handlers directly, with one drag step at the midpoint.
    // Positions are scene pixels, not points, so callers multiply page points by scale().
    void draw(QPointF from, QPointF to)
    {
        panel->on_canvas_click(from);
        panel->on_canvas_drag((from + to) / 2);
        panel->on_canvas_release(to);
    }
};

bool near(double a, double b, double tolerance)
{
    return qAbs(a - b) <= tolerance;
}

}  // namespace

// Qt Test runs each private slot as a test, and once per row where a slot of the same name ending
// in _data fills a table. Every test builds its own View, so nothing carries over between tests or
// rows.
class TestPageView : public QObject {
    Q_OBJECT

private slots:
    // The typed text counts pages from 1, the expected page from 0. For "45" the 4 is accepted,
    // but the 5 would make 45, past the maximum of 5, so the field keeps 4 and the page index is
    // 3. For "7" the only digit is refused, so the first page stays.
    void page_number_field_jumps_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::newRow("a page") << "3" << 2;
        QTest::newRow("the last page") << "5" << 4;
        QTest::newRow("zero is brought to the first page") << "0" << 0;
        QTest::newRow("past the end is refused") << "7" << 0;
        QTest::newRow("a second digit past the end is refused") << "45" << 3;
    }

    void page_number_field_jumps()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        View view(pages(5), {700, 600});
        QSpinBox* field = view.page_field();
        QVERIFY(field->isVisible());
        QCOMPARE(field->value(), 1);
        QCOMPARE(view.panel->findChild<QLabel*>(QStringLiteral("page_total_label"))->text(), QStringLiteral("di 5"));
        QCOMPARE(field->maximum(), 5);

        field->setFocus();
        // Selecting everything lets the typed digits replace the 1 already there. Without it,
        // typing 3 would make a two-digit number past the maximum, and the key would be refused.
        field->selectAll();
        QTest::keyClicks(field, typed);
        QCOMPARE(view.panel->current_page(), 0);  // nothing happens before Enter
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(view.panel->current_page(), page);
        QCOMPARE(field->value(), page + 1);
        QCOMPARE(field->text(), QString::number(page + 1));

        // The field follows the page however it changes.
        view.panel->go_to_page(1);
        QCOMPARE(field->value(), 2);
        view.panel->next_page();
        QCOMPARE(field->value(), 3);
    }

    // At zoom 1.0 a point takes logicalDpiX / 72 pixels. On a 96 dpi screen that is 1.333, so an
    // A4 page is about 793 pixels wide.
    void printed_size_is_100_percent()
    {
        View view(pages(1), {700, 600});
        QCOMPARE(view.panel->ui_zoom(), 1.0);
        QCOMPARE(view.zoom_text(), QStringLiteral("100%"));
        QCOMPARE(view.panel->render_scale(), view.printed_scale());
        QCOMPARE(view.panel->render_dpi(), view.canvas()->logicalDpiX());
        // The picture has whole pixels, so its size may differ by up to one from the computed
        // size. The scene rectangle below is compared with the unrounded page size.
        const QRectF page = view.page_item()->sceneBoundingRect();
        QVERIFY2(near(page.width(), A4_WIDTH * view.printed_scale(), 1.0), qPrintable(QString::number(page.width())));
        QVERIFY(near(page.height(), A4_HEIGHT * view.printed_scale(), 1.0));
        QCOMPARE(view.canvas()->sceneRect(), QRectF(0, 0, A4_WIDTH * view.scale(), A4_HEIGHT * view.scale()));
        // Rendered at the screen's pixels, not stretched.
        QCOMPARE(view.panel->image_scale(), view.scale() * view.canvas()->devicePixelRatioF());
        // The image scale includes the device pixel ratio: at ratio 2 the image has twice as many
        // pixels across as the page takes in the scene.
        QVERIFY(near(view.panel->displayed_image().width(), A4_WIDTH * view.panel->image_scale(), 1.0));
    }

    void zoom_steps_below_and_above_the_printed_size()
    {
        View view(pages(1), {700, 600});
        auto* out = view.panel->findChild<QPushButton*>(QStringLiteral("btn_zoom_out"));
        auto* in = view.panel->findChild<QPushButton*>(QStringLiteral("btn_zoom_in"));
        QStringList down;
        // Six clicks go from 100% down to 25%; the last two check that the zoom stays at its
        // minimum instead of going on.
        for (int i = 0; i < 8; ++i) {
            QTest::mouseClick(out, Qt::LeftButton);
            down << view.zoom_text();
        }
        QCOMPARE(down, QStringList({"90%", "75%", "67%", "50%", "33%", "25%", "25%", "25%"}));
        QCOMPARE(view.panel->ui_zoom(), MIN_ZOOM);
        QVERIFY(near(view.page_item()->sceneBoundingRect().width(), A4_WIDTH * view.printed_scale() * 0.25, 1.0));

        QStringList up;
        // Fourteen clicks lead from 25% to 400%, through the same stops as on the way down, and
        // the last two must change nothing.
        for (int i = 0; i < 16; ++i) {
            QTest::mouseClick(in, Qt::LeftButton);
            up << view.zoom_text();
        }
        QCOMPARE(up, QStringList({"33%", "50%", "67%", "75%", "90%", "100%", "110%", "125%", "150%", "175%", "200%",
                                  "250%", "300%", "400%", "400%", "400%"}));
        QVERIFY(near(view.page_item()->sceneBoundingRect().width(), A4_WIDTH * view.printed_scale() * 4, 1.0));

        view.panel->zoom_reset();
        QCOMPARE(view.zoom_text(), QStringLiteral("100%"));
        QCOMPARE(view.panel->ui_zoom(), 1.0);
    }

    void fitting_data()
    {
        QTest::addColumn<bool>("whole_page");
        QTest::addColumn<QSize>("panel");
        QTest::newRow("width, narrow pane") << false << QSize(650, 700);
        QTest::newRow("width, wide pane") << false << QSize(1100, 600);
        QTest::newRow("page, tall pane") << true << QSize(650, 1000);
        QTest::newRow("page, wide pane") << true << QSize(1100, 600);
    }

    // Checks the fit right after the click, then after the pane grows, then after a zoom step has
    // ended it.
    void fitting()
    {
        QFETCH(bool, whole_page);
        QFETCH(QSize, panel);
        View view(pages(2), panel);
        auto* button = view.panel->findChild<QToolButton*>(whole_page ? QStringLiteral("btn_fit_page")
                                                                      : QStringLiteral("btn_fit_width"));
        QCOMPARE(button->toolTip(), whole_page ? QStringLiteral("Adatta pagina") : QStringLiteral("Adatta larghezza"));
        QTest::mouseClick(button, Qt::LeftButton);

        const QSize viewport = view.canvas()->viewport()->size();
        const QRect page = view.page_on_viewport();
        if (whole_page) {
            // A fitted page touches the pane in one direction and may leave room in the other. In
            // an area of 1100 by 600, A4 at full height is only about 424 wide, so demanding both
            // would fail. The check after this one makes sure neither side sticks out.
            QVERIFY2(viewport.width() - page.width() <= 3 || viewport.height() - page.height() <= 3,
                     qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                    .arg(page.width())
                                    .arg(page.height())
                                    .arg(viewport.width())
                                    .arg(viewport.height())));
            QVERIFY(page.width() <= viewport.width() + 1 && page.height() <= viewport.height() + 1);
        } else {
            // Only the width has to match here; the page may run on below the pane.
            QVERIFY2(near(page.width(), viewport.width(), 2), qPrintable(QString::number(page.width())));
            QVERIFY(near(page.left(), 0, 1));
        }
        // The label tells the zoom in effect, against the printed size.
        const double zoom = view.canvas()->sceneRect().width() / (A4_WIDTH * view.printed_scale());
        QCOMPARE(view.zoom_text(), QStringLiteral("%1%").arg(qRound(zoom * 100)));
        QCOMPARE(view.zoom_text(), zoom_label_text(view.panel->ui_zoom()));

        // The fit follows the pane's size, then lets go at the next zoom step.
        view.panel->resize(panel + QSize(120, 120));
        // The new size reaches the viewport through the layouts, so this waits for it. Measuring
        // the page before then could still see the old fit.
        QTRY_COMPARE(view.canvas()->viewport()->width(), viewport.width() + 120);
        const QRect refitted = view.page_on_viewport();
        if (whole_page)
            QVERIFY(near(refitted.height(), view.canvas()->viewport()->height(), 3) ||
                    near(refitted.width(), view.canvas()->viewport()->width(), 3));
        else
            QVERIFY(near(refitted.width(), view.canvas()->viewport()->width(), 2));
        // A fitted zoom can lie between two of the fixed stops, so the expected value comes from
        // zoom_step() applied to it. After that step, shrinking the pane again must leave the zoom
        // alone.
        const double fitted = view.panel->ui_zoom();
        view.panel->zoom_in();
        QCOMPARE(view.panel->ui_zoom(), zoom_step(fitted, +1));
        view.panel->resize(panel);
        QTRY_COMPARE(view.canvas()->viewport()->width(), viewport.width());
        QCOMPARE(view.panel->ui_zoom(), zoom_step(fitted, +1));
        // Keeps a picture of each row for viewing; the mode and pane size in the name stop rows
        // from overwriting one another.
        QVERIFY(view.panel->grab().save(test::output_dir() + QStringLiteral("/page_view_fit_%1_%2x%3.png")
                                                                 .arg(whole_page ? "page" : "width")
                                                                 .arg(panel.width())
                                                                 .arg(panel.height())));
    }

    // At 96 dpi A4 is about 397 by 561 pixels at 50% and 198 by 281 at 25%. In a pane 900 by 450
    // the first is narrower but too tall, the second smaller both ways.
    void page_is_centred_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("shorter_than_pane");
        QTest::newRow("narrower") << 0.5 << false;
        QTest::newRow("smaller both ways") << 0.25 << true;
    }

    void page_is_centred()
    {
        QFETCH(double, zoom);
        QFETCH(bool, shorter_than_pane);
        View view(pages(1), {900, 450});
        // Both target zooms are stops of the zoom-out steps, so the loop lands on them exactly. A
        // target below the smallest stop would never be reached and the loop would not end.
        while (view.panel->ui_zoom() > zoom)
            view.panel->zoom_out();
        QCOMPARE(view.panel->ui_zoom(), zoom);
        const QSize viewport = view.canvas()->viewport()->size();
        const QRect page = view.page_on_viewport();
        QVERIFY(page.width() < viewport.width());
        const int left = page.left();
        // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1. With a
        // viewport 900 wide and a page 400 wide at 250, right() is 649 and the margin is 900 - 1 -
        // 649 = 250.
        const int right = viewport.width() - 1 - page.right();
        QVERIFY2(qAbs(left - right) <= 2, qPrintable(QStringLiteral("%1 | %2").arg(left).arg(right)));
        // Equal margins alone would also pass for a page that fills the pane, so there must be
        // real room at the side.
        QVERIFY(left > 10);
        if (shorter_than_pane) {
            const int top = page.top();
            const int bottom = viewport.height() - 1 - page.bottom();
            QVERIFY2(qAbs(top - bottom) <= 2, qPrintable(QStringLiteral("%1 | %2").arg(top).arg(bottom)));
            QVERIFY(top > 10);
        } else {
            QCOMPARE(page.top(), 0);  // from its top
        }
    }

    // A new page, however it is reached, shows from its top-left corner.
    void another_page_starts_at_its_top()
    {
        // The pane is smaller than the page at 100% both ways. Both scroll bars need a range, or
        // the return to the corner would prove nothing.
        View view(pages(3), {500, 400});
        QVERIFY(view.vbar()->maximum() > 0 && view.hbar()->maximum() > 0);
        view.vbar()->setValue(view.vbar()->maximum() / 2);
        view.hbar()->setValue(view.hbar()->maximum());
        view.panel->next_page();
        QCOMPARE(view.vbar()->value(), view.vbar()->minimum());
        QCOMPARE(view.hbar()->value(), view.hbar()->minimum());

        view.vbar()->setValue(view.vbar()->maximum());
        // Setting the value from code turns the page at once, unlike typed digits, which wait for
        // Enter.
        view.page_field()->setValue(3);
        QCOMPARE(view.panel->current_page(), 2);
        QCOMPARE(view.vbar()->value(), view.vbar()->minimum());

        // Redrawing the same page keeps the place.
        view.vbar()->setValue(40);
        view.panel->display_page();
        QCOMPARE(view.vbar()->value(), 40);

        view.vbar()->setValue(view.vbar()->maximum());
        // Showing the document again counts as a fresh start: back to the first page and its top,
        // even though the document is the same.
        view.panel->show_new_document();
        QCOMPARE(view.panel->current_page(), 0);
        QCOMPARE(view.vbar()->value(), view.vbar()->minimum());
    }

    void wheel_goes_across_pages()
    {
        View view(pages(3), {600, 500});
        const QPoint at(200, 200);
        QVERIFY(view.vbar()->maximum() > 0);

        // Inside the page the wheel scrolls.
        view.wheel(-120, at);
        QVERIFY(view.vbar()->value() > 0);
        QCOMPARE(view.panel->current_page(), 0);

        // At the bottom a small trackpad movement does not turn the page; a
        // notch does, and the next page shows from its top.
        view.vbar()->setValue(view.vbar()->maximum());
        view.wheel(-40, at);
        QCOMPARE(view.panel->current_page(), 0);
        // Neither movement is a full notch alone, but 40 + 80 = 120, so the page turns on the
        // second.
        view.wheel(-80, at);
        QCOMPARE(view.panel->current_page(), 1);
        QCOMPARE(view.vbar()->value(), view.vbar()->minimum());
        QCOMPARE(view.page_field()->value(), 2);
        // What is painted is the page's top: its first line, not blank paper.
        QVERIFY(view.shows_dark_pixels_near(100));

        // At the top, up goes back to the previous page, shown from its bottom.
        view.wheel(120, at);
        QCOMPARE(view.panel->current_page(), 0);
        QCOMPARE(view.vbar()->value(), view.vbar()->maximum());

        // Nothing past the first page or the last.
        view.vbar()->setValue(0);
        view.wheel(120, at);
        QCOMPARE(view.panel->current_page(), 0);
        // Going back left the first page current, so the test jumps to the last one, index 2 of
        // three, to try the other end.
        view.panel->go_to_page(2);
        view.vbar()->setValue(view.vbar()->maximum());
        view.wheel(-120, at);
        QCOMPARE(view.panel->current_page(), 2);
    }

    // Each notch of 120 is one zoom step, so 240 goes from 100% through 110% to 125%.
    void ctrl_wheel_zooms_around_the_pointer_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("label");
        QTest::newRow("in, upper left") << QPoint(120, 90) << 120 << "110%";
        QTest::newRow("in twice, lower right") << QPoint(420, 330) << 240 << "125%";
        QTest::newRow("out, middle") << QPoint(260, 200) << -120 << "90%";
    }

    void ctrl_wheel_zooms_around_the_pointer()
    {
        QFETCH(QPoint, at);
        QFETCH(int, delta);
        QFETCH(QString, label);
        View view(pages(1), {600, 500});
        // Starting from the middle leaves the scroll bars room to move either way. At an end they
        // would be clamped, and the point under the pointer could not be held in place.
        view.vbar()->setValue(view.vbar()->maximum() / 2);
        view.hbar()->setValue(view.hbar()->maximum() / 2);
        const QPointF before = view.canvas()->mapToScene(at) / view.scale();  // page points
        view.wheel(delta, at, Qt::ControlModifier);
        QCOMPARE(view.zoom_text(), label);
        const QPointF after = view.canvas()->mapToScene(at) / view.scale();
        // Both points are in page points, each divided by the scale in effect when it was taken,
        // so they can be compared across the zoom. The difference goes back to pixels because
        // scroll bars hold whole numbers, which allows a small shift.
        const QPointF moved = (after - before) * view.scale();  // display pixels
        QVERIFY2(qAbs(moved.x()) <= 2 && qAbs(moved.y()) <= 2,
                 qPrintable(QStringLiteral("%1, %2").arg(moved.x()).arg(moved.y())));
        QCOMPARE(view.panel->current_page(), 0);
    }

    // The centre of each area lies well inside the part of the page its text names. Sizes are
    // given with one decimal and a comma, so 1.234 cm reads 1,2.
    void rectangle_list_says_where_and_how_large_data()
    {
        QTest::addColumn<QRectF>("area");  // page points
        QTest::addColumn<QString>("text");
        QTest::newRow("top left") << QRectF(30, 40, 4.2 * CM, 1.1 * CM)
                                  << "Pagina 1, in alto a sinistra — 4,2 × 1,1 cm";
        QTest::newRow("middle") << QRectF(250, 400, 3 * CM, 1 * CM) << "Pagina 1, al centro — 3,0 × 1,0 cm";
        QTest::newRow("top middle") << QRectF(260, 20, 2 * CM, 2 * CM) << "Pagina 1, in alto al centro — 2,0 × 2,0 cm";
        QTest::newRow("middle right") << QRectF(450, 400, 2.5 * CM, 0.5 * CM)
                                      << "Pagina 1, al centro a destra — 2,5 × 0,5 cm";
        QTest::newRow("bottom left") << QRectF(20, 760, 1.5 * CM, 1 * CM)
                                     << "Pagina 1, in basso a sinistra — 1,5 × 1,0 cm";
        QTest::newRow("bottom right") << QRectF(480, 780, 1.234 * CM, 1 * CM)
                                      << "Pagina 1, in basso a destra — 1,2 × 1,0 cm";
    }

    void rectangle_list_says_where_and_how_large()
    {
        QFETCH(QRectF, area);
        QFETCH(QString, text);
        View view(pages(1), {700, 600});
        view.panel->zoom_in();  // the text does not depend on the zoom
        view.panel->set_drawing_mode(DrawingMode::DRAW);
        // Read after zoom_in(), because draw() takes pixels at the zoom now in effect.
        const double s = view.scale();
        view.draw(area.topLeft() * s, area.bottomRight() * s);
        auto* list = view.panel->manual_tab()->findChild<QListWidget*>(QStringLiteral("rect_listbox"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), text);
        view.panel->fit_page();
        view.panel->update_rect_list();
        QCOMPARE(list->item(0)->text(), text);
    }

    // What the output writer reads: the rectangles at the display scale that
    // the view reports, whatever the zoom was when they were drawn.
    void rectangles_keep_their_page_area_at_every_zoom()
    {
        View view(pages(2), {600, 500});
        view.panel->set_drawing_mode(DrawingMode::DRAW);
        // At 96 dpi and 100% this covers x 133.3 to 293.3 on the canvas; after two steps out to
        // 75% the scale is 1.0 and it covers 100 to 220. Stored rectangles have to be rescaled
        // with each zoom change to give the same points.
        const PageRect drawn{100, 120, 220, 160};
        const double s = view.scale();
        view.draw({drawn.x0 * s, drawn.y0 * s}, {drawn.x1 * s, drawn.y1 * s});
        QCOMPARE(view.state.rectangles.size(), size_t(1));

        // Run after each change of view. A failed check returns from this lambda only, so the
        // later steps still run, though the test is marked as failed.
        const auto check = [&](const char* when) {
            // The tolerance of a millionth of a point leaves no room for rounding to whole pixels
            // when rectangles are rescaled.
            const PageRect stored = view.state.rectangles[0].to_page(view.scale());
            QVERIFY2(near(stored.x0, drawn.x0, 1e-6) && near(stored.y0, drawn.y0, 1e-6) &&
                         near(stored.x1, drawn.x1, 1e-6) && near(stored.y1, drawn.y1, 1e-6),
                     when);
            // The black box sits over the same part of the picture.
            const double k = view.panel->image_scale();
            // The image has its own scale, which includes the device pixel ratio, so points are
            // converted with image_scale() here and not with scale().
            const QPoint middle(int((drawn.x0 + drawn.x1) / 2 * k), int((drawn.y0 + drawn.y1) / 2 * k));
            QVERIFY2(view.panel->displayed_image().pixelColor(middle) == QColor(Qt::black), when);
            // Ten points right of the box at its middle height, y 140, well below the text line
            // near 100, so the paper there must be white.
            const QPoint outside(int((drawn.x1 + 10) * k), int((drawn.y0 + drawn.y1) / 2 * k));
            QVERIFY2(view.panel->displayed_image().pixelColor(outside) == QColor(Qt::white), when);
        };
        check("drawn");
        view.panel->zoom_out();
        view.panel->zoom_out();
        check("zoomed out");
        view.panel->fit_width();
        check("fit width");
        view.panel->fit_page();
        check("fit page");
        view.wheel(240, {100, 100}, Qt::ControlModifier);
        check("ctrl+wheel");
        // The rectangle belongs to the first page, so leaving and returning has to draw it again
        // in the same place.
        view.panel->next_page();
        view.panel->prev_page();
        check("back on its page");

        // A rectangle drawn at another zoom lands where the pointer was.
        view.panel->zoom_reset();
        const double t = view.scale();
        view.draw({300 * t, 500 * t}, {400 * t, 540 * t});
        view.panel->fit_width();
        const PageRect second = view.state.rectangles[1].to_page(view.scale());
        QVERIFY(near(second.x0, 300, 1e-6) && near(second.y1, 540, 1e-6));
    }

    // Follows the signal count through one history: drawing, clearing, undoing and deleting each
    // add one, and calls that change nothing add none.
    void rectangle_history_is_announced()
    {
        View view(pages(2), {600, 500});
        QSignalSpy changed(view.panel.get(), &PageViewPanel::rectangles_changed);
        QVERIFY(!view.panel->can_undo());
        QVERIFY(!view.panel->has_rectangles());

        view.panel->clear_all_rectangles();  // nothing to clear: no question, no change
        QVERIFY(view.prompts.calls.empty());
        QCOMPARE(changed.count(), 0);

        view.panel->set_drawing_mode(DrawingMode::DRAW);
        // This and the following draws are in canvas pixels; 2 by 2 is below the smallest size
        // accepted.
        view.draw({50, 50}, {52, 52});  // too small: nothing
        QCOMPARE(changed.count(), 0);
        view.draw({50, 50}, {150, 100});
        QCOMPARE(changed.count(), 1);
        QVERIFY(view.panel->can_undo() && view.panel->has_rectangles());

        // Clearing asks for confirmation once there is something to clear, so the answer has to be
        // queued before the call.
        view.prompts.yes_no_answers = {true};
        view.panel->clear_all_rectangles();
        QCOMPARE(changed.count(), 2);
        QVERIFY(view.panel->can_undo() && !view.panel->has_rectangles());

        view.panel->undo_last_action();
        QCOMPARE(changed.count(), 3);
        QVERIFY(view.panel->has_rectangles());

        auto* list = view.panel->manual_tab()->findChild<QListWidget*>(QStringLiteral("rect_listbox"));
        // Deletion works on the selected row, so one has to be chosen first.
        list->setCurrentRow(0);
        view.panel->delete_selected_rect();
        QCOMPARE(changed.count(), 4);
        QVERIFY(!view.panel->has_rectangles());

        // Undoing the clear removed it from the history, leaving the drawing and the deletion. The
        // first undo brings the rectangle back, the second takes it away.
        view.panel->undo_last_action();  // the deletion
        view.panel->undo_last_action();  // the drawing
        QCOMPARE(changed.count(), 6);
        QVERIFY(!view.panel->can_undo() && !view.panel->has_rectangles());
        view.panel->undo_last_action();  // nothing left to undo
        QCOMPARE(changed.count(), 6);

        view.draw({50, 50}, {150, 100});
        // Drawing made the count 7. Showing a document drops the rectangles and their history, and
        // announces that once, which makes 8.
        view.panel->show_new_document();
        QCOMPARE(changed.count(), 8);
        QVERIFY(!view.panel->can_undo() && !view.panel->has_rectangles());
    }

    // A page too large to render at the display scale is stretched from a
    // picture of bounded size, still covering its place on the canvas.
    void huge_page_is_rendered_within_bounds()
    {
        // 14400 points are 200 inches. At 96 dpi that would be 19200 pixels each way, over 368
        // million in all.
        View view(pages(1, 14400, 14400), {600, 500});
        const QImage& shown = view.panel->displayed_image();
        // The product is computed in 64 bits so that a large picture cannot overflow int. For a
        // square page the limit means about 4898 pixels a side.
        QVERIFY(qint64(shown.width()) * shown.height() <= 24'000'000);
        QVERIFY(view.panel->image_scale() < view.scale());
        // The item has to cover the full page size in the scene although its picture has fewer
        // pixels, and no prompt may appear on the way.
        const QRectF page = view.page_item()->sceneBoundingRect();
        QVERIFY(near(page.width(), 14400 * view.scale(), 2));
        QVERIFY(view.prompts.calls.empty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestPageView)
#include "test_page_view.moc"

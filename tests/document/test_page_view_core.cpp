// Zoom steps, composing the page with its overlays, the page cache, the
// resampler, manual rectangles with undo, and the placeholder's geometry.

#include "document/lanczos.h"
#include "document/manual_rectangles.h"
#include "document/page_cache.h"
#include "document/page_view.h"
#include "document/placeholder_layout.h"

#include <QTest>

using namespace celanto;

// Each slot builds its own lists, images and caches, so no state passes from one test to the next.
class TestPageViewCore : public QObject {
    Q_OBJECT

private slots:
    void zoom_goes_through_the_steps_from_25_to_400()
    {
        // The walk ends when zoom_step returns its own argument, which is how the highest step
        // answers a further step up. Exact comparison works because the value comes back
        // unchanged.
        double zoom = MIN_ZOOM;
        QStringList labels{zoom_label_text(zoom)};
        while (true) {
            const double next = zoom_step(zoom, +1);
            if (next == zoom)
                break;
            zoom = next;
            labels << zoom_label_text(zoom);
        }
        QCOMPARE(zoom, MAX_ZOOM);
        QCOMPARE(labels, QStringList({"25%", "33%", "50%", "67%", "75%", "90%", "100%", "110%", "125%", "150%", "175%",
                                      "200%", "250%", "300%", "400%"}));
        QCOMPARE(zoom_step(MIN_ZOOM, -1), MIN_ZOOM);
        QCOMPARE(zoom_step(1.0, -1), 0.9);
        // A fitted zoom between two steps goes to its neighbours.
        QCOMPARE(zoom_step(0.8734, +1), 0.9);
        // Stepping works from any value, not just from the list: 0.8734 lies between 0.75 and 0.9,
        // so down gives 0.75 and up gives 0.9.
        QCOMPARE(zoom_step(0.8734, -1), 0.75);
        QCOMPARE(zoom_step(1.0 + 1e-9, +1), 1.1);
        QCOMPARE(zoom_label_text(0.8734), QStringLiteral("87%"));
        // Page numbers count from 0 in the code and from 1 on screen, so index 0 of 12 reads as
        // page 1.
        QCOMPARE(page_label_text(0, 12), QStringLiteral("Pagina 1 di 12"));
    }

    void rectangle_keeps_its_page_area_through_zoom()
    {
        std::vector<Rectangle> list;
        ManualRectangles rects(list);
        QVERIFY(rects.add_from_drag({100, 100}, {200, 150}, 0));
        QVERIFY(rects.add_from_drag({10, 10}, {40, 40}, 3));
        // The rectangles are in display pixels, so each zoom step has to multiply them by next /
        // zoom. From 0.5 to 1.0 the factors multiply to 2, and 100, 100, 200, 150 becomes 200,
        // 200, 400, 300. The comparison has a tolerance because the intermediate products round.
        double zoom = 0.5;
        while (zoom < 1.0) {
            const double next = zoom_step(zoom, +1);
            rects.rescale(next / zoom);
            zoom = next;
        }
        const Rectangle& r = rects.rectangles()[0];
        QVERIFY(qAbs(r.x1 - 200) < 1e-9 && qAbs(r.y1 - 200) < 1e-9 && qAbs(r.x2 - 400) < 1e-9 &&
                qAbs(r.y2 - 300) < 1e-9);
        QVERIFY(qAbs(rects.rectangles()[1].x2 - 80) < 1e-9);  // other pages too
        // Undo still finds the rectangle that the zoom rescaled.
        QVERIFY(rects.undo());
        QCOMPARE(int(rects.rectangles().size()), 1);
    }

    void drag_thresholds_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<bool>("added");
        // Both sides must be longer than 5 pixels: 6 x 6 is kept, while 6 x 5 and 5 x 40 are
        // dropped however long the other side is.
        QTest::newRow("6 x 6") << QPointF(10, 10) << QPointF(16, 16) << true;
        QTest::newRow("6 x 5") << QPointF(10, 10) << QPointF(16, 15) << false;
        QTest::newRow("5 x 40") << QPointF(10, 10) << QPointF(15, 50) << false;
        QTest::newRow("lower right to upper left") << QPointF(150, 90) << QPointF(50, 60) << true;
    }

    void drag_thresholds()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(bool, added);
        std::vector<Rectangle> list;
        ManualRectangles rects(list);
        QCOMPARE(rects.add_from_drag(start, end, 2), added);
        QCOMPARE(int(rects.rectangles().size()), added ? 1 : 0);
        // Only the reversed drag starts at x 150. Its corners must come out sorted, so that 150,
        // 90 to 50, 60 is stored as 50, 60, 150, 90.
        if (added && start.x() == 150) {
            QCOMPARE(rects.rectangles()[0], (Rectangle{50, 60, 150, 90, 2}));
        }
    }

    void undo_order_clear_and_delete()
    {
        std::vector<Rectangle> list;
        ManualRectangles rects(list);
        rects.add_from_drag({0, 0}, {10, 10}, 0);
        rects.add_from_drag({20, 20}, {30, 30}, 0);
        rects.add_from_drag({40, 40}, {50, 50}, 1);
        // Index 1 is the rectangle from 20 to 30. Index 5 is out of range, returns false and
        // leaves no undo entry.
        QVERIFY(rects.delete_at(1));
        QVERIFY(!rects.delete_at(5));
        QVERIFY(rects.clear_all());
        QVERIFY(!rects.clear_all());  // nothing left: nothing recorded
        // The list is empty here, so the factor has to reach the rectangles held in the undo
        // history. Otherwise they would come back at the old zoom.
        rects.rescale(2.0);           // a zoom step between clear and undo

        QVERIFY(rects.undo());  // the clear
        QCOMPARE(int(rects.rectangles().size()), 2);
        QCOMPARE(rects.rectangles()[1].x1, 80.0);
        QVERIFY(rects.undo());  // the delete, back at its index
        QCOMPARE(int(rects.rectangles().size()), 3);
        // This rectangle was deleted before the rescale and still returns doubled, from 20 and 30
        // to 40 and 60.
        QCOMPARE(rects.rectangles()[1], (Rectangle{40, 40, 60, 60, 0}));
        QVERIFY(rects.undo());  // the third addition
        QVERIFY(rects.undo());
        QVERIFY(rects.undo());
        QVERIFY(rects.rectangles().empty());
        // Three additions, one delete and one clear make five entries, so the sixth undo has
        // nothing to do.
        QVERIFY(!rects.undo());
    }

    void composed_image_shows_flagged_occurrences_only()
    {
        QImage cached(400, 400, QImage::Format_RGB888);
        cached.fill(Qt::white);
        EntityMap entities;
        FlagMap flags;
        const QString key = entity_key(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"));
        // Both occurrences have the same box, but one is on page 1. If that one were drawn too,
        // the tint would be applied twice and green would fall from 205 to about 165.
        entities[key] = EntityData{QStringLiteral("cognome_dizionario"),
                                   QStringLiteral("Rossi"),
                                   {{0, 0, 0, PageRect{50, 50, 100, 70}}, {1, 0, 0, PageRect{50, 50, 100, 70}}}};
        flags[key] = true;
        // Manual rectangles are already in display pixels and are drawn without scaling, unlike
        // the occurrence boxes, which are in page units.
        const std::vector<Rectangle> manual{{120, 120, 160, 160, 0}, {10, 10, 30, 30, 1}};

        // Zoom 1.0 at render scale 2: display scale 2.
        QImage shown = compose_page(cached, 1.0, 2.0, 0, manual, entities, flags);
        QCOMPARE(shown.size(), QSize(400, 400));
        // At scale 2 the box 50, 50, 100, 70 covers 100, 100 to 200, 140. The point 110, 130 is
        // inside it and left of the manual rectangle, which starts at x 120. The manual probes at
        // y 150 lie below the occurrence.
        const QColor inside = shown.pixelColor(110, 130);          // inside the occurrence at scale 2
        QCOMPARE(inside, QColor(255, 205, 205));                   // 50/255 red over white
        QCOMPARE(shown.pixelColor(100, 110), QColor(255, 0, 0));   // 1 px outline
        QCOMPARE(shown.pixelColor(140, 150), QColor(Qt::black));   // manual rectangle
        QCOMPARE(shown.pixelColor(120, 150), QColor(255, 0, 0));   // its red outline
        QCOMPARE(shown.pixelColor(20, 20), QColor(Qt::white));     // another page's rectangle
        QCOMPARE(cached.pixelColor(110, 130), QColor(Qt::white));  // the cache is never drawn on

        flags[key] = false;
        shown = compose_page(cached, 1.0, 2.0, 0, manual, entities, flags);
        QCOMPARE(shown.pixelColor(110, 130), QColor(Qt::white));

        // Zoom 0.5: half the size, occurrence at its page coordinates.
        flags[key] = true;
        // The third argument is the display scale, not the render scale. At 1.0 the box stays at
        // 50, 50 to 100, 70 and contains 75, 60, while the zoom of 0.5 alone halves the image.
        shown = compose_page(cached, 0.5, 1.0, 0, {}, entities, flags);
        QCOMPARE(shown.size(), QSize(200, 200));
        QCOMPARE(shown.pixelColor(75, 60), QColor(255, 205, 205));
    }

    void lanczos_keeps_flat_areas_and_edges()
    {
        QImage source(200, 100, QImage::Format_RGB888);
        source.fill(Qt::white);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x)
                source.setPixelColor(x, y, Qt::black);
        const QImage half = lanczos_resize(source, 100, 50);
        QCOMPARE(half.size(), QSize(100, 50));
        // The flat areas are probed far from the black edge, where the filter's overshoot cannot
        // reach.
        QCOMPARE(half.pixelColor(10, 25), QColor(Qt::white));
        QCOMPARE(half.pixelColor(90, 25), QColor(Qt::black));
        const QImage larger = lanczos_resize(source, 600, 300);
        QCOMPARE(larger.pixelColor(20, 150), QColor(Qt::white));
        QCOMPARE(larger.pixelColor(580, 150), QColor(Qt::black));
        // The edge at x 100 moves to x 300 at three times the size, so this pixel must be a blend,
        // neither pure white nor pure black.
        QVERIFY(qGray(larger.pixel(300, 150)) > 60 && qGray(larger.pixel(300, 150)) < 200);
    }

    void page_cache_stays_under_its_budget()
    {
        const QImage page(100, 100, QImage::Format_RGB888);  // 30,000 bytes
        PageImageCache cache(100000);
        for (int i = 0; i < 3; ++i)
            cache.insert(i, page);
        QCOMPARE(cache.size(), 3);
        QVERIFY(cache.find(0));  // 0 becomes the most recent
        // Three pages take 90,000 bytes and a fourth would make 120,000, so one has to go. The
        // lookup of page 0 just before leaves page 1 as the least recently used.
        cache.insert(3, page);
        QCOMPARE(cache.size(), 3);
        QVERIFY(!cache.contains(1));
        QVERIFY(cache.contains(0));
        QVERIFY(cache.bytes() <= 100000);
        PageImageCache tiny(10);
        tiny.insert(7, page);
        QVERIFY(tiny.contains(7));  // the newest page always stays
    }

    void placeholder_geometry_data()
    {
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QRectF>("panel");
        // The panel is centred: (1000 - 367) / 2 = 316.5 and (800 - 519) / 2 = 140.5.
        QTest::newRow("1000 x 800") << QSizeF(1000, 800) << QRectF(316.5, 140.5, 367, 519);
        // A panel of 220 x 311 at 190, 44.5 is centred in 600 x 400, not in 100 x 100, so below
        // some size the layout stops following the canvas.
        QTest::newRow("small canvas") << QSizeF(100, 100) << QRectF(190, 44.5, 220, 311);
    }

    void placeholder_geometry()
    {
        QFETCH(QSizeF, canvas);
        QFETCH(QRectF, panel);
        const PlaceholderLayout layout = placeholder_layout(canvas.width(), canvas.height());
        QCOMPARE(layout.panel, panel);
        // A text block 130 high is centred in the panel. For the first row the title is at 140.5 +
        // 194.5 + 10 = 345, the subtitle at 379 and the button at 405.
        QCOMPARE(layout.title_y, panel.top() + (panel.height() - 130) / 2 + 10);
        QCOMPARE(layout.subtitle_y, layout.title_y + 34);
        QCOMPARE(layout.button_top, layout.subtitle_y + 26);
    }

    void placeholder_palette_follows_the_background()
    {
        QVERIFY(!is_dark_background(QColor(240, 240, 240)));
        QVERIFY(is_dark_background(QColor(50, 50, 50)));
        // An invalid colour has black components, so a plain brightness test would call it dark.
        // It has to count as light.
        QVERIFY(!is_dark_background(QColor()));
        QCOMPARE(placeholder_palette(true).canvas_bg, QColor("#2b2b2b"));
        QCOMPARE(placeholder_palette(false).panel_outline, QColor("#9aa0a6"));
    }
};

// The guiless main creates no GUI application, so the tests need no display; QImage works without
// one.
QTEST_GUILESS_MAIN(TestPageViewCore)
#include "test_page_view_core.moc"

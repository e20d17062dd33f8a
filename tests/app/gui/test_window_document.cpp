// The window with real documents: opening and refusing files, dropping,
// the placeholder, paging and zoom, drawing, listing and undoing rectangles,
// and what the composed page shows.

#include "app/gui/reraduverozid.h"
#include "document/gui/page_canvas.h"
#include "document/gui/page_view_panel.h"
#include "document/page_view.h"
#include "document/pdf_writer.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::FixturePage;

namespace {

// Runs the window against small PDFs written to a temporary folder and checks that the model, the
// widgets and the rendered page agree after each user action. Most tests load a document, call the
// window's handlers directly or send it real key and mouse events, then read labels, list rows and
// pixels. Rectangles are given in display pixels of the current zoom, so drawing and zooming
// depend on each other. Prompts are answered from queues filled beforehand, and an empty queue for
// the file dialog acts as a cancel. Window and fakes are new for each test, the folder is shared
// by all of them.
QString document_with_pages(QTemporaryDir& dir, const QString& name, int pages)
{
    std::vector<FixturePage> content(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i)
        content[size_t(i)].content =
            test::text_at(72, 100, 12, QStringLiteral("Pagina %1 del documento %2, Mario Rossi").arg(i + 1).arg(name));
    const QString path = dir.filePath(name);
    // The file is closed when it goes out of scope at the return, so the bytes are on disk before
    // the caller opens the path. Opening for writing truncates, so a name used again simply
    // replaces the earlier file.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(test::build_pdf(content));
    return path;
}

}  // namespace

// The temporary folder belongs to the test object and lives through all the slots, while the
// window is rebuilt for each. Data-driven tests go through init and cleanup once per row, so each
// row starts with no document open.
class TestWindowDocument : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The window is declared after both fakes and is therefore destroyed before them, which it
    // needs, having been built on references to them.
    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<RERAduverozid> window;

    // What the navigation row says: "Pagina", the page-number field, "di N".
    QString page_shown() const
    {
        // Three widgets read as one line: label "Pagina", field "2" and total "di 3" give "Pagina
        // 2 di 3". Comparing the whole catches a field and a total that have gone out of step.
        return QStringLiteral("%1 %2 %3")
            .arg(window->findChild<QLabel*>("page_label")->text(),
                 window->findChild<QSpinBox*>("page_number_field")->text(),
                 window->findChild<QLabel*>("page_total_label")->text());
    }

    // Goes straight to the window's handlers in canvas coordinates, without mouse events, with one
    // drag step halfway: from {10, 10} to {60, 60} it passes through {35, 35}. What comes of it
    // depends on the mode, the page and the zoom at that moment.
    void draw(QPointF from, QPointF to)
    {
        window->on_canvas_click(from);
        window->on_canvas_drag((from + to) / 2);
        window->on_canvas_release(to);
    }

private slots:
    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
        // A fixed size makes the canvas the same in every test, before the placeholder or a page
        // is laid out in it.
        window->resize(1200, 800);
        window->show();
        // Waits until the window is really on screen, so that sizes and mouse positions are
        // settled. If it never is, the failure here keeps the test slot from running.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first, as the fakes must still be there while it is being destroyed.
    void cleanup()
    {
        window.reset();
        desktop.reset();
        prompts.reset();
    }

    void placeholder_fills_the_empty_canvas()
    {
        QGraphicsScene* scene = window->page_view().canvas()->scene();
        const QSize viewport = window->page_view().canvas()->viewport()->size();
        // The layout is worked out again from the real viewport size and then looked for in the
        // scene, so the test holds at whatever size the canvas gets.
        const PlaceholderLayout layout = placeholder_layout(viewport.width(), viewport.height());
        QVERIFY(window->page_view().empty_open_btn() && window->page_view().empty_open_btn_window());
        QCOMPARE(window->page_view().empty_open_btn()->text(), QStringLiteral("Seleziona PDF"));
        const QRectF button = window->page_view().empty_open_btn_window()->sceneBoundingRect();
        // One pixel of play for the centre, as halving an odd width or button size leaves a
        // fraction; the top edge comes straight from the layout and is compared as it is.
        QVERIFY(qAbs(button.center().x() - layout.canvas_width / 2) <= 1);
        QCOMPARE(button.top(), layout.button_top);
        bool panel_found = false;
        for (QGraphicsItem* item : scene->items()) {
            // The cast gives null for items of other kinds, so only plain rectangles are compared
            // with the panel's.
            if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item))
                panel_found = panel_found || rect->rect() == layout.panel;
        }
        QVERIFY(panel_found);
        QCOMPARE(window->findChild<QLabel*>("page_label")->text(), QStringLiteral("Nessun documento caricato"));
        QCOMPARE(window->page_view().canvas()->backgroundBrush().color(), QColor("#d9d9d9"));

        // The button opens the file dialog.
        prompts->file_answers = {document_with_pages(dir, QStringLiteral("atto.pdf"), 2)};
        // The click goes to the button widget itself, not through the canvas that shows it. The
        // file answer must already be queued, since the click leads to the file dialog.
        QTest::mouseClick(window->page_view().empty_open_btn(), Qt::LeftButton);
        // Waits rather than compares at once: the chosen file may be loaded after the click has
        // returned.
        QTRY_COMPARE(window->total_pages, 2);
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::OpenFile).at(0).title, QStringLiteral("Seleziona PDF"));
        QVERIFY(window->grab().save(test::output_dir() + QStringLiteral("/placeholder_then_page.png")));
    }

    // The placeholder's button as a user presses it: through the view, so
    // that the click arrives while the button's own stand-in on the canvas
    // is handling it. Loading the chosen file clears that canvas.
    void placeholder_button_clicked_through_the_view_opens_the_file()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QGraphicsView* canvas = window->page_view().canvas();
        QGraphicsProxyWidget* proxy = window->page_view().empty_open_btn_window();
        QVERIFY(proxy);
        // The proxy's centre is in scene coordinates while mouse events need viewport ones;
        // without the mapping the click could land beside the button.
        const QPoint at = canvas->mapFromScene(proxy->sceneBoundingRect().center());
        prompts->file_answers = {document_with_pages(dir, QStringLiteral("dal_segnaposto.pdf"), 3)};
        QTest::mouseMove(canvas->viewport(), at);
        // Sent to the viewport, which is the widget that receives a graphics view's mouse events;
        // the view then passes the click on to the proxy and its button.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(window->total_pages, 3);
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::OpenFile).size(), size_t(1));
        QTRY_COMPARE(page_shown(), QStringLiteral("Pagina 1 di 3"));
        // The placeholder is gone once a page is shown, and the accessor gives null rather than a
        // pointer to the deleted item.
        QVERIFY(!window->page_view().empty_open_btn_window());
    }

    // The keys a user repeats all day, through real key events.
    void keyboard_shortcuts()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The offscreen platform does not activate windows by itself; window
        // shortcuts need an active window.
        QApplication::setActiveWindow(window.get());
        // Activation takes effect through the event loop, so the first shortcut has to wait for it
        // or it would reach no one.
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::OpenFile).size(), size_t(1));  // cancelled: nothing opens

        window->load_pdf_from_path(document_with_pages(dir, QStringLiteral("tasti.pdf"), 3));
        PageViewPanel& view = window->page_view();
        // The page keys are sent to the canvas, so it takes the focus first, as it would after a
        // click on the page.
        view.canvas()->setFocus();
        QTest::keyClick(view.canvas(), Qt::Key_PageDown);
        // Pages count from 0 here: over three pages the keys go 0, 1, 2, then back to 1 and 0.
        QCOMPARE(view.current_page(), 1);
        QTest::keyClick(view.canvas(), Qt::Key_End);
        QCOMPARE(view.current_page(), 2);
        QTest::keyClick(view.canvas(), Qt::Key_PageUp);
        QCOMPARE(view.current_page(), 1);
        QTest::keyClick(view.canvas(), Qt::Key_Home);
        QCOMPARE(view.current_page(), 0);

        const double zoom = view.ui_zoom();
        QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(view.ui_zoom() > zoom);
        QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
        // One step up and one down must meet exactly where they began, as the zoom moves along a
        // fixed row of steps and so doesn't drift.
        QCOMPARE(view.ui_zoom(), zoom);
        // Two steps down leave the zoom clearly under 100%, so that Ctrl+0 has something to put
        // back.
        QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(view.ui_zoom() < 1.0);
        QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);  // printed size
        QCOMPARE(view.ui_zoom(), 1.0);
        QCOMPARE(window->findChild<QLabel*>("zoom_label")->text(), QStringLiteral("100%"));

        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("search_var"));
        QTRY_VERIFY(search->hasFocus());
        // In a text field the page keys stay the field's.
        QTest::keyClick(search, Qt::Key_PageDown);
        // The document is on its first page, so a key that leaked through to the window would show
        // as page index 1.
        QCOMPARE(view.current_page(), 0);

        // Leaves out the summary box, so the run started by F5 ends without a prompt.
        window->show_summary_on_complete = false;
        QTest::keyClick(window.get(), Qt::Key_F5);
        // Checked right after the key, while the run is still going; otherwise the wait below
        // would pass at once even if F5 had done nothing.
        QVERIFY(window->analysis_running());
        QTRY_VERIFY_WITH_TIMEOUT(!window->analysis_running(), 60000);
        // The pages all have a text layer, so none may be left unread. The check on the save
        // questions further down relies on this.
        QVERIFY(unread_pages(window->document, 3).empty());

        // Saving asks its usual questions; every page is read, so none about
        // unread pages.
        const size_t asked = prompts->calls.size();
        QApplication::setActiveWindow(window.get());  // the progress window had it
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        // Compares with the number of prompts before the shortcut, as the list also holds the file
        // dialog opened earlier by Ctrl+O.
        QVERIFY(prompts->calls.size() > asked);
        QVERIFY(prompts->of_kind(FakePrompts::Kind::Choice).empty());
    }

    void placeholder_screenshot()
    {
        QVERIFY(window->grab().save(test::output_dir() + QStringLiteral("/placeholder.png")));
    }

    // Each row is a path that must be refused and the title of the error box expected for it. The
    // four cases fail for different reasons: size, page count, content and absence.
    void bad_input_leaves_the_open_document_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // Writes the bytes under the given name and returns the path; the file is closed by then,
        // so the row can be opened as it stands.
        const auto file = [this](const QString& name, const QByteArray& bytes) {
            const QString path = dir.filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
            return path;
        };
        const QString big = dir.filePath(QStringLiteral("grande.pdf"));
        {
            QFile f(big);
            f.open(QIODevice::WriteOnly);
            // One byte more than 200 × 1024 × 1024 = 209715200. Resizing sets the length without
            // writing the content, so the row costs little time.
            f.resize(209715201);
        }
        QTest::newRow("too large") << big << "PDF troppo grande";
        // A valid PDF of 1001 empty pages, small in bytes, so it can only be refused for its page
        // count.
        QTest::newRow("too many pages") << file(QStringLiteral("mille.pdf"),
                                                test::build_pdf(std::vector<FixturePage>(1001)))
                                        << "Troppe pagine";
        // Four bytes of plain text under a .pdf name: the extension lets it through and the
        // content is what fails. The file that is missing has a title of its own.
        QTest::newRow("not a PDF") << file(QStringLiteral("testo.pdf"), "ciao") << "Errore";
        QTest::newRow("missing") << dir.filePath(QStringLiteral("assente.pdf")) << "Errore apertura PDF";
    }

    void bad_input_leaves_the_open_document()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        const QString good = document_with_pages(dir, QStringLiteral("buono.pdf"), 3);
        window->load_pdf_from_path(good);
        // Moves off the first page and draws a rectangle, so that a reset to page 1 or an emptied
        // list would be noticed after the refusal.
        window->next_page();
        window->toggle_drawing_mode();
        draw({10, 10}, {60, 60});
        QCOMPARE(window->document.rectangles.size(), size_t(1));

        window->load_pdf_from_path(path);
        // One error and no more, then everything as it was: path, page count, current page,
        // rectangles, navigation row and the file name in the status line.
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Error).size(), size_t(1));
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Error)[0].title, title);
        // The path is optional; falling back to an empty string turns a lost path into a failed
        // comparison instead of an access to an empty value.
        QCOMPARE(window->pdf_path.value_or(QString()), good);
        QCOMPARE(window->total_pages, 3);
        QCOMPARE(window->page_view().current_page(), 1);
        QCOMPARE(window->document.rectangles.size(), size_t(1));
        QCOMPARE(page_shown(), QStringLiteral("Pagina 2 di 3"));
        QVERIFY(window->findChild<QLabel*>("status_label")->text().endsWith(QStringLiteral(" | buono.pdf")));
    }

    void second_document_replaces_everything_but_the_zoom()
    {
        window->load_pdf_from_path(document_with_pages(dir, QStringLiteral("primo.pdf"), 2));
        // One step up from 100% gives 1.1, a value the new document would not have by itself, so
        // the check at the end shows that the zoom was carried over.
        window->zoom_in();
        window->toggle_drawing_mode();
        draw({10, 10}, {60, 60});
        const QString key = entity_key(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"));
        // Findings, flag and text are put into the model by hand, with no analysis, so that each
        // container has something to lose when the second file opens.
        window->document.found_entities[key] =
            EntityData{QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"), {}};
        window->document.anonymization_flags[key] = true;
        window->document.page_texts[0] = QStringLiteral("Mario Rossi");

        prompts->choice_answers = {1};  // "Non salvare"
        window->load_pdf_from_path(document_with_pages(dir, QStringLiteral("secondo.pdf"), 4));
        // The unsaved work is asked about once, not once for each kind of thing that would be
        // lost.
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Choice).size(), size_t(1));
        QCOMPARE(window->total_pages, 4);
        QCOMPARE(window->page_view().current_page(), 0);
        QVERIFY(window->document.rectangles.empty());
        QVERIFY(window->document.found_entities.empty());
        QVERIFY(window->document.anonymization_flags.empty());
        QVERIFY(window->document.page_texts.empty());
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->count(), 0);
        // The history must go with the rectangles: an undo kept from the first document would
        // bring its rectangles back onto the second.
        QVERIFY(window->page_view().manual_rectangles().undo_stack().empty());
        // Zoom and drawing mode belong to the way the user works, not to the document, so both
        // outlast the change of file.
        QCOMPARE(window->page_view().ui_zoom(), 1.1);
        QCOMPARE(window->page_view().drawing_mode(), DrawingMode::DRAW);
        QCOMPARE(page_shown(), QStringLiteral("Pagina 1 di 4"));
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Documento caricato | secondo.pdf"));
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("warning");
        // Both files really exist, so the rows that must open can do so, and the row with two of
        // them is refused for their number alone.
        const QString spaced = document_with_pages(dir, QStringLiteral("atto giudiziario.pdf"), 1);
        const QString upper = document_with_pages(dir, QStringLiteral("RICORSO.PDF"), 1);
        // The path arrives as "{.../atto giudiziario.pdf}": the braces have to come off and the
        // space inside must not split it in two.
        QTest::newRow("braces around a path with spaces")
            << QStringList{QStringLiteral("{%1}").arg(spaced)} << true << "";
        QTest::newRow("upper-case extension") << QStringList{upper} << true << "";
        // No such file is written here, yet the warning is about the format: the name is judged
        // before anything is opened.
        QTest::newRow("not a PDF name") << QStringList{dir.filePath(QStringLiteral("nota.txt"))} << false
                                        << "Formato non valido";
        QTest::newRow("several files") << QStringList{spaced, upper} << false << "Troppi file";
    }

    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, opens);
        QFETCH(QString, warning);
        // Emits the canvas's own signal in place of a real drag, so the test covers what the
        // window does with the paths, not how the canvas collects them.
        emit window->page_view().canvas()->files_dropped(dropped);
        // Tells whether a document is open at all; each row starts with none, so a refused drop
        // must leave it empty.
        QCOMPARE(bool(window->pdf_document), opens);
        const auto warnings = prompts->of_kind(FakePrompts::Kind::Warning);
        if (warning.isEmpty())
            QVERIFY(warnings.empty());
        else
            QCOMPARE(warnings.at(0).title, warning);
    }

    void paging_and_zoom()
    {
        window->next_page();  // nothing without a document
        QCOMPARE(window->page_view().current_page(), 0);
        window->load_pdf_from_path(document_with_pages(dir, QStringLiteral("tre.pdf"), 3));
        // 100% is the printed size: the screen's logical dots per inch over 72 points.
        QCOMPARE(window->findChild<QLabel*>("zoom_label")->text(), QStringLiteral("100%"));
        // A point is 1/72 inch, so at 96 dots per inch the scale is 96 / 72 = 1.333. Taken from
        // the canvas, so the check holds on a screen with another density.
        const double printed = window->page_view().canvas()->logicalDpiX() / 72.0;
        QCOMPARE(window->page_view().render_scale(), printed);
        const auto shown_at = [this](double scale) {
            // The page is 595 × 842 points, so at a scale of 1.333 the picture is about 793 × 1123
            // pixels. About one pixel of difference is allowed for rounding to whole pixels.
            const QSize size = window->page_view().displayed_image().size();
            return qAbs(size.width() - 595 * scale) < 1.01 && qAbs(size.height() - 842 * scale) < 1.01;
        };
        QVERIFY(shown_at(printed));
        // Back from the first page stays on the first page; no negative index comes of it.
        window->prev_page();
        QCOMPARE(window->page_view().current_page(), 0);
        window->next_page();
        window->next_page();
        // The third step has nowhere to go: from page index 0 the calls give 1, 2 and again 2, the
        // last of three pages.
        window->next_page();
        QCOMPARE(window->page_view().current_page(), 2);
        QCOMPARE(page_shown(), QStringLiteral("Pagina 3 di 3"));

        window->toggle_drawing_mode();
        // Drawn on page index 2 at 100%. The second one goes on page 0, so the zoom has to rescale
        // rectangles on a page that is not in view as well.
        draw({100, 100}, {200, 150});
        window->page_view().go_to_page(0);
        draw({10, 10}, {30, 30});
        QStringList labels{window->findChild<QLabel*>("zoom_label")->text()};
        // Far more presses than there are steps: once 400% is reached the label stops changing,
        // and a repeated label is not added. The list therefore shows each step once and ends at
        // the upper limit.
        for (int i = 0; i < 26; ++i) {
            window->zoom_in();
            if (labels.last() != window->findChild<QLabel*>("zoom_label")->text())
                labels << window->findChild<QLabel*>("zoom_label")->text();
        }
        QCOMPARE(labels, QStringList({"100%", "110%", "125%", "150%", "175%", "200%", "250%", "300%", "400%"}));
        // Both rectangles kept their page areas: four times the display size.
        const auto near = [](const Rectangle& a, const Rectangle& b) {
            // Coordinates are recalculated at each zoom step, so they may differ in the last
            // decimals; the page number must match exactly.
            return a.page == b.page && qAbs(a.x1 - b.x1) < 1e-6 && qAbs(a.y1 - b.y1) < 1e-6 &&
                   qAbs(a.x2 - b.x2) < 1e-6 && qAbs(a.y2 - b.y2) < 1e-6;
        };
        // Rectangles are kept in display pixels: {100, 100, 200, 150} at 100% becomes {400, 400,
        // 800, 600} at 400%, and the other goes from 10 and 30 to 40 and 120.
        QVERIFY(near(window->document.rectangles[0], Rectangle{400, 400, 800, 600, 2}));
        QVERIFY(near(window->document.rectangles[1], Rectangle{40, 40, 120, 120, 0}));
        QVERIFY(shown_at(printed * 4));
    }

    void drawing_listing_and_undo()
    {
        window->load_pdf_from_path(document_with_pages(dir, QStringLiteral("disegno.pdf"), 3));
        draw({10, 10}, {80, 80});  // view mode: nothing
        QVERIFY(window->document.rectangles.empty());
        window->toggle_drawing_mode();
        QCOMPARE(window->findChild<QLabel*>("mode_label")->text(), QStringLiteral("Modalità: Disegno Rettangoli"));
        // The cursor is read from the viewport, since that is the widget under the mouse in a
        // graphics view.
        QCOMPARE(window->page_view().canvas()->viewport()->cursor().shape(), Qt::CrossCursor);

        draw({10, 10}, {16, 15});  // 6 x 5: nothing, no outline left
        QVERIFY(window->document.rectangles.empty());
        QVERIFY(!window->page_view().current_rect());
        // An outline left over from the refused drag would count as a second item in the scene.
        QCOMPARE(window->page_view().canvas()->scene()->items().size(), 1);  // just the page

        // A real drag with the mouse on the canvas.
        QWidget* viewport = window->page_view().canvas()->viewport();
        // Starts at the lower right and ends at the upper left, so the corners have to be put in
        // order before the size and position are right.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 60));
        // Built by hand so that it carries the left button as held down during the move, which is
        // what makes it a drag and not a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 20), viewport->mapToGlobal(QPointF(50, 20)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 20));
        QCOMPARE(window->document.rectangles.size(), size_t(1));
        // 100 × 40 display pixels at 100% on the offscreen screen's 96 dpi.
        QCOMPARE(window->page_view().canvas()->logicalDpiX(), 96);
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->item(0)->text(),
                 QStringLiteral("Pagina 1, in alto a sinistra — 2,6 × 1,1 cm"));
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Rettangolo aggiunto a pagina 1 | disegno.pdf"));
        // The middle of the rectangle from {50, 20} to {150, 60}. It is solid black in the picture
        // itself, unlike a flagged entity, which lets the page show through.
        QCOMPARE(window->page_view().displayed_image().pixelColor(100, 40), QColor(Qt::black));

        window->next_page();
        window->next_page();
        // Drawn two pages further on, so the list has rows from different pages: 100 × 30 pixels
        // make 2,6 × 0,8 cm.
        draw({50, 60}, {150, 90});
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->item(1)->text(),
                 QStringLiteral("Pagina 3, in alto a sinistra — 2,6 × 0,8 cm"));

        // "Vai a Pagina" keeps the selection.
        window->findChild<QListWidget*>("rect_listbox")->setCurrentRow(0);
        window->goto_rect_page();
        QCOMPARE(window->page_view().current_page(), 0);
        // Changing page may refresh the list, and the deletion that follows acts on the selected
        // row, so the selection must still be on the first one.
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->currentRow(), 0);

        window->delete_selected_rect();
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Rettangolo eliminato | disegno.pdf"));
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->count(), 1);
        // Taken in order: the first call is answered no and leaves the row, the second is answered
        // yes and empties the list.
        prompts->yes_no_answers = {false, true};
        window->clear_all_rectangles();
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->count(), 1);
        window->clear_all_rectangles();
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->count(), 0);
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Question)[0].text,
                 QStringLiteral("Cancellare tutti i rettangoli disegnati?"));
        window->clear_all_rectangles();  // nothing to clear: no question
        QCOMPARE(prompts->of_kind(FakePrompts::Kind::Question).size(), size_t(2));

        // Undo goes from the newest action back: clear, delete, then the two drawings. The
        // question answered no left nothing to undo, or this first step would not bring the row
        // back.
        window->undo_last_action();  // the clear
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->count(), 1);
        window->undo_last_action();  // the delete, back in first place
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->item(0)->text(),
                 QStringLiteral("Pagina 1, in alto a sinistra — 2,6 × 1,1 cm"));
        // The last two steps take back the drawings themselves, so the list ends empty as it was
        // when the document opened.
        window->undo_last_action();
        window->undo_last_action();
        QCOMPARE(window->findChild<QListWidget*>("rect_listbox")->count(), 0);
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Ultima azione annullata | disegno.pdf"));

        window->toggle_drawing_mode();
        QCOMPARE(window->findChild<QLabel*>("mode_label")->text(), QStringLiteral("Modalità: Cerca e anonimizza"));
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Modalità visualizzazione attiva | disegno.pdf"));
    }

    void flagged_occurrences_are_drawn_translucent()
    {
        window->load_pdf_from_path(document_with_pages(dir, QStringLiteral("esempio.pdf"), 1));
        // The page has the surname once, so there is one hit; a hit is a list of boxes, and the
        // first is the one used for the occurrence below.
        const auto hits = window->pdf_document->search(0, QStringLiteral("Rossi"));
        QCOMPARE(hits.size(), size_t(1));
        const PageRect box = hits[0][0];
        const QString key = entity_key(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"));
        // Entity and flag are put in by hand with the box just found, so the overlay can be
        // checked without running the detection.
        window->document.found_entities[key] =
            EntityData{QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"), {{0, 0, 0, box}}};
        window->document.anonymization_flags[key] = true;
        window->toggle_drawing_mode();
        draw({300, 300}, {400, 350});
        // The model was changed directly, which redraws nothing by itself; without this call the
        // picture could be older than the flag.
        window->display_page();

        // Page points to pixels of the shown picture.
        const double scale = window->page_view().image_scale();
        // Halfway across the word but only 2 points below the top of its box, close to the edge,
        // where the tint is less likely to be hidden by the ink of a letter.
        const QPoint inside(int((box.x0 + box.x1) / 2 * scale), int((box.y0 + 2) * scale));
        const QColor shaded = window->page_view().displayed_image().pixelColor(inside);
        // Strong red with less green and blue means a tint over light paper. A solid black cover
        // would fail on the red, and bare paper on the other two.
        QVERIFY2(shaded.red() > 200 && shaded.green() < shaded.red() && shaded.blue() < shaded.red(),
                 qPrintable(shaded.name()));
        QVERIFY(window->grab().save(test::output_dir() + QStringLiteral("/page_with_overlays.png")));

        // Same point with the flag off: the entity is still in the model, so only its flag decides
        // whether it is drawn.
        window->document.anonymization_flags[key] = false;
        window->display_page();
        const QColor plain = window->page_view().displayed_image().pixelColor(inside);
        // Equal channels mean some shade of grey, so this holds on white paper and on the soft
        // edge of a letter alike, and fails if any tint is left.
        QVERIFY(plain.red() == plain.green() && plain.green() == plain.blue());
    }
};

// Creates the QApplication these widgets need and runs the slots in order; functions ending in
// _data supply the rows of the slot with the same name.
QTEST_MAIN(TestWindowDocument)
#include "test_window_document.moc"

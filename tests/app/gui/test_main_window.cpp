// The main window built offscreen: every control with its text, the layout,
// the shell commands and a screenshot to look at.

#include "base/environment.h"
#include "app/gui/clickable_label.h"
#include "widgets/hover_tooltip.h"
#include "app/gui/reraduverozid.h"
#include "app/gui/theme_controller.h"
#include "document/gui/page_canvas.h"
#include "document/gui/page_view_panel.h"
#include "review/gui/entities_tree_panel.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <memory>

using celanto::Environment;
using celanto::RERAduverozid;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;

namespace {

// Buttons and labels share no base class with a text, so each is tried in turn. The marker for
// other widgets differs from an empty string: a row that expects no text, as for an icon-only
// button, still fails when the control is of another kind.
QString text_of(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return QStringLiteral("<no text>");
}

// A widget without a HoverTooltip gives a null string, which compares equal to the empty tooltip
// that most rows of the control table leave as their default.
QString tooltip_of(const QWidget* widget)
{
    const celanto::HoverTooltip* tooltip = celanto::HoverTooltip::of(widget);
    return tooltip ? tooltip->text() : QString();
}

// The expected logo tooltip takes its host from the same service addresses the program offers, so
// a changed site address needs no change in the table below.
QString website_host()
{
    return QUrl(celanto::service_addresses(QString()).website_url).host();
}

}  // namespace

// Builds a complete window for each test and data row, with fakes standing in for message boxes
// and for the desktop. Tests act through clicks, keys or direct calls, then read the result from
// three places: the widgets, found by object name; the window's public fields; and the calls the
// fakes recorded. Object names are therefore part of what is tested, and renaming a control breaks
// its rows.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePrompts> prompts;
    std::unique_ptr<FakeDesktop> desktop;
    // Declared after the two fakes because the window works on them by reference: members are
    // destroyed in reverse order, so the window goes first even if cleanup did not run.
    std::unique_ptr<RERAduverozid> window;

    // Searches the whole widget tree below the window. The result is null both when no child has
    // the name and when the one that has it is not a T, so callers that verify the pointer check
    // the control's type as well.
    template <typename T = QWidget>
    T* widget(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so a
    // changed theme label, file name or list of opened addresses does not carry over to the next
    // window.
    void init()
    {
        prompts = std::make_unique<FakePrompts>();
        desktop = std::make_unique<FakeDesktop>();
        window = std::make_unique<RERAduverozid>(*prompts, *desktop, Environment::from_process());
    }

    void cleanup()
    {
        // The window has to go before the fakes it refers to, since its destruction may still
        // reach them.
        window.reset();
        desktop.reset();
        prompts.reset();
    }

    // One row per named control, grouped by its place in the window. A text is compared in full,
    // including the leading space of the toolbar buttons that show an icon or a word, so that
    // space must stay in both places.
    void every_control_has_its_text_and_tooltip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");

        // The object name doubles as the row's label, so a failure names the control. A row
        // without a third argument demands that the control has no tooltip.
        const auto row = [](const char* name, const QString& text, const QString& tooltip = QString()) {
            QTest::newRow(name) << QString::fromLatin1(name) << text << tooltip;
        };
        // Toolbar
        row("btn_open", QString(), QStringLiteral("Carica PDF (Ctrl+O)"));
        row("analyze_button", QString(), QStringLiteral("Analizza (F5)"));
        row("btn_undo", QString(), QStringLiteral("Annulla (Ctrl+Z)"));
        row("btn_clear", QString(), QStringLiteral("Cancella Tutto"));
        row("btn_save", QString(), QStringLiteral("Salva PDF Anonimizzato (Ctrl+S)"));
        row("btn_mode", QStringLiteral(" Cambia modalità"));
        row("btn_wl", QStringLiteral(" Whitelist"));
        row("btn_bl", QStringLiteral(" Blacklist"));
        row("btn_options", QStringLiteral(" Opzioni"));
        row("btn_manual", QStringLiteral(" Manuale"));
        row("mode_label", QStringLiteral("Modalità: Cerca e anonimizza"));
        row("logo_label", QString(), QStringLiteral("Clicca per visitare ") + website_host());
        // Navigation row
        row("btn_prev_page", QStringLiteral("◀"));
        row("page_label", QStringLiteral("Nessun documento caricato"));
        row("btn_next_page", QStringLiteral("▶"));
        row("lbl_zoom", QStringLiteral("Zoom:"));
        // The zoom-out button shows the minus sign U+2212, not the hyphen of the keyboard; the two
        // look alike but compare as different.
        row("btn_zoom_out", QStringLiteral("\u2212"));
        row("zoom_label", QStringLiteral("100%"));
        row("btn_zoom_in", QStringLiteral("+"));
        // "Riconoscimento Automatico"
        row("lbl_search_var", QStringLiteral("Ricerca:"));
        row("btn_clear_search", QStringLiteral("Cancella"));
        row("btn_select_all", QStringLiteral("Seleziona Tutto"));
        row("btn_deselect_all", QStringLiteral("Deseleziona Tutto"));
        row("btn_add_manual_entity", QStringLiteral("Aggiungi Manuale"));
        row("btn_save_to_whitelist", QStringLiteral("Salva in Whitelist"));
        row("btn_save_to_blacklist", QStringLiteral("Salva in Blacklist"));
        row("stats_label", QStringLiteral("Righe: 0 (entità: 0) | Selezionate: 0"));
        // "Anonimizzazione Manuale"
        row("lbl_rect_heading", QStringLiteral("Rettangoli disegnati:"));
        row("btn_delete_selected_rect", QStringLiteral("Elimina Selezionato"));
        row("btn_goto_rect_page", QStringLiteral("Vai a Pagina"));
        // "Testo Estratto"
        row("lbl_text_search_var", QStringLiteral("Ricerca:"));
        row("btn_clear_text_search", QStringLiteral("Cancella"));
        // "Whitelist" and "Blacklist"
        row("lbl_whitelist_heading", QStringLiteral("Parole escluse dall'anonimizzazione:"));
        row("lbl_whitelist_search_var", QStringLiteral("Ricerca:"));
        row("btn_clear_whitelist_search", QStringLiteral("Cancella"));
        row("btn_add_to_whitelist", QStringLiteral("Aggiungi Parola"));
        row("btn_remove_from_whitelist", QStringLiteral("Rimuovi Selezionata"));
        row("btn_reload_whitelist", QStringLiteral("Ricarica da File"));
        row("whitelist_status", QStringLiteral("Totale parole in whitelist: 1524"));  // the seeded default list
        row("lbl_blacklist_heading", QStringLiteral("Parole SEMPRE anonimizzate (prevalenza su whitelist):"));
        row("lbl_blacklist_search_var", QStringLiteral("Ricerca:"));
        row("btn_clear_blacklist_search", QStringLiteral("Cancella"));
        row("btn_add_to_blacklist", QStringLiteral("Aggiungi Parola"));
        row("btn_remove_from_blacklist", QStringLiteral("Rimuovi Selezionata"));
        row("btn_reload_blacklist", QStringLiteral("Ricarica da File"));
        row("blacklist_status", QStringLiteral("Totale parole in blacklist: 0"));
        // Status bar
        row("status_label", QStringLiteral("Pronto - Carica un documento PDF per iniziare"));
        row("about_label", QStringLiteral("Informazioni"), QStringLiteral("Versione e licenza (F1)"));
        row("update_label", QStringLiteral("Verifica aggiornamenti"));
        row("theme_toggle_btn", QString(), QStringLiteral("Tema: Sistema"));
    }

    void every_control_has_its_text_and_tooltip()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        // All matches are collected, not just the first: a second widget with the same name would
        // make lookups by name ambiguous. The size check also ends the test before constFirst()
        // could run on an empty list.
        const QList<QWidget*> found = window->findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QCOMPARE(text_of(found.constFirst()), text);
        QCOMPARE(tooltip_of(found.constFirst()), tooltip);
    }

    // The second column is a key into the window's icon map, and an empty one means that the
    // button must have no icon. The whitelist and blacklist buttons share one key, so the eight
    // buttons with an icon need seven icons.
    void toolbar_buttons_carry_their_icons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("open") << "btn_open"
                              << "open";
        QTest::newRow("analyse") << "analyze_button"
                                 << "search";
        QTest::newRow("undo") << "btn_undo"
                              << "undo";
        QTest::newRow("clear") << "btn_clear"
                               << "trash";
        QTest::newRow("save") << "btn_save"
                              << "save";
        QTest::newRow("mode") << "btn_mode"
                              << "swap";
        QTest::newRow("whitelist") << "btn_wl"
                                   << "shield";
        QTest::newRow("blacklist") << "btn_bl"
                                   << "shield";
        QTest::newRow("options") << "btn_options"
                                 << "";
        QTest::newRow("manual") << "btn_manual"
                                << "";
    }

    void toolbar_buttons_carry_their_icons()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        auto* button = widget<QToolButton>(name);
        QVERIFY(button);
        // Checks both directions at once: btn_options with an empty key must have a null icon, and
        // btn_open with a key must have one that is not null.
        QCOMPARE(button->icon().isNull(), icon.isEmpty());
        if (icon.isEmpty())
            return;
        QCOMPARE(button->iconSize(), QSize(15, 15));
        // The button's own icon was checked above; this looks at the stored picture it is named
        // after, which must exist and already have the displayed size, so that it needs no
        // scaling.
        QVERIFY(!window->icons.at(icon).isNull());
        QCOMPARE(window->icons.at(icon).size(), QSize(15, 15));
        // Icon and text side by side for the buttons that have a text.
        if (!button->text().isEmpty())
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    // A sample of controls for each font in use: bold 11 for the mode, bold 10 for headings, plain
    // 10, and plain 9 for statistics and toolbar buttons.
    void named_fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("point_size");
        QTest::addColumn<bool>("bold");
        QTest::newRow("mode label") << "mode_label" << 11 << true;
        QTest::newRow("page label") << "page_label" << 10 << false;
        QTest::newRow("statistics") << "stats_label" << 9 << false;
        QTest::newRow("rectangles heading") << "lbl_rect_heading" << 10 << true;
        QTest::newRow("whitelist heading") << "lbl_whitelist_heading" << 10 << true;
        QTest::newRow("blacklist heading") << "lbl_blacklist_heading" << 10 << true;
        QTest::newRow("toolbar button") << "btn_mode" << 9 << false;
    }

    void named_fonts()
    {
        QFETCH(QString, name);
        QFETCH(int, point_size);
        QFETCH(bool, bold);
        QWidget* control = widget(name);
        QVERIFY(control);
        // QFont::family() returns the family that was asked for, not the one the system found, so
        // this holds on a machine without Arial too.
        QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        QCOMPARE(control->font().pointSize(), point_size);
        QCOMPARE(control->font().bold(), bold);
    }

    // A column has two names: the heading the user reads and the identifier the code uses. They
    // differ where the heading is shortened, as in "N°" for "Occorrenze", so changing one does not
    // have to change the other.
    void entities_tree_columns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("stretches");
        QTest::addColumn<QString>("identifier");
        // Only the value column stretches; every column fits its heading with
        // a sort arrow.
        QTest::newRow("ID") << 0 << "ID" << false << "#0";
        QTest::newRow("Tipo") << 1 << "Tipo" << false << "Tipo";
        QTest::newRow("Valore") << 2 << "Valore" << true << "Valore";
        QTest::newRow("N°") << 3 << "N°" << false << "Occorrenze";
        QTest::newRow("Pagine") << 4 << "Pagine" << false << "Pagine";
        QTest::newRow("Anon.") << 5 << "Anon." << false << "Anonimizza";
        QTest::newRow("WL") << 6 << "WL" << false << "Whitelist";
        QTest::newRow("BL") << 7 << "BL" << false << "Blacklist";
    }

    void entities_tree_columns()
    {
        QFETCH(int, column);
        QFETCH(QString, heading);
        QFETCH(bool, stretches);
        QFETCH(QString, identifier);
        QTreeWidget* tree = window->entities_panel().tree();
        QCOMPARE(tree->objectName(), QStringLiteral("entities_tree"));
        QCOMPARE(tree->columnCount(), 8);
        QVERIFY(!tree->isHeaderHidden());
        QCOMPARE(tree->headerItem()->text(column), heading);
        // Both sides are booleans, so this demands stretching of the value column and forbids it
        // for the other seven.
        QCOMPARE(tree->header()->sectionResizeMode(column) == QHeaderView::Stretch, stretches);
        // Measured in the header's own font with the sort arrow appended, so a heading is not cut
        // off once its column is sorted. The comparison is strict, which leaves at least one pixel
        // to spare.
        QVERIFY(tree->header()->sectionSize(column) >
                QFontMetrics(tree->header()->font()).horizontalAdvance(heading + QStringLiteral(" ↓")));
        QVERIFY(tree->header()->sectionsClickable());
        // TREE_COLUMNS has to keep the order of the visible columns, because a column number is
        // used as the index into it.
        QCOMPARE(celanto::EntitiesTreePanel::TREE_COLUMNS.at(column), identifier);
    }

    // The order matters beyond looks: the screenshot rows below select tabs by these positions, 0
    // to 4, and would save a picture under the wrong name if two tabs were swapped.
    void five_tabs_in_order()
    {
        auto* notebook = widget<QTabWidget>(QStringLiteral("notebook"));
        QVERIFY(notebook);
        QStringList titles;
        for (int i = 0; i < notebook->count(); ++i)
            titles << notebook->tabText(i);
        QCOMPARE(titles, (QStringList{QStringLiteral("Riconoscimento Automatico"),
                                      QStringLiteral("Anonimizzazione Manuale"), QStringLiteral("Testo Estratto"),
                                      QStringLiteral("Whitelist"), QStringLiteral("Blacklist")}));
        QCOMPARE(notebook->currentIndex(), 0);
    }

    // The state of a window in which nothing has happened yet. It covers the window's own fields,
    // the page view and the entities panel, since a new document starts from these values.
    void fields_start_with_their_initial_values()
    {
        QCOMPARE(window->windowTitle(), celanto::TITLE_STRING);
        QVERIFY(window->dnd_available);
        QVERIFY(window->page_view().canvas()->acceptDrops());
        // Both preference files are expected in the user's data folder, so the paths are built
        // from the same function the program offers for it.
        QCOMPARE(window->pref_path, QDir(celanto::user_data_dir()).filePath(QStringLiteral("ui_prefs.ini")));
        QCOMPARE(window->anon_prefs_path,
                 QDir(celanto::user_data_dir()).filePath(QStringLiteral("anonymization_prefs.json")));
        QVERIFY(!window->pdf_path);
        QVERIFY(!window->pdf_document);
        QCOMPARE(window->page_view().current_page(), 0);
        QCOMPARE(window->total_pages, 0);
        QCOMPARE(window->page_view().drawing_mode(), celanto::DrawingMode::VIEW);
        QVERIFY(!window->current_pdf_name);
        // Zoom 1.0 is the printed size at the screen's logical resolution.
        QCOMPARE(window->page_view().render_dpi(), window->page_view().canvas()->logicalDpiX());
        // PDF lengths are in points of 1/72 inch, so the scale is pixels per point: a screen of 96
        // dots per inch gives 96 / 72, about 1.33.
        QCOMPARE(window->page_view().render_scale(), window->page_view().canvas()->logicalDpiX() / 72.0);
        QCOMPARE(window->page_view().ui_zoom(), 1.0);
        QVERIFY(!window->page_view().drag_start());
        QVERIFY(!window->page_view().current_rect());
        QVERIFY(window->page_view().manual_rectangles().undo_stack().empty());
        QCOMPARE(window->page_view().page_images().size(), 0);
        // The placeholder, drawn at the end of the layout, holds the open button.
        QVERIFY(window->page_view().empty_open_btn() && window->page_view().empty_open_btn_window());
        QVERIFY(!window->compact_ocr_storage);
        QVERIFY(window->show_summary_on_complete);
        QVERIFY(window->document.page_texts.empty());
        QVERIFY(window->document.found_entities.empty());
        QVERIFY(window->document.rectangles.empty());
        QVERIFY(window->entities_panel().filtered_entities().empty());
        QVERIFY(!window->entities_panel().sort_column());
        QVERIFY(!window->entities_panel().sort_reverse());
        // One icon for each step of the theme button: sun, moon and system.
        QCOMPARE(window->theme_icons.size(), size_t(3));
        // The seven keys named in the toolbar rows above. An added icon has to be counted here.
        QCOMPARE(window->icons.size(), size_t(7));
        // Without a document only opening can act.
        QVERIFY(!window->findChild<QToolButton*>("btn_save")->isHidden());
        // Saving is disabled, not hidden, so the toolbar keeps its shape while there is no
        // document.
        QVERIFY(!window->findChild<QToolButton*>("btn_save")->isEnabled());
        QVERIFY(window->findChild<QToolButton*>("btn_open")->isEnabled());
    }

    // On a first start the shipped whitelist is copied into the data folder,
    // and the window says so on standard output, once.
    void first_start_announces_the_copied_whitelist()
    {
        QTemporaryDir data;
        // Only the outer temporary folder exists at this point. The data folder is merely named,
        // so the first window has to cope with its absence as on a real first start.
        const QString folder = data.filePath(QStringLiteral("Celanto"));
        celanto::test::StdoutCapture capture;
        {
            // These fakes hide the members of the same name, so the two windows here share nothing
            // with the one made by init. The block ends their lives before the captured output is
            // read.
            FakePrompts prompts;
            FakeDesktop desktop;
            RERAduverozid first(prompts, desktop, Environment::from_process(folder));
            // The second window finds the whitelist the first one copied, so it must stay silent;
            // a message from it would make the list below two lines long.
            RERAduverozid second(prompts, desktop, Environment::from_process(folder));
        }
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("whitelist.dat")));
#ifdef Q_OS_UNIX
        // The test's own log shares standard output: keep the program's lines.
        const QStringList printed = QString::fromUtf8(capture.finish()).split(QLatin1Char('\n'));
        // Comparing the whole filtered list checks three things: the message appears, it appears
        // once, and no other information or warning line is printed.
        QCOMPARE(printed.filter(QRegularExpression(QStringLiteral("^\\[(INFO|WARN)\\] "))),
                 QStringList{QStringLiteral("[INFO] Copiata whitelist.dat in %1").arg(path)});
#endif
        // Reading the copy back shows that the file arrived with all its words, not just that the
        // message was printed.
        QCOMPARE(celanto::WhitelistManager(path).whitelist().size(), 1524);
    }

    void progress_bar_is_hidden_and_indeterminate()
    {
        QProgressBar* progress = window->findChild<QProgressBar*>("progress");
        QCOMPARE(progress->objectName(), QStringLiteral("progress"));
        QVERIFY(progress->isHidden());
        // Equal limits of 0 and 0 make a QProgressBar show a moving busy indicator instead of a
        // percentage. With a maximum above 0 it would show progress.
        QCOMPARE(progress->minimum(), 0);
        QCOMPARE(progress->maximum(), 0);
    }

    void canvas_is_grey_with_both_scroll_bars()
    {
        celanto::PageCanvas* canvas = window->page_view().canvas();
        // The placeholder, drawn at once, sets the light theme's canvas colour.
        QCOMPARE(canvas->backgroundBrush().color(), QColor(QStringLiteral("#d9d9d9")));
        // Scroll bars that are always on keep the viewport's size the same whether or not the page
        // fits, so zooming does not shift the layout.
        QCOMPARE(canvas->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(canvas->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // A scroll area's contents are drawn by its viewport, so the pointer over the page is the
        // viewport's, not the canvas's own.
        QCOMPARE(canvas->viewport()->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(canvas->scene());
    }

    // The file name follows the message after " | ". The last row fixes the edge case: with a
    // document open, an empty message still keeps the separator and gives " | a.pdf".
    void update_status_data()
    {
        QTest::addColumn<QString>("pdf_name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no document") << QString() << "Analisi completata"
                                     << "Analisi completata";
        QTest::newRow("document open") << "atto notarile.pdf"
                                       << "Analisi completata"
                                       << "Analisi completata | atto notarile.pdf";
        QTest::newRow("empty message") << "a.pdf"
                                       << ""
                                       << " | a.pdf";
    }

    void update_status()
    {
        QFETCH(QString, pdf_name);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // A null name stands for no document and leaves the field unset. An empty but non-null
        // name would be assigned, so the rows write QString() and not "".
        if (!pdf_name.isNull())
            window->current_pdf_name = pdf_name;
        window->update_status(message);
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(), expected);
    }

    void open_website_data()
    {
        QTest::addColumn<QString>("pdf_name");
        QTest::addColumn<QString>("status");
        QTest::newRow("no document") << QString() << "Apertura sito web Velisto...";
        QTest::newRow("document open") << "x.pdf"
                                       << "Apertura sito web Velisto... | x.pdf";
    }

    // The status goes through the same form as update_status: with x.pdf open the text ends in " |
    // x.pdf".
    void open_website()
    {
        QFETCH(QString, pdf_name);
        QFETCH(QString, status);
        if (!pdf_name.isNull())
            window->current_pdf_name = pdf_name;
        window->open_website();
        QCOMPARE(desktop->opened_urls, QStringList{window->environment().services.website_url});
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(), status);
    }

    // A failed attempt is recorded once, so there is no second try. The status reads the same as
    // after a success and no prompt appears, which leaves the user undisturbed.
    void open_website_ignores_a_browser_that_fails()
    {
        desktop->url_result = false;
        window->open_website();
        QCOMPARE(desktop->opened_urls.size(), 1);
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(), QStringLiteral("Apertura sito web Velisto..."));
        QVERIFY(prompts->calls.empty());
    }

    void open_manuale_opens_the_manual_and_leaves_the_status()
    {
        window->open_manuale();
        QCOMPARE(desktop->opened_urls, QStringList{window->environment().services.manual_url});
        // Just the end of the address is fixed here, so the host may change while the path to the
        // manual must not.
        QVERIFY(window->environment().services.manual_url.endsWith(QStringLiteral("/tools/Manuale_Celanto.pdf")));
        // Unlike the website, the manual leaves the status bar at its starting text.
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Pronto - Carica un documento PDF per iniziare"));
    }

    // The test above calls the method directly; this one goes through the button and so checks
    // that the two are connected.
    void manual_button_opens_the_manual()
    {
        QTest::mouseClick(widget<QToolButton>(QStringLiteral("btn_manual")), Qt::LeftButton);
        QCOMPARE(desktop->opened_urls, QStringList{window->environment().services.manual_url});
    }

    void logo_click_opens_the_website()
    {
        auto* logo = widget<celanto::ClickableLabel>(QStringLiteral("logo_label"));
        QVERIFY(logo);
        // The click area is the label's size, so this also fixes how much of the window's corner
        // reacts to the mouse.
        QCOMPARE(logo->size(), QSize(100, 38));
        QCOMPARE(logo->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(logo, Qt::LeftButton);
        QCOMPARE(desktop->opened_urls, QStringList{window->environment().services.website_url});
        QCOMPARE(window->findChild<QLabel*>("status_label")->text(), QStringLiteral("Apertura sito web Velisto..."));
    }

    // The about box, from its link and from F1, names the version and the
    // licence the program is released under.
    void about_box_names_version_and_licence()
    {
        QTest::mouseClick(widget<celanto::ClickableLabel>(QStringLiteral("about_label")), Qt::LeftButton);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Window shortcuts need an active window, which the offscreen
        // platform does not make by itself.
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(window->isActiveWindow());
        // The second way to the box. The click above has already left one recorded call, so the
        // two together must make exactly two.
        QTest::keyClick(window.get(), Qt::Key_F1);
        const auto shown = prompts->of_kind(FakePrompts::Kind::Information);
        QCOMPARE(shown.size(), size_t(2));
        // Both calls pass the same checks, so the link and the key cannot come to show different
        // boxes.
        for (const FakePrompts::Call& call : shown) {
            QCOMPARE(call.title, QStringLiteral("Informazioni su Celanto"));
            QVERIFY2(call.text.startsWith(celanto::VERSION_STRING), qPrintable(call.text));
            QVERIFY2(call.text.contains(QStringLiteral("AGPL-3.0-or-later")), qPrintable(call.text));
        }
    }

    void logo_falls_back_to_a_button_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("unreadable file") << QByteArray("not a picture");
    }

    // Gives create_logo a path it can't turn into a picture and expects a plain button with the
    // name as its text, which must still lead to the website.
    void logo_falls_back_to_a_button()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("velisto.png"));
        if (!content.isEmpty()) {
            // The file object ends with this block, which closes it and writes out its buffer
            // before create_logo reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The test owns this extra logo. It is deleted at the end of the function, while the
        // window still exists, and a QObject leaves its parent when it is deleted, so the window
        // does not delete it again.
        std::unique_ptr<QWidget> logo(window->create_logo(path));
        auto* button = qobject_cast<QPushButton*>(logo.get());
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("logo_button"));
        QCOMPARE(button->text(), QStringLiteral("Velisto"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(desktop->opened_urls, QStringList{window->environment().services.website_url});
    }

    void update_label_opens_a_download_address_when_given_one()
    {
        const QString address = QStringLiteral("https://updates.example/app/download");
        // With an address the label turns into a download link: the click opens exactly that
        // address.
        window->_set_update_label(QStringLiteral("Aggiornamento disponibile: 2.0"), address);
        QCOMPARE(window->findChild<celanto::ClickableLabel*>("update_label")->text(),
                 QStringLiteral("Aggiornamento disponibile: 2.0"));
        QTest::mouseClick(window->findChild<celanto::ClickableLabel*>("update_label"), Qt::LeftButton);
        QCOMPARE(desktop->opened_urls, QStringList{address});

        // Without the second argument the label must forget the earlier address. The count staying
        // at 1 after another click shows that the old link is gone.
        window->_set_update_label(QStringLiteral("Verifica aggiornamenti"));
        QTest::mouseClick(window->findChild<celanto::ClickableLabel*>("update_label"), Qt::LeftButton);
        QCOMPARE(desktop->opened_urls.size(), 1);
        // Changing the label twice must not leave an old one behind under the same name.
        QCOMPARE(window->findChildren<celanto::ClickableLabel*>(QStringLiteral("update_label")).size(), 1);
    }

    // Starts at the system theme and clicks three times, through light and dark and back to the
    // start, so the whole cycle is walked once.
    void theme_toggle_cycles_light_dark_system()
    {
        const struct {
            const char* tooltip;
            const char* icon;
            const char* choice;
        } expected[] = {
            {"Tema: Chiaro", "sun", "light"}, {"Tema: Scuro", "moon", "dark"}, {"Tema: Sistema", "system", "system"}};
        QToolButton* toggle = window->findChild<QToolButton*>("theme_toggle_btn");
        QCOMPARE(tooltip_of(toggle), QStringLiteral("Tema: Sistema"));
        for (const auto& step : expected) {
            QTest::mouseClick(toggle, Qt::LeftButton);
            // The choice, the tooltip and the icon all have to move on the same click; a step that
            // updates two of them would show the user a theme that is not in use.
            QCOMPARE(window->theme().ui_theme_style(), QString::fromLatin1(step.choice));
            QCOMPARE(tooltip_of(toggle), QString::fromLatin1(step.tooltip));
            QVERIFY(toggle->text().isEmpty());
            // Both pictures are brought to one pixel format first, since QImage treats images of
            // different formats as unequal even when they look the same.
            const QImage shown = toggle->icon().pixmap(14, 14).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage drawn =
                window->theme_icons.at(QString::fromLatin1(step.icon)).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown, drawn);
        }
        // The last click chose the system theme, so the colours set for dark must be gone and the
        // style's own palette back.
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 QApplication::style()->standardPalette().color(QPalette::Window));
    }

    // Checks the stretch factors and then their effect: when the window grows, the page side has
    // to take three quarters of the gain.
    void three_to_one_split()
    {
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSplitter* paned = window->findChild<QSplitter*>("paned");
        QCOMPARE(paned->widget(0)->sizePolicy().horizontalStretch(), 3);
        QCOMPARE(paned->widget(1)->sizePolicy().horizontalStretch(), 1);
        const QList<int> before = paned->sizes();
        window->resize(1600, 800);
        // The splitter gets its new sizes while events are handled, so the test waits for a change
        // instead of reading them straight after the resize.
        QTRY_VERIFY(paned->sizes().at(0) != before.at(0));
        const int left_growth = paned->sizes().at(0) - before.at(0);
        const int right_growth = paned->sizes().at(1) - before.at(1);
        // Of 400 extra pixels, 300 should go left and 100 right, which gives a difference of 0.
        // One pixel moved across, 299 and 101, already gives 299 - 303 = -4, so the limit of 4
        // allows for that rounding and no more.
        QVERIFY2(std::abs(left_growth - 3 * right_growth) <= 4,
                 qPrintable(QStringLiteral("left +%1, right +%2").arg(left_growth).arg(right_growth)));
    }

    // Checks the order and the edges of the main parts, not exact positions, so that small changes
    // in spacing or font do not break it.
    void layout_reads_as_designed()
    {
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Each control's position is relative to its own parent. Mapping it to the window gives
        // rectangles that can be compared across different parents.
        const auto rect_of = [this](const QString& name) {
            QWidget* w = widget(name);
            return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        };
        const QRect logo = rect_of(QStringLiteral("logo_label"));
        const QRect mode = rect_of(QStringLiteral("mode_label"));
        const QRect open = rect_of(QStringLiteral("btn_open"));
        const QRect canvas = rect_of(QStringLiteral("canvas"));
        const QRect notebook = rect_of(QStringLiteral("notebook"));
        const QRect status = rect_of(QStringLiteral("status_label"));
        const QRect update = rect_of(QStringLiteral("update_label"));
        const QRect toggle = rect_of(QStringLiteral("theme_toggle_btn"));
        const QRect page = rect_of(QStringLiteral("page_label"));

        // Top bar: toolbar from the left, mode label at its right end, logo at the top right.
        QVERIFY(open.left() < 20);
        QVERIFY(mode.right() < logo.left());
        // QRect::right() is the last pixel inside the rectangle, so with a width of 1200 the logo
        // must reach at least pixel 1188, which leaves 11 free pixels or fewer beside it.
        QVERIFY(window->width() - logo.right() <= 12);
        QVERIFY(logo.top() < 20);
        // The page on the left above, the tabs on the right, both under the top bar.
        QVERIFY(page.bottom() < canvas.top());
        QVERIFY(canvas.right() < notebook.left());
        QVERIFY(canvas.top() > logo.bottom());
        // Slightly stricter than the logo's check: at a width of 1200 the tabs must reach at least
        // pixel 1189.
        QVERIFY(notebook.right() > window->width() - 12);
        // Status bar along the bottom: message, update link, theme toggle at the right edge.
        QVERIFY(status.top() > canvas.bottom());
        QVERIFY(status.left() < 20);
        QVERIFY(status.right() < update.left());
        QVERIFY(update.right() < toggle.left());
        QVERIFY(window->width() - toggle.right() <= 12);
    }

    void screenshot_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("file_name");
        QTest::newRow("whole window") << 0 << "main_window.png";
        QTest::newRow("manual tab") << 1 << "main_window_tab_manual.png";
        QTest::newRow("text tab") << 2 << "main_window_tab_text.png";
        QTest::newRow("whitelist tab") << 3 << "main_window_tab_whitelist.png";
        QTest::newRow("blacklist tab") << 4 << "main_window_tab_blacklist.png";
    }

    // Saves a picture of the window for each tab to be looked at, and checks two spots in it, so
    // that a blank or half-drawn window fails without anyone opening the file.
    void screenshot()
    {
        QFETCH(int, tab);
        QFETCH(QString, file_name);
        window->resize(1200, 800);
        window->findChild<QTabWidget*>("notebook")->setCurrentIndex(tab);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QImage shot = window->grab().toImage();
        const QString path = QDir(celanto::test::output_dir()).filePath(file_name);
        // The image format follows from the .png ending of the file name, so a row's name has to
        // keep a suffix Qt can write.
        QVERIFY(shot.save(path));
        QVERIFY(QFileInfo(path).size() > 0);

        // The middle of the canvas is the placeholder's panel.
        QWidget* viewport = window->page_view().canvas()->viewport();
        // The sampled point lies 100 pixels below the centre, so the panel must extend at least
        // that far down. It is mapped to the window because the picture covers the whole window.
        const QPoint centre = viewport->mapTo(window.get(), viewport->rect().center() + QPoint(0, 100));
        // The picture is in device pixels while widget positions are not: at a ratio of 2 the
        // point (400, 300) is found at (800, 600).
        QCOMPARE(shot.pixelColor(centre * shot.devicePixelRatio()).rgb(), QColor(QStringLiteral("#f5f5f5")).rgb());
        // The logo draws something that is not the window's background.
        QWidget* logo = widget(QStringLiteral("logo_label"));
        const QRect logo_area(logo->mapTo(window.get(), QPoint(0, 0)), logo->size());
        const QRgb background = window->palette().color(QPalette::Window).rgb();
        int coloured = 0;
        // Counts the pixels that differ from the background, each comparison adding 0 or 1.
        // QRect::bottom() and right() lie inside the rectangle, hence the <= in both loops.
        for (int y = logo_area.top(); y <= logo_area.bottom(); ++y) {
            for (int x = logo_area.left(); x <= logo_area.right(); ++x)
                coloured += shot.pixel(x, y) != background;
        }
        // More than a tenth must differ: the logo's 100 by 38 pixels make 3800, so at least 381
        // are needed. A few stray pixels or a thin border would not be enough.
        QVERIFY(coloured > logo_area.width() * logo_area.height() / 10);
    }
};

int main(int argc, char** argv)
{
    // Comes before QApplication because Qt chooses its platform plugin in that constructor, and
    // settings made later would have no effect on it.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"

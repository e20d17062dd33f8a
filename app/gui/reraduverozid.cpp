/*
 * Builds the main window of a desktop program that detects entities in PDF documents and saves
 * anonymised copies, and wires its parts together. The constructor loads the detection data first,
 * then makes the theme, geometry, recent-documents and update helpers, then the widgets, then the
 * keys; each stage uses objects made by the earlier ones. Helpers and panels reach the window
 * through small hook functions that look up the open document, page count and file name when
 * called, so nothing has to be pushed to them when a document changes. Toolbar buttons and
 * shortcuts lead to the same commands, and refresh_commands decides which of four buttons are
 * enabled. On destruction the analysis session and the central widget go before the state they
 * refer to.
 */
#include "app/gui/reraduverozid.h"

#include "base/error.h"

#include "app/gui/app_exit.h"
#include "app/gui/clickable_label.h"
#include "widgets/desktop.h"
#include "widgets/prompts.h"
#include "app/gui/proportional_splitter.h"
#include "app/gui/recent_documents.h"
#include "app/gui/theme_controller.h"
#include "app/gui/update_notifier.h"
#include "widgets/widget_builders.h"
#include "app/gui/window_geometry.h"
#include "detection/gui/options_dialog.h"
#include "detection/gui/word_list_tab.h"
#include "document/gui/analysis_session.h"
#include "document/gui/page_view_panel.h"
#include "review/gui/entities_tree_panel.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace celanto {

namespace {

const QString LOGO_FILE = QStringLiteral("velisto.png");
// Exact size in pixels of the logo in the top bar; create_logo both scales the picture and fixes
// the label to it.
const QSize LOGO_SIZE(100, 38);
// The wait counts from setup_ui, so the window can be shown before the first update check starts.
constexpr int SILENT_UPDATE_CHECK_DELAY_MS = 300;

// Points a list tab at its manager, which lives as long as the window.
template <typename Manager>
void bind_manager(WordListBinding& binding, Manager& manager, const QSet<QString>& (Manager::*entries)() const)
{
    // The accessor is a member pointer because the two list managers name it differently, while
    // the calls below are spelled the same in both. The explicit return type keeps the result a
    // reference to the manager's own set; a deduced one would copy the set on each call.
    binding.entries = [&manager, entries]() -> const QSet<QString>& { return (manager.*entries)(); };
    binding.filepath = [&manager] { return manager.filepath(); };
    binding.add_word = [&manager](const QString& word) { manager.add_word(word); };
    binding.remove_word = [&manager](const QString& word) { manager.remove_word(word); };
    binding.reload = [&manager] { manager.reload(); };
    binding.save_error = [&manager] { return manager.save_error(); };
    binding.load_error = [&manager] { return manager.load_error(); };
}

}  // namespace

namespace {

// The fallback when the window is given no AppExit. It is made on the first call and, being
// static, outlives any window that holds a reference to it.
AppExit& default_app_exit()
{
    static QtAppExit leave_event_loop;
    return leave_event_loop;
}

}  // namespace

// The initialisers follow the order of the members in the header: detection_ is built from
// environment_, the window's own copy, so environment_ has to stay declared before it. The body is
// just as dependent on order: setup_ui uses theme_, recent_ and updates_, and install_shortcuts
// uses the widgets setup_ui made.
RERAduverozid::RERAduverozid(Prompts& prompts, Desktop& desktop, const Environment& environment, AppExit* app_exit,
                             QWidget* parent)
    : QMainWindow(parent)
    , prompts_(prompts)
    , desktop_(desktop)
    , app_exit_(app_exit ? *app_exit : default_app_exit())
    , environment_(environment)
    // whitelist.dat seeded from the shipped default, then the whitelist,
    // blacklist and names dictionary managers, the pattern catalogue and the
    // detection options.
    , detection_(environment_)
{
    // The window itself is the root; Qt always offers file drops.
    setObjectName(QStringLiteral("root"));
    dnd_available = true;
    // pref_path is still empty when it is handed over here; it gets its value a few lines below,
    // before setup_ui loads the saved theme. The callback redraws whatever the canvas holds, the
    // page or the placeholder shown without a document.
    theme_ = new ThemeController(*this, environment_, pref_path, theme_icons, [this] {
        if (pdf_document)
            display_page();
        else
            _show_empty_canvas_placeholder();
    });
    // Fonts before any widget exists.
    configure_platform_ui();
    setWindowTitle(TITLE_STRING);
    // Has to be set before the geometry and recent-documents helpers are made and before
    // load_window_prefs runs, as they all work from this path.
    pref_path = environment_.data_file(QStringLiteral("ui_prefs.ini"));
    set_window_icon();
    // The saved size, place and full screen; the keys for full screen.
    geometry_ = new WindowGeometry(*this, pref_path);
    load_window_prefs();
    bind_fullscreen_keys();
    // The word lists are loaded by now; a whitelist.dat just created is
    // announced on standard output.
    if (const QString& notice = detection_.whitelist_seeding().notice; !notice.isEmpty()) {
        // fputs adds no line end of its own, hence the appended one.
        std::fputs(qUtf8Printable(notice + QLatin1Char('\n')), stdout);
        // Output that goes to a pipe or a file is buffered in blocks, so without the flush the
        // notice could stay unseen until the program ends.
        std::fflush(stdout);
    }
    // The detection options are loaded by now.
    anon_prefs_path = anonymization_options().filepath();
    RecentDocumentsHooks recent_hooks;
    recent_hooks.document_open = [this] { return pdf_document != nullptr; };
    // Without an open document the name is an empty string, not a missing value.
    recent_hooks.document_name = [this] { return current_pdf_name.value_or(QString()); };
    recent_hooks.open_document = [this](const QString& path) { load_pdf_from_path(path); };
    recent_hooks.save_review = [this] { generate_anonymized_pdf(); };
    // Made before setup_ui because build_toolbar asks it for the menu of the open button.
    recent_ = new RecentDocuments(*this, pref_path, document, prompts_, std::move(recent_hooks));
    // Made before setup_ui because build_status_bar asks it for the update link.
    updates_ = new UpdateNotifier(*this, prompts_, desktop_, app_exit_, environment_);
    setup_ui();
    // Comes last because the page keys are attached to page_view_, which is null until setup_ui
    // has run.
    install_shortcuts();
}

void RERAduverozid::install_shortcuts()
{
    // The shortcut is a child of its scope, so the page keys are deleted together with the page
    // view. The action is copied into the connection, which also ends when the window goes.
    const auto add = [this](const QKeySequence& keys, QWidget* scope, const std::function<void()>& action) {
        auto* shortcut = new QShortcut(keys, scope);
        // Page keys act where the page is, so that the tree and the text
        // fields keep theirs; the others act anywhere in the window.
        shortcut->setContext(scope == this ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(QKeySequence::Open, this, [this] { load_pdf(); });
    add(QKeySequence::Save, this, [this] { generate_anonymized_pdf(); });
    // A shortcut does not know about the button, so it checks the button's state itself. That way
    // the key obeys the same rule refresh_commands applies to the mouse.
    add(QKeySequence::Undo, this, [this] {
        if (btn_undo_->isEnabled())
            undo_last_action();
    });
    add(QKeySequence(Qt::Key_F5), this, [this] { run_ocr_analysis(); });
    add(QKeySequence(Qt::Key_F1), this, [this] { show_about(); });
    add(QKeySequence::Find, this, [this] {
        // The tab comes to the front first, so that the field is visible when it receives the
        // focus.
        notebook_->setCurrentWidget(entities_panel_);
        // The field belongs to the panel and is found by its object name; renaming it there would
        // leave this key only switching tabs.
        if (auto* search = entities_panel_->findChild<QLineEdit*>(QStringLiteral("search_var"))) {
            search->setFocus(Qt::ShortcutFocusReason);
            // With the old term selected, typing replaces it.
            search->selectAll();
        }
    });
    add(QKeySequence::ZoomIn, this, [this] { page_view_->zoom_in(); });
    // On keyboards where plus is Shift and the equals key, this lets Ctrl with that key zoom in
    // without Shift.
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), this, [this] { page_view_->zoom_in(); });
    add(QKeySequence::ZoomOut, this, [this] { page_view_->zoom_out(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { page_view_->zoom_reset(); });
    add(QKeySequence(Qt::Key_PageDown), page_view_, [this] { page_view_->next_page(); });
    add(QKeySequence(Qt::Key_PageUp), page_view_, [this] { page_view_->prev_page(); });
    add(QKeySequence(Qt::Key_Home), page_view_, [this] { page_view_->go_to_page(0); });
    // Pages count from 0, so with 12 pages this goes to page 11. The check keeps an empty window
    // from asking for page -1.
    add(QKeySequence(Qt::Key_End), page_view_, [this] {
        if (total_pages > 0)
            page_view_->go_to_page(total_pages - 1);
    });
}

RERAduverozid::~RERAduverozid()
{
    // The helpers are children, which Qt would delete after the members they
    // refer to: a run's workers read pdf_document, and the panels read the
    // document state. Both go first.
    delete analysis_;
    // takeCentralWidget detaches main_area and hands its ownership to the caller, so this one
    // delete also removes the splitter, the page view, the tabs and the progress bar.
    delete takeCentralWidget();
}

bool RERAduverozid::is_macos() const
{
    return environment_.is_macos();
}

QSize RERAduverozid::toolbar_icon_size() const
{
    return is_macos() ? QSize(12, 12) : QSize(15, 15);
}

void RERAduverozid::set_window_icon()
{
    // macOS and the other platforms differ in three ways here: the file format, whether a missing
    // file is reported, and whether the icon is set for the application or for this window.
    const bool mac = is_macos();
    const QString path = environment_.resource(QStringLiteral("assets"), QStringLiteral("icons"),
                                               mac ? QStringLiteral("celanto.icns") : QStringLiteral("celanto.ico"));
    // On macOS a missing file is passed over in silence. Elsewhere the reader below fails on it
    // and the failure is logged; a file that exists but cannot be decoded is logged on both.
    if (mac && !QFileInfo::exists(path))
        return;
    // Read through QImageReader, not straight into a QIcon, because the reader can give the reason
    // for a failure.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << QStringLiteral("Icona finestra non impostata: %1 (%2)")
                                    .arg(reader.errorString(), QDir::toNativeSeparators(path));
        return;
    }
    const QIcon icon(QPixmap::fromImage(image));
    if (mac)
        QApplication::setWindowIcon(icon);  // also every later top-level window
    else
        setWindowIcon(icon);
}

// ---------------------------------------------------------------------------
// Layout

void RERAduverozid::setup_ui()
{
    // The saved choice is loaded first, because the next line reads it back as the current theme.
    // The choice may be "system", so it is resolved to an effective theme before it is set.
    _load_saved_theme();
    _safe_set_theme(_resolve_theme_for_ttk(_get_current_theme()));

    auto* main_area = new QWidget(this);
    main_area->setObjectName(QStringLiteral("main_area"));
    auto* main_layout = new QVBoxLayout(main_area);
    main_layout->setContentsMargins(5, 5, 5, 0);
    main_layout->setSpacing(5);
    // The toolbar buttons are made here, ahead of the page view, because refresh_commands sets
    // them and is connected to the page view's signal below.
    main_layout->addWidget(build_top_bar());

    paned_ = new ProportionalSplitter(Qt::Horizontal, main_area);
    paned_->setObjectName(QStringLiteral("paned"));
    paned_->setChildrenCollapsible(false);
    PageViewHooks view_hooks;
    // Returns a borrowed pointer, null while no document is open; the window keeps the ownership.
    view_hooks.open_document = [this] { return pdf_document.get(); };
    view_hooks.total_pages = [this] { return total_pages; };
    view_hooks.open_file = [this] { load_pdf(); };
    view_hooks.files_dropped = [this](const QStringList& paths) { _handle_pdf_drop(paths); };
    view_hooks.update_status = [this](const QString& message) { update_status(message); };
    page_view_ = new PageViewPanel(document, prompts_, std::move(view_hooks), dnd_available);
    // Undo and clear depend on the drawn rectangles, so their buttons are brought up to date at
    // each change.
    connect(page_view_, &PageViewPanel::rectangles_changed, this, &RERAduverozid::refresh_commands);
    paned_->addWidget(page_view_);
    // Must follow the creation of page_view_, which supplies the manual tab that build_right_panel
    // adds.
    paned_->addWidget(build_right_panel());
    // Any change of width goes 3 parts to the page and 1 part to the tabs.
    paned_->setStretchFactor(0, 3);
    paned_->setStretchFactor(1, 1);
    main_layout->addWidget(paned_, 1);

    progress_ = new QProgressBar(main_area);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 0);  // indeterminate
    progress_->setTextVisible(false);
    main_layout->addWidget(progress_);
    progress_->hide();

    AnalysisSessionHooks analysis_hooks;
    analysis_hooks.background_work = [this] { return detection_work(); };
    // Runs the steps that follow an analysis and returns the figures of what was found to the
    // session. Both steps work on the window's state and widgets, unlike background_work, which
    // hands out a job for the session's thread.
    analysis_hooks.after_analysis = [this] {
        _update_text_tab_from_page_texts();
        const DetectionSummary found = _post_analysis_update();
        // What was found is what the user looks at next.
        notebook_->setCurrentWidget(entities_panel_);
        return found;
    };
    analysis_hooks.update_status = [this](const QString& message) { update_status(message); };
    analysis_hooks.show_summary = [this] { return show_summary_on_complete; };
    analysis_hooks.review_rows = [this] { return int(entities_panel_->rows().size()); };
    // Analysing and saving are disabled during a run, so the end of a run has to enable them
    // again.
    analysis_hooks.run_ended = [this] { refresh_commands(); };
    analysis_ = new AnalysisSession(this, prompts_, std::move(analysis_hooks));

    // The window takes ownership of main_area here; the destructor later takes it back to choose
    // when it is deleted.
    setCentralWidget(main_area);
    build_status_bar();
    configure_app_styles();

    // Naming the window as the context drops the pending call if the window is destroyed before
    // the timer fires. The true marks a check the user did not ask for.
    QTimer::singleShot(SILENT_UPDATE_CHECK_DELAY_MS, this, [this] { check_updates(true); });
    _show_empty_canvas_placeholder();
    // Gives the buttons their first state; with no document open, analysing and saving start
    // disabled.
    refresh_commands();
}

QWidget* RERAduverozid::build_top_bar()
{
    auto* top_bar = new QWidget;
    top_bar->setObjectName(QStringLiteral("top_bar"));
    auto* layout = new QHBoxLayout(top_bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The toolbar takes all the spare width, which keeps the logo at the right edge at its own
    // size.
    layout->addWidget(build_toolbar(), 1);
    layout->addWidget(create_logo(environment_.resource(QStringLiteral("assets"), QStringLiteral("img"), LOGO_FILE)), 0,
                      Qt::AlignVCenter);
    return top_bar;
}

QWidget* RERAduverozid::build_toolbar()
{
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("toolbar"));
    auto* layout = new QHBoxLayout(toolbar);
    const int gap = is_macos() ? 2 : 3;
    // Every button and separator keeps the gap on both sides.
    layout->setContentsMargins(gap, 0, 10, 0);
    // Two neighbours each contribute one gap, which makes 4 px between buttons on macOS and 6 px
    // elsewhere.
    layout->setSpacing(2 * gap);

    const QSize icon_size = toolbar_icon_size();
    static const char* const icon_names[] = {"open", "search", "swap", "undo", "trash", "save", "shield"};
    // The map is filled before any button is made, because make_button takes its pixmaps from it.
    // A new toolbar icon must be added to this list too, or its button stays without a picture.
    for (const char* name : icon_names) {
        const QString key = QString::fromLatin1(name);
        icons[key] = _load_icon(key + QStringLiteral(".png"), icon_size);
    }

    // Appends the button to the layout at once, so the order of the calls below is the order on
    // screen. An empty text gives an icon-only button.
    auto make_button = [&](const QString& name, const QString& icon, const QString& text) {
        auto* button = new QToolButton(toolbar);
        button->setObjectName(name);
        ThemeController::set_named_style(button, ThemeController::TOOLBAR_STYLE);
        button->setText(text);
        button->setIconSize(icon_size);
        // A missing picture leaves the button without an icon but still working; its tooltip or
        // text then has to identify it.
        if (!icon.isEmpty() && !icons[icon].isNull())
            button->setIcon(QIcon(icons[icon]));
        button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        layout->addWidget(button);
        return button;
    };

    QToolButton* btn_open = make_button(QStringLiteral("btn_open"), QStringLiteral("open"), QString());
    create_tooltip(btn_open, QStringLiteral("Carica PDF (Ctrl+O)"));
    connect(btn_open, &QToolButton::clicked, this, &RERAduverozid::load_pdf);
    // The arrow beside it lists the documents opened last.
    btn_open->setMenu(recent_->create_recent_menu(btn_open));
    // In this mode the two halves act separately: a press on the button opens the file dialog
    // command, a press on the arrow opens the menu.
    btn_open->setPopupMode(QToolButton::MenuButtonPopup);

    analyze_button_ = make_button(QStringLiteral("analyze_button"), QStringLiteral("search"), QString());
    create_tooltip(analyze_button_, QStringLiteral("Analizza (F5)"));
    connect(analyze_button_, &QToolButton::clicked, this, &RERAduverozid::run_ocr_analysis);

    btn_undo_ = make_button(QStringLiteral("btn_undo"), QStringLiteral("undo"), QString());
    create_tooltip(btn_undo_, QStringLiteral("Annulla (Ctrl+Z)"));
    connect(btn_undo_, &QToolButton::clicked, this, &RERAduverozid::undo_last_action);

    btn_clear_ = make_button(QStringLiteral("btn_clear"), QStringLiteral("trash"), QString());
    create_tooltip(btn_clear_, QStringLiteral("Cancella Tutto"));
    connect(btn_clear_, &QToolButton::clicked, this, &RERAduverozid::clear_all_rectangles);

    // Enabled with a document; whether anything is selected is decided on press.
    btn_save_ = make_button(QStringLiteral("btn_save"), QStringLiteral("save"), QString());
    create_tooltip(btn_save_, QStringLiteral("Salva PDF Anonimizzato (Ctrl+S)"));
    connect(btn_save_, &QToolButton::clicked, this, &RERAduverozid::generate_anonymized_pdf);

    layout->addWidget(vertical_separator(toolbar, QStringLiteral("toolbar_separator_1")));

    QToolButton* btn_mode =
        make_button(QStringLiteral("btn_mode"), QStringLiteral("swap"), QStringLiteral(" Cambia modalità"));
    connect(btn_mode, &QToolButton::clicked, this, &RERAduverozid::toggle_drawing_mode);

    layout->addWidget(vertical_separator(toolbar, QStringLiteral("toolbar_separator_2")));

    QToolButton* btn_wl = make_button(QStringLiteral("btn_wl"), QStringLiteral("shield"), QStringLiteral(" Whitelist"));
    connect(btn_wl, &QToolButton::clicked, this, &RERAduverozid::manage_whitelist);
    QToolButton* btn_bl = make_button(QStringLiteral("btn_bl"), QStringLiteral("shield"), QStringLiteral(" Blacklist"));
    connect(btn_bl, &QToolButton::clicked, this, &RERAduverozid::manage_blacklist);

    layout->addWidget(vertical_separator(toolbar, QStringLiteral("toolbar_separator_3")));

    QToolButton* btn_options = make_button(QStringLiteral("btn_options"), QString(), QStringLiteral(" Opzioni"));
    // make_button chose text beside an icon because a text was given; these two buttons have no
    // icon, so the style is replaced.
    btn_options->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(btn_options, &QToolButton::clicked, this, &RERAduverozid::open_options_dialog);
    QToolButton* btn_manual = make_button(QStringLiteral("btn_manual"), QString(), QStringLiteral(" Manuale"));
    btn_manual->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(btn_manual, &QToolButton::clicked, this, &RERAduverozid::open_manuale);

    // The stretch takes the free space and so pushes the mode label to the right end of the
    // toolbar.
    layout->addStretch(1);
    mode_label_ = label(toolbar, QStringLiteral("mode_label"), QStringLiteral("Modalità: Cerca e anonimizza"));
    ThemeController::set_named_style(mode_label_, ThemeController::TITLE_STYLE);
    layout->addWidget(mode_label_);
    return toolbar;
}

// A missing file and an unreadable one are reported with different messages, but both leave the
// image null and lead to the text button. The returned widget has no parent; build_top_bar's
// layout adopts it, and any other caller has to place or delete it.
QWidget* RERAduverozid::create_logo(const QString& logo_path)
{
    QImage image;
    if (!QFileInfo::exists(logo_path)) {
        std::printf("Avviso: Immagine '%s' non trovata in %s\n", qUtf8Printable(LOGO_FILE), qUtf8Printable(logo_path));
        std::fflush(stdout);
    } else {
        QImageReader reader(logo_path);
        image = reader.read();
        if (image.isNull()) {
            std::printf("Errore nel caricamento dell'immagine: %s\n", qUtf8Printable(reader.errorString()));
            std::fflush(stdout);
        }
    }

    if (image.isNull()) {
        auto* button = new QPushButton(QStringLiteral("Velisto"));
        button->setObjectName(QStringLiteral("logo_button"));
        button->setFixedWidth(width_in_chars(button, 15));
        connect(button, &QPushButton::clicked, this, &RERAduverozid::open_website);
        return button;
    }

    auto* logo = new ClickableLabel;
    logo->setObjectName(QStringLiteral("logo_label"));
    // The aspect ratio is ignored, so the picture fills the label exactly: one of 200 by 200 would
    // be squeezed to 100 by 38.
    logo->setPixmap(QPixmap::fromImage(image.scaled(LOGO_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    logo->setFixedSize(LOGO_SIZE);
    logo->setCursor(Qt::PointingHandCursor);
    connect(logo, &ClickableLabel::clicked, this, &RERAduverozid::open_website);
    // Only the host name is shown, without the scheme or the path.
    create_tooltip(logo, QStringLiteral("Clicca per visitare ") + QUrl(environment_.services.website_url).host());
    return logo;
}

QWidget* RERAduverozid::build_right_panel()
{
    notebook_ = new QTabWidget;
    notebook_->setObjectName(QStringLiteral("notebook"));
    // All five tabs stay in view; the panel is never narrower than their titles.
    notebook_->setUsesScrollButtons(false);

    EntitiesTreeHooks tree_hooks;
    tree_hooks.display_page = [this] { display_page(); };
    // Answers with the page the view reports after the move, not with the page asked for, so the
    // tree learns where the view really is.
    tree_hooks.show_page = [this](int page) {
        page_view_->go_to_page(page);
        return page_view_->current_page();
    };
    tree_hooks.show_status = [this](const QString& message) { update_status(message); };
    tree_hooks.dark_theme = [this] { return theme_->dark(); };
    tree_hooks.open_document = [this] { return pdf_document.get(); };
    tree_hooks.whitelist_changed = [this] { update_whitelist_display(); };
    tree_hooks.blacklist_changed = [this] { update_blacklist_display(); };
    // The panel refers to the document state and to both list managers, which are members of the
    // window; this is why the destructor deletes the tabs before the members go.
    entities_panel_ =
        new EntitiesTreePanel(document, whitelist_manager(), blacklist_manager(), prompts_, std::move(tree_hooks));
    notebook_->addTab(entities_panel_, QStringLiteral("Riconoscimento Automatico"));
    // The page view makes this tab, but adding it puts it under the notebook, outside the page
    // view's own widget tree.
    notebook_->addTab(page_view_->manual_tab(), QStringLiteral("Anonimizzazione Manuale"));
    notebook_->addTab(build_text_tab(), QStringLiteral("Testo Estratto"));

    WordListBinding whitelist;
    whitelist.name = QStringLiteral("whitelist");
    whitelist.title = QStringLiteral("Whitelist");
    whitelist.heading = QStringLiteral("Parole escluse dall'anonimizzazione:");
    whitelist.add_prompt = QStringLiteral("Inserisci la parola da aggiungere:");
    whitelist.unread_note = QStringLiteral("la lista minima");
    // The functions have to be bound before the binding is moved into the tab. They refer to the
    // manager directly, so the tab works on the same list detection_ holds.
    bind_manager(whitelist, whitelist_manager(), &WhitelistManager::whitelist);
    whitelist_tab_ = new WordListTab(std::move(whitelist), prompts_, desktop_,
                                     [this](const QString& message) { update_status(message); });
    notebook_->addTab(whitelist_tab_, QStringLiteral("Whitelist"));

    WordListBinding blacklist;
    blacklist.name = QStringLiteral("blacklist");
    blacklist.title = QStringLiteral("Blacklist");
    blacklist.heading = QStringLiteral("Parole SEMPRE anonimizzate (prevalenza su whitelist):");
    blacklist.add_prompt = QStringLiteral("Inserisci la parola da aggiungere (sarà SEMPRE anonimizzata):");
    // The whitelist binding leaves this field at its default.
    blacklist.window_note = QStringLiteral("Le parole in blacklist verranno SEMPRE anonimizzate.");
    blacklist.unread_note = QStringLiteral("una lista vuota");
    bind_manager(blacklist, blacklist_manager(), &BlacklistManager::blacklist);
    blacklist_tab_ = new WordListTab(std::move(blacklist), prompts_, desktop_,
                                     [this](const QString& message) { update_status(message); });
    notebook_->addTab(blacklist_tab_, QStringLiteral("Blacklist"));
    return notebook_;
}

// Builds the search row and the read-only text below it. The text itself is filled in later, after
// an analysis, by _update_text_tab_from_page_texts.
QWidget* RERAduverozid::build_text_tab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab_text"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    const SearchRow search =
        add_search_row(layout, tab, QStringLiteral("text_search_var"), QStringLiteral("btn_clear_text_search"));
    text_search_var_ = search.field;
    // textEdited is sent for the user's typing but not for setText, so a change made by the
    // program does not start a search through this connection.
    connect(text_search_var_, &QLineEdit::textEdited, this, &RERAduverozid::on_text_search_changed);
    connect(search.clear, &QPushButton::clicked, this, &RERAduverozid::clear_text_search);

    text_display_ = new QPlainTextEdit(tab);
    text_display_->setObjectName(QStringLiteral("text_display"));
    text_display_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines break only between words; a single word wider than the view is not split.
    text_display_->setWordWrapMode(QTextOption::WordWrap);
    // Shown for reading and searching; edits would change nothing anywhere.
    text_display_->setReadOnly(true);
    layout->addWidget(text_display_, 1);
    return tab;
}

void RERAduverozid::build_status_bar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("status_bar"));
    bar->setSizeGripEnabled(false);

    status_label_ =
        label(bar, QStringLiteral("status_label"), QStringLiteral("Pronto - Carica un documento PDF per iniziare"));
    status_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label takes the spare width. It is a plain label that update_status writes to, so a
    // message stays until the next one replaces it.
    bar->addWidget(status_label_, 1);

    auto* right = new QWidget(bar);
    right->setObjectName(QStringLiteral("status_right"));
    auto* layout = new QHBoxLayout(right);
    // 10 px on either side of the two links, 8 px left and 6 px right of the
    // theme toggle.
    layout->setContentsMargins(10, 0, 6, 0);
    // One spacing serves the whole row: 10 px to the right of a link plus 8 px to the left of the
    // toggle, 18 px in all.
    layout->setSpacing(10 + 8);
    // Permanent widgets sit at the right end and are not hidden by the status bar's temporary
    // messages.
    bar->addPermanentWidget(right);

    auto* about = new ClickableLabel(QStringLiteral("Informazioni"), right);
    about->setObjectName(QStringLiteral("about_label"));
    about->setCursor(Qt::PointingHandCursor);
    about->setForegroundRole(QPalette::Link);
    create_tooltip(about, QStringLiteral("Versione e licenza (F1)"));
    connect(about, &ClickableLabel::clicked, this, &RERAduverozid::show_about);
    layout->addWidget(about);
    layout->addWidget(updates_->set_update_label(QStringLiteral("Verifica aggiornamenti")));
    layout->addWidget(theme_->create_theme_toggle(right));
}

// ---------------------------------------------------------------------------
// Shell commands

void RERAduverozid::refresh_commands()
{
    // An analysis run also blocks saving and a second run. Undo and clear are judged by the page
    // view alone, whatever the analysis is doing.
    const bool idle_with_document = pdf_document && !analysis_running();
    analyze_button_->setEnabled(idle_with_document);
    btn_save_->setEnabled(idle_with_document);
    btn_undo_->setEnabled(page_view_->can_undo());
    btn_clear_->setEnabled(page_view_->has_rectangles());
}

void RERAduverozid::show_about()
{
    prompts_.information(this, QStringLiteral("Informazioni su Celanto"),
                         VERSION_STRING + QStringLiteral("\n\n") + LICENSE_NOTICE +
                             QStringLiteral("\n\nUsa MuPDF (AGPL-3.0-or-later), Qt (LGPL-3.0) e Tesseract "
                                            "(Apache-2.0). Il testo completo della licenza accompagna il programma (file LICENSE)."));
}

void RERAduverozid::set_tesseract_program(const QString& program)
{
    // Only the setting is stored here; no program is looked up or started.
    tesseract_settings_.program = program;
}

void RERAduverozid::update_status(const QString& message)
{
    // The stored file name decides, not pdf_document, so whoever opens or closes a document has to
    // keep the two in step.
    if (current_pdf_name)
        status_label_->setText(message + QStringLiteral(" | ") + *current_pdf_name);
    else
        status_label_->setText(message);
}

void RERAduverozid::open_website()
{
    // A browser that cannot be started is not reported.
    desktop_.open_url(environment_.services.website_url);
    // Written whether or not a browser opened.
    update_status(QStringLiteral("Apertura sito web Velisto..."));
}

void RERAduverozid::open_manuale()
{
    desktop_.open_url(environment_.services.manual_url);
}

void RERAduverozid::run()
{
    // Blocks until the event loop is left; its exit code is dropped.
    QApplication::exec();
}

// ---------------------------------------------------------------------------
// Themes, icons and tooltips, which live in the theme controller

void RERAduverozid::configure_platform_ui()
{
    // Like the other methods in this group, it needs theme_. The constructor calls this one early,
    // so theme_ has to be the first helper made.
    theme_->configure_platform_ui();
}

QString RERAduverozid::_get_current_theme() const
{
    return theme_->current_theme();
}

QString RERAduverozid::_resolve_theme_for_ttk(const QString& choice) const
{
    return theme_->resolve_theme(choice);
}

void RERAduverozid::_safe_set_theme(const QString& effective)
{
    // Expects a resolved theme, the result of _resolve_theme_for_ttk, not the user's raw choice.
    theme_->safe_set_theme(effective);
}

void RERAduverozid::_apply_theme(const QString& choice)
{
    // Takes the raw choice, unlike _safe_set_theme.
    theme_->apply_theme(choice);
}

void RERAduverozid::toggle_theme()
{
    theme_->toggle_theme();
}

void RERAduverozid::_load_saved_theme()
{
    theme_->load_saved_theme();
}

void RERAduverozid::configure_app_styles()
{
    theme_->configure_app_styles();
}

void RERAduverozid::configure_theme_toggle_style()
{
    theme_->configure_theme_toggle_style();
}

void RERAduverozid::_create_theme_icons(int size)
{
    theme_->create_theme_icons(size);
}

void RERAduverozid::_refresh_theme_toggle_button()
{
    theme_->refresh_theme_toggle_button();
}

QPixmap RERAduverozid::_load_icon(const QString& file_name, const QSize& size) const
{
    // A null pixmap stands for a missing file; build_toolbar tests for that before it sets an
    // icon.
    return theme_->load_icon(file_name, size);
}

void RERAduverozid::create_tooltip(QWidget* widget, const QString& text)
{
    theme_->create_tooltip(widget, text);
}

// ---------------------------------------------------------------------------
// Options and updates

void RERAduverozid::open_options_dialog()
{
    // Deletes itself when closed.
    const NamesDictionaryManager& dictionaries = names_dictionary_manager();
    // The three counts are taken at this moment, so the dialog receives figures and not the
    // dictionaries. The last argument opens the dictionaries window over whatever parent the
    // dialog passes, instead of over the main window.
    new OptionsDialog(this, anonymization_options(), patterns().types(),
                      {dictionaries.names().size(), dictionaries.surnames().size(), dictionaries.companies().size()},
                      prompts_, [this](QWidget* parent) { manage_dictionaries(parent); });
}

}  // namespace celanto

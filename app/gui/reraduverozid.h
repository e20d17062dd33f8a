#pragma once

#include "base/environment.h"
#include "detection/detection_setup.h"
#include "detection/entity_detector.h"
#include "document/placeholder_layout.h"
#include "document/records.h"
#include "document/tesseract_runner.h"
#include "review/entity_tree_rows.h"

#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace celanto {

class AnalysisSession;
class AppExit;
class Desktop;
class EntitiesTreePanel;
class PageViewPanel;
class PdfDocument;
class Prompts;
class RecentDocuments;
struct ReviewDetection;
class ThemeController;
class UpdateNotifier;
class WindowGeometry;
class WordListTab;

// The application object: the one main window and the state of the one open
// document. Every user command is one of its methods, under the names the
// rest of the program knows them by; the large groups of behaviour live in
// helpers the window owns, and those methods forward to them:
//  - PageViewPanel: the page view, navigation, zoom, the rectangle tool and
//    the "Anonimizzazione Manuale" tab;
//  - EntitiesTreePanel: the "Riconoscimento Automatico" tab with the entities
//    tree, its commands and the manual-entity windows;
//  - WordListTab, twice: the "Whitelist" and "Blacklist" tabs and windows;
//  - AnalysisSession: an analysis run with its progress window;
//  - UpdateNotifier: the update link, the update check and the OCR engine
//    notices;
//  - WindowGeometry: the saved size and place, and full screen;
//  - RecentDocuments: the recent documents, the dialog folders and the
//    question before an unsaved review is lost;
//  - ThemeController: themes, the theme toggle, named styles, icons and
//    tooltips.
// What is left here is the layout, the document itself (opening, detection,
// saving), the "Testo Estratto" tab, the dictionaries window and the shell
// commands. The public methods are the commands others call (the program's
// start, the tests); the rest of the commands are bound inside the window.
//
// Message boxes, file dialogs, the browser and the system editor are reached
// only through the Prompts and Desktop given at construction, which must
// outlive the window; so must app_exit, through which "Esci" ends the program
// (without one, the application's event loop is left). Folders and addresses
// come from the environment, which the window copies.
class RERAduverozid : public QMainWindow {
    Q_OBJECT
public:
    RERAduverozid(Prompts& prompts, Desktop& desktop, const Environment& environment, AppExit* app_exit = nullptr,
                  QWidget* parent = nullptr);
    ~RERAduverozid() override;

    // ---- Shell commands ---------------------------------------------------
    // Writes the status line; with a document open, " | " and its file name
    // follow the message.
    void update_status(const QString& message);
    void open_website();
    void open_manuale();
    void open_options_dialog();
    // Enters the event loop; returns when the main window has been closed.
    void run();

    // ---- Toolbar commands -------------------------------------------------
    void load_pdf();
    void load_pdf_from_path(const QString& path);
    void run_ocr_analysis();
    void undo_last_action();
    void clear_all_rectangles();
    void generate_anonymized_pdf();
    void toggle_drawing_mode();
    void manage_whitelist();
    void manage_blacklist();
    // The program the OCR engine is run as for scanned pages.
    void set_tesseract_program(const QString& program);

    // ---- Page view and drawing (positions in canvas coordinates) -----------
    void prev_page();
    void next_page();
    void zoom_in();
    void zoom_out();
    void on_canvas_click(const QPointF& canvas_pos);
    void on_canvas_drag(const QPointF& canvas_pos);
    void on_canvas_release(const QPointF& canvas_pos);
    void display_page();
    void delete_selected_rect();
    void goto_rect_page();

    // ---- Entities tree, word lists and dictionaries --------------------------
    void update_entities_tree();
    void update_stats();
    // column is the tree's column identifier, "#0" for the tree column.
    void sort_entities_tree(const QString& column);
    void _hide_tree_tooltip();
    void save_selected_to_blacklist();
    void add_to_whitelist();
    void update_whitelist_display(const QString& search_term = QString());
    void update_blacklist_display(const QString& search_term = QString());
    // parent defaults to the main window; a parent holding the input grab gets
    // it back when the dictionaries window closes.
    void manage_dictionaries(QWidget* parent = nullptr);
    void open_whitelist_file();

    // ---- "Testo Estratto" tab and the analysis run -------------------------
    void on_text_search_changed();
    void clear_text_search();
    // Whether an analysis run is under way (its workers read the document).
    bool analysis_running() const;

    // ---- Status bar, window and theme ----------------------------------------
    // Starts an update check; silent is false when the user asked for it.
    void check_updates(bool silent);
    // Sets the update link; a click then opens url when given, otherwise
    // starts a manual update check.
    void _set_update_label(const QString& text, const std::optional<QString>& url = std::nullopt);
    QString _clamp_geometry_to_screen(const QString& geometry) const;
    void enter_fullscreen();
    void exit_fullscreen();
    void maximize_window();
    void toggle_theme();
    // Makes a choice ("light", "dark" or "system") current, saves and
    // applies it.
    void _apply_theme(const QString& choice);
    // The logo for the top bar: the picture at logo_path, or the "Velisto"
    // button when it is missing or unreadable. Both open the web site.
    QWidget* create_logo(const QString& logo_path);

    // ---- Parts --------------------------------------------------------------
    const Environment& environment() const { return environment_; }
    WhitelistManager& whitelist_manager() { return detection_.whitelist(); }
    BlacklistManager& blacklist_manager() { return detection_.blacklist(); }
    NamesDictionaryManager& names_dictionary_manager() { return detection_.dictionaries(); }
    AnonymizationOptions& anonymization_options() { return detection_.options(); }
    const EntityPatterns& patterns() const { return detection_.patterns(); }
    PageViewPanel& page_view() const { return *page_view_; }
    EntitiesTreePanel& entities_panel() const { return *entities_panel_; }
    ThemeController& theme() const { return *theme_; }
    UpdateNotifier& updates() const { return *updates_; }
    RecentDocuments& recent_documents() const { return *recent_; }

    // ---- The open document -------------------------------------------------
    // page_texts, page_ocr_data, found_entities, the three flag maps and
    // rectangles.
    DocumentState document;
    std::optional<QString> pdf_path;
    std::unique_ptr<PdfDocument> pdf_document;
    int total_pages = 0;
    std::optional<QString> current_pdf_name;

    // ---- Settings ----------------------------------------------------------
    bool dnd_available = false;
    // The settings file of the window, the theme, the recent documents and
    // the dialog folders; read by the helpers at every use.
    QString pref_path;
    QString anon_prefs_path;
    bool compact_ocr_storage = false;
    bool show_summary_on_complete = true;
    // Toolbar icons by name; a null pixmap when the file was missing.
    std::map<QString, QPixmap> icons;
    // The theme toggle's icons: "sun", "moon" and "system".
    std::map<QString, QPixmap> theme_icons;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- Commands bound inside the window, forwarding to its parts ---------
    // Reads only the given pages again, e.g. those a save found unread;
    // detection then runs over every page read.
    void run_ocr_analysis_of(const std::vector<int>& pages);
    // Keys for the commands a user repeats all day; the toolbar tooltips
    // name them.
    void install_shortcuts();
    // The version and the licence, in a box.
    void show_about();
    // Enables each toolbar command only when it can act: analysing and saving
    // need a document and no run under way, undo a drawing to undo, clearing
    // a rectangle to clear.
    void refresh_commands();

    void _handle_pdf_drop(const QStringList& paths);
    static QString _normalize_dropped_path(const QString& raw);
    void _show_empty_canvas_placeholder();
    PlaceholderPalette _get_dnd_theme_colors() const;
    void configure_dnd_button_style();
    void update_rect_list();

    void on_search_changed();
    void clear_search();
    void select_all();
    void deselect_all();
    void add_manual_entity();
    void save_selected_to_whitelist();
    // Positions are in the tree's viewport coordinates.
    void on_tree_click(const QPoint& pos);
    void goto_entity_page(const QPoint& pos);
    void on_entities_tree_motion(const QPoint& pos);
    std::vector<EntityOccurrence> _get_group_occurrences(const QString& row_id) const;
    void toggle_anonymization_flag(const QString& row_id);
    void toggle_whitelist_flag(const QString& row_id);
    void toggle_blacklist_flag(const QString& row_id);

    void on_whitelist_search_changed();
    void clear_whitelist_search();
    void remove_from_whitelist();
    void reload_whitelist();
    void on_blacklist_search_changed();
    void clear_blacklist_search();
    void add_to_blacklist();
    void remove_from_blacklist();
    void reload_blacklist();
    void open_dictionary_file(const QString& filepath);
    void open_blacklist_file();
    // dialog is the window holding the button; each closes it when done.
    void reload_dictionaries_from_dialog(QWidget* dialog);
    void reload_whitelist_from_dialog(QWidget* dialog);
    void reload_blacklist_from_dialog(QWidget* dialog);
    void create_default_whitelist_dialog(QWidget* dialog);
    // Throws Error with the reason when the editor cannot open it.
    void open_file_with_system_editor(const QString& filepath);

    void _update_text_tab_from_page_texts();
    // Detection, the tree and the page view after an analysis; returns the
    // figures of what detection found.
    DetectionSummary _post_analysis_update();
    // Detection over the analysed pages, then the tree and its statistics. A
    // detection that stops on a failing page is shown in an error box. At
    // the end of an analysis run detection has already run on the session's
    // thread; its result is taken here.
    DetectionSummary identify_entities();
    // The work that detects over a copy of the analysed pages, for the
    // analysis session's thread: it touches neither widgets nor the
    // document state, which the window goes on painting meanwhile.
    std::function<void()> detection_work();

    void on_check_updates_click();
    void _show_update_notice(const QString& latest);
    void open_url(const QString& address);
    void _open_tesseract_download();
    void _exit_app();

    void load_window_prefs();
    // Throws FileError.
    void save_window_prefs();
    // The close handler's work once the review may be left: the window
    // state is saved, a failure only logged.
    void _on_close();
    void on_configure();
    void bind_fullscreen_keys();

    QString _get_current_theme() const;
    QString _resolve_theme_for_ttk(const QString& choice) const;
    void _safe_set_theme(const QString& effective);
    void _load_saved_theme();
    void configure_app_styles();
    void configure_theme_toggle_style();
    void _create_theme_icons(int size);
    void _refresh_theme_toggle_button();
    void configure_platform_ui();
    QPixmap _load_icon(const QString& file_name, const QSize& size = QSize(20, 20)) const;
    void create_tooltip(QWidget* widget, const QString& text);

    // ---- Layout -------------------------------------------------------------
    void setup_ui();
    void set_window_icon();
    QWidget* build_top_bar();
    QWidget* build_toolbar();
    QWidget* build_right_panel();
    QWidget* build_text_tab();
    void build_status_bar();
    bool is_macos() const;
    QSize toolbar_icon_size() const;

    Prompts& prompts_;
    Desktop& desktop_;
    AppExit& app_exit_;
    const Environment environment_;
    DetectionSetup detection_;
    // How Tesseract is run for scanned pages.
    TesseractSettings tesseract_settings_;

    ThemeController* theme_ = nullptr;
    WindowGeometry* geometry_ = nullptr;
    RecentDocuments* recent_ = nullptr;
    UpdateNotifier* updates_ = nullptr;
    PageViewPanel* page_view_ = nullptr;
    EntitiesTreePanel* entities_panel_ = nullptr;
    WordListTab* whitelist_tab_ = nullptr;
    WordListTab* blacklist_tab_ = nullptr;
    AnalysisSession* analysis_ = nullptr;
    // Made by detection_work, taken by identify_entities.
    std::shared_ptr<ReviewDetection> pending_detection_;

    QToolButton* analyze_button_ = nullptr;
    QToolButton* btn_undo_ = nullptr;
    QToolButton* btn_clear_ = nullptr;
    QToolButton* btn_save_ = nullptr;
    QLabel* mode_label_ = nullptr;
    QSplitter* paned_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    QLineEdit* text_search_var_ = nullptr;
    QPlainTextEdit* text_display_ = nullptr;
    QLabel* status_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace celanto

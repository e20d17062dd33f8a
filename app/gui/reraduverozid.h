#pragma once

#include "app/environment.h"
#include "detection/detection_setup.h"
#include "detection/entity_detector.h"
#include "document/placeholder_layout.h"
#include "document/records.h"
#include "document/tesseract_runner.h"
#include "review/entity_tree_rows.h"

#include <QByteArray>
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
class QMoveEvent;
class QResizeEvent;
class QKeyEvent;
class QShowEvent;
class QLabel;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace celanto {

class AnalysisSession;
class AppExit;
class ClickableLabel;
class Desktop;
class EntitiesTreePanel;
class ManualEntityDialog;
class PageViewPanel;
class PdfDocument;
class Prompts;
struct ReviewDetection;
class UpdateService;
struct ServiceReply;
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
//  - AnalysisSession: an analysis run with its progress window.
// What is left here is the layout, the document itself (opening, detection,
// saving), the "Testo Estratto" tab, the dictionaries window, themes and the
// shell commands.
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
    void run_ocr_analysis();
    // Reads only the given pages again, e.g. those a save found unread;
    // detection then runs over every page read.
    void run_ocr_analysis_of(const std::vector<int>& pages);
    // Keys for the commands a user repeats all day; the toolbar tooltips
    // name them.
    void install_shortcuts();
    void undo_last_action();
    void clear_all_rectangles();
    void generate_anonymized_pdf();
    void toggle_drawing_mode();
    void load_pdf_from_path(const QString& path);
    void manage_whitelist();
    void manage_blacklist();
    // Enables each toolbar command only when it can act: analysing and saving
    // need a document and no run under way, undo a drawing to undo, clearing
    // a rectangle to clear.
    void refresh_commands();

    // ---- Files: recent documents, dialog folders, unsaved review ------------
    // The documents opened last, newest first, from pref_path.
    QStringList recent_files() const;
    // A missing file is said so and leaves the list.
    void open_recent_file(const QString& path);
    void clear_recent_files();
    // Whether what the review holds (entities found, the user's ticks,
    // drawn rectangles) changed since the document was opened or last saved.
    bool review_unsaved() const;
    // Asks before an unsaved review is thrown away, offering to save it
    // first; true when the caller may go on.
    bool confirm_discard_review();

    // ---- Page view and drawing (positions in canvas coordinates) -----------
    void prev_page();
    void next_page();
    void zoom_in();
    void zoom_out();
    void on_canvas_click(const QPointF& canvas_pos);
    void on_canvas_drag(const QPointF& canvas_pos);
    void on_canvas_release(const QPointF& canvas_pos);
    void _handle_pdf_drop(const QStringList& paths);
    static QString _normalize_dropped_path(const QString& raw);
    void _show_empty_canvas_placeholder();
    PlaceholderPalette _get_dnd_theme_colors() const;
    void _configure_dnd_button_style();
    void display_page();

    // ---- "Riconoscimento Automatico" tab -----------------------------------
    void on_search_changed();
    void clear_search();
    void select_all();
    void deselect_all();
    void add_manual_entity();
    void save_selected_to_whitelist();
    void save_selected_to_blacklist();
    // column is the tree's column identifier, "#0" for the tree column.
    void sort_entities_tree(const QString& column);
    // Positions are in the tree's viewport coordinates.
    void on_tree_click(const QPoint& pos);
    void goto_entity_page(const QPoint& pos);
    void on_entities_tree_motion(const QPoint& pos);
    void _hide_tree_tooltip();
    void update_entities_tree();
    void update_stats();
    std::vector<EntityOccurrence> _get_group_occurrences(const QString& row_id) const;
    void toggle_anonymization_flag(const QString& row_id);
    void toggle_whitelist_flag(const QString& row_id);
    void toggle_blacklist_flag(const QString& row_id);
    void _show_tree_tooltip(const QPoint& global_pos, const QString& text);
    void _apply_tree_sort();
    void _add_manual_entity_from(ManualEntityDialog* dialog);

    // ---- Word-list and dictionary windows ----------------------------------
    // parent defaults to the main window; a parent holding the input grab gets
    // it back when the dictionaries window closes.
    void manage_dictionaries(QWidget* parent = nullptr);
    void open_dictionary_file(const QString& filepath);
    void open_whitelist_file();
    void open_blacklist_file();
    // dialog is the window holding the button; each closes it when done.
    void reload_dictionaries_from_dialog(QWidget* dialog);
    void reload_whitelist_from_dialog(QWidget* dialog);
    void reload_blacklist_from_dialog(QWidget* dialog);
    void create_default_whitelist_dialog(QWidget* dialog);
    // Throws Error with the reason when the editor cannot open it.
    void _open_file_with_system_editor(const QString& filepath);

    // ---- "Anonimizzazione Manuale" tab -------------------------------------
    void delete_selected_rect();
    void goto_rect_page();
    void update_rect_list();

    // ---- "Testo Estratto" tab and the end of an analysis -------------------
    void on_text_search_changed();
    void clear_text_search();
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
    std::function<void()> _detection_work();
    // Whether an analysis run is under way (its workers read the document).
    bool analysis_running() const;

    // ---- "Whitelist" and "Blacklist" tabs ----------------------------------
    void on_whitelist_search_changed();
    void clear_whitelist_search();
    void update_whitelist_display(const QString& search_term = QString());
    void add_to_whitelist();
    void remove_from_whitelist();
    void reload_whitelist();
    void on_blacklist_search_changed();
    void clear_blacklist_search();
    void update_blacklist_display(const QString& search_term = QString());
    void add_to_blacklist();
    void remove_from_blacklist();
    void reload_blacklist();

    // ---- Update check ------------------------------------------------------
    // Asks the update service for the latest version and returns at once; the
    // answer is handled when it arrives or its time-out passes. A newer
    // version sets the label and shows the notice, silent or not; otherwise a
    // manual check (silent false) says what it found in a box. While a manual
    // check waits, the label reads "Verifica in corso…" under a busy cursor.
    // One check at a time: a click while the silent one waits makes its
    // answer a manual one.
    void check_updates(bool silent);
    void on_check_updates_click();
    // Whether a check is waiting for its answer.
    bool update_check_running() const { return update_check_running_; }
    // The client of every request to the update service.
    const UpdateService& update_service() const { return *update_service_; }
    // Creates update_label on first use; a click then opens url when given,
    // otherwise starts a manual update check.
    void _set_update_label(const QString& text, const std::optional<QString>& url = std::nullopt);
    void _show_update_notice(const QString& latest);
    void _open_url(const QString& address);

    // ---- OCR engine check at start-up --------------------------------------
    // installed is the engine's version text, or nullopt when it could not be
    // run. A missing engine gets its notice 300 ms from now (after the silent
    // update check has started). The required versions are asked for without
    // waiting; when they arrive, a required engine version that differs from
    // the installed one is printed and gets its notice.
    void start_engine_check(const std::optional<QString>& installed);
    void _show_tesseract_missing_notice();
    void _show_tesseract_outdated_notice(const QString& installed, const QString& required);
    void _open_tesseract_download();
    // Hides the window without its close handler (the window state is not
    // saved, nothing is asked) and ends the program with status 0.
    void _exit_app();
    // The engine version the update service asks for, trimmed; empty until
    // it has answered, or when it gave none.
    QString required_tesseract_version;

    // ---- Window geometry and full screen ------------------------------------
    // Applies the saved window state from pref_path; reading never fails.
    void load_window_prefs();
    // Writes the window section of pref_path. Throws FileError.
    void save_window_prefs();
    // The close handler's work once the review may be left: the window
    // state is saved, a failure only logged, and the window closes.
    void _on_close();
    // Follows the window's normal geometry while it is neither full screen
    // nor maximised.
    void _on_configure();
    // A saved geometry pulled onto the screen the window is on (or, for a
    // place on another monitor, that monitor).
    QString _clamp_geometry_to_screen(const QString& geometry) const;
    void enter_fullscreen();
    void exit_fullscreen();
    void toggle_fullscreen();
    void maximize_window();
    void bind_fullscreen_keys();
    // The last geometry the window had in its normal state.
    QString _normal_geometry;

    // ---- Themes, icons, tooltips -------------------------------------------
    // Asks the desktop whether it is in dark mode: "dark", "light" or empty;
    // may throw. Replaceable for the tests.
    std::function<QString()> system_theme_query;
    QString _get_current_theme() const;
    QString _resolve_theme_for_ttk(const QString& choice) const;
    void _safe_set_theme(const QString& effective);
    void _apply_theme(const QString& choice);
    void toggle_theme();
    void _load_saved_theme();
    void _configure_app_styles();
    void _configure_theme_toggle_style();
    void _create_theme_icons(int size);
    void _refresh_theme_toggle_button();
    void _configure_platform_ui();
    QPixmap _load_icon(const QString& file_name, const QSize& size = QSize(20, 20)) const;
    void create_tooltip(QWidget* widget, const QString& text);
    // The logo for the top bar: the picture at logo_path, or the "Velisto"
    // button when it is missing or unreadable. Both open the web site.
    QWidget* _create_logo(const QString& logo_path);

    // ---- Parts --------------------------------------------------------------
    const Environment& environment() const { return environment_; }
    WhitelistManager& whitelist_manager() { return detection_.whitelist(); }
    BlacklistManager& blacklist_manager() { return detection_.blacklist(); }
    NamesDictionaryManager& names_dictionary_manager() { return detection_.dictionaries(); }
    AnonymizationOptions& anonymization_options() { return detection_.options(); }
    const EntityPatterns& patterns() const { return detection_.patterns(); }
    PageViewPanel& page_view() const { return *page_view_; }
    EntitiesTreePanel& entities_panel() const { return *entities_panel_; }
    WordListTab& whitelist_tab() const { return *whitelist_tab_; }
    WordListTab& blacklist_tab() const { return *blacklist_tab_; }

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
    QString pref_path;
    QString anon_prefs_path;
    // The theme the user chose: "light", "dark" or "system".
    QString ui_theme_style = QStringLiteral("system");
    bool compact_ocr_storage = false;
    // How Tesseract is run for scanned pages.
    TesseractSettings tesseract_settings;
    bool show_summary_on_complete = true;
    // Toolbar icons by name; a null pixmap when the file was missing.
    std::map<QString, QPixmap> icons;
    std::map<QString, QPixmap> theme_icons;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QByteArray review_fingerprint() const;
    // Records a folder a file dialog of the given kind ("open", "save") used.
    void remember_folder(const QString& kind, const QString& folder);
    QString remembered_folder(const QString& kind) const;
    void remember_recent_file(const QString& path);
    void rebuild_recent_menu();

    void _finish_update_check(const ServiceReply& reply);
    void set_update_check_busy(bool busy);

    void setup_ui();
    void _set_window_icon();
    QWidget* _build_top_bar();
    QWidget* _build_toolbar();
    QWidget* _build_right_panel();
    QWidget* _build_text_tab();
    void _build_status_bar();
    bool _is_macos() const;
    QSize _toolbar_icon_size() const;

    Prompts& prompts_;
    Desktop& desktop_;
    AppExit& app_exit_;
    const Environment environment_;
    DetectionSetup detection_;

    PageViewPanel* page_view_ = nullptr;
    EntitiesTreePanel* entities_panel_ = nullptr;
    WordListTab* whitelist_tab_ = nullptr;
    WordListTab* blacklist_tab_ = nullptr;
    AnalysisSession* analysis_ = nullptr;
    // Made by _detection_work, taken by identify_entities.
    std::shared_ptr<ReviewDetection> pending_detection_;

    QToolButton* analyze_button_ = nullptr;
    QToolButton* btn_undo_ = nullptr;
    QToolButton* btn_clear_ = nullptr;
    QToolButton* btn_save_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    // The review as it was when the document was opened or last saved.
    QByteArray saved_review_;
    QLabel* mode_label_ = nullptr;
    QSplitter* paned_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    QLineEdit* text_search_var_ = nullptr;
    QPlainTextEdit* text_display_ = nullptr;
    QLabel* status_label_ = nullptr;
    ClickableLabel* update_label_ = nullptr;
    QToolButton* theme_toggle_btn_ = nullptr;
    // The saved state asks for full screen when the window first shows.
    bool open_full_screen_ = false;
    QLabel* logo_label_ = nullptr;
    // The desktop's last dark-mode answer and when it came (a monotonic
    // clock in ms): a tooltip shown within two seconds of it reuses it.
    mutable QString system_theme_answer_;
    mutable qint64 system_theme_asked_ms_ = -1;
    QProgressBar* progress_ = nullptr;
    // Click action of update_label, replaced by _set_update_label.
    std::optional<QString> update_label_url_;
    UpdateService* update_service_ = nullptr;
    bool update_check_running_ = false;
    bool update_check_silent_ = true;
    bool update_busy_cursor_ = false;
};

}  // namespace celanto

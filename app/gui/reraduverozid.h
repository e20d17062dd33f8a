#pragma once

#include "app/environment.h"
#include "detection/detection_setup.h"
#include "detection/entity_detector.h"
#include "document/manual_rectangles.h"
#include "document/page_cache.h"
#include "document/pdf_document.h"
#include "document/placeholder_layout.h"
#include "document/records.h"
#include "document/tesseract_runner.h"
#include "review/entity_tree_rows.h"

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QGraphicsProxyWidget;
class QGraphicsRectItem;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace celanto {

class ClickableLabel;
class DocumentPipeline;
class Desktop;
class ManualEntityDialog;
class ProgressDialog;
class PageCanvas;
class Prompts;

// The application object: the one main window, every widget in it and the
// state of the one open document. Every user command is one of its methods.
// The object is itself the top-level window ("root"); file drops are always
// available under Qt.
//
// Message boxes, file dialogs, the browser and the system editor are reached
// only through the Prompts and Desktop given at construction, which must
// outlive the window. Folders and addresses come from the environment, which
// the window copies.
class RERAduverozid : public QMainWindow {
    Q_OBJECT
public:
    RERAduverozid(Prompts& prompts, Desktop& desktop, const Environment& environment, QWidget* parent = nullptr);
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
    void undo_last_action();
    void clear_all_rectangles();
    void generate_anonymized_pdf();
    void toggle_drawing_mode();
    void load_pdf_from_path(const QString& path);
    void manage_whitelist();
    void manage_blacklist();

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

    // ---- Entities tree: rows, flags, sorting, type tooltip ----------------
    // Rebuilds every row from found_entities under the search text, keeping
    // the selection and re-applying the last sort.
    void update_entities_tree();
    void update_stats();
    // A copy of the row's occurrences; empty for a row not in the tree.
    std::vector<EntityOccurrence> _get_group_occurrences(const QString& row_id) const;
    void toggle_anonymization_flag(const QString& row_id);
    void toggle_whitelist_flag(const QString& row_id);
    void toggle_blacklist_flag(const QString& row_id);
    // global_pos is the pointer's position on the screen.
    void _show_tree_tooltip(const QPoint& global_pos, const QString& text);
    // Orders the rows by sort_column and sort_reverse and marks the heading.
    void _apply_tree_sort();
    // Row identifier → row, for the rows in the tree.
    QHash<QString, EntityTreeRow> tree_row_map;
    // The type tooltip while it shows, and the row and column it is for.
    QPointer<QFrame> tree_tooltip;
    QString tree_tooltip_row;
    int tree_tooltip_column = -1;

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

    // ---- Manual entities -----------------------------------------------------
    // The "Aggiungi" of one manual-entity window: finds the value in the
    // analysed pages and adds it as an entity, or says why not.
    void _add_manual_entity_from(ManualEntityDialog* dialog);

    // ---- "Anonimizzazione Manuale" tab -------------------------------------
    void delete_selected_rect();
    void goto_rect_page();
    void update_rect_list();

    // ---- "Testo Estratto" tab ----------------------------------------------
    void on_text_search_changed();
    void clear_text_search();
    void _update_text_tab_from_page_texts();
    // Detection, the tree and the page view after an analysis; returns the
    // figures of what detection found.
    DetectionSummary _post_analysis_update();
    // Detection over the analysed pages, then the tree and its statistics. A
    // detection that stops on a failing page is shown in an error box.
    DetectionSummary identify_entities();
    // Whether an analysis run is under way (its workers read the document).
    bool analysis_running() const { return pipeline_ != nullptr; }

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
    void check_updates(bool silent);
    void on_check_updates_click();
    // Creates update_label on first use; a click then opens url when given,
    // otherwise starts a manual update check.
    void _set_update_label(const QString& text, const std::optional<QString>& url = std::nullopt);
    void _open_url(const QString& address);

    // ---- Themes, icons, tooltips -------------------------------------------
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

    // ---- Word lists, dictionaries, options, patterns ------------------------
    WhitelistManager& whitelist_manager() { return detection_.whitelist(); }
    BlacklistManager& blacklist_manager() { return detection_.blacklist(); }
    NamesDictionaryManager& names_dictionary_manager() { return detection_.dictionaries(); }
    AnonymizationOptions& anonymization_options() { return detection_.options(); }
    const EntityPatterns& patterns() const { return detection_.patterns(); }

    const Environment& environment() const { return environment_; }

    // ---- Fields ------------------------------------------------------------
    bool dnd_available = false;
    QString pref_path;
    // The theme the user chose: "light", "dark" or "system".
    QString ui_theme_style = QStringLiteral("system");

    // page_texts, page_ocr_data, found_entities, the three flag maps and
    // rectangles.
    DocumentState document;
    std::optional<QString> pdf_path;
    std::unique_ptr<PdfDocument> pdf_document;
    int current_page = 0;
    int total_pages = 0;
    DrawingMode drawing_mode = DrawingMode::VIEW;
    std::optional<QString> current_pdf_name;
    int render_dpi = 144;
    double render_scale = render_dpi / 72.0;
    double ui_zoom = 0.5;
    std::optional<double> start_x;
    std::optional<double> start_y;
    QGraphicsRectItem* current_rect = nullptr;
    // Rectangles live in document.rectangles; this keeps their undo history.
    ManualRectangles manual_rectangles{document.rectangles};
    PageImageCache page_images;
    QImage displayed_image;
    QPushButton* empty_open_btn = nullptr;
    QGraphicsProxyWidget* empty_open_btn_window = nullptr;
    std::map<QString, QPixmap> theme_icons;
    bool compact_ocr_storage = false;
    // How Tesseract is run for scanned pages.
    TesseractSettings tesseract_settings;
    bool show_summary_on_complete = true;
    EntityMap filtered_entities;
    std::optional<QString> sort_column;
    bool sort_reverse = false;
    QString anon_prefs_path;
    // Toolbar icons by name; a null pixmap when the file was missing.
    std::map<QString, QPixmap> icons;

    // ---- Widgets -----------------------------------------------------------
    QToolButton* btn_open = nullptr;
    QToolButton* analyze_button = nullptr;
    QToolButton* btn_undo = nullptr;
    QToolButton* btn_clear = nullptr;
    QToolButton* btn_save = nullptr;
    QToolButton* btn_mode = nullptr;
    QToolButton* btn_wl = nullptr;
    QToolButton* btn_bl = nullptr;
    QLabel* mode_label = nullptr;
    QSplitter* paned = nullptr;
    QLabel* page_label = nullptr;
    QLabel* zoom_label = nullptr;
    PageCanvas* canvas = nullptr;
    QTabWidget* notebook = nullptr;
    QLineEdit* search_var = nullptr;
    QTreeWidget* entities_tree = nullptr;
    QLabel* stats_label = nullptr;
    QListWidget* rect_listbox = nullptr;
    QLineEdit* text_search_var = nullptr;
    QPlainTextEdit* text_display = nullptr;
    QLineEdit* whitelist_search_var = nullptr;
    QListWidget* whitelist_listbox = nullptr;
    QLabel* whitelist_status = nullptr;
    QLineEdit* blacklist_search_var = nullptr;
    QListWidget* blacklist_listbox = nullptr;
    QLabel* blacklist_status = nullptr;
    QLabel* status_label = nullptr;
    ClickableLabel* update_label = nullptr;
    QToolButton* theme_toggle_btn = nullptr;
    QProgressBar* progress = nullptr;

    // Column identifiers of entities_tree, left to right; "#0" is the tree column.
    static const QStringList TREE_COLUMNS;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup_ui();
    void _set_window_icon();
    QWidget* _build_top_bar();
    QWidget* _build_toolbar();
    QWidget* _build_left_panel();
    QWidget* _build_right_panel();
    QWidget* _build_entities_tab();
    QWidget* _build_manual_tab();
    QWidget* _build_text_tab();
    QWidget* _build_list_tab(bool whitelist);
    void _build_status_bar();
    bool _is_macos() const;
    QSize _toolbar_icon_size() const;

    Prompts& prompts_;
    Desktop& desktop_;
    const Environment environment_;
    DetectionSetup detection_;
    void _poll_analysis();
    void _finish_analysis();
    void _clear_canvas();
    void _set_zoom(double zoom);
    int _selected_rect_index() const;

    std::unique_ptr<DocumentPipeline> pipeline_;
    ProgressDialog* progress_dialog_ = nullptr;
    // Click action of update_label, replaced by _set_update_label.
    std::optional<QString> update_label_url_;
};

}  // namespace celanto

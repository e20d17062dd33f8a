#pragma once

// The page view and the rectangle tool: the navigation row and the canvas on
// the left of the window, the "Anonimizzazione Manuale" tab with the list of
// drawn rectangles, and the drawing mode. The main window owns it and
// forwards the page and rectangle commands to it; it draws from the window's
// document state and never changes the open document.

#include "document/manual_rectangles.h"
#include "document/page_cache.h"
#include "document/placeholder_layout.h"
#include "document/records.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsProxyWidget;
class QGraphicsRectItem;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace celanto {

class PageCanvas;
class PdfDocument;
class Prompts;

// What the view asks of the rest of the window.
struct PageViewHooks {
    std::function<PdfDocument*()> open_document;  // nullptr without one
    std::function<int()> total_pages;
    std::function<void()> open_file;  // the placeholder's "Seleziona PDF"
    std::function<void(const QStringList&)> files_dropped;
    std::function<void(const QString&)> update_status;
};

class PageViewPanel : public QWidget {
    Q_OBJECT

public:
    // state and prompts must outlive the panel. With accepts_drops, files
    // dropped on the canvas go to hooks.files_dropped.
    PageViewPanel(DocumentState& state, Prompts& prompts, PageViewHooks hooks, bool accepts_drops,
                  QWidget* parent = nullptr);
    ~PageViewPanel() override;

    // The "Anonimizzazione Manuale" tab, for the caller to add to the
    // notebook, which then owns it.
    QWidget* manual_tab() const { return manual_tab_; }

    // A newly opened document: page 1, no cached page, no rectangle history.
    void show_new_document();

    // Shows the current page; a page other than the one shown before is
    // shown from its top-left corner.
    void display_page();
    void prev_page();
    void next_page();
    // Zoom changes keep the point at the middle of the viewport in place.
    void zoom_in();
    void zoom_out();
    // Shows the page (from 0) and displays it.
    void go_to_page(int page);

    void _show_empty_canvas_placeholder();
    PlaceholderPalette _get_dnd_theme_colors() const;
    void configure_dnd_button_style();

    // Positions are in canvas (scene) coordinates.
    void on_canvas_click(const QPointF& canvas_pos);
    void on_canvas_drag(const QPointF& canvas_pos);
    void on_canvas_release(const QPointF& canvas_pos);
    void set_drawing_mode(DrawingMode mode);
    void undo_last_action();
    void clear_all_rectangles();
    void update_rect_list();
    void delete_selected_rect();
    void goto_rect_page();
    bool can_undo() const { return !manual_rectangles_.undo_stack().empty(); }
    bool has_rectangles() const { return !state_.rectangles.empty(); }

    int current_page() const { return current_page_; }
    DrawingMode drawing_mode() const { return drawing_mode_; }
    // Zoom 1.0 shows the page at its printed size: render_scale() display
    // pixels per page point, from the screen's logical resolution. The manual
    // rectangles in the document state are in display pixels at
    // display_scale(render_scale(), ui_zoom()), which is what the output
    // writer needs to place them.
    int render_dpi() const { return qRound(base_scale_ * 72.0); }
    double render_scale() const { return base_scale_; }
    double ui_zoom() const { return ui_zoom_; }
    // The page as last shown, overlays included, at image_scale() pixels per
    // page point: the display scale times the device pixel ratio, so that it
    // is sharp on the screen, unless the page would then be too large a
    // picture.
    const QImage& displayed_image() const { return displayed_image_; }
    double image_scale() const { return image_scale_; }
    const PageImageCache& page_images() const { return page_images_; }
    const ManualRectangles& manual_rectangles() const { return manual_rectangles_; }
    PageCanvas* canvas() const { return canvas_; }
    // The page-number field, for a shortcut that moves the focus to it.
    QSpinBox* page_number_field() const { return page_field_; }
    // The placeholder's button, and its item on the canvas while it shows.
    QPushButton* empty_open_btn() const { return empty_open_btn_; }
    QGraphicsProxyWidget* empty_open_btn_window() const { return empty_open_btn_window_; }
    // The rectangle being drawn, and where the drag began.
    QGraphicsRectItem* current_rect() const { return current_rect_; }
    std::optional<QPointF> drag_start() const;

public slots:
    // The zoom that makes the page as wide as the viewport, or shows it whole.
    // It follows the viewport's size and the page's until the next zoom step.
    void fit_width();
    void fit_page();
    // The printed size.
    void zoom_reset();

signals:
    // The drawn rectangles or their undo history changed.
    void rectangles_changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Fit { NONE, WIDTH, PAGE };

    QWidget* build_manual_tab();
    void update_fit_icons();
    // Paging and zoom controls are enabled only when they can act.
    void update_navigation_controls();
    void clear_canvas();
    // Rescales the rectangles with the display scale; the zoom is clamped.
    void set_scale(double base_scale, double zoom);
    // Zooms, keeping the scene point under anchor (a viewport position) there.
    void change_zoom(double zoom, QPoint anchor);
    void zoom_by_steps(int steps, QPoint anchor);
    double fit_zoom(const PageRect& page_bounds, double base_scale) const;
    void refit();
    void turn_page(int direction);
    QPoint viewport_centre() const;
    void scroll_to_top_left();
    int selected_rect_index() const;
    PdfDocument* document() const { return hooks_.open_document(); }

    DocumentState& state_;
    Prompts& prompts_;
    PageViewHooks hooks_;

    int current_page_ = 0;
    DrawingMode drawing_mode_ = DrawingMode::VIEW;
    double base_scale_ = 1.0;  // set from the canvas's resolution
    double ui_zoom_ = 1.0;
    Fit fit_ = Fit::NONE;
    // The page on the canvas, -1 for none; another page starts at its top.
    int shown_page_ = -1;
    // The scale the cached pictures were asked for; a new one empties the cache.
    double cache_scale_ = 0.0;
    double image_scale_ = 0.0;
    std::optional<double> start_x_;
    std::optional<double> start_y_;
    QGraphicsRectItem* current_rect_ = nullptr;
    // The rectangles live in the document state; this keeps their history.
    ManualRectangles manual_rectangles_;
    PageImageCache page_images_;
    QImage displayed_image_;

    QLabel* page_label_ = nullptr;
    QSpinBox* page_field_ = nullptr;
    QLabel* page_total_label_ = nullptr;
    QPushButton* prev_btn_ = nullptr;
    QPushButton* next_btn_ = nullptr;
    QPushButton* zoom_out_btn_ = nullptr;
    QPushButton* zoom_in_btn_ = nullptr;
    QToolButton* fit_width_btn_ = nullptr;
    QToolButton* fit_page_btn_ = nullptr;
    QLabel* zoom_label_ = nullptr;
    PageCanvas* canvas_ = nullptr;
    QPushButton* empty_open_btn_ = nullptr;
    QGraphicsProxyWidget* empty_open_btn_window_ = nullptr;
    QWidget* manual_tab_ = nullptr;
    QListWidget* rect_listbox_ = nullptr;
};

}  // namespace celanto

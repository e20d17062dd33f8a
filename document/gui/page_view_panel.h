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
    void show_new_document(const QString& file_name);

    void display_page();
    void prev_page();
    void next_page();
    void zoom_in();
    void zoom_out();
    // Shows the page (from 0) and displays it.
    void go_to_page(int page);

    void _show_empty_canvas_placeholder();
    PlaceholderPalette _get_dnd_theme_colors() const;
    void _configure_dnd_button_style();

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

    int current_page() const { return current_page_; }
    DrawingMode drawing_mode() const { return drawing_mode_; }
    int render_dpi() const { return render_dpi_; }
    double render_scale() const { return render_scale_; }
    double ui_zoom() const { return ui_zoom_; }
    // The page as last shown, overlays included.
    const QImage& displayed_image() const { return displayed_image_; }
    const PageImageCache& page_images() const { return page_images_; }
    const ManualRectangles& manual_rectangles() const { return manual_rectangles_; }
    PageCanvas* canvas() const { return canvas_; }
    // The placeholder's button, and its item on the canvas while it shows.
    QPushButton* empty_open_btn() const { return empty_open_btn_; }
    QGraphicsProxyWidget* empty_open_btn_window() const { return empty_open_btn_window_; }
    // The rectangle being drawn, and where the drag began.
    QGraphicsRectItem* current_rect() const { return current_rect_; }
    std::optional<QPointF> drag_start() const;

private:
    QWidget* build_manual_tab();
    void _clear_canvas();
    void _set_zoom(double zoom);
    int _selected_rect_index() const;
    PdfDocument* document() const { return hooks_.open_document(); }

    DocumentState& state_;
    Prompts& prompts_;
    PageViewHooks hooks_;

    int current_page_ = 0;
    DrawingMode drawing_mode_ = DrawingMode::VIEW;
    int render_dpi_ = 144;
    double render_scale_ = render_dpi_ / 72.0;
    double ui_zoom_ = 0.5;
    std::optional<double> start_x_;
    std::optional<double> start_y_;
    QGraphicsRectItem* current_rect_ = nullptr;
    // The rectangles live in the document state; this keeps their history.
    ManualRectangles manual_rectangles_;
    PageImageCache page_images_;
    QImage displayed_image_;

    QLabel* page_label_ = nullptr;
    QLabel* zoom_label_ = nullptr;
    PageCanvas* canvas_ = nullptr;
    QPushButton* empty_open_btn_ = nullptr;
    QGraphicsProxyWidget* empty_open_btn_window_ = nullptr;
    QWidget* manual_tab_ = nullptr;
    QListWidget* rect_listbox_ = nullptr;
};

}  // namespace celanto

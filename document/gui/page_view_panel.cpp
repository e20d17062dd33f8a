/*
 * Shows one page of the open document on a canvas, with navigation, zoom and fit controls, and
 * lets the user draw, list, undo and delete rectangles over it. Requests end in display_page,
 * which settles the scale, takes the page picture from a cache or renders it, paints the overlays
 * and rebuilds the scene. Rectangles are held in display pixels, so a change of scale must go
 * through set_scale, which rescales them too. User edits follow one order: change the rectangles,
 * rebuild the list widget, redraw the page, report the status, signal the change.
 */
#include "document/gui/page_view_panel.h"

#include "widgets/prompts.h"
#include "widgets/widget_builders.h"
#include "document/gui/page_canvas.h"
#include "document/page_view.h"
#include "document/pdf_document.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace celanto {

namespace {

QGraphicsSimpleTextItem* centred_text(QGraphicsScene* scene, const QString& text, const QFont& font,
                                      const QColor& colour, QPointF centre)
{
    auto* item = scene->addSimpleText(text, font);
    item->setBrush(colour);
    const QRectF bounds = item->boundingRect();
    // An item's position is its top-left corner, so half the text's size is taken off to put its
    // middle on the given point.
    item->setPos(centre.x() - bounds.width() / 2, centre.y() - bounds.height() / 2);
    return item;
}

// The largest picture of a page the view asks for; beyond it the picture is
// stretched rather than rendered finer.
constexpr qint64 VIEW_PIXEL_BUDGET = 24'000'000;

enum class FitIcon { WIDTH, PAGE };

// Drawn rather than loaded so that they take the palette's text colour.
QIcon fit_icon(FitIcon kind, const QColor& colour)
{
    constexpr int side = 16;
    constexpr qreal ratio = 2.0;  // sharp on high-density screens too
    // The pixmap has 32 by 32 real pixels, but with its ratio set to 2 the painter works in a 16
    // by 16 area, which the coordinates below refer to.
    QPixmap pixmap(int(side * ratio), int(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour);
    pen.setWidthF(1.2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    if (kind == FitIcon::WIDTH) {
        // |<->| : the page's edges pushed to the sides.
        painter.drawLine(QPointF(1.5, 3), QPointF(1.5, 13));
        painter.drawLine(QPointF(14.5, 3), QPointF(14.5, 13));
        painter.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
        painter.drawPolyline(QPolygonF({{6, 5.5}, {3.5, 8}, {6, 10.5}}));
        painter.drawPolyline(QPolygonF({{10, 5.5}, {12.5, 8}, {10, 10.5}}));
    } else {
        // A page inside four corner marks.
        painter.drawRect(QRectF(5.5, 4.5, 5, 7));
        painter.drawPolyline(QPolygonF({{1, 5}, {1, 1}, {5, 1}}));
        painter.drawPolyline(QPolygonF({{11, 1}, {15, 1}, {15, 5}}));
        painter.drawPolyline(QPolygonF({{15, 11}, {15, 15}, {11, 15}}));
        painter.drawPolyline(QPolygonF({{5, 15}, {1, 15}, {1, 11}}));
    }
    painter.end();
    return QIcon(pixmap);
}

QToolButton* tool_button(QWidget* parent, const QString& name, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    // The button shows only an icon, so the tooltip doubles as the name a screen reader speaks.
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(16, 16));
    return button;
}

}  // namespace

// Builds the navigation row, the canvas and the rectangle tab. The tab is created here but not
// laid out in the panel. Navigation state is set last, because it touches buttons from all along
// the row.
PageViewPanel::PageViewPanel(DocumentState& state, Prompts& prompts, PageViewHooks hooks, bool accepts_drops,
                             QWidget* parent)
    : QWidget(parent), state_(state), prompts_(prompts), hooks_(std::move(hooks)), manual_rectangles_(state.rectangles)
{
    setObjectName(QStringLiteral("left_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("navigation_row"));
    auto* nav_layout = new QHBoxLayout(nav);
    nav_layout->setContentsMargins(0, 0, 0, 0);
    nav_layout->setSpacing(4);

    QPushButton* prev = push_button(nav, QStringLiteral("btn_prev_page"), QStringLiteral("◀"));
    prev->setFixedWidth(width_in_chars(prev, 3));
    connect(prev, &QPushButton::clicked, this, &PageViewPanel::prev_page);
    nav_layout->addWidget(prev);
    prev_btn_ = prev;

    page_label_ = label(nav, QStringLiteral("page_label"), QStringLiteral("Nessun documento caricato"));
    page_label_->setFont(arial(10));
    page_field_ = new QSpinBox(nav);
    page_field_->setObjectName(QStringLiteral("page_number_field"));
    page_field_->setToolTip(QStringLiteral("Numero della pagina: scrivilo e premi Invio"));
    page_field_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    page_field_->setAlignment(Qt::AlignCenter);
    // The page changes on Enter or when the field loses focus, not at every
    // digit; a number out of range is refused as it is typed, or brought
    // into the range.
    page_field_->setKeyboardTracking(false);
    page_field_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // A placeholder range for the hidden field; display_page sets the real one from the page
    // count.
    page_field_->setRange(1, 1);
    page_field_->setFont(arial(10));
    page_field_->setFixedWidth(width_in_chars(page_field_, 4));
    page_field_->hide();
    // The field counts from 1 and current_page_ from 0. The comparison stops a value that names
    // the page already current from drawing it again.
    connect(page_field_, &QSpinBox::valueChanged, this, [this](int number) {
        if (document() && number - 1 != current_page_)
            go_to_page(number - 1);
    });
    page_total_label_ = label(nav, QStringLiteral("page_total_label"), QString());
    page_total_label_->setFont(arial(10));
    page_total_label_->hide();
    // 20 px to either neighbour, the row's own spacing included.
    nav_layout->addSpacing(16);
    nav_layout->addWidget(page_label_);
    nav_layout->addWidget(page_field_);
    nav_layout->addWidget(page_total_label_);
    nav_layout->addSpacing(16);

    QPushButton* next = push_button(nav, QStringLiteral("btn_next_page"), QStringLiteral("▶"));
    next->setFixedWidth(width_in_chars(next, 3));
    connect(next, &QPushButton::clicked, this, &PageViewPanel::next_page);
    nav_layout->addWidget(next);
    next_btn_ = next;

    nav_layout->addWidget(vertical_separator(nav, QStringLiteral("navigation_separator")));
    nav_layout->addWidget(label(nav, QStringLiteral("lbl_zoom"), QStringLiteral("Zoom:")));

    QPushButton* minus = push_button(nav, QStringLiteral("btn_zoom_out"), QStringLiteral("\u2212"));
    minus->setFixedWidth(width_in_chars(minus, 3));
    connect(minus, &QPushButton::clicked, this, &PageViewPanel::zoom_out);
    nav_layout->addWidget(minus);
    zoom_out_btn_ = minus;

    zoom_label_ = label(nav, QStringLiteral("zoom_label"), QStringLiteral("100%"));
    // As wide as "400%", so that the buttons after it stay put.
    zoom_label_->setMinimumWidth(zoom_label_->fontMetrics().horizontalAdvance(QStringLiteral("400%")));
    zoom_label_->setAlignment(Qt::AlignCenter);
    nav_layout->addWidget(zoom_label_);

    QPushButton* plus = push_button(nav, QStringLiteral("btn_zoom_in"), QStringLiteral("+"));
    plus->setFixedWidth(width_in_chars(plus, 3));
    connect(plus, &QPushButton::clicked, this, &PageViewPanel::zoom_in);
    nav_layout->addWidget(plus);
    zoom_in_btn_ = plus;

    fit_width_btn_ = tool_button(nav, QStringLiteral("btn_fit_width"), QStringLiteral("Adatta larghezza"));
    connect(fit_width_btn_, &QToolButton::clicked, this, &PageViewPanel::fit_width);
    nav_layout->addWidget(fit_width_btn_);
    fit_page_btn_ = tool_button(nav, QStringLiteral("btn_fit_page"), QStringLiteral("Adatta pagina"));
    connect(fit_page_btn_, &QToolButton::clicked, this, &PageViewPanel::fit_page);
    nav_layout->addWidget(fit_page_btn_);
    update_fit_icons();
    nav_layout->addStretch(1);
    layout->addWidget(nav);

    canvas_ = new PageCanvas(this);
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setBackgroundBrush(QColor(QStringLiteral("gray")));
    canvas_->viewport()->setCursor(Qt::ArrowCursor);
    connect(canvas_, &PageCanvas::left_pressed, this, &PageViewPanel::on_canvas_click);
    connect(canvas_, &PageCanvas::left_dragged, this, &PageViewPanel::on_canvas_drag);
    connect(canvas_, &PageCanvas::left_released, this, &PageViewPanel::on_canvas_release);
    // Without a document the placeholder stays centred in the canvas; with
    // one, a fitted zoom follows the canvas's size.
    connect(canvas_, &PageCanvas::resized, this, [this] {
        if (!document())
            _show_empty_canvas_placeholder();
        else
            refit();
    });
    connect(canvas_, &PageCanvas::zoom_requested, this, &PageViewPanel::zoom_by_steps);
    connect(canvas_, &PageCanvas::page_turn_requested, this, &PageViewPanel::turn_page);
    // Display pixels per PDF point at 100% zoom, a point being 1/72 inch: 96 dpi gives about
    // 1.333. display_page works it out again at each drawing, as the canvas may have moved to
    // another screen.
    base_scale_ = canvas_->logicalDpiX() / 72.0;
    if (accepts_drops) {
        canvas_->set_accepts_file_drops(true);
        connect(canvas_, &PageCanvas::files_dropped, this,
                [this](const QStringList& paths) { hooks_.files_dropped(paths); });
    }
    layout->addWidget(canvas_, 1);

    manual_tab_ = build_manual_tab();
    update_navigation_controls();
}

PageViewPanel::~PageViewPanel() = default;

void PageViewPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icons are pixmaps with the text colour painted in, so a new palette reaches them only by
    // drawing them again.
    if (event->type() == QEvent::PaletteChange)
        update_fit_icons();
}

void PageViewPanel::update_fit_icons()
{
    if (!fit_width_btn_ || !fit_page_btn_)
        return;  // a palette change while the row is being built
    const QColor colour = palette().color(QPalette::ButtonText);
    fit_width_btn_->setIcon(fit_icon(FitIcon::WIDTH, colour));
    fit_page_btn_->setIcon(fit_icon(FitIcon::PAGE, colour));
}

QWidget* PageViewPanel::build_manual_tab()
{
    // A child of the panel until the notebook takes it.
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tab_manual"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    layout->addWidget(heading(tab, QStringLiteral("lbl_rect_heading"), QStringLiteral("Rettangoli disegnati:")));

    rect_listbox_ = new QListWidget(tab);
    rect_listbox_->setObjectName(QStringLiteral("rect_listbox"));
    rect_listbox_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(rect_listbox_, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* remove =
        push_button(tab, QStringLiteral("btn_delete_selected_rect"), QStringLiteral("Elimina Selezionato"));
    connect(remove, &QPushButton::clicked, this, &PageViewPanel::delete_selected_rect);
    QPushButton* go = push_button(tab, QStringLiteral("btn_goto_rect_page"), QStringLiteral("Vai a Pagina"));
    connect(go, &QPushButton::clicked, this, &PageViewPanel::goto_rect_page);
    buttons->addWidget(remove);
    buttons->addWidget(go);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return tab;
}

// Resets what belongs to the previous document before drawing the new one. Cached pictures are
// looked up by page number alone, so keeping them would show the old document's pages. With
// shown_page_ at -1 even page 0 counts as newly shown, and the view scrolls to its top. Zoom and
// fit mode carry over.
void PageViewPanel::show_new_document()
{
    current_page_ = 0;
    shown_page_ = -1;
    page_images_.clear();
    manual_rectangles_.reset();
    display_page();
    update_rect_list();
    emit rectangles_changed();
}

void PageViewPanel::go_to_page(int page)
{
    // Stored as given; display_page brings it into the document's range before using it.
    current_page_ = page;
    display_page();
}

// Where the drag under way began, in scene coordinates, or nothing when no press is waiting for
// its release.
std::optional<QPointF> PageViewPanel::drag_start() const
{
    if (!start_x_ || !start_y_)
        return std::nullopt;
    return QPointF(*start_x_, *start_y_);
}

void PageViewPanel::set_drawing_mode(DrawingMode mode)
{
    drawing_mode_ = mode;
    canvas_->viewport()->setCursor(mode == DrawingMode::DRAW ? Qt::CrossCursor : Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------
// Canvas content

void PageViewPanel::clear_canvas()
{
    // The placeholder's button survives: it is taken off the canvas first.
    if (empty_open_btn_window_ && empty_open_btn_) {
        // A proxy owns its widget, and clearing the scene deletes the proxy. Detaching the button
        // first keeps it for the next placeholder; it is hidden because without a proxy it would
        // be a window of its own.
        empty_open_btn_window_->setWidget(nullptr);
        empty_open_btn_->hide();
    }
    empty_open_btn_window_ = nullptr;
    // Clearing the scene deletes the outline being drawn, so the pointer is dropped with it. The
    // drag and release handlers do nothing while it is null.
    current_rect_ = nullptr;
    canvas_->scene()->clear();
}

PlaceholderPalette PageViewPanel::_get_dnd_theme_colors() const
{
    return placeholder_palette(is_dark_background(palette().color(QPalette::Window)));
}

void PageViewPanel::configure_dnd_button_style()
{
    if (!empty_open_btn_)
        return;
    empty_open_btn_->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 8px 14px; font-family: 'Segoe UI'; font-size: 9pt; font-weight: bold; }"));
}

// Builds the whole placeholder anew from the viewport's present size, which is why each resize
// without a document calls it again. Only the button is kept from one call to the next.
void PageViewPanel::_show_empty_canvas_placeholder()
{
    clear_canvas();
    QGraphicsScene* scene = canvas_->scene();
    const QSize viewport = canvas_->viewport()->size();
    const PlaceholderLayout layout = placeholder_layout(viewport.width(), viewport.height());
    const PlaceholderPalette colours = _get_dnd_theme_colors();
    const double cw = layout.canvas_width;

    canvas_->setBackgroundBrush(colours.canvas_bg);
    QPen outline(colours.panel_outline);
    outline.setWidthF(2.0);
    outline.setDashPattern({3.0, 2.0});  // 6 px on, 4 px off at width 2
    scene->addRect(layout.panel, outline, colours.panel_fill);

    QFont title_font(QStringLiteral("Arial"), 13);
    title_font.setBold(true);
    centred_text(scene, QStringLiteral("Trascina qui il PDF da anonimizzare"), title_font, colours.title_fg,
                 {cw / 2, layout.title_y});
    centred_text(scene, QStringLiteral("oppure clicca per selezionarlo dal computer"),
                 QFont(QStringLiteral("Arial"), 10), colours.subtitle_fg, {cw / 2, layout.subtitle_y});

    if (!empty_open_btn_) {
        empty_open_btn_ = new QPushButton(QStringLiteral("Seleziona PDF"));
        empty_open_btn_->setObjectName(QStringLiteral("empty_open_btn"));
        // Queued: opening a document clears the canvas, which holds the
        // button's stand-in, and the stand-in is still handling the click.
        connect(
            empty_open_btn_, &QPushButton::clicked, this, [this] { hooks_.open_file(); }, Qt::QueuedConnection);
        // The button is created without a parent, because a proxy accepts only top-level widgets.
        // This ties its life to the panel's even while no proxy holds it. If the scene has deleted
        // it already, Qt has dropped the connection.
        connect(this, &QObject::destroyed, empty_open_btn_, &QObject::deleteLater);
        configure_dnd_button_style();
    }
    // The size is settled before the button is placed, since centring it below uses its width.
    empty_open_btn_->adjustSize();
    empty_open_btn_->show();
    empty_open_btn_window_ = scene->addWidget(empty_open_btn_);
    empty_open_btn_window_->setObjectName(QStringLiteral("empty_open_btn_window"));
    empty_open_btn_window_->setPos(cw / 2 - empty_open_btn_->width() / 2.0, layout.button_top);

    scene->setSceneRect(0, 0, cw, layout.canvas_height);
}

// ---------------------------------------------------------------------------
// Page view

void PageViewPanel::display_page()
{
    // Without a document the view goes back to the placeholder and forgets the page shown, so the
    // next page drawn starts at its top left.
    if (!document()) {
        shown_page_ = -1;
        _show_empty_canvas_placeholder();
        page_label_->setText(QStringLiteral("Nessun documento caricato"));
        page_field_->hide();
        page_total_label_->hide();
        zoom_label_->setText(zoom_label_text(ui_zoom_));
        update_navigation_controls();
        return;
    }
    const int total_pages = hooks_.total_pages();
    if (total_pages <= 0)
        return;
    current_page_ = std::clamp(current_page_, 0, total_pages - 1);
    // Compared with the page last drawn successfully, not the one last asked for; it decides at
    // the end whether to scroll to the top.
    const bool another_page = current_page_ != shown_page_;
    try {
        const PageRect bounds = document()->page_bounds(current_page_);
        const double base_scale = canvas_->logicalDpiX() / 72.0;
        // With a fit active the zoom is worked out again for this page, so pages of different
        // sizes each fit the canvas. Otherwise the current zoom stays. Rectangles are rescaled
        // here, before they are read below.
        set_scale(base_scale, fit_ == Fit::NONE ? ui_zoom_ : fit_zoom(bounds, base_scale));
        const double scale = display_scale(base_scale_, ui_zoom_);

        // Picture pixels per point for a sharp image on this screen: a display scale of 2.0 on a
        // screen with a device pixel ratio of 1.5 asks for 3.0.
        const double wanted = scale * canvas_->devicePixelRatioF();
        // The cache does not record a scale, so it may hold pictures for one wanted scale only and
        // is emptied when that changes. Moving to a screen with another pixel ratio empties it
        // too.
        if (wanted != cache_scale_) {
            page_images_.clear();
            cache_scale_ = wanted;
        }
        // Very large pages or high zooms get a coarser picture, which the scene stretches to the
        // same size on screen.
        const double picture_scale = scale_within_budget(bounds, wanted, VIEW_PIXEL_BUDGET);
        const QImage* cached = page_images_.find(current_page_);
        if (!cached)
            cached = &page_images_.insert(current_page_, document()->render(current_page_, picture_scale));
        // The rectangles are in display pixels; the picture has its own.
        const double pixels_per_display = picture_scale / scale;
        std::vector<Rectangle> on_picture;
        for (const Rectangle& r : state_.rectangles) {
            if (r.page == current_page_)
                on_picture.push_back({r.x1 * pixels_per_display, r.y1 * pixels_per_display, r.x2 * pixels_per_display,
                                      r.y2 * pixels_per_display, r.page});
        }
        // The overlays go into a separate image and the cached picture stays bare, so a changed
        // rectangle or flag needs a new composition but no new rendering.
        displayed_image_ = compose_page(*cached, 1.0, picture_scale, current_page_, on_picture, state_.found_entities,
                                        state_.anonymization_flags);
        image_scale_ = picture_scale;

        clear_canvas();
        QGraphicsScene* scene = canvas_->scene();
        auto* item = scene->addPixmap(QPixmap::fromImage(displayed_image_));
        item->setPos(0, 0);
        if (pixels_per_display != 1.0) {
            item->setTransformationMode(Qt::SmoothTransformation);
            item->setScale(1.0 / pixels_per_display);
        }
        // The scene is measured in display pixels whatever the picture's resolution, so mouse
        // positions from the canvas can be compared directly with the stored rectangles.
        scene->setSceneRect(0, 0, bounds.width() * scale, bounds.height() * scale);
    } catch (const std::exception& error) {
        // When the page cannot be measured or rendered, the scene has not been cleared yet and
        // keeps its earlier content. shown_page_ still names the last page drawn.
        prompts_.error(window(), QStringLiteral("Errore"),
                       QStringLiteral("Errore nella visualizzazione: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    shown_page_ = current_page_;
    page_label_->setText(QStringLiteral("Pagina"));
    {
        // Changing the range can change the value: going from page 10 to a document of 3 pages
        // would make the field report 3 and call go_to_page from within this method. The signals
        // stay blocked until both calls are done.
        const QSignalBlocker quiet(page_field_);
        page_field_->setRange(1, total_pages);
        page_field_->setValue(current_page_ + 1);
    }
    // What a screen reader says of the field: "Pagina 3 di 12".
    page_field_->setAccessibleName(page_label_text(current_page_, total_pages));
    page_total_label_->setText(QStringLiteral("di %1").arg(total_pages));
    page_field_->show();
    page_total_label_->show();
    zoom_label_->setText(zoom_label_text(ui_zoom_));
    update_navigation_controls();
    // A redraw of the same page, after a zoom or a change to the rectangles, leaves the scroll
    // position alone.
    if (another_page)
        scroll_to_top_left();
}

void PageViewPanel::update_navigation_controls()
{
    const bool open = document() != nullptr;
    const int total_pages = open ? hooks_.total_pages() : 0;
    prev_btn_->setEnabled(open && current_page_ > 0);
    next_btn_->setEnabled(open && current_page_ < total_pages - 1);
    // The small margin treats a zoom a rounding error away from its limit as being at the limit,
    // so the button does not stay enabled with nothing left to do.
    zoom_out_btn_->setEnabled(open && ui_zoom_ > MIN_ZOOM + 1e-9);
    zoom_in_btn_->setEnabled(open && ui_zoom_ < MAX_ZOOM - 1e-9);
    fit_width_btn_->setEnabled(open);
    fit_page_btn_->setEnabled(open);
}

void PageViewPanel::prev_page()
{
    if (document() && current_page_ > 0) {
        --current_page_;
        display_page();
    }
}

void PageViewPanel::next_page()
{
    if (document() && current_page_ < hooks_.total_pages() - 1) {
        ++current_page_;
        display_page();
    }
}

// Answers a wheel turn past the end of the scroll range. Forward, next_page stops at the last page
// and display_page starts the new one at its top.
void PageViewPanel::turn_page(int direction)
{
    if (!document())
        return;
    if (direction > 0) {
        next_page();
    } else if (current_page_ > 0) {
        // display_page leaves the new page at its top, so the jump to the bottom must come after
        // this call. The check on current_page_ keeps a wheel turn on the first page from jumping
        // there.
        prev_page();
        // Going back up, the previous page continues from its bottom.
        canvas_->verticalScrollBar()->setValue(canvas_->verticalScrollBar()->maximum());
    }
}

QPoint PageViewPanel::viewport_centre() const
{
    return canvas_->viewport()->rect().center();
}

void PageViewPanel::scroll_to_top_left()
{
    canvas_->horizontalScrollBar()->setValue(canvas_->horizontalScrollBar()->minimum());
    canvas_->verticalScrollBar()->setValue(canvas_->verticalScrollBar()->minimum());
}

// Changes scale and rectangles together. Rectangles are stored in display pixels, so going from a
// display scale of 1.5 to 3.0 doubles their coordinates; storing a new zoom without this would
// shift them over the page. It draws nothing, which is left to the caller.
void PageViewPanel::set_scale(double base_scale, double zoom)
{
    zoom = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    const double before = display_scale(base_scale_, ui_zoom_);
    const double after = display_scale(base_scale, zoom);
    // Every rectangle keeps covering the same area of its page.
    if (after != before)
        manual_rectangles_.rescale(after / before);
    base_scale_ = base_scale;
    ui_zoom_ = zoom;
}

// Zooms while holding the page point under anchor, a viewport position, in place: the mouse for
// the wheel, the viewport's centre for the buttons and the fits.
void PageViewPanel::change_zoom(double zoom, QPoint anchor)
{
    zoom = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    if (!document()) {
        // Without a document there is nothing to redraw; the zoom is kept for the next one opened.
        set_scale(base_scale_, zoom);
        zoom_label_->setText(zoom_label_text(ui_zoom_));
        return;
    }
    // A resize that leaves a fitted zoom unchanged stops here without a redraw.
    if (zoom == ui_zoom_)
        return;
    // Read before the redraw, while the scene still has the old scale.
    const QPointF anchored = canvas_->mapToScene(anchor);
    const double before = display_scale(base_scale_, ui_zoom_);
    set_scale(base_scale_, zoom);
    display_page();
    // Taken after display_page, which may have set the scale once more from the screen's
    // resolution or the active fit.
    const double after = display_scale(base_scale_, ui_zoom_);
    // Scroll so that the anchored point of the page is back under anchor;
    // where the page is narrower than the viewport it stays centred instead.
    const QPoint moved = canvas_->mapFromScene(anchored * (after / before)) - anchor;
    canvas_->horizontalScrollBar()->setValue(canvas_->horizontalScrollBar()->value() + moved.x());
    canvas_->verticalScrollBar()->setValue(canvas_->verticalScrollBar()->value() + moved.y());
}

void PageViewPanel::zoom_by_steps(int steps, QPoint anchor)
{
    // Choosing a zoom by hand ends the fit; otherwise display_page would replace the new zoom with
    // the fitted one.
    fit_ = Fit::NONE;
    double zoom = ui_zoom_;
    // The steps are worked out one after the other on a local value, so a turn of three notches
    // takes three zoom steps but draws the page once.
    for (int i = 0; i < std::abs(steps); ++i)
        zoom = zoom_step(zoom, steps > 0 ? +1 : -1);
    change_zoom(zoom, anchor);
}

void PageViewPanel::zoom_in()
{
    zoom_by_steps(+1, viewport_centre());
}

void PageViewPanel::zoom_out()
{
    zoom_by_steps(-1, viewport_centre());
}

void PageViewPanel::zoom_reset()
{
    fit_ = Fit::NONE;
    change_zoom(1.0, viewport_centre());
}

// The zoom at which the page fills the viewport under the current fit. For a page 600 by 800
// points, a base scale of 4/3 and a viewport of 1200 by 800, the width allows 1.5 and the height
// 0.75: fitting the width gives 1.5, fitting the page 0.75. The result may lie outside the zoom
// limits; set_scale clamps it.
double PageViewPanel::fit_zoom(const PageRect& page_bounds, double base_scale) const
{
    const QSize viewport = canvas_->viewport()->size();
    // An empty page or viewport would lead to a division by zero or a zoom of zero, so the present
    // zoom is kept. Written as negated comparisons, the test also catches sizes that are not a
    // number.
    if (!(page_bounds.width() > 0) || !(page_bounds.height() > 0) || viewport.isEmpty())
        return ui_zoom_;
    const double width_zoom = viewport.width() / (page_bounds.width() * base_scale);
    if (fit_ == Fit::WIDTH)
        return width_zoom;
    return std::min(width_zoom, viewport.height() / (page_bounds.height() * base_scale));
}

// Applies the active fit again after the canvas changes size or a fit is chosen; with no fit
// active a resize leaves the zoom as it is.
void PageViewPanel::refit()
{
    if (fit_ == Fit::NONE || !document() || hooks_.total_pages() <= 0)
        return;
    try {
        const PageRect bounds = document()->page_bounds(std::clamp(current_page_, 0, hooks_.total_pages() - 1));
        change_zoom(fit_zoom(bounds, canvas_->logicalDpiX() / 72.0), viewport_centre());
    } catch (const std::exception& error) {
        // Logged rather than shown in a box, since dragging the window's edge can bring this up
        // many times in a row.
        qWarning().noquote() << QStringLiteral("Adattamento della pagina %1 non riuscito: %2")
                                    .arg(current_page_ + 1)
                                    .arg(QString::fromUtf8(error.what()));
    }
}

void PageViewPanel::fit_width()
{
    // The mode is remembered, not just applied once: later resizes and page changes keep to it
    // until a zoom is chosen by hand.
    fit_ = Fit::WIDTH;
    if (document())
        refit();
}

void PageViewPanel::fit_page()
{
    fit_ = Fit::PAGE;
    if (document())
        refit();
}

// ---------------------------------------------------------------------------
// Manual rectangles

void PageViewPanel::on_canvas_click(const QPointF& canvas_pos)
{
    if (drawing_mode_ != DrawingMode::DRAW || !document())
        return;
    start_x_ = canvas_pos.x();
    start_y_ = canvas_pos.y();
    // An outline left by a press whose release never arrived is removed before the new one starts.
    // Deleting an item also takes it out of its scene.
    if (current_rect_)
        delete current_rect_;
    QPen pen(QColor(255, 0, 0));
    pen.setWidthF(2.0);
    current_rect_ = canvas_->scene()->addRect(QRectF(canvas_pos, canvas_pos), pen, Qt::NoBrush);
}

void PageViewPanel::on_canvas_drag(const QPointF& canvas_pos)
{
    // Ignores moves that do not belong to a drawing, such as those after the scene was cleared in
    // mid-drag.
    if (drawing_mode_ != DrawingMode::DRAW || !current_rect_ || !start_x_ || !start_y_)
        return;
    // Dragging up or left would give a negative size; normalized() turns a drag from (200, 150) to
    // (120, 100) into a rectangle at (120, 100) measuring 80 by 50.
    current_rect_->setRect(QRectF(QPointF(*start_x_, *start_y_), canvas_pos).normalized());
}

void PageViewPanel::on_canvas_release(const QPointF& canvas_pos)
{
    if (drawing_mode_ != DrawingMode::DRAW || !current_rect_ || !start_x_ || !start_y_)
        return;
    const QPointF start(*start_x_, *start_y_);
    // The drag is closed and its outline removed before the rectangle is offered, so nothing of it
    // stays behind when add_from_drag refuses it.
    start_x_.reset();
    start_y_.reset();
    delete current_rect_;
    current_rect_ = nullptr;
    if (!manual_rectangles_.add_from_drag(start, canvas_pos, current_page_))
        return;
    update_rect_list();
    // The red outline was only a preview; the redraw paints the stored rectangle as part of the
    // page picture.
    display_page();
    hooks_.update_status(QStringLiteral("Rettangolo aggiunto a pagina %1").arg(current_page_ + 1));
    emit rectangles_changed();
}

void PageViewPanel::undo_last_action()
{
    // With nothing to undo, neither the status line nor the listeners are told of a change.
    if (!manual_rectangles_.undo())
        return;
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Ultima azione annullata"));
    emit rectangles_changed();
}

void PageViewPanel::clear_all_rectangles()
{
    // With no rectangles on any page the user is not asked. Otherwise the question covers the
    // whole document, not just the page shown.
    if (state_.rectangles.empty())
        return;
    if (!prompts_.ask_yes_no(window(), QStringLiteral("Conferma"),
                             QStringLiteral("Cancellare tutti i rettangoli disegnati?")))
        return;
    manual_rectangles_.clear_all();
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Tutti i rettangoli sono stati cancellati"));
    emit rectangles_changed();
}

// Rebuilds the list from state_.rectangles in the same order, so that a row number is also the
// index of its rectangle. selected_rect_index relies on this, so the list must be rebuilt after
// each change to the rectangles. The selection is lost with the old rows.
void PageViewPanel::update_rect_list()
{
    rect_listbox_->clear();
    const double scale = display_scale(base_scale_, ui_zoom_);
    for (const Rectangle& r : state_.rectangles) {
        PageRect bounds;
        // A page that cannot be measured still gets its row, with default bounds; skipping it
        // would shift the later rows away from their rectangles.
        try {
            if (document())
                bounds = document()->page_bounds(r.page);
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("Dimensioni della pagina %1 non lette: %2")
                                        .arg(r.page + 1)
                                        .arg(QString::fromUtf8(error.what()));
        }
        rect_listbox_->addItem(rectangle_list_text(r.page, r.to_page(scale), bounds));
    }
}

int PageViewPanel::selected_rect_index() const
{
    const QList<QListWidgetItem*> selected = rect_listbox_->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int index = rect_listbox_->row(selected.first());
    // Checked against the rectangles as they are now, so callers can use any result other than -1
    // as an index.
    return index >= 0 && index < int(state_.rectangles.size()) ? index : -1;
}

void PageViewPanel::delete_selected_rect()
{
    const int index = selected_rect_index();
    // The row is passed on as the index to delete. Without a selection, or when the deletion is
    // refused, nothing is redrawn or announced.
    if (index < 0 || !manual_rectangles_.delete_at(index))
        return;
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Rettangolo eliminato"));
    emit rectangles_changed();
}

void PageViewPanel::goto_rect_page()
{
    const int index = selected_rect_index();
    if (index < 0)
        return;
    const Rectangle r = state_.rectangles[size_t(index)];
    current_page_ = r.page;
    display_page();
    // Comes after display_page, which puts a newly shown page at its top left; from there the
    // canvas scrolls as far as it needs to bring the rectangle into view.
    canvas_->ensureVisible(QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)));
}

}  // namespace celanto

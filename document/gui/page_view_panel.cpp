#include "document/gui/page_view_panel.h"

#include "app/gui/prompts.h"
#include "app/gui/widget_builders.h"
#include "document/gui/page_canvas.h"
#include "document/page_view.h"
#include "document/pdf_document.h"

#include <QDebug>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace celanto {

namespace {

QGraphicsSimpleTextItem* centred_text(QGraphicsScene* scene, const QString& text, const QFont& font,
                                      const QColor& colour, QPointF centre)
{
    auto* item = scene->addSimpleText(text, font);
    item->setBrush(colour);
    const QRectF bounds = item->boundingRect();
    item->setPos(centre.x() - bounds.width() / 2, centre.y() - bounds.height() / 2);
    return item;
}

}  // namespace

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

    page_label_ = label(nav, QStringLiteral("page_label"), QStringLiteral("Nessun documento caricato"));
    page_label_->setFont(arial(10));
    // 20 px to either neighbour, the row's own spacing included.
    nav_layout->addSpacing(16);
    nav_layout->addWidget(page_label_);
    nav_layout->addSpacing(16);

    QPushButton* next = push_button(nav, QStringLiteral("btn_next_page"), QStringLiteral("▶"));
    next->setFixedWidth(width_in_chars(next, 3));
    connect(next, &QPushButton::clicked, this, &PageViewPanel::next_page);
    nav_layout->addWidget(next);

    nav_layout->addWidget(vertical_separator(nav, QStringLiteral("navigation_separator")));
    nav_layout->addWidget(label(nav, QStringLiteral("lbl_zoom"), QStringLiteral("Zoom:")));

    QPushButton* minus = push_button(nav, QStringLiteral("btn_zoom_out"), QStringLiteral("\u2212"));
    minus->setFixedWidth(width_in_chars(minus, 3));
    connect(minus, &QPushButton::clicked, this, &PageViewPanel::zoom_out);
    nav_layout->addWidget(minus);

    zoom_label_ = label(nav, QStringLiteral("zoom_label"), QStringLiteral("100%"));
    nav_layout->addWidget(zoom_label_);

    QPushButton* plus = push_button(nav, QStringLiteral("btn_zoom_in"), QStringLiteral("+"));
    plus->setFixedWidth(width_in_chars(plus, 3));
    connect(plus, &QPushButton::clicked, this, &PageViewPanel::zoom_in);
    nav_layout->addWidget(plus);
    nav_layout->addStretch(1);
    layout->addWidget(nav);

    canvas_ = new PageCanvas(this);
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setBackgroundBrush(QColor(QStringLiteral("gray")));
    canvas_->viewport()->setCursor(Qt::ArrowCursor);
    connect(canvas_, &PageCanvas::left_pressed, this, &PageViewPanel::on_canvas_click);
    connect(canvas_, &PageCanvas::left_dragged, this, &PageViewPanel::on_canvas_drag);
    connect(canvas_, &PageCanvas::left_released, this, &PageViewPanel::on_canvas_release);
    // Without a document the placeholder stays centred in the canvas.
    connect(canvas_, &PageCanvas::resized, this, [this] {
        if (!document())
            _show_empty_canvas_placeholder();
    });
    if (accepts_drops) {
        canvas_->set_accepts_file_drops(true);
        connect(canvas_, &PageCanvas::files_dropped, this,
                [this](const QStringList& paths) { hooks_.files_dropped(paths); });
    }
    layout->addWidget(canvas_, 1);

    manual_tab_ = build_manual_tab();
}

PageViewPanel::~PageViewPanel() = default;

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

void PageViewPanel::show_new_document(const QString& file_name)
{
    current_page_ = 0;
    page_images_.clear();
    manual_rectangles_.reset();
    page_label_->setText(QStringLiteral("Pagina 1 di %1 — %2").arg(hooks_.total_pages()).arg(file_name));
    display_page();
    update_rect_list();
}

void PageViewPanel::go_to_page(int page)
{
    current_page_ = page;
    display_page();
}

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

void PageViewPanel::_clear_canvas()
{
    // The placeholder's button survives: it is taken off the canvas first.
    if (empty_open_btn_window_ && empty_open_btn_) {
        empty_open_btn_window_->setWidget(nullptr);
        empty_open_btn_->hide();
    }
    empty_open_btn_window_ = nullptr;
    current_rect_ = nullptr;
    canvas_->scene()->clear();
}

PlaceholderPalette PageViewPanel::_get_dnd_theme_colors() const
{
    return placeholder_palette(is_dark_background(palette().color(QPalette::Window)));
}

void PageViewPanel::_configure_dnd_button_style()
{
    if (!empty_open_btn_)
        return;
    empty_open_btn_->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 8px 14px; font-family: 'Segoe UI'; font-size: 9pt; font-weight: bold; }"));
}

void PageViewPanel::_show_empty_canvas_placeholder()
{
    _clear_canvas();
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
        connect(this, &QObject::destroyed, empty_open_btn_, &QObject::deleteLater);
        _configure_dnd_button_style();
    }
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
    if (!document()) {
        _show_empty_canvas_placeholder();
        page_label_->setText(QStringLiteral("Nessun documento caricato"));
        zoom_label_->setText(zoom_label_text(ui_zoom_));
        return;
    }
    if (hooks_.total_pages() <= 0)
        return;
    if (current_page_ >= hooks_.total_pages())
        current_page_ = hooks_.total_pages() - 1;
    try {
        const QImage* cached = page_images_.find(current_page_);
        if (!cached)
            cached = &page_images_.insert(current_page_, document()->render(current_page_, render_scale_));
        displayed_image_ = compose_page(*cached, ui_zoom_, display_scale(render_scale_, ui_zoom_), current_page_,
                                        state_.rectangles, state_.found_entities, state_.anonymization_flags);
        _clear_canvas();
        QGraphicsScene* scene = canvas_->scene();
        auto* item = scene->addPixmap(QPixmap::fromImage(displayed_image_));
        item->setPos(0, 0);
        scene->setSceneRect(scene->itemsBoundingRect());
    } catch (const std::exception& error) {
        prompts_.error(window(), QStringLiteral("Errore"),
                       QStringLiteral("Errore nella visualizzazione: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    page_label_->setText(page_label_text(current_page_, hooks_.total_pages()));
    zoom_label_->setText(zoom_label_text(ui_zoom_));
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

void PageViewPanel::_set_zoom(double zoom)
{
    if (zoom == ui_zoom_)
        return;
    // Every rectangle keeps covering the same area of its page.
    manual_rectangles_.rescale(zoom / ui_zoom_);
    ui_zoom_ = zoom;
    display_page();
}

void PageViewPanel::zoom_in()
{
    if (ui_zoom_ < MAX_ZOOM)
        _set_zoom(zoom_step(ui_zoom_, +1));
}

void PageViewPanel::zoom_out()
{
    if (ui_zoom_ > MIN_ZOOM)
        _set_zoom(zoom_step(ui_zoom_, -1));
}

// ---------------------------------------------------------------------------
// Manual rectangles

void PageViewPanel::on_canvas_click(const QPointF& canvas_pos)
{
    if (drawing_mode_ != DrawingMode::DRAW || !document())
        return;
    start_x_ = canvas_pos.x();
    start_y_ = canvas_pos.y();
    if (current_rect_)
        delete current_rect_;
    QPen pen(QColor(255, 0, 0));
    pen.setWidthF(2.0);
    current_rect_ = canvas_->scene()->addRect(QRectF(canvas_pos, canvas_pos), pen, Qt::NoBrush);
}

void PageViewPanel::on_canvas_drag(const QPointF& canvas_pos)
{
    if (drawing_mode_ != DrawingMode::DRAW || !current_rect_ || !start_x_ || !start_y_)
        return;
    current_rect_->setRect(QRectF(QPointF(*start_x_, *start_y_), canvas_pos).normalized());
}

void PageViewPanel::on_canvas_release(const QPointF& canvas_pos)
{
    if (drawing_mode_ != DrawingMode::DRAW || !current_rect_ || !start_x_ || !start_y_)
        return;
    const QPointF start(*start_x_, *start_y_);
    start_x_.reset();
    start_y_.reset();
    delete current_rect_;
    current_rect_ = nullptr;
    if (!manual_rectangles_.add_from_drag(start, canvas_pos, current_page_))
        return;
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Rettangolo aggiunto a pagina %1").arg(current_page_ + 1));
}

void PageViewPanel::undo_last_action()
{
    if (!manual_rectangles_.undo())
        return;
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Ultima azione annullata"));
}

void PageViewPanel::clear_all_rectangles()
{
    if (state_.rectangles.empty())
        return;
    if (!prompts_.ask_yes_no(window(), QStringLiteral("Conferma"),
                             QStringLiteral("Cancellare tutti i rettangoli disegnati?")))
        return;
    manual_rectangles_.clear_all();
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Tutti i rettangoli sono stati cancellati"));
}

void PageViewPanel::update_rect_list()
{
    rect_listbox_->clear();
    rect_listbox_->addItems(manual_rectangles_.list_rows());
}

int PageViewPanel::_selected_rect_index() const
{
    const QList<QListWidgetItem*> selected = rect_listbox_->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int index = rect_listbox_->row(selected.first());
    return index >= 0 && index < int(state_.rectangles.size()) ? index : -1;
}

void PageViewPanel::delete_selected_rect()
{
    const int index = _selected_rect_index();
    if (index < 0 || !manual_rectangles_.delete_at(index))
        return;
    update_rect_list();
    display_page();
    hooks_.update_status(QStringLiteral("Rettangolo eliminato"));
}

void PageViewPanel::goto_rect_page()
{
    const int index = _selected_rect_index();
    if (index < 0)
        return;
    current_page_ = state_.rectangles[size_t(index)].page;
    display_page();
}

}  // namespace celanto

// Opening documents, the page view and manual rectangles.

#include "app/gui/reraduverozid.h"

#include "app/gui/prompts.h"
#include "document/document_loader.h"
#include "document/gui/page_canvas.h"
#include "document/page_view.h"

#include <QDebug>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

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

// ---------------------------------------------------------------------------
// Loading

void RERAduverozid::load_pdf()
{
    const QString path = prompts_.open_file(this, QStringLiteral("Seleziona PDF"), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        load_pdf_from_path(path);
}

void RERAduverozid::load_pdf_from_path(const QString& path)
{
    if (path.isEmpty())
        return;
    // Workers are reading the open document: it must not be replaced.
    if (analysis_running()) {
        prompts_.warning(this, QStringLiteral("Analisi in corso"),
                         QStringLiteral("Attendi la fine dell'analisi prima di aprire un altro documento."));
        return;
    }

    LoadOutcome outcome;
    try {
        outcome = open_checked_pdf(path);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Errore in load_pdf_from_path: %1").arg(text);
        prompts_.error(this, QStringLiteral("Errore apertura PDF"),
                       QStringLiteral("Impossibile aprire il PDF:\n%1").arg(text));
        return;
    }
    if (outcome.refusal) {
        if (outcome.refusal->log_as_failure)
            qCritical().noquote() << QStringLiteral("Errore in load_pdf_from_path: %1").arg(outcome.refusal->detail);
        prompts_.error(this, outcome.refusal->title, outcome.refusal->message);
        return;
    }
    if (!outcome.document)
        return;

    // The switch: the previous document and everything found in it go.
    const QString name = QFileInfo(path).fileName();
    pdf_document = std::move(outcome.document);
    pdf_path = path;
    total_pages = outcome.page_count;
    current_page = 0;
    page_images.clear();
    document.clear();
    manual_rectangles.reset();
    filtered_entities.clear();
    // The tree and the extracted text belonged to the previous document.
    entities_tree->clear();
    stats_label->setText(QStringLiteral("Totale entità: 0"));
    text_display->clear();

    page_label->setText(QStringLiteral("Pagina 1 di %1 — %2").arg(total_pages).arg(name));
    display_page();
    update_rect_list();
    current_pdf_name = name;
    update_status(QStringLiteral("Documento caricato"));
}

QString RERAduverozid::_normalize_dropped_path(const QString& raw)
{
    QString path = raw.trimmed();
    if (path.startsWith(QLatin1Char('{')) && path.endsWith(QLatin1Char('}')))
        path = path.mid(1, path.size() - 2).trimmed();
    return path;
}

void RERAduverozid::_handle_pdf_drop(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // One document at a time: several files are refused as a whole rather
    // than opening one of them by chance.
    if (paths.size() > 1) {
        prompts_.warning(this, QStringLiteral("Troppi file"), QStringLiteral("Trascina un solo file PDF alla volta."));
        return;
    }
    try {
        const QString path = _normalize_dropped_path(paths.first());
        if (path.isEmpty())
            return;
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            prompts_.warning(this, QStringLiteral("Formato non valido"),
                             QStringLiteral("Puoi trascinare solo file PDF."));
            return;
        }
        load_pdf_from_path(path);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qCritical().noquote() << QStringLiteral("Errore nel drag&drop del PDF: %1").arg(text);
        prompts_.error(this, QStringLiteral("Errore"),
                       QStringLiteral("Impossibile caricare il file trascinato:\n%1").arg(text));
    }
}

// ---------------------------------------------------------------------------
// Canvas content

void RERAduverozid::_clear_canvas()
{
    // The placeholder's button survives: it is taken off the canvas first.
    if (empty_open_btn_window && empty_open_btn) {
        empty_open_btn_window->setWidget(nullptr);
        empty_open_btn->hide();
    }
    empty_open_btn_window = nullptr;
    current_rect = nullptr;
    canvas->scene()->clear();
}

PlaceholderPalette RERAduverozid::_get_dnd_theme_colors() const
{
    return placeholder_palette(is_dark_background(palette().color(QPalette::Window)));
}

void RERAduverozid::_configure_dnd_button_style()
{
    if (!empty_open_btn)
        return;
    empty_open_btn->setStyleSheet(QStringLiteral(
        "QPushButton { padding: 8px 14px; font-family: 'Segoe UI'; font-size: 9pt; font-weight: bold; }"));
}

void RERAduverozid::_show_empty_canvas_placeholder()
{
    _clear_canvas();
    QGraphicsScene* scene = canvas->scene();
    const QSize viewport = canvas->viewport()->size();
    const PlaceholderLayout layout = placeholder_layout(viewport.width(), viewport.height());
    const PlaceholderPalette colours = _get_dnd_theme_colors();
    const double cw = layout.canvas_width;

    canvas->setBackgroundBrush(colours.canvas_bg);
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

    if (!empty_open_btn) {
        empty_open_btn = new QPushButton(QStringLiteral("Seleziona PDF"));
        empty_open_btn->setObjectName(QStringLiteral("empty_open_btn"));
        connect(empty_open_btn, &QPushButton::clicked, this, &RERAduverozid::load_pdf);
        connect(this, &QObject::destroyed, empty_open_btn, &QObject::deleteLater);
        _configure_dnd_button_style();
    }
    empty_open_btn->adjustSize();
    empty_open_btn->show();
    empty_open_btn_window = scene->addWidget(empty_open_btn);
    empty_open_btn_window->setObjectName(QStringLiteral("empty_open_btn_window"));
    empty_open_btn_window->setPos(cw / 2 - empty_open_btn->width() / 2.0, layout.button_top);

    scene->setSceneRect(0, 0, cw, layout.canvas_height);
}

// ---------------------------------------------------------------------------
// Page view

void RERAduverozid::display_page()
{
    if (!pdf_document) {
        _show_empty_canvas_placeholder();
        page_label->setText(QStringLiteral("Nessun documento caricato"));
        zoom_label->setText(zoom_label_text(ui_zoom));
        return;
    }
    if (total_pages <= 0)
        return;
    if (current_page >= total_pages)
        current_page = total_pages - 1;
    try {
        const QImage* cached = page_images.find(current_page);
        if (!cached)
            cached = &page_images.insert(current_page, pdf_document->render(current_page, render_scale));
        displayed_image = compose_page(*cached, ui_zoom, display_scale(render_scale, ui_zoom), current_page,
                                       document.rectangles, document.found_entities, document.anonymization_flags);
        _clear_canvas();
        QGraphicsScene* scene = canvas->scene();
        auto* item = scene->addPixmap(QPixmap::fromImage(displayed_image));
        item->setPos(0, 0);
        scene->setSceneRect(scene->itemsBoundingRect());
    } catch (const std::exception& error) {
        prompts_.error(this, QStringLiteral("Errore"),
                       QStringLiteral("Errore nella visualizzazione: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    page_label->setText(page_label_text(current_page, total_pages));
    zoom_label->setText(zoom_label_text(ui_zoom));
}

void RERAduverozid::prev_page()
{
    if (pdf_document && current_page > 0) {
        --current_page;
        display_page();
    }
}

void RERAduverozid::next_page()
{
    if (pdf_document && current_page < total_pages - 1) {
        ++current_page;
        display_page();
    }
}

void RERAduverozid::_set_zoom(double zoom)
{
    if (zoom == ui_zoom)
        return;
    // Every rectangle keeps covering the same area of its page.
    manual_rectangles.rescale(zoom / ui_zoom);
    ui_zoom = zoom;
    display_page();
}

void RERAduverozid::zoom_in()
{
    if (ui_zoom < MAX_ZOOM)
        _set_zoom(zoom_step(ui_zoom, +1));
}

void RERAduverozid::zoom_out()
{
    if (ui_zoom > MIN_ZOOM)
        _set_zoom(zoom_step(ui_zoom, -1));
}

// ---------------------------------------------------------------------------
// Manual rectangles

void RERAduverozid::toggle_drawing_mode()
{
    if (drawing_mode == DrawingMode::VIEW) {
        drawing_mode = DrawingMode::DRAW;
        canvas->viewport()->setCursor(Qt::CrossCursor);
        mode_label->setText(QStringLiteral("Modalità: Disegno Rettangoli"));
        update_status(QStringLiteral("Modalità disegno attiva - Clicca e trascina per disegnare rettangoli"));
    } else {
        drawing_mode = DrawingMode::VIEW;
        canvas->viewport()->setCursor(Qt::ArrowCursor);
        mode_label->setText(QStringLiteral("Modalità: Cerca e anonimizza"));
        update_status(QStringLiteral("Modalità visualizzazione attiva"));
    }
}

void RERAduverozid::on_canvas_click(const QPointF& canvas_pos)
{
    if (drawing_mode != DrawingMode::DRAW || !pdf_document)
        return;
    start_x = canvas_pos.x();
    start_y = canvas_pos.y();
    if (current_rect)
        delete current_rect;
    QPen pen(QColor(255, 0, 0));
    pen.setWidthF(2.0);
    current_rect = canvas->scene()->addRect(QRectF(canvas_pos, canvas_pos), pen, Qt::NoBrush);
}

void RERAduverozid::on_canvas_drag(const QPointF& canvas_pos)
{
    if (drawing_mode != DrawingMode::DRAW || !current_rect || !start_x || !start_y)
        return;
    current_rect->setRect(QRectF(QPointF(*start_x, *start_y), canvas_pos).normalized());
}

void RERAduverozid::on_canvas_release(const QPointF& canvas_pos)
{
    if (drawing_mode != DrawingMode::DRAW || !current_rect || !start_x || !start_y)
        return;
    const QPointF start(*start_x, *start_y);
    start_x.reset();
    start_y.reset();
    delete current_rect;
    current_rect = nullptr;
    if (!manual_rectangles.add_from_drag(start, canvas_pos, current_page))
        return;
    update_rect_list();
    display_page();
    update_status(QStringLiteral("Rettangolo aggiunto a pagina %1").arg(current_page + 1));
}

void RERAduverozid::undo_last_action()
{
    if (!manual_rectangles.undo())
        return;
    update_rect_list();
    display_page();
    update_status(QStringLiteral("Ultima azione annullata"));
}

void RERAduverozid::clear_all_rectangles()
{
    if (document.rectangles.empty())
        return;
    if (!prompts_.ask_yes_no(this, QStringLiteral("Conferma"),
                             QStringLiteral("Cancellare tutti i rettangoli disegnati?")))
        return;
    manual_rectangles.clear_all();
    update_rect_list();
    display_page();
    update_status(QStringLiteral("Tutti i rettangoli sono stati cancellati"));
}

void RERAduverozid::update_rect_list()
{
    rect_listbox->clear();
    rect_listbox->addItems(manual_rectangles.list_rows());
}

int RERAduverozid::_selected_rect_index() const
{
    const QList<QListWidgetItem*> selected = rect_listbox->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int index = rect_listbox->row(selected.first());
    return index >= 0 && index < int(document.rectangles.size()) ? index : -1;
}

void RERAduverozid::delete_selected_rect()
{
    const int index = _selected_rect_index();
    if (index < 0 || !manual_rectangles.delete_at(index))
        return;
    update_rect_list();
    display_page();
    update_status(QStringLiteral("Rettangolo eliminato"));
}

void RERAduverozid::goto_rect_page()
{
    const int index = _selected_rect_index();
    if (index < 0)
        return;
    current_page = document.rectangles[size_t(index)].page;
    display_page();
}

}  // namespace celanto

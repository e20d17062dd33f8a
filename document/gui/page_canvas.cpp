/*
 * Turns raw mouse, drag, wheel and resize events on a graphics view into signals its owner can act
 * on. A left press decides where the whole gesture goes: to the owner as scene positions, or
 * through Qt to a widget embedded in the scene, with forwarding_to_item_ carrying that choice to
 * the moves and the release. Wheel turns scroll the page unless Ctrl is held or the scroll range
 * is used up. In those two cases they add up in separate counters until a full notch is reached.
 */
#include "document/gui/page_canvas.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <cstdlib>

namespace celanto {

namespace {

// Paths of the dragged local files in their given order; web links are skipped, and null data or
// data without URLs gives an empty list.
QStringList local_files(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

}  // namespace

PageCanvas::PageCanvas(QWidget* parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignCenter);
    // Bars that are always shown keep the viewport's size independent of the scene, so a zoom
    // worked out from the viewport does not change it in turn.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The mouse never pans the page; only the scroll bars move it.
    setDragMode(QGraphicsView::NoDrag);
    setAcceptDrops(false);
}

void PageCanvas::set_accepts_file_drops(bool accept)
{
    setAcceptDrops(accept);
    // A scroll area receives its drag events through the viewport, so the flag on the view alone
    // is not enough.
    viewport()->setAcceptDrops(accept);
}

bool PageCanvas::lands_on_embedded_widget(const QPoint& view_pos) const
{
    // Looks at every item under the point, not just the topmost, so a proxy beneath another item
    // still counts.
    for (QGraphicsItem* item : items(view_pos)) {
        if (item->isWidget() && qgraphicsitem_cast<QGraphicsProxyWidget*>(item))
            return true;
    }
    return false;
}

void PageCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !lands_on_embedded_widget(event->position().toPoint())) {
        forwarding_to_item_ = false;
        event->accept();
        emit left_pressed(mapToScene(event->position().toPoint()));
        return;
    }
    forwarding_to_item_ = true;
    QGraphicsView::mousePressEvent(event);
}

void PageCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!forwarding_to_item_ && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        emit left_dragged(mapToScene(event->position().toPoint()));
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void PageCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!forwarding_to_item_ && event->button() == Qt::LeftButton) {
        event->accept();
        emit left_released(mapToScene(event->position().toPoint()));
        return;
    }
    // The forwarded gesture ends with this release, and later left moves are reported as drags
    // again.
    forwarding_to_item_ = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void PageCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (!local_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PageCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (!local_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PageCanvas::dropEvent(QDropEvent* event)
{
    const QStringList paths = local_files(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit files_dropped(paths);
}

void PageCanvas::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    emit resized();
}

void PageCanvas::wheelEvent(QWheelEvent* event)
{
    constexpr int notch = 120;  // QWheelEvent::DefaultDeltasPerStep
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        turn_delta_ = 0;
        zoom_delta_ += delta;
        // Division truncates towards zero and the rest is kept: 300 gives 2 steps and leaves 60,
        // while -50 gives none and stays -50.
        const int steps = zoom_delta_ / notch;
        if (steps != 0) {
            zoom_delta_ -= steps * notch;
            emit zoom_requested(steps, event->position().toPoint());
        }
        event->accept();
        return;
    }
    zoom_delta_ = 0;

    const QScrollBar* bar = verticalScrollBar();
    // On a page that fits the viewport minimum and maximum are equal, so a turn in either
    // direction counts as past the end.
    const bool past_bottom = delta < 0 && bar->value() >= bar->maximum();
    const bool past_top = delta > 0 && bar->value() <= bar->minimum();
    if (!past_bottom && !past_top) {
        turn_delta_ = 0;
        QGraphicsView::wheelEvent(event);
        return;
    }
    event->accept();
    // A trackpad's glide after the fingers leave it never turns the page.
    if (event->phase() == Qt::ScrollMomentum)
        return;
    // A change of direction starts the count afresh, so opposite turns do not have to cancel out
    // first.
    if ((turn_delta_ < 0) != (delta < 0))
        turn_delta_ = 0;
    turn_delta_ += delta;
    if (std::abs(turn_delta_) >= notch) {
        // Cleared rather than reduced by a notch, so a single event of 360 turns one page, not
        // three.
        turn_delta_ = 0;
        emit page_turn_requested(delta < 0 ? +1 : -1);
    }
}

}  // namespace celanto

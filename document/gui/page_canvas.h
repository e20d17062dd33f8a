#pragma once

#include <QGraphicsView>
#include <QPoint>
#include <QPointF>
#include <QStringList>

namespace celanto {

// The page canvas: a scene in display pixels with the page image, the
// redaction overlays and, without a document, the placeholder with its button.
// A scene smaller than the viewport is centred in it. Left-button presses,
// drags and releases that do not land on a widget placed on the canvas are
// reported in canvas (scene) coordinates; local files dropped on it are
// reported as paths. The wheel scrolls; with Ctrl held it asks for zoom steps,
// and turned on past either end of the scroll range it asks for a page turn.
class PageCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit PageCanvas(QWidget* parent = nullptr);

    void set_accepts_file_drops(bool accept);

signals:
    void left_pressed(QPointF canvas_pos);
    void left_dragged(QPointF canvas_pos);
    void left_released(QPointF canvas_pos);
    void files_dropped(QStringList paths);
    void resized();
    // Whole wheel notches with Ctrl held, positive to zoom in, and the
    // viewport point they happened at.
    void zoom_requested(int steps, QPoint viewport_pos);
    // +1 for the next page (wheel down at the bottom), -1 for the previous
    // one (wheel up at the top).
    void page_turn_requested(int direction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool lands_on_embedded_widget(const QPoint& view_pos) const;
    // True while a press went to a widget on the canvas, so that the matching
    // moves and release go there too.
    bool forwarding_to_item_ = false;
    // Wheel turns in eighths of a degree, gathered until they make a notch,
    // so that small trackpad deltas neither zoom nor turn a page at once.
    int zoom_delta_ = 0;
    int turn_delta_ = 0;
};

}  // namespace celanto

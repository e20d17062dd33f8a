#pragma once

#include <QGraphicsView>
#include <QPointF>
#include <QStringList>

namespace celanto {

// The page canvas: a scene in display pixels with the page image, the
// redaction overlays and, without a document, the placeholder with its button.
// Left-button presses, drags and releases that do not land on a widget placed
// on the canvas are reported in canvas (scene) coordinates; local files
// dropped on it are reported as paths.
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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool lands_on_embedded_widget(const QPoint& view_pos) const;
    // True while a press went to a widget on the canvas, so that the matching
    // moves and release go there too.
    bool forwarding_to_item_ = false;
};

}  // namespace celanto

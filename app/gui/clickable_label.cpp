/*
 * Turns a left press into clicked() and leaves the other buttons to QLabel's own handling.
 */
#include "app/gui/clickable_label.h"

#include <QMouseEvent>

namespace celanto {

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mousePressEvent(event);
}

}  // namespace celanto

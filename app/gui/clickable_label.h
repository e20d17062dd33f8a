#pragma once

#include <QLabel>

namespace celanto {

// A label that reacts to a left click, for the logo and the update link.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace celanto

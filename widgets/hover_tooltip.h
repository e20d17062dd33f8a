#pragma once

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QWidget;

namespace celanto {

struct TooltipColors {
    QColor background;
    QColor text;
    QColor frame;
};
TooltipColors tooltip_colors(bool dark);

// The one tooltip window of the program: a borderless window owned by owner,
// the frame colour showing as a 1 px frame around a label with the text in
// the text colour on the background, padding inside the frame, Arial 9. Not
// placed and not shown. The label is named name + "_label".
QFrame* make_tooltip_window(QWidget* owner, const QString& text, const TooltipColors& colors, const QMargins& padding,
                            const QString& name);
// Its label.
QLabel* tooltip_label(const QFrame* window);

// Screen position of a tooltip of size tip for the pointer at pointer: 12 px
// right of and below the pointer, flipped to the left or above when it would
// leave window_area shrunk by 4 px, then clamped into that area.
QPoint tooltip_position(const QPoint& pointer, const QSize& tip, const QRect& window_area);

// A tooltip that appears at once when the pointer enters a widget and goes
// when it leaves, in the colours of the theme in effect at that moment.
// Lives as a child of its widget.
class HoverTooltip : public QObject {
    Q_OBJECT
public:
    // Answers whether the theme in effect is dark; asked each time the tip shows.
    using DarkQuery = std::function<bool()>;

    // Attaches a tooltip to widget, or gives its existing one the new text.
    static HoverTooltip* attach(QWidget* widget, const QString& text, DarkQuery is_dark);
    // The widget's tooltip, or nullptr.
    static HoverTooltip* of(const QWidget* widget);

    QString text() const { return text_; }
    // The tip window while it is showing, else nullptr.
    QFrame* tip_window() const { return tip_.data(); }
    void show_tip(const QPoint& pointer);
    void hide_tip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverTooltip(QWidget* widget, DarkQuery is_dark);

    QWidget* widget_;
    QString text_;
    DarkQuery is_dark_;
    QPointer<QFrame> tip_;
};

}  // namespace celanto

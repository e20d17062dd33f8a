/*
 * Shows a small text window beside the pointer while it rests on a widget. HoverTooltip installs
 * itself as an event filter on the widget it is a child of: Enter builds and places a new window,
 * while Leave, Hide or a mouse press discards it. Since the window is made afresh each time, new
 * text or colours take effect at the next showing. The free functions do the building and the
 * placing, and hold no state.
 */
#include "widgets/hover_tooltip.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace celanto {

namespace {
constexpr int POINTER_OFFSET = 12;
constexpr int WINDOW_INSET = 4;
// Both the constructor and of() use this name; it is the only link by which an existing tooltip is
// found again.
const char* const TOOLTIP_OBJECT = "hover_tooltip";
}  // namespace

TooltipColors tooltip_colors(bool dark)
{
    if (dark)
        return {QColor(0x2f, 0x2f, 0x2f), QColor(0xf2, 0xf2, 0xf2), QColor(0x6a, 0x6a, 0x6a)};
    return {QColor(0xf0, 0xf0, 0xf0), QColor(0x11, 0x11, 0x11), QColor(0xb8, 0xb0, 0x8a)};
}

QFrame* make_tooltip_window(QWidget* owner, const QString& text, const TooltipColors& colors, const QMargins& padding,
                            const QString& name)
{
    auto* window = new QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setObjectName(name);
    // Keeps the keyboard focus where it is when the tip appears.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Without this, a tip lying under the pointer could take the mouse from the widget, cause a
    // Leave and flicker.
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The #name selector confines the rule to this window. QLabel derives from QFrame, so a bare
    // QFrame rule would reach the label too.
    window->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: %2; border: none; }").arg(name, colors.frame.name()));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* label = new QLabel(text, window);
    label->setObjectName(name + QStringLiteral("_label"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(QFont(QStringLiteral("Arial"), 9));
    // Style sheet padding runs top, right, bottom, left, unlike the QMargins constructor, which
    // starts at the left.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: none;"
                                        " padding: %3px %4px %5px %6px; }")
                             .arg(colors.background.name(), colors.text.name())
                             .arg(padding.top())
                             .arg(padding.right())
                             .arg(padding.bottom())
                             .arg(padding.left()));
    layout->addWidget(label);
    // Settles the size before the window is shown, because show_tip needs it to work out the
    // position.
    window->adjustSize();
    return window;
}

QLabel* tooltip_label(const QFrame* window)
{
    return window ? window->findChild<QLabel*>(window->objectName() + QStringLiteral("_label")) : nullptr;
}

QPoint tooltip_position(const QPoint& pointer, const QSize& tip, const QRect& window_area)
{
    const int left = window_area.x() + WINDOW_INSET;
    const int top = window_area.y() + WINDOW_INSET;
    // Uses x + width since QRect::right() is one pixel less.
    const int right = window_area.x() + window_area.width() - WINDOW_INSET;
    const int bottom = window_area.y() + window_area.height() - WINDOW_INSET;

    // For an area 800 wide at x 0, right is 796. With the pointer at x 780 and a tip 100 wide, 792
    // + 100 passes 796, so x flips to 780 - 100 - 12 = 668, which the clamp leaves alone.
    int x = pointer.x() + POINTER_OFFSET;
    int y = pointer.y() + POINTER_OFFSET;
    if (x + tip.width() > right)
        x = pointer.x() - tip.width() - POINTER_OFFSET;
    if (y + tip.height() > bottom)
        y = pointer.y() - tip.height() - POINTER_OFFSET;
    // std::clamp would be undefined for a tip wider than the area; the left
    // and top bounds win then.
    x = std::max(left, std::min(x, right - tip.width()));
    y = std::max(top, std::min(y, bottom - tip.height()));
    return {x, y};
}

HoverTooltip::HoverTooltip(QWidget* widget, DarkQuery is_dark)
    : QObject(widget), widget_(widget), is_dark_(std::move(is_dark))
{
    setObjectName(QLatin1String(TOOLTIP_OBJECT));
    widget->installEventFilter(this);
}

// widget must not be null, as the constructor uses it at once. A tip already on screen keeps its
// old text.
HoverTooltip* HoverTooltip::attach(QWidget* widget, const QString& text, DarkQuery is_dark)
{
    HoverTooltip* tooltip = of(widget);
    if (!tooltip)
        tooltip = new HoverTooltip(widget, std::move(is_dark));
    else
        tooltip->is_dark_ = std::move(is_dark);
    tooltip->text_ = text;
    return tooltip;
}

HoverTooltip* HoverTooltip::of(const QWidget* widget)
{
    // Searching direct children only keeps a container from returning the tooltip of a widget
    // inside it.
    return widget ? widget->findChild<HoverTooltip*>(QLatin1String(TOOLTIP_OBJECT), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool HoverTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::Enter:
            show_tip(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            hide_tip();
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the widget still receives the event and a press still
    // clicks it.
    return QObject::eventFilter(watched, event);
}

void HoverTooltip::show_tip(const QPoint& pointer)
{
    // Discards an earlier tip, so repeated calls leave at most one on screen.
    hide_tip();
    // An empty query counts as light; calling an empty std::function would throw.
    const TooltipColors colors = tooltip_colors(is_dark_ && is_dark_());
    QFrame* tip =
        make_tooltip_window(widget_, text_, colors, QMargins(6, 3, 6, 3), QStringLiteral("hover_tooltip_window"));
    QWidget* window = widget_->window();
    // The limit is the top-level window's area in screen coordinates, not the screen.
    const QRect window_area(window->mapToGlobal(QPoint(0, 0)), window->size());
    tip->move(tooltip_position(pointer, tip->size(), window_area));
    tip->show();
    tip_ = tip;
}

void HoverTooltip::hide_tip()
{
    // Hiding makes the tip vanish at once, while deleteLater() leaves the deletion to the event
    // loop, as this often runs inside event handling. tip_ is a QPointer, so it is also null if
    // the owner has already destroyed the window.
    if (tip_) {
        tip_->hide();
        tip_->deleteLater();
        tip_ = nullptr;
    }
}

}  // namespace celanto

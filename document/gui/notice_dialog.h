#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace celanto {

// A notice with a title, a message and a row of buttons, modal to its parent.
// Construction shows it and returns at once; the notice deletes itself when it
// closes. A button closes the notice first and then runs its action; the
// title bar's close button runs no action.
class NoticeDialog : public QDialog {
    Q_OBJECT
public:
    using Action = std::pair<QString, std::function<void()>>;

    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 220;

    // Buttons are laid out from the right edge leftwards in the given order:
    // the first action is the rightmost button.
    NoticeDialog(QWidget* parent, const QString& title, const QString& message, std::vector<Action> actions);

    // Top-left corner for a notice of the given size: centred over the parent
    // (its client area in screen coordinates) or, without one, over the
    // screen; negative coordinates are raised to 0.
    static QPoint placement(const std::optional<QRect>& parent_area, const QSize& screen_size,
                            const QSize& notice_size = QSize(WIDTH, HEIGHT));

private:
    void place_over_parent(QWidget* parent);
};

}  // namespace celanto

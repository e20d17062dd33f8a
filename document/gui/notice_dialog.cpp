#include "document/gui/notice_dialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace celanto {

namespace {

// Division rounding towards minus infinity, so that a parent narrower than the
// notice puts it left of the parent rather than one pixel short of it.
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

QFont notice_font(int point_size, bool bold)
{
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(bold);
    return font;
}

}  // namespace

NoticeDialog::NoticeDialog(QWidget* parent, const QString& title, const QString& message, std::vector<Action> actions)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("notice_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(WIDTH, HEIGHT);
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    auto* title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("notice_title"));
    title_label->setFont(notice_font(11, true));
    layout->addWidget(title_label, 0, Qt::AlignLeft);

    auto* message_label = new QLabel(message, this);
    message_label->setObjectName(QStringLiteral("notice_message"));
    message_label->setFont(notice_font(10, false));
    message_label->setWordWrap(true);
    message_label->setMaximumWidth(460);
    message_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addSpacing(10);
    // No alignment here: an aligned widget gets its size hint's height, which
    // for wrapped text is worked out for another width and cuts lines off.
    // The maximum width keeps it at the left.
    layout->addWidget(message_label);
    layout->addSpacing(20);
    layout->addStretch(1);

    auto* button_row = new QHBoxLayout;
    // 5 pixels on either side of every button.
    button_row->setContentsMargins(0, 0, 5, 0);
    button_row->setSpacing(10);
    button_row->addStretch(1);
    // Added right to left: the first action ends up against the right edge.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        const auto index = static_cast<int>(std::distance(it, actions.rend()) - 1);
        auto* button = new QPushButton(it->first, this);
        button->setObjectName(QStringLiteral("notice_button_%1").arg(index));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action = it->second] {
            close();
            if (action)
                action();
        });
        button_row->addWidget(button);
    }
    layout->addLayout(button_row);

    place_over_parent(parent);
    show();
}

QPoint NoticeDialog::placement(const std::optional<QRect>& parent_area, const QSize& screen_size,
                               const QSize& notice_size)
{
    int x = 0;
    int y = 0;
    if (parent_area && parent_area->isValid()) {
        x = parent_area->x() + floor_half(parent_area->width() - notice_size.width());
        y = parent_area->y() + floor_half(parent_area->height() - notice_size.height());
    } else {
        x = floor_half(screen_size.width() - notice_size.width());
        y = floor_half(screen_size.height() - notice_size.height());
    }
    return {std::max(0, x), std::max(0, y)};
}

void NoticeDialog::place_over_parent(QWidget* parent)
{
    std::optional<QRect> parent_area;
    if (parent)
        parent_area = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize screen_size = screen ? screen->size() : QSize();
    move(placement(parent_area, screen_size));
}

}  // namespace celanto

#include "app/gui/proportional_splitter.h"

#include <QResizeEvent>

#include <numeric>

namespace celanto {

void ProportionalSplitter::resizeEvent(QResizeEvent* event)
{
    const QList<int> before = sizes();
    QSplitter::resizeEvent(event);
    // The first layout, before the splitter has ever been shown, keeps
    // QSplitter's own sizing from the panels' size hints.
    if (!event->oldSize().isValid() || before.size() != count())
        return;
    const QList<int> after = sizes();
    const int total_before = std::accumulate(before.begin(), before.end(), 0);
    const int change = std::accumulate(after.begin(), after.end(), 0) - total_before;
    if (total_before <= 0 || change == 0)
        return;

    QList<int> weights;
    for (int i = 0; i < count(); ++i) {
        const QSizePolicy policy = widget(i)->sizePolicy();
        weights << (orientation() == Qt::Horizontal ? policy.horizontalStretch() : policy.verticalStretch());
    }
    const int weight_sum = std::accumulate(weights.begin(), weights.end(), 0);
    if (weight_sum <= 0)
        return;

    QList<int> shared = before;
    int handed_out = 0;
    for (int i = 0; i < count(); ++i) {
        // The last panel takes what rounding leaves over.
        const int share = i + 1 == count() ? change - handed_out : change * weights[i] / weight_sum;
        shared[i] += share;
        handed_out += share;
    }
    setSizes(shared);
}

}  // namespace celanto

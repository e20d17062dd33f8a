#pragma once

#include <QSplitter>

namespace celanto {

// A splitter that shares every change of its length among its panels in the
// ratio of their stretch factors (setStretchFactor). A plain QSplitter instead
// aims at panel sizes in that ratio and leaves a panel at its size hint while
// its share would be smaller, so one panel takes the whole change.
class ProportionalSplitter : public QSplitter {
    Q_OBJECT
public:
    using QSplitter::QSplitter;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace celanto

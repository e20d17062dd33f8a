#pragma once

// The manual rectangles of a document and their undo history. GUI-free.

#include "document/records.h"

#include <variant>
#include <vector>

namespace celanto {

// Both sides must be longer than this, in display pixels.
inline constexpr double MIN_DRAG_PIXELS = 5.0;

// Works on a list owned elsewhere (the document state), so that every reader
// of the rectangles sees the same list.
class ManualRectangles {
public:
    explicit ManualRectangles(std::vector<Rectangle>& rectangles) : rectangles_(rectangles) {}

    struct AddRect {
        Rectangle rect;
    };
    struct ClearAll {
        std::vector<Rectangle> saved;
    };
    struct DeleteRect {
        int index;
        Rectangle rect;
    };
    using UndoEntry = std::variant<AddRect, ClearAll, DeleteRect>;

    const std::vector<Rectangle>& rectangles() const { return rectangles_; }
    std::vector<Rectangle>& rectangles() { return rectangles_; }
    const std::vector<UndoEntry>& undo_stack() const { return undo_stack_; }

    // A finished drag from start to end on page; returns false (adding
    // nothing) unless both sides exceed the threshold.
    bool add_from_drag(QPointF start, QPointF end, int page);
    bool delete_at(int index);
    bool clear_all();
    // Undoes the newest entry: removes an added rectangle, restores a cleared
    // list, re-inserts a deleted rectangle at its index. Returns whether
    // anything changed.
    bool undo();
    // Rescales every rectangle, those kept for undo included, so that all of
    // them cover the same page area at the new zoom.
    void rescale(double ratio);
    void reset();

private:
    std::vector<Rectangle>& rectangles_;
    std::vector<UndoEntry> undo_stack_;
};

}  // namespace celanto

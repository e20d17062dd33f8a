/*
 * Each change to the list records what is needed to reverse it, and undo takes these records back
 * newest first. Undoing records nothing itself, so there is no redo. The list and the history must
 * stay in the same coordinates, which is why rescale goes through both.
 */
#include "document/manual_rectangles.h"

#include <algorithm>
#include <cmath>

namespace celanto {

namespace {

void scale_rect(Rectangle& r, double ratio)
{
    r.x1 *= ratio;
    r.y1 *= ratio;
    r.x2 *= ratio;
    r.y2 *= ratio;
}

}  // namespace

bool ManualRectangles::add_from_drag(QPointF start, QPointF end, int page)
{
    // Written as a negated test so that NaN coordinates are refused too; a side of exactly the
    // threshold is also too short.
    if (!(std::abs(end.x() - start.x()) > MIN_DRAG_PIXELS && std::abs(end.y() - start.y()) > MIN_DRAG_PIXELS))
        return false;
    // A drag may go in any direction: from (40, 30) to (10, 80) gives corners (10, 30) and (40,
    // 80).
    const Rectangle rect{std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::max(start.x(), end.x()),
                         std::max(start.y(), end.y()), page};
    rectangles_.push_back(rect);
    undo_stack_.push_back(AddRect{rect});
    return true;
}

bool ManualRectangles::delete_at(int index)
{
    if (index < 0 || index >= int(rectangles_.size()))
        return false;
    const Rectangle rect = rectangles_[size_t(index)];
    rectangles_.erase(rectangles_.begin() + index);
    undo_stack_.push_back(DeleteRect{index, rect});
    return true;
}

bool ManualRectangles::clear_all()
{
    if (rectangles_.empty())
        return false;
    // The copy must be saved before the list is emptied.
    undo_stack_.push_back(ClearAll{rectangles_});
    rectangles_.clear();
    return true;
}

bool ManualRectangles::undo()
{
    if (undo_stack_.empty())
        return false;
    // The entry leaves the history before it is applied, so it is used up even when its rectangle
    // is no longer found.
    UndoEntry entry = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    if (const AddRect* added = std::get_if<AddRect>(&entry)) {
        // Looked up by value, since the entry keeps no position.
        auto found = std::find(rectangles_.begin(), rectangles_.end(), added->rect);
        if (found == rectangles_.end())
            return false;
        rectangles_.erase(found);
        return true;
    }
    if (ClearAll* cleared = std::get_if<ClearAll>(&entry)) {
        // Rectangles drawn after the clear stay, after the restored ones.
        std::vector<Rectangle> restored = std::move(cleared->saved);
        restored.insert(restored.end(), rectangles_.begin(), rectangles_.end());
        rectangles_ = std::move(restored);
        return true;
    }
    const DeleteRect& deleted = std::get<DeleteRect>(entry);
    // The list can also be changed through rectangles(), so the old index may lie past its end:
    // index 4 in a list of two inserts at 2, the end.
    const int at = std::clamp(deleted.index, 0, int(rectangles_.size()));
    rectangles_.insert(rectangles_.begin() + at, deleted.rect);
    return true;
}

void ManualRectangles::rescale(double ratio)
{
    for (Rectangle& r : rectangles_)
        scale_rect(r, ratio);
    // An added rectangle and its entry get the same multiplication, so undo still finds them
    // equal.
    for (UndoEntry& entry : undo_stack_) {
        std::visit(
            [ratio](auto& e) {
                using T = std::decay_t<decltype(e)>;
                // Only ClearAll holds a list; the other entries have a single rect.
                if constexpr (std::is_same_v<T, ClearAll>) {
                    for (Rectangle& r : e.saved)
                        scale_rect(r, ratio);
                } else {
                    scale_rect(e.rect, ratio);
                }
            },
            entry);
    }
}

void ManualRectangles::reset()
{
    rectangles_.clear();
    undo_stack_.clear();
}

}  // namespace celanto

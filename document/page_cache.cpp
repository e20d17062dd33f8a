/*
 * Keeps a recency list of pictures in step with an index by page, while bytes_ totals the sizes of
 * the pictures in the list.
 */
#include "document/page_cache.h"

namespace celanto {

const QImage* PageImageCache::find(int page)
{
    auto found = index_.find(page);
    if (found == index_.end())
        return nullptr;
    // splice relinks the node without copying it, so the iterator in index_ stays valid.
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->image;
}

const QImage& PageImageCache::insert(int page, QImage image)
{
    auto found = index_.find(page);
    if (found != index_.end()) {
        bytes_ -= found->second->image.sizeInBytes();
        order_.erase(found->second);
        index_.erase(found);
    }
    bytes_ += image.sizeInBytes();
    order_.push_front({page, std::move(image)});
    index_[page] = order_.begin();
    evict();
    return order_.front().image;
}

void PageImageCache::clear()
{
    order_.clear();
    index_.clear();
    bytes_ = 0;
}

void PageImageCache::evict()
{
    // Stopping at one entry spares the picture insert just put in front.
    while (bytes_ > budget_ && order_.size() > 1) {
        const Entry& oldest = order_.back();
        bytes_ -= oldest.image.sizeInBytes();
        index_.erase(oldest.page);
        order_.pop_back();
    }
}

}  // namespace celanto

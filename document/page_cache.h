#pragma once

#include <QImage>

#include <list>
#include <unordered_map>

namespace celanto {

// Rendered pages, least recently used first out once the pictures exceed a
// memory budget (an A4 page at 144 dpi is about 6 MB). The page shown last is
// always kept, whatever its size.
class PageImageCache {
public:
    explicit PageImageCache(qsizetype budget_bytes = qsizetype(512) * 1024 * 1024) : budget_(budget_bytes) {}

    const QImage* find(int page);  // marks the page as most recently used
    const QImage& insert(int page, QImage image);
    void clear();

    bool contains(int page) const { return index_.count(page) != 0; }
    int size() const { return int(index_.size()); }
    qsizetype bytes() const { return bytes_; }

private:
    void evict();

    struct Entry {
        int page;
        QImage image;
    };
    qsizetype budget_;
    qsizetype bytes_ = 0;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<int, std::list<Entry>::iterator> index_;
};

}  // namespace celanto

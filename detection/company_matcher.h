#pragma once

// The company pass's search: every entry of the company dictionary in one
// scan of the lower-cased page text, with the same hits, in the same order,
// as searching entry after entry.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace celanto {

struct CompanyHit {
    int entry = 0;        // position of the entry in the list the matcher was built from
    qsizetype start = 0;  // UTF-16 offsets into the page text
    qsizetype end = 0;
};

// Lower-cases character by character with the simple mapping, so every
// offset in the result is the same offset in the text.
QString lower_one_for_one(const QString& text);

class CompanyMatcher {
public:
    // entries: lower-cased, in the order in which their entities are to be
    // created (longest first). Empty entries are ignored.
    explicit CompanyMatcher(const QStringList& entries);

    bool empty() const { return entry_count_ == 0; }

    // Hits of every entry in text (the page text in its own case), also
    // overlapping ones, that have no letter or digit right before or right
    // after them; ordered by entry, then by start.
    std::vector<CompanyHit> find_hits(const QString& text) const;

private:
    struct Node {
        int fail = 0;
        int output = -1;  // nearest node on the failure chain that ends an entry
        int entry = -1;   // entry ending here
        std::vector<std::pair<char16_t, int>> children;
    };
    int child(int node, char16_t c) const;

    std::vector<Node> nodes_;
    std::vector<int> root_children_;  // one slot per UTF-16 unit: the root branches widely
    std::vector<int> lengths_;
    int entry_count_ = 0;
};

}  // namespace celanto

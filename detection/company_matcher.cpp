/*
 * Finds every occurrence of many strings in one pass over a text. The constructor builds a trie of
 * the entries, then links each node to the longest proper suffix of its path that is also in the
 * trie, and to the nearest such suffix that ends an entry. The search follows these links over a
 * lower-cased copy, checks word boundaries in the text as given, and sorts the hits. Both steps
 * rely on lower-casing that keeps every offset unchanged.
 */
#include "detection/company_matcher.h"

#include <QChar>

#include <algorithm>
#include <deque>
#include <tuple>

namespace celanto {

namespace {

// Reads the whole character that ends just before the offset, joining a surrogate pair so that
// letters outside the basic plane are classified correctly. The offset must be at least 1.
char32_t code_point_before(const QString& text, qsizetype at)
{
    const QChar c = text.at(at - 1);
    if (c.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), c);
    return c.unicode();
}

char32_t code_point_at(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

}  // namespace

// The full Unicode mapping can lengthen text: U+0130 becomes two characters, which would shift
// every later offset. Here a unit or pair is replaced only by a lower-case form of the same length
// and otherwise left as it is.
QString lower_one_for_one(const QString& text)
{
    QString lowered = text;
    QChar* out = lowered.data();
    const qsizetype size = lowered.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < size && out[i + 1].isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, out[i + 1]));
            if (QChar::requiresSurrogates(lower)) {
                out[i] = QChar(QChar::highSurrogate(lower));
                out[i + 1] = QChar(QChar::lowSurrogate(lower));
            }
            ++i;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(lower))
            out[i] = QChar(char16_t(lower));
    }
    return lowered;
}

// Aho–Corasick automaton over UTF-16 units, written here because neither Qt
// nor the standard library has a multi-pattern string search.
CompanyMatcher::CompanyMatcher(const QStringList& entries) : root_children_(0x10000, 0)
{
    // Node 0 is the root. It is never anyone's child, so 0 can mark a free slot in root_children_,
    // which child() turns into -1.
    nodes_.emplace_back();
    std::vector<char16_t> root_chars;
    for (qsizetype rank = 0; rank < entries.size(); ++rank) {
        const QString& entry = entries.at(rank);
        // Pushed for empty entries too, so that a position in the list is also the index of its
        // length.
        lengths_.push_back(int(entry.size()));
        if (entry.isEmpty())
            continue;
        int node = 0;
        for (QChar qc : entry) {
            const char16_t c = qc.unicode();
            int next = child(node, c);
            if (next < 0) {
                next = int(nodes_.size());
                // Growing nodes_ may move its elements, so the walk holds indexes, not references,
                // across this call.
                nodes_.emplace_back();
                if (node == 0) {
                    root_children_[c] = next;
                    root_chars.push_back(c);
                } else {
                    nodes_[size_t(node)].children.emplace_back(c, next);
                }
            }
            node = next;
        }
        // With duplicate entries the first position wins and the later ones never produce a hit.
        if (nodes_[size_t(node)].entry < 0) {
            nodes_[size_t(node)].entry = int(rank);
            ++entry_count_;
        }
    }

    // Failure links in breadth-first order.
    std::deque<int> queue;
    for (char16_t c : root_chars) {
        const int v = root_children_[c];
        nodes_[size_t(v)].fail = 0;
        queue.push_back(v);
    }
    // Breadth-first order means that the links of all shorter paths are final when a node is
    // reached, and both the failure walk and the output link read them.
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        for (const auto& [c, v] : nodes_[size_t(u)].children) {
            int f = nodes_[size_t(u)].fail;
            int target = 0;
            while (true) {
                const int w = child(f, c);
                if (w >= 0) {
                    target = w;
                    break;
                }
                if (f == 0)
                    break;
                f = nodes_[size_t(f)].fail;
            }
            Node& node = nodes_[size_t(v)];
            node.fail = target;
            // With the entries "abc" and "c", the node for "abc" fails to the node for "c", which
            // ends an entry and becomes its output; reaching "abc" then reports both.
            node.output = nodes_[size_t(target)].entry >= 0 ? target : nodes_[size_t(target)].output;
            queue.push_back(v);
        }
    }
}

int CompanyMatcher::child(int node, char16_t c) const
{
    if (node == 0) {
        const int next = root_children_[c];
        return next == 0 ? -1 : next;
    }
    for (const auto& [key, next] : nodes_[size_t(node)].children) {
        if (key == c)
            return next;
    }
    return -1;
}

std::vector<CompanyHit> CompanyMatcher::find_hits(const QString& text) const
{
    std::vector<CompanyHit> hits;
    if (entry_count_ == 0)
        return hits;
    const QString lowered = lower_one_for_one(text);
    const qsizetype size = lowered.size();
    int node = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = lowered.at(i).unicode();
        int next = child(node, c);
        // On a mismatch the longest suffix that may still grow into an entry is tried next, so the
        // text is never read backwards.
        while (next < 0 && node != 0) {
            node = nodes_[size_t(node)].fail;
            next = child(node, c);
        }
        node = next < 0 ? 0 : next;
        // Visits the entries ending at this unit, longest first. The chain ends at -1, since the
        // root ends no entry.
        for (int t = nodes_[size_t(node)].entry >= 0 ? node : nodes_[size_t(node)].output; t > 0;
             t = nodes_[size_t(t)].output) {
            const int entry = nodes_[size_t(t)].entry;
            const qsizetype end = i + 1;
            // For "spa" in "beta spa" the last unit is at 7, so end is 8 and start is 5, after a
            // space: a hit. In "spazio" the entry is followed by a letter and is dropped.
            const qsizetype start = end - lengths_[size_t(entry)];
            if (start > 0 && QChar::isLetterOrNumber(code_point_before(text, start)))
                continue;
            if (end < size && QChar::isLetterOrNumber(code_point_at(text, end)))
                continue;
            hits.push_back({entry, start, end});
        }
    }
    // The scan finds hits by their end, while callers expect them entry by entry.
    std::sort(hits.begin(), hits.end(), [](const CompanyHit& a, const CompanyHit& b) {
        return std::tie(a.entry, a.start) < std::tie(b.entry, b.start);
    });
    return hits;
}

}  // namespace celanto

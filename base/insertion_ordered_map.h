#pragma once

#include <QHash>

#include <utility>
#include <vector>

namespace celanto {

// A map that iterates in insertion order; assigning to an existing key keeps
// its place. Written here because neither Qt nor the standard library has one,
// and detection and the entities tree depend on that order.
template <typename Key, typename Value>
class InsertionOrderedMap {
public:
    using Entry = std::pair<Key, Value>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    bool contains(const Key& key) const { return index_.contains(key); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    bool empty() const { return entries_.empty(); }

    // Inserts a default value at the end when the key is new.
    Value& operator[](const Key& key)
    {
        auto found = index_.constFind(key);
        if (found != index_.cend())
            return entries_[size_t(*found)].second;
        index_.insert(key, qsizetype(entries_.size()));
        entries_.emplace_back(key, Value{});
        return entries_.back().second;
    }

    void insert_or_assign(const Key& key, Value value) { (*this)[key] = std::move(value); }

    const Value* find(const Key& key) const
    {
        auto found = index_.constFind(key);
        return found == index_.cend() ? nullptr : &entries_[size_t(*found)].second;
    }
    Value* find(const Key& key)
    {
        auto found = index_.constFind(key);
        return found == index_.cend() ? nullptr : &entries_[size_t(*found)].second;
    }

    Value value(const Key& key, const Value& fallback = Value{}) const
    {
        const Value* v = find(key);
        return v ? *v : fallback;
    }

    bool erase(const Key& key)
    {
        auto found = index_.constFind(key);
        if (found == index_.cend())
            return false;
        const qsizetype at = *found;
        entries_.erase(entries_.begin() + at);
        index_.remove(key);
        for (size_t i = size_t(at); i < entries_.size(); ++i)
            index_[entries_[i].first] = qsizetype(i);
        return true;
    }

    void clear()
    {
        entries_.clear();
        index_.clear();
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    QHash<Key, qsizetype> index_;
};

}  // namespace celanto

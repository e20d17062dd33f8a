#pragma once

#include <QSet>
#include <QString>

namespace celanto {

// A set of entries kept exactly as given ("Rossi" and "rossi" are two), with
// a lower-cased index for case-insensitive look-ups. The index is rebuilt on
// every change; look-ups, asked about every word of every page, only hash.
class WordList {
public:
    const QSet<QString>& entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }

    // Whole-string equality after full Unicode lower-casing of both sides; no
    // trimming, no partial or per-word matching.
    bool contains(const QString& word) const;

    void assign(const QSet<QString>& entries);
    void insert(const QString& entry);
    void remove(const QString& entry);
    void clear();

private:
    void rebuild_index();

    QSet<QString> entries_;
    QSet<QString> lowered_;
};

}  // namespace celanto

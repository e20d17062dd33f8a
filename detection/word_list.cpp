/*
 * Each change goes to the exact entries first and the look-up index is then derived from them, so
 * the two agree after every call.
 */
#include "detection/word_list.h"

#include "detection/word_list_file.h"

namespace celanto {

bool WordList::contains(const QString& word) const
{
    if (lowered_.isEmpty())
        return false;
    return lowered_.contains(word_list_file::full_lower(word));
}

void WordList::assign(const QSet<QString>& entries)
{
    entries_ = entries;
    rebuild_index();
}

void WordList::insert(const QString& entry)
{
    entries_.insert(entry);
    rebuild_index();
}

void WordList::remove(const QString& entry)
{
    entries_.remove(entry);
    rebuild_index();
}

void WordList::clear()
{
    entries_.clear();
    lowered_.clear();
}

// Starts from nothing because entries can share a key: dropping the key of a removed "IVA" would
// also hide "Iva".
void WordList::rebuild_index()
{
    lowered_.clear();
    lowered_.reserve(entries_.size());
    for (const QString& entry : std::as_const(entries_))
        lowered_.insert(word_list_file::full_lower(entry));
}

}  // namespace celanto

#pragma once

#include "detection/heuristic_lists.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace celanto {

// The first-name, surname and company dictionaries shipped in the resource
// folder ("assets/data/nomi_italiani.txt", "cognomi.txt", "aziende.txt"),
// plus the built-in set of common acronyms. Entries are held lower-cased.
// A missing dictionary file is replaced by a small sample file; a file that
// cannot be read is logged and left alone. Nothing is reported to the caller.
// Runs on the user-interface thread only.
class NamesDictionaryManager {
public:
    // Dictionaries under resource_dir/assets/data, loaded at once.
    explicit NamesDictionaryManager(const QString& resource_dir);

    const QString& names_file() const { return names_file_; }
    const QString& surnames_file() const { return surnames_file_; }
    const QString& companies_file() const { return companies_file_; }
    const QSet<QString>& names() const { return names_; }
    const QSet<QString>& surnames() const { return surnames_; }
    const QSet<QString>& companies() const { return companies_; }
    // Ordinary Italian words, lower case, none of them a name, a surname or
    // a town: a capitalised word found here is a heading or a sentence's
    // first word, not a person. Empty when the file is missing. Read on the
    // first call; safe from several threads.
    const QSet<QString>& ordinary_words() const;
    // Italian municipalities, lower case ("reggio emilia"), from the
    // "Nome;SIGLA" lines of comuni.txt. Empty when the file is missing. Read
    // on the first call; safe from several threads.
    const QSet<QString>& municipalities() const;
    const QSet<QString>& common_acronyms() const;
    // The word lists and cue words of the extended layer's finders, from
    // the files of heuristic_list_files(); a missing one is empty. Read on
    // the first call; safe from several threads.
    const HeuristicLists& heuristic_lists() const;

    // Loads the three files and writes the sample of any dictionary that came
    // out empty because its file does not exist.
    void load_dictionaries();

    // Whole-word, case-insensitive look-ups; no trimming.
    bool is_name(const QString& word) const;
    bool is_surname(const QString& word) const;

    // The company entries, longest first (equal lengths in no set order).
    // Sorted once per load, not per call.
    const QStringList& companies_sorted_by_length() const { return companies_by_length_; }

    // Empties the dictionaries and loads them again, so a file deleted in the
    // meantime is replaced by its sample.
    void reload();

private:
    static QSet<QString> _load_file(const QString& filepath, const QString& dict_type);
    static QSet<QString> _load_file_multiword(const QString& filepath, const QString& dict_type);
    void _create_sample_names_file();
    void _create_sample_surnames_file();
    void _create_sample_companies_file();
    void sort_companies();

    QString names_file_;
    QString surnames_file_;
    QString companies_file_;
    QSet<QString> names_;
    QSet<QString> surnames_;
    QSet<QString> companies_;
    mutable std::mutex ordinary_words_mutex_;
    mutable std::optional<QSet<QString>> ordinary_words_;
    QString ordinary_words_file_;
    mutable std::optional<QSet<QString>> municipalities_;
    QString municipalities_file_;
    mutable std::optional<HeuristicLists> heuristic_lists_;
    QString data_dir_;
    QStringList companies_by_length_;
};

}  // namespace celanto

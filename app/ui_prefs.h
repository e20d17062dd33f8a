#pragma once

// The user-interface settings file, "ui_prefs.ini": sections in square
// brackets, "key = value" lines, a blank line after each section. Each writer
// reads the whole file, replaces only its own keys and writes it all back, so
// the window's geometry, the theme and the file lists keep each other's
// sections. QSettings is not used: its INI dialect escapes and spaces values
// differently from this file's documented form.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace celanto {

class UiPrefs {
public:
    // The file's content; a missing or unreadable file reads as empty, and
    // lines that fit no section or no "key = value" form are skipped with a
    // warning. Never throws: a damaged file must not stop the program.
    static UiPrefs read(const QString& path);
    static UiPrefs parse(const QString& text);

    // Section names match exactly, keys without regard to case.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Sets one key; a new key goes to the end of its section, a new section
    // to the end of the file.
    void set_value(const QString& section, const QString& key, const QString& value);
    // Replaces a section's keys, keeping its place in the file.
    void replace_section(const QString& section, const std::vector<std::pair<QString, QString>>& entries);

    QString text() const;
    // Writes the whole file atomically. Throws FileError, also when this was
    // read from a file that exists but could not be read: writing it back
    // would lose every section of that file but the caller's.
    void write(const QString& path) const;

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
    };
    Section& section(const QString& name);

    std::vector<Section> sections_;
    bool from_unread_file_ = false;
};

// The documents opened last, newest first: at most MAX_RECENT_FILES, kept in
// the "recent" section as "file1" … "file10".
inline constexpr int MAX_RECENT_FILES = 10;
QStringList recent_files(const UiPrefs& prefs);
// Puts path first, dropping an older entry for the same file and the oldest
// beyond the limit. Paths that could not be stored on one line are left out.
void add_recent_file(UiPrefs& prefs, const QString& path);
void remove_recent_file(UiPrefs& prefs, const QString& path);
void clear_recent_files(UiPrefs& prefs);

// The folder the file dialogs of one kind ("open", "save") last used, in the
// "folders" section; empty when none was recorded.
QString last_folder(const UiPrefs& prefs, const QString& kind);
void set_last_folder(UiPrefs& prefs, const QString& kind, const QString& folder);

}  // namespace celanto

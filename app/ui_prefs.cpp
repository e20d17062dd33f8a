/*
 * Holds the interface preferences as an ordered list of sections with key and value pairs, read
 * from and written to a small INI text. read and parse build the object, text and write turn it
 * back into a file, and comments and invalid lines do not survive that round trip. The recent-file
 * and last-folder functions change only the object in memory, so a caller must still call write to
 * keep the change. An object that comes from an unreadable file refuses to be written, which
 * protects the existing contents.
 */
#include "app/ui_prefs.h"

#include "base/files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace celanto {

namespace {

const QString RECENT_SECTION = QStringLiteral("recent");
const QString FOLDERS_SECTION = QStringLiteral("folders");

// The format has one entry per line, so a line break inside a value would make parse see its
// remainder as a separate line. set_value does not check this; its callers must.
bool fits_on_a_line(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

// Two names of the same document count once in the list.
QString comparable(const QString& path)
{
    const QFileInfo info(path);
    // Empty when the file does not exist; the absolute path then stands in, so that entries for
    // deleted documents can still be matched and removed.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

UiPrefs UiPrefs::read(const QString& path)
{
    QFile file(path);
    // A missing file is a normal first start: the empty result may be written later, unlike the
    // one for an unreadable file below.
    if (!file.exists())
        return {};
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers both a failed open and an error midway through reading, where bytes may hold only
    // part of the file.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QStringLiteral(
            "Impostazioni dell'interfaccia non leggibili: si usano i valori predefiniti");
        UiPrefs unread;
        unread.from_unread_file_ = true;
        return unread;
    }
    return parse(QString::fromUtf8(bytes));
}

UiPrefs UiPrefs::parse(const QString& text)
{
    UiPrefs prefs;
    int skipped = 0;
    Section* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated header continues the section it names.
            current = &prefs.section(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Counts a line before the first header, one without "=" (-1) and one with an empty key
        // (0). Only the first "=" separates, so "a = b=c" gives key "a" and value "b=c".
        if (!current || equals <= 0) {
            ++skipped;
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // A repeated key: the last one wins, as when the user edits the file.
        bool replaced = false;
        // Keys match without regard to case, and a replaced entry keeps its first spelling and
        // position. Section names, in contrast, must match exactly.
        for (auto& [existing, old_value] : current->entries)
            if (existing.compare(key, Qt::CaseInsensitive) == 0) {
                old_value = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.emplace_back(key, value);
    }
    if (skipped > 0)
        qWarning().noquote()
            << QStringLiteral("Impostazioni dell'interfaccia: %1 righe non valide ignorate").arg(skipped);
    return prefs;
}

// Finds the section or adds an empty one at the end. Adding may move the stored sections, so do
// not keep a returned reference across a call that can create another.
UiPrefs::Section& UiPrefs::section(const QString& name)
{
    for (Section& existing : sections_)
        if (existing.name == name)
            return existing;
    sections_.push_back({name, {}});
    return sections_.back();
}

std::optional<QString> UiPrefs::value(const QString& section_name, const QString& key) const
{
    for (const Section& existing : sections_) {
        if (existing.name != section_name)
            continue;
        for (const auto& [name, value] : existing.entries)
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value;
    }
    return std::nullopt;
}

void UiPrefs::set_value(const QString& section_name, const QString& key, const QString& value)
{
    Section& target = section(section_name);
    for (auto& [name, old_value] : target.entries)
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            old_value = value;
            return;
        }
    target.entries.emplace_back(key, value);
}

// Drops every old key of the section, which keeps a shortened list from leaving stale entries
// behind.
void UiPrefs::replace_section(const QString& section_name, const std::vector<std::pair<QString, QString>>& entries)
{
    section(section_name).entries = entries;
}

QString UiPrefs::text() const
{
    QString text;
    for (const Section& existing : sections_) {
        text += QLatin1Char('[') + existing.name + QStringLiteral("]\n");
        for (const auto& [key, value] : existing.entries)
            text += key + QStringLiteral(" = ") + value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}

// Throws FileError before touching the disk when the existing file could not be read, as writing
// would replace settings that were never loaded.
void UiPrefs::write(const QString& path) const
{
    if (from_unread_file_)
        throw FileError(QStringLiteral("Impossibile scrivere %1: il file esistente non è leggibile")
                            .arg(QDir::toNativeSeparators(path)));
    make_parent_folder(path);
    write_file_atomically(path, text().toUtf8());
}

QStringList recent_files(const UiPrefs& prefs)
{
    QStringList files;
    for (int index = 1; index <= MAX_RECENT_FILES; ++index) {
        const std::optional<QString> file = prefs.value(RECENT_SECTION, QStringLiteral("file%1").arg(index));
        // Gaps are skipped: with only file1 and file3 present the list has two entries, which the
        // next store numbers file1 and file2.
        if (file && !file->isEmpty())
            files << *file;
    }
    return files;
}

namespace {

void store_recent_files(UiPrefs& prefs, const QStringList& files)
{
    std::vector<std::pair<QString, QString>> entries;
    // Numbers from 1 in list order and cuts at MAX_RECENT_FILES; as new files go to the front, the
    // oldest fall off.
    for (qsizetype index = 0; index < files.size() && index < MAX_RECENT_FILES; ++index)
        entries.emplace_back(QStringLiteral("file%1").arg(index + 1), files[index]);
    prefs.replace_section(RECENT_SECTION, entries);
}

}  // namespace

void add_recent_file(UiPrefs& prefs, const QString& path)
{
    if (path.isEmpty() || !fits_on_a_line(path))
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = recent_files(prefs);
    // Removing before prepending moves a known file to the front: adding B to A, B gives B, A.
    files.removeIf([&](const QString& file) { return comparable(file) == comparable(absolute); });
    files.prepend(absolute);
    store_recent_files(prefs, files);
}

void remove_recent_file(UiPrefs& prefs, const QString& path)
{
    QStringList files = recent_files(prefs);
    files.removeIf([&](const QString& file) { return comparable(file) == comparable(path); });
    store_recent_files(prefs, files);
}

void clear_recent_files(UiPrefs& prefs)
{
    // The section itself stays, so its bare header is still written.
    store_recent_files(prefs, {});
}

QString last_folder(const UiPrefs& prefs, const QString& kind)
{
    return prefs.value(FOLDERS_SECTION, kind).value_or(QString());
}

void set_last_folder(UiPrefs& prefs, const QString& kind, const QString& folder)
{
    // An unusable folder is ignored without notice, and the one remembered before stays.
    if (!folder.isEmpty() && fits_on_a_line(folder))
        prefs.set_value(FOLDERS_SECTION, kind, folder);
}

}  // namespace celanto

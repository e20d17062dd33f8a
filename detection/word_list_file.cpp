#include "detection/word_list_file.h"

#include "base/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>

namespace celanto::word_list_file {

QString line_separator()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

QString full_lower(const QString& text)
{
    // QString::toLower applies the full case mappings but always maps capital
    // sigma to the medial form. Only text holding one needs the locale-aware
    // (ICU) path, which is several times slower.
    static const QChar capital_sigma(0x03A3);
    if (!text.contains(capital_sigma))
        return text.toLower();
    static const QLocale neutral(QLocale::English, QLocale::UnitedStates);
    return neutral.toLower(text);
}

namespace {
// Maps a UTF-16 unit so that comparing mapped units orders by code point:
// surrogates (U+D800..U+DFFF) move above U+E000..U+FFFF.
char32_t code_point_rank(char16_t unit)
{
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}
}  // namespace

bool code_point_less(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a.at(i).unicode();
        const char16_t ub = b.at(i).unicode();
        if (ua != ub)
            return code_point_rank(ua) < code_point_rank(ub);
    }
    return a.size() < b.size();
}

QStringList sorted_by_code_point(const QSet<QString>& entries)
{
    QStringList sorted(entries.cbegin(), entries.cend());
    std::sort(sorted.begin(), sorted.end(), code_point_less);
    return sorted;
}

void read_lines(const QString& path, const std::function<void(const QString&)>& on_line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());

    // Lines are split on the raw bytes (CR and LF never occur inside a UTF-8
    // sequence) and decoded one by one, so a bad line stops the reading with
    // everything before it already delivered.
    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    qsizetype line_number = 0;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        ++line_number;
        const QString line = decoder(QByteArrayView(data + start, end - start));
        if (decoder.hasError())
            throw FileError(QStringLiteral("invalid UTF-8 at line %1").arg(line_number));
        on_line(line);
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

namespace {
// A byte order mark is invisible and never part of a word. The decoder drops
// one that starts a line; one elsewhere at an end (after blanks, inside
// quotes, from lists joined together) would keep the entry from ever
// matching, and would be lost the next time the list is saved and read.
constexpr QChar BYTE_ORDER_MARK(0xFEFF);

// The text without the characters at either end for which strip() holds.
template <typename Predicate>
QString without_ends(const QString& text, Predicate strip)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && strip(text.at(first)))
        ++first;
    while (last > first && strip(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

auto is(QChar wanted)
{
    return [wanted](QChar c) { return c == wanted; };
}
}  // namespace

QString list_entry(const QString& line, TrailingCommas commas)
{
    QString entry = without_ends(line, [](QChar c) { return c.isSpace() || c == BYTE_ORDER_MARK; });
    if (commas == TrailingCommas::Strip) {
        while (entry.endsWith(u','))
            entry.chop(1);
    }
    if (entry.isEmpty() || entry.startsWith(u'#'))
        return {};
    entry = without_ends(entry, is(u'"'));
    entry = without_ends(entry, is(u'\''));
    return without_ends(entry, is(BYTE_ORDER_MARK));
}

void write_lines(const QString& path, const QStringList& lines)
{
    const QString separator = line_separator();
    QString text;
    for (const QString& line : lines)
        text += line + separator;
    make_parent_folder(path);
    write_file_atomically(path, text.toUtf8());
}

}  // namespace celanto::word_list_file

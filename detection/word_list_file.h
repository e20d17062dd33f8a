#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Reading and writing of the plain-text word lists and dictionaries: UTF-8,
// one entry per line, LF, CR LF or a lone CR as line end.
namespace celanto::word_list_file {

// Lines end with CR LF on Windows and LF elsewhere.
QString line_separator();

// Full Unicode lower-casing, including the context-dependent final sigma, so
// that "ΟΔΟΣ" and "οδος" agree.
QString full_lower(const QString& text);

// UTF-16 compares surrogate pairs below U+E000..U+FFFF; this orders by code
// point instead, so characters beyond the BMP sort last.
bool code_point_less(const QString& a, const QString& b);
QStringList sorted_by_code_point(const QSet<QString>& entries);

// Calls on_line for every line of the file, decoded and without its line end.
// Throws FileError when the file cannot be read, or at the first line that is
// not valid UTF-8, after delivering every line before it.
void read_lines(const QString& path, const std::function<void(const QString&)>& on_line);

enum class TrailingCommas { Keep, Strip };

// The entry a whitelist or blacklist line holds, or an empty string for a
// blank line or a comment. In order: white space is trimmed, trailing commas
// are dropped when asked (the whitelist does, the blacklist keeps them), a
// line beginning with "#" is a comment, then double quotes and after them
// apostrophes are removed from both ends. Inner quotes stay.
QString list_entry(const QString& line, TrailingCommas commas);

// Writes the lines, each followed by line_separator(), replacing the file
// whole through a temporary file so a failed write leaves the previous file
// untouched. Creates the folder when missing. Throws FileError.
void write_lines(const QString& path, const QStringList& lines);

}  // namespace celanto::word_list_file

#pragma once

// Whether a written copy still shows a value, read every way a tool could
// read it: its raw and inflated bytes, its text, the strings its content
// carries, and what OCR reads on its rendered pages.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace celanto::test {

QByteArray read_file(const QString& path);

// Upper case without white space, so that a value matches however a reader
// spaced it.
QString squeezed(const QString& text);

// Where value (upper case, no spaces) can still be read in the PDF at path:
// "bytes", "text N", "strings N" or "OCR N" (pages from 1). Empty when
// nowhere.
QStringList places_of(const QString& path, const QString& value);

}  // namespace celanto::test

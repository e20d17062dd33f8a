#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace celanto::test {

// Every message logged while it lives, from any thread, as
// "{LEVEL} - {message}". Messages still reach QTest, so ignoreMessage and
// failOnWarning keep working. One at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The lines that contain text, ignoring case.
    QStringList lines_with(const QString& text) const;
};

}  // namespace celanto::test

#pragma once

#include <QString>

#include <optional>

namespace celanto {

// The desktop services the program hands work to: the default browser and the
// system's editor for list and dictionary files.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Opens an address in the default browser; false when no browser could be
    // started.
    virtual bool open_url(const QString& address) = 0;
    // Opens a file with the system's editor. On Linux and macOS this waits for
    // the opener program and counts a non-zero exit status as a failure; on
    // Windows the shell returns at once. Throws Error with a description for
    // the user when the file could not be opened.
    virtual void open_in_editor(const QString& path) = 0;
};

// Why an opener program failed, in words a user can act on: exit_code is its
// status, or nullopt when it could not be started at all.
QString opener_failure_text(const QString& program, std::optional<int> exit_code);

class QtDesktop final : public Desktop {
public:
    // current_os chooses how files are handed to the editor.
    explicit QtDesktop(QString current_os) : current_os_(std::move(current_os)) {}

    bool open_url(const QString& address) override;
    void open_in_editor(const QString& path) override;

private:
    QString current_os_;
};

}  // namespace celanto

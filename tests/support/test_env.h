#pragma once

#include <QByteArray>
#include <QString>

namespace celanto::test {

// Folder under the build tree where tests leave screenshots and other files
// meant to be looked at; created on demand.
QString output_dir();
// Fixed locale and style for every test executable; call before QApplication.
void prepare_test_process();

// Sets an environment variable for the life of the object, then puts back
// the old value or unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// How many processes this process has started under the given name (as the
// system shows it, e.g. "tesseract") are still there, zombies included; 0
// where /proc is not to be had.
int child_processes_named(const QByteArray& name);

// A file's bytes, or nothing when it cannot be read.
QByteArray read_all(const QString& path);
// Writes bytes to path (creating missing folders), failing the current test
// when it cannot.
void write_all(const QString& path, const QByteArray& bytes);

}  // namespace celanto::test

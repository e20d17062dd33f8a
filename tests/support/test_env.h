#pragma once

#include <QString>

namespace celanto::test {

// Folder under the build tree where tests leave screenshots and other files
// meant to be looked at; created on demand.
QString output_dir();
// Fixed locale and style for every test executable; call before QApplication.
void prepare_test_process();

}  // namespace celanto::test

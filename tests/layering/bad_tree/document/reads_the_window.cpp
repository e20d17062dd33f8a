// A core file that breaks every rule the layering check knows, in the order
// the check's test expects them.
// clang-format off
#include "app/gui/reraduverozid.h"
#include <QtWidgets/QLabel>
#include <QWidget>
#include <mupdf/fitz.h>
// clang-format on

// A core file that breaks every rule the layering check knows.
#include "app/gui/reraduverozid.h"
#include <QtWidgets/QLabel>
#include <QWidget>
#include <mupdf/fitz.h>

// Window code may include widgets, the widget kit and the panels of earlier
// subsystems.
#include "detection/gui/word_list_tab.h"
#include "widgets/prompts.h"
#include <QWidget>

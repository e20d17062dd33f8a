// The widget kit including a panel above it.
#include "review/gui/entities_tree_panel.h"

// A panel including the panel of a later subsystem.
#include "review/gui/entities_tree_panel.h"

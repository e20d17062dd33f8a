// A subsystem including a later one.
#include "review/entity_tree_rows.h"

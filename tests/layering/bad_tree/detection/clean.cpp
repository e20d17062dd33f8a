// Core code that keeps to the core.
#include "document/records.h"
#include <QString>

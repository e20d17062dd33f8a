#include "app/reraduverozid.h"

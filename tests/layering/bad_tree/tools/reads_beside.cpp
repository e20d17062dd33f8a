// The batch including the window's services, which stand beside it.
#include "app/update_service.h"

#include "document/notice_dialog.h"

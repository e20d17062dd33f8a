#include "document/mupdf_support.h"

#include "document/pdf_document.h"

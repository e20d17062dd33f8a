#include "document/pdf_writer.h"

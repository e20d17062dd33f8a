#include "tests/support/pdf_fixtures.h"

#include "tests/support/fake_prompts.h"

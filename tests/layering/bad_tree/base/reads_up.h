// The ground floor reaching into the layer above it.
#pragma once
#include "document/records.h"

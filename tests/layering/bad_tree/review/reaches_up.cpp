// A review file that includes a later layer; the earlier one is allowed.
#include "detection/entity_detector.h"
#include "output/anonymized_pdf_writer.h"

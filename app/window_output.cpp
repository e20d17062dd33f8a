// Writing the anonymised PDF and its report.

#include "app/reraduverozid.h"

namespace celanto {

void RERAduverozid::generate_anonymized_pdf() {}

}  // namespace celanto

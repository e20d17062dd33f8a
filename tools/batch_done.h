#pragma once

// --skip-done: whether an input's copy and report from an earlier run are
// still good, so that a run after a failure redoes only what is missing.

#include "tools/batch_options.h"

namespace celanto::batch {

// True when target's copy and report both exist and the report gives, as the
// digests of the original and of the anonymised copy, the SHA-256 of the
// input and of the copy as they are now. A changed input, a copy cut short by
// a killed run, or a report that cannot be read: false, and the input is done
// again. An output renamed because the input's name held a value is not
// found under its planned name either: that input is done again too.
[[nodiscard]] bool done_before(const BatchTarget& target);

}  // namespace celanto::batch

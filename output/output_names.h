#pragma once

// The names of the files a save writes: the name proposed for the copy, the
// report's beside it, and the checks that neither overwrites the input.
// Asked before the save dialog, and by the batch command for every input.

#include "document/records.h"

#include <QString>

#include <optional>

namespace celanto {

// A file name with every flagged value it spells (ignoring case, with spaces,
// dots, dashes or underscores between words) replaced by "[…]", runs of
// them merged: "ricorso Rossi Mario.pdf" → "ricorso […].pdf".
QString redact_file_name(const QString& file_name, const DocumentState& state);

// "{input base name}_anonimizzato.pdf", the base name without the values
// flagged in state.
QString proposed_output_name(const QString& input_path, const DocumentState& state = {});
// "{output path without extension}_report.pdf".
QString report_path_for(const QString& output_path);
// The text of an error box when writing to output_path would overwrite the
// input file (as the output itself or as its report); nullopt when it is safe.
[[nodiscard]] std::optional<QString> output_path_problem(const QString& input_path, const QString& output_path);

}  // namespace celanto

#pragma once

// The genres of the evaluation set, each built from templates with many
// sentence variants and random choices.

#include "bench/quality/quality_values.h"

namespace celanto::quality {

inline constexpr int GENRE_COUNT = 12;

// The genre's name, for file names and the printed misses.
QString genre_name(int genre);

// Writes one document of the genre into writer, recording what it plants.
void compose_document(int genre, ValueFactory& values, PdfWriter& writer, DocumentTruth& truth);

}  // namespace celanto::quality

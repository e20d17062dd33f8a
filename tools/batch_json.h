#pragma once

// The JSON result of one input of celanto-batch. Members come in a fixed
// order that scripts and readers may rely on, which QJsonObject (sorted by
// key) cannot keep: the text is written member by member instead, by
// JsonWriter. The result holds the user's own data and goes only where the
// user sends it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace celanto::batch {

struct BatchFileResult;

// The result of an input whose analysis and detection are complete.
QByteArray result_json(const BatchFileResult& result, bool indented);

enum class FileStatus { Done, Failed, Skipped };

// One line of the run log, its line break included: the input's path, the
// outcome, counts, page numbers (from 0, as in the result) and times, never
// a value found in it. started: when the input's turn came; total_s: the
// seconds it took.
QByteArray log_line(const BatchFileResult& result, FileStatus status, const QDateTime& started, double total_s);

}  // namespace celanto::batch

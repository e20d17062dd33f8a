#pragma once

// The JSON result of one input of celanto-batch. Members come in a fixed
// order that scripts and readers may rely on, which QJsonObject (sorted by
// key) cannot keep: the text is written member by member instead, each value
// encoded by QJsonDocument. The result holds the user's own data and goes
// only where the user sends it.

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace celanto::batch {

struct BatchFileResult;

// Writes JSON text in the order of the calls. Indented output puts each
// member and element on its own line, two spaces a level; compact output is
// one line.
class JsonTextWriter {
public:
    explicit JsonTextWriter(bool indented) : indented_(indented) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the member's name; its value follows.
    void key(const QString& name);
    void value(const QJsonValue& value);
    void member(const QString& name, const QJsonValue& value)
    {
        key(name);
        this->value(value);
    }

    QByteArray text() const { return text_; }

private:
    void before_value();
    void close(char bracket);
    void new_line();

    struct Level {
        bool empty = true;
    };

    const bool indented_;
    QByteArray text_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

// The result of an input whose analysis and detection are complete.
QByteArray result_json(const BatchFileResult& result, bool indented);

enum class FileStatus { Done, Failed, Skipped };

// One line of the run log, its line break included: the input's path, the
// outcome, counts, page numbers (from 0, as in the result) and times, never
// a value found in it. started: when the input's turn came; total_s: the
// seconds it took.
QByteArray log_line(const BatchFileResult& result, FileStatus status, const QDateTime& started, double total_s);

}  // namespace celanto::batch

#pragma once

// What the batch command's tests share: documents written by the test, a work
// folder with a data folder as the window leaves it after its first start,
// celanto-batch run as its own process, and readers for its JSON results.

#include "document/records.h"
#include "tests/support/pdf_fixtures.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QTemporaryDir>
#include <functional>

#include <optional>
#include <set>
#include <vector>

namespace celanto::test {

struct BatchRun {
    int exit_code = -1;  // -1 when the command crashed or hung
    QByteArray out;
    QByteArray err;
};

class BatchWorkspace {
public:
    // A fresh work folder, holding "dati", the data folder with the seeded
    // whitelist and an empty blacklist, as the window leaves it.
    BatchWorkspace();

    bool is_valid() const { return work_.isValid(); }
    QString path() const { return work_.path(); }
    QString in_work(const QString& name) const;
    const QString& data_dir() const { return data_dir_; }

    // celanto-batch in the work folder, with "--data-dir" and the data folder
    // first unless told otherwise.
    // environment: the variables the command gets; empty means this process's.
    // child_setup runs in the child before the command starts (limits).
    BatchRun run(const QStringList& arguments, bool with_data_dir = true, const QProcessEnvironment& environment = {},
                 const std::function<void()>& child_setup = {}) const;
    // The same, with the data folder, standard_input fed to the command.
    BatchRun run_with_input(const QStringList& arguments, const QByteArray& standard_input) const;

private:
    BatchRun execute(const QStringList& arguments, bool with_data_dir, const QProcessEnvironment& environment,
                     const std::function<void()>& child_setup, const QByteArray& standard_input) const;

    QTemporaryDir work_;
    QString data_dir_;
};

// Lines of text from y = 120, 2.5 line heights apart.
FixturePage text_page(const QStringList& lines, double size = 12);

// Writes folder/name, each page vector content from source_{name} beside it;
// the pages listed in scanned become JPEG pictures of themselves at 144 dpi,
// as a scanner would leave them. Returns the path, empty on failure.
QString make_document(const QString& folder, const QString& name, const std::vector<FixturePage>& pages,
                      const std::set<int>& scanned = {});
// A one-page document with personal data on its text layer.
QString make_text_document(const QString& folder, const QString& name);
// A two-page deed: a text page with a name, a tax code and a telephone
// number, and a scanned page with a surname and a hyphenated company name.
QString make_mixed_deed(const QString& folder, const QString& name);

// File and folder names in a folder, sorted.
QStringList entries(const QString& folder);
// One object per line of standard output; empty when any line is not one.
QList<QJsonObject> json_lines(const QByteArray& out);
// The entity with the key in a JSON result, or an empty object.
QJsonObject entity_of(const QJsonObject& result, const QString& key);
// A rectangle as the JSON results give it: four edges to two decimals.
QJsonValue rect_json(const std::optional<PageRect>& rect);
// The text of every page, the report's date of operation left out.
QString document_text(const QString& path);

}  // namespace celanto::test

/*
 * Writes small PDFs, runs the batch executable on them as a child process and reads back what it
 * produced. A test creates a BatchWorkspace, whose temporary folder is the child's working
 * directory and holds its data folder, puts documents there with the make_ functions and gets the
 * exit code and both output streams from a run. The remaining functions bring folder listings,
 * JSON, rectangles and PDF text into forms that QCOMPARE can take. Nothing here calls QTest, so
 * trouble comes back as an empty value or exit code -1, which the calling test has to check.
 */
#include "tests/tools/batch_fixture.h"

#include "detection/detection_setup.h"
#include "document/pdf_document.h"
#include "document/pdf_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <cmath>

namespace celanto::test {

namespace {
const QString BATCH = QStringLiteral(CELANTO_BATCH_EXECUTABLE);
}  // namespace

// work_ is declared before data_dir_, so the temporary folder already exists when its path is read
// here; swapping the members would break this.
BatchWorkspace::BatchWorkspace() : data_dir_(QDir(work_.path()).filePath(QStringLiteral("dati")))
{
    // What the window's first start leaves in the data folder, so that no
    // first-start notice reaches standard error.
    const DetectionSetup first_start(Environment::from_process(data_dir_));
}

QString BatchWorkspace::in_work(const QString& name) const
{
    return QDir(work_.path()).filePath(name);
}

BatchRun BatchWorkspace::run(const QStringList& arguments, bool with_data_dir, const QProcessEnvironment& environment,
                             const std::function<void()>& child_setup) const
{
    return execute(arguments, with_data_dir, environment, child_setup, {});
}

BatchRun BatchWorkspace::run_with_input(const QStringList& arguments, const QByteArray& standard_input) const
{
    return execute(arguments, true, {}, {}, standard_input);
}

BatchRun BatchWorkspace::execute(const QStringList& arguments, bool with_data_dir,
                                 const QProcessEnvironment& environment, const std::function<void()>& child_setup,
                                 const QByteArray& standard_input) const
{
    QProcess process;
    process.setWorkingDirectory(work_.path());
    // QProcess hands on this process's environment unless given another, so an empty one is not
    // set.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    if (child_setup)
        process.setChildProcessModifier(child_setup);
    process.start(BATCH, with_data_dir ? QStringList{QStringLiteral("--data-dir"), data_dir_} + arguments : arguments);
    if (process.waitForStarted()) {
        process.write(standard_input);
        // Closing the channel gives the child an end of file, so that a command reading its list
        // from standard input does not wait for more.
        process.closeWriteChannel();
    }
    BatchRun run;
    // A guard against a hung engine, not a measure of speed.
    if (!process.waitForFinished(300000)) {
        // Also reached when the command could not be started. The default BatchRun goes back: exit
        // code -1 and both streams empty.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit; a crash is mapped to -1.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

FixturePage text_page(const QStringList& lines, double size)
{
    FixturePage page;
    double y = 120;
    for (const QString& line : lines) {
        page.content += text_at(72, y, size, line);
        // Size 12 puts lines at y = 120, 150, 180; size 16 at 120, 160, 200.
        y += size * 2.5;
    }
    return page;
}

QString make_document(const QString& folder, const QString& name, const std::vector<FixturePage>& pages,
                      const std::set<int>& scanned)
{
    const QString source = QDir(folder).filePath(QStringLiteral("source_") + name);
    {
        // The inner block closes the file, so its bytes are on disk before PdfDocument opens it.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(build_pdf(pages));
    }
    auto text = PdfDocument::open(source);
    PdfWriter writer;
    for (int i = 0; i < int(pages.size()); ++i) {
        const int out = writer.new_page(595, 842);
        if (scanned.count(i)) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            text->render(i, 2.0).save(&buffer, "JPEG", 90);
            writer.insert_jpeg(out, {0, 0, 595, 842}, jpeg);
        } else {
            writer.show_pdf_page(out, {0, 0, 595, 842}, *text, i);
        }
    }
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(writer.save());
    return path;
}

QString make_text_document(const QString& folder, const QString& name)
{
    return make_document(folder, name,
                         {text_page({QStringLiteral("Il sig. Mario Rossi, codice fiscale RSSMRA80A01H501U,"),
                                     QStringLiteral("abita a Milano e risponde al telefono 333 1234567.")})});
}

QString make_mixed_deed(const QString& folder, const QString& name)
{
    return make_document(folder, name,
                         {text_page({QStringLiteral("Il sig. Mario Rossi, codice fiscale RSSMRA80A01H501U,"),
                                     QStringLiteral("abita a Milano e risponde al telefono 333 1234567.")}),
                          text_page({QStringLiteral("Contratto di fornitura con Eni-Versalis"),
                                     QStringLiteral("firmato dal sig. Giuseppe Bianchi a Torino.")},
                                    16)},
                         {1});
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QList<QJsonObject> json_lines(const QByteArray& out)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // One bad line empties the whole list, so a size check fails instead of passing on the
        // lines that did parse.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects << document.object();
    }
    return objects;
}

QJsonObject entity_of(const QJsonObject& result, const QString& key)
{
    const QJsonArray entities = result.value(QStringLiteral("entities")).toArray();
    for (const QJsonValue& entity : entities) {
        if (entity.toObject().value(QStringLiteral("key")).toString() == key)
            return entity.toObject();
    }
    return {};
}

QJsonValue rect_json(const std::optional<PageRect>& rect)
{
    if (!rect)
        return QJsonValue::Null;
    QJsonArray edges;
    // 72.456 becomes 72.46. Expected values must go through the same rounding to compare equal
    // with the JSON.
    for (double edge : {rect->x0, rect->y0, rect->x1, rect->y1})
        edges << std::round(edge * 100.0) / 100.0;
    return edges;
}

QString document_text(const QString& path)
{
    auto document = PdfDocument::open(path);
    QStringList pages;
    for (int page = 0; page < document->page_count(); ++page) {
        QStringList lines = document->plain_text(page).split(QLatin1Char('\n'));
        // The date line may differ between two runs, so it would spoil a comparison of otherwise
        // equal reports. The form feed between pages keeps text that moved to another page from
        // comparing equal.
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("Data operazione:")); });
        pages << lines.join(QLatin1Char('\n'));
    }
    return pages.join(QStringLiteral("\f"));
}

}  // namespace celanto::test

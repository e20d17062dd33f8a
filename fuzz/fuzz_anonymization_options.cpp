// The detection options file, "anonymization_prefs.json": read in file
// order, written back in the file's layout with numbers as they were
// written. What the program writes must read back as the same options.

#include "fuzz/fuzz_support.h"

#include "base/error.h"
#include "detection/anonymization_options.h"

#include <QFile>
#include <QJsonDocument>

using namespace celanto;
using celanto::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch_folder() + QStringLiteral("/anonymization_prefs.json");
    fuzz::write_file(path, QByteArrayView(data, qsizetype(size)));

    AnonymizationOptions options(path);
    options.load_anonymization_prefs();
    const QStringList keys = options.keys();
    for (const QString& key : keys)
        (void)options.is_enabled(key);
    (void)options.high_quality_output();
    (void)options.keep_text_selectable();

    const QByteArray written = options.to_json();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(written, &error);
    check(error.error == QJsonParseError::NoError && document.isObject(), "the options written are not a JSON object");

    // A file that is not a JSON object, unless it holds nothing, is kept as
    // it is: the defaults read in its place must not be saved over it.
    const QByteArrayView input(data, qsizetype(size));
    QJsonParseError input_error{};
    const bool object = QJsonDocument::fromJson(input.toByteArray(), &input_error).isObject() &&
                        input_error.error == QJsonParseError::NoError;
    bool refused = false;
    try {
        options.save_anonymization_prefs();
    } catch (const FileError&) {
        refused = true;
    }
    check(refused == (!object && !input.trimmed().isEmpty()),
          "a save refused over a file that was read, or let through over one that was not");
    if (refused) {
        QFile file(path);
        check(file.open(QIODevice::ReadOnly) && file.readAll() == input, "a file that could not be read written over");
        return 0;
    }
    AnonymizationOptions again(path);
    again.load_anonymization_prefs();
    check(again.keys() == keys, "the options' keys read back different");
    check(again.to_json() == written, "the options read back different");
    for (const QString& key : keys)
        check(again.is_enabled(key) == options.is_enabled(key), "an option switched by saving");
    return 0;
}

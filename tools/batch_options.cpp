/*
 * Turns the command line into a plan of which files to read and write. parse_command_line checks
 * the arguments and fills BatchOptions, read_input_list adds the paths of a list file, and
 * plan_targets derives the output, report and JSON path of each input. They must run in that
 * order: parsing accepts a command without documents when a list is named, and the plan looks only
 * at options.inputs. Errors are returned as text for the user, and none of the three writes a
 * file.
 */
#include "tools/batch_options.h"

#include "base/files.h"
#include "output/anonymized_pdf_writer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace celanto::batch {

namespace {

// Enough for any processor count; each worker may run its own Tesseract.
constexpr int MAX_JOBS = 64;
// A week: beyond any document, and far from overflowing a clock.
constexpr qlonglong MAX_FILE_TIMEOUT_S = 7 * 24 * 3600;

// Relative paths are resolved against the current folder and "." and ".." are removed from the
// text: "/a/b/../c.pdf" becomes "/a/c.pdf". The file need not exist, which matters for outputs
// still to be written. plan_targets compares paths as text and depends on this form.
QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// False for a path that does not exist as well as for a file, so callers treat a missing folder
// like a wrong one.
bool is_folder(const QString& path)
{
    return QFileInfo(path).isDir();
}

std::optional<Shard> parse_shard(const QString& text)
{
    // At most nine digits each, so both numbers fit an int: 999999999 is below 2147483647 and
    // toInt cannot fail.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const Shard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    // The index counts from 0: "0/4" to "3/4" pass, "4/4" and "0/0" do not. A count of at least 1
    // also keeps the loop in plan_targets moving, since the count is its step.
    if (shard.count < 1 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
}

// The deepest folder holding every folder in folders (absolute, clean), or
// nothing when they share none (different drives).
std::optional<QString> common_folder(const QSet<QString>& folders)
{
    // Empty until the first folder is seen, which sets "no folder yet" apart from "nothing in
    // common", an empty list.
    std::optional<QStringList> common;
    for (const QString& folder : folders) {
        const QStringList parts = folder.split(QLatin1Char('/'));
        if (!common) {
            common = parts;
            continue;
        }
        // Compares whole parts, not characters: "/data/a" and "/data/ab" give "", "data", "a" and
        // "", "data", "ab", so two parts are shared and the result is "/data". The shared part can
        // only shrink, so the order of the set does not matter.
        qsizetype shared = 0;
        while (shared < common->size() && shared < parts.size() && common->at(shared) == parts.at(shared))
            ++shared;
        *common = common->mid(0, shared);
    }
    // "C:/x" and "D:/y" differ in their first part, so nothing is left and there is no common
    // folder.
    if (!common || common->isEmpty())
        return std::nullopt;
    // "/a" splits into "" and "a": the root is the one empty part.
    return common->size() == 1 && common->front().isEmpty() ? QStringLiteral("/") : common->join(QLatin1Char('/'));
}

}  // namespace

// arguments starts with the program's name, which the parser skips. The checks stop at the first
// error. They cover what can be judged from the arguments alone; whether -o and --json must be
// folders depends on the number of inputs and is left to plan_targets.
ParsedCommandLine parse_command_line(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Anonimizza documenti PDF senza finestra: analisi, rilevamento e PDF anonimizzato con il suo report, "
        "come \"Analizza\" e \"Salva PDF Anonimizzato\"."));
    // A single dash introduces a whole name too: "-json" means "--json" and not a run of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Un documento: il file di uscita. Più documenti: una cartella "
                                                   "esistente. Predefinito: accanto a ogni documento, "
                                                   "\"{nome}_anonimizzato.pdf\"."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Scrive i risultati in JSON; \"-\" è lo standard output, un oggetto per riga. Con più "
                       "documenti PATH è una cartella esistente e ogni risultato è "
                       "\"{nome}.json\"."),
        QStringLiteral("PATH"));
    const QCommandLineOption analyse_only(QStringLiteral("analyse-only"),
                                          QStringLiteral("Analizza e rileva, senza scrivere PDF né report."));
    const QCommandLineOption black_unread(
        QStringLiteral("black-unread"),
        QStringLiteral("Scrive come pagine interamente nere le pagine che non è stato possibile leggere (OCR "
                       "non disponibile, pagina danneggiata); senza questa opzione il documento non viene scritto."));
    const QCommandLineOption black_unlocated(
        QStringLiteral("black-unlocated"),
        QStringLiteral("Oscura per intero le righe che contengono un'occorrenza selezionata che nessun riquadro "
                       "copre (non localizzata); senza questa opzione il documento non viene scritto."));
    const QCommandLineOption data_dir(QStringLiteral("data-dir"),
                                      QStringLiteral("Cartella di whitelist.dat, blacklist.dat e "
                                                     "anonymization_prefs.json (predefinita: la cartella dati "
                                                     "dell'utente)."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption tesseract(
        QStringLiteral("tesseract"),
        QStringLiteral("Il programma Tesseract con cui leggere le pagine scansionate (predefinito: quello trovato "
                       "all'avvio, come nella finestra: nel PATH, poi /usr/bin e /usr/local/bin). Se non si avvia, "
                       "le pagine scansionate restano non lette."),
        QStringLiteral("PROGRAM"));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Numero di thread di analisi (predefinito: come nella finestra)."),
                                  QStringLiteral("N"));
    const QCommandLineOption quality(
        QStringLiteral("quality"),
        QStringLiteral("Qualità delle pagine in immagine: \"standard\" (86,4 dpi) o \"high\" (150 dpi, "
                       "file più grande). Predefinita: come nelle opzioni salvate."),
        QStringLiteral("standard|high"));
    const QCommandLineOption keep_text(
        QStringLiteral("keep-text"),
        QStringLiteral("Mantiene il testo selezionabile: le pagine con dati da oscurare restano vettoriali, con "
                       "il contenuto sotto i riquadri rimosso; una pagina che non supera la verifica diventa "
                       "un'immagine. Predefinito: come nelle opzioni salvate."));
    // The default shown in the help is taken from the constant, so the text follows when the
    // constant changes.
    const QCommandLineOption file_timeout(
        QStringLiteral("file-timeout"),
        QStringLiteral("Tempo massimo per documento, in secondi, dall'apertura al PDF anonimizzato pronto da "
                       "scrivere: oltre, il documento non riesce, nulla viene scritto per esso e si passa al "
                       "successivo (predefinito: %1; 0: nessun limite).")
            .arg(DEFAULT_FILE_TIMEOUT.count()),
        QStringLiteral("SECONDS"));
    const QCommandLineOption files_from(
        QStringLiteral("files-from"),
        QStringLiteral("Legge altri documenti da LIST, un percorso per riga (le righe vuote non contano); \"-\" "
                       "è lo standard input."),
        QStringLiteral("LIST"));
    const QCommandLineOption shard(
        QStringLiteral("shard"),
        QStringLiteral("Elabora un documento ogni N dell'elenco completo, a partire dalla posizione K (contando "
                       "da 0): N comandi con K da 0 a N-1 si dividono l'elenco senza sovrapporsi."),
        QStringLiteral("K/N"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Aggiunge a FILE una riga JSON per documento: esito, pagine, pagine non lette, entità per "
                       "tipo e tempi, mai i dati rilevati."),
        QStringLiteral("FILE"));
    const QCommandLineOption skip_done(
        QStringLiteral("skip-done"),
        QStringLiteral("Salta i documenti il cui PDF anonimizzato e il report esistono già, con nel report "
                       "l'hash SHA-256 del documento com'è ora: una nuova esecuzione rifà solo ciò che manca."));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Nessun avanzamento."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra questo aiuto."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Mostra la versione."));
    // An option has to be in this list to be known: one left out would be rejected by parse() and
    // be absent from the help.
    parser.addOptions({output, json, analyse_only, black_unread, black_unlocated, data_dir, tesseract, jobs, quality,
                       keep_text, file_timeout, files_from, shard, log, skip_done, quiet, help, version});
    parser.addPositionalArgument(QStringLiteral("FILE.pdf"), QStringLiteral("I documenti da anonimizzare."),
                                 QStringLiteral("FILE.pdf..."));

    ParsedCommandLine parsed;
    // Built once all options and the positional argument are declared, and before any return, so
    // that each outcome carries the full help.
    parsed.help_text = parser.helpText();
    // Returns a copy of parsed, so the caller of parse_command_line also gets the options read
    // before the error.
    const auto usage_error = [&parsed](const QString& error) {
        parsed.action = ParsedCommandLine::Action::UsageError;
        parsed.error = error;
        return parsed;
    };

    // parse() only reports an error, where process() would print it and end the program. It comes
    // before the help check, so "--help" next to an unknown option is still an error.
    if (!parser.parse(arguments))
        return usage_error(parser.errorText());
    // Help and version are answered before the checks below, which would otherwise refuse a
    // command that names no document.
    if (parser.isSet(help)) {
        parsed.action = ParsedCommandLine::Action::Help;
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.action = ParsedCommandLine::Action::Version;
        return parsed;
    }

    // value() gives an empty text for an option that was not given, so from here on an empty path
    // stands for "not given". That is why the checks further down refuse an option given with an
    // empty value: it would silently count as absent.
    BatchOptions& options = parsed.options;
    options.inputs = parser.positionalArguments();
    options.output = parser.value(output);
    options.json = parser.value(json);
    options.analyse_only = parser.isSet(analyse_only);
    options.black_unread = parser.isSet(black_unread);
    options.black_unlocated = parser.isSet(black_unlocated);
    options.data_dir = parser.value(data_dir);
    options.tesseract = parser.value(tesseract);
    options.quiet = parser.isSet(quiet);
    options.files_from = parser.value(files_from);
    options.log = parser.value(log);
    options.skip_done = parser.isSet(skip_done);
    // high_quality is assigned only when the option is present; otherwise it keeps its initial
    // value, and so does keep_text below. Case and surrounding spaces do not matter: " High " is
    // accepted.
    if (parser.isSet(quality)) {
        const QString value = parser.value(quality).trimmed().toLower();
        if (value == QLatin1String("standard"))
            options.high_quality = false;
        else if (value == QLatin1String("high"))
            options.high_quality = true;
        else
            return usage_error(QStringLiteral("--quality: serve \"standard\" o \"high\"."));
    }
    if (parser.isSet(keep_text))
        options.keep_text = true;
    if (parser.isSet(file_timeout)) {
        // Zero is allowed and means no limit; the largest value is 604800. Text such as "1.5" or
        // an empty value fails the conversion and is refused like a number out of range.
        bool ok = false;
        const qlonglong seconds = parser.value(file_timeout).trimmed().toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > MAX_FILE_TIMEOUT_S)
            return usage_error(
                QStringLiteral("--file-timeout: serve un numero intero di secondi da 0 a %1.").arg(MAX_FILE_TIMEOUT_S));
        options.file_timeout = std::chrono::seconds(seconds);
    }

    // With --files-from the documents may all come from the list, which is not read yet;
    // read_input_list repeats this check once it is.
    if (options.inputs.isEmpty() && !parser.isSet(files_from))
        return usage_error(QStringLiteral("Nessun documento indicato."));
    // An empty argument (a variable left unset in a script) names no file,
    // and the files planned from it would be named after nothing.
    if (options.inputs.contains(QString()))
        return usage_error(QStringLiteral("Percorso vuoto tra i documenti."));
    if (parser.isSet(files_from) && options.files_from.isEmpty())
        return usage_error(QStringLiteral("--files-from: percorso vuoto."));
    if (parser.isSet(log) && options.log.isEmpty())
        return usage_error(QStringLiteral("--log: percorso vuoto."));
    // Skipping relies on an existing PDF and report, and --analyse-only writes neither.
    if (options.skip_done && options.analyse_only)
        return usage_error(QStringLiteral("--skip-done: non si usa con --analyse-only, che non scrive nulla."));
    if (parser.isSet(shard)) {
        options.shard = parse_shard(parser.value(shard));
        if (!options.shard)
            return usage_error(QStringLiteral("--shard: serve K/N, con N almeno 1 e K da 0 a N-1."));
    }
    if (parser.isSet(output) && options.output.isEmpty())
        return usage_error(QStringLiteral("-o/--output: percorso vuoto."));
    if (parser.isSet(json) && options.json.isEmpty())
        return usage_error(QStringLiteral("--json: percorso vuoto."));
    if (parser.isSet(tesseract) && options.tesseract.isEmpty())
        return usage_error(QStringLiteral("--tesseract: percorso vuoto."));
    // An empty value is refused here as well, because it names no folder.
    if (parser.isSet(data_dir) && !is_folder(options.data_dir))
        return usage_error(QStringLiteral("--data-dir: la cartella non esiste: %1").arg(options.data_dir));
    // Zero is refused rather than taken as "automatic": leaving the option out is the way to get
    // the default.
    if (parser.isSet(jobs)) {
        bool ok = false;
        options.jobs = parser.value(jobs).toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > MAX_JOBS)
            return usage_error(QStringLiteral("--jobs: serve un numero intero da 1 a %1.").arg(MAX_JOBS));
    }
    return parsed;
}

// Works out the paths without creating anything. On an error the plan has no targets, so one bad
// path refuses the whole command before any document is processed. options.inputs must already
// hold the paths of the list file.
TargetPlan plan_targets(const BatchOptions& options)
{
    const auto refuse = [](const QString& error) { return TargetPlan{{}, error}; };
    // Counts the whole list, not the part this command takes, so the commands sharing a list all
    // follow the same rules: two inputs with "0/2" still need a folder for -o.
    const bool several = options.inputs.size() > 1;
    const bool write_pdf = !options.analyse_only;
    // With --analyse-only no PDF is planned, so the value of -o is not checked.
    if (several && write_pdf && !options.output.isEmpty() && !is_folder(options.output)) {
        return refuse(
            QStringLiteral("-o/--output: con più documenti serve una cartella esistente: %1").arg(options.output));
    }
    const bool json_to_file = !options.json.isEmpty() && options.json != STANDARD_OUTPUT;
    if (several && json_to_file && !is_folder(options.json)) {
        return refuse(QStringLiteral("--json: con più documenti serve una cartella esistente: %1").arg(options.json));
    }

    // Inputs from several folders keep their places under an output folder;
    // the deepest folder holding them all is the one mirrored.
    QSet<QString> input_folders;
    // A set, so inputs that share a folder count once; with a single folder there is nothing to
    // mirror.
    for (const QString& input : options.inputs)
        input_folders.insert(QFileInfo(absolute(input)).path());
    const std::optional<QString> mirrored = input_folders.size() > 1 ? common_folder(input_folders) : std::nullopt;
    // Example with /in/a/x.pdf and /in/b/y.pdf and the JSON folder /out: the mirrored folder is
    // /in, the places are "a" and "b", and the results go to /out/a/x.json and /out/b/y.json.
    // Without a mirrored folder the name goes straight into the folder.
    const auto in_folder = [&mirrored](const QString& folder, const QString& input, const QString& name) {
        // The relative path is "." for an input lying in the mirrored folder itself; it is cleared
        // so that the file goes directly into the output folder.
        QString place = mirrored ? QDir(*mirrored).relativeFilePath(QFileInfo(input).path()) : QString();
        if (place == QLatin1String("."))
            place.clear();
        return absolute(QDir(folder).filePath(place.isEmpty() ? name : place + QLatin1Char('/') + name));
    };

    std::vector<BatchTarget> targets;
    for (const QString& input : options.inputs) {
        BatchTarget target;
        // The path as it was typed or listed is kept beside the absolute one, which is used for
        // the planning.
        target.given = input;
        target.input = absolute(input);
        target.mirrored = mirrored.has_value();
        // Drops only the last suffix: "a.b.pdf" gives "a.b", so its JSON is named "a.b.json".
        const QString name = QFileInfo(input).completeBaseName();
        if (write_pdf) {
            // A folder also serves a single input: the file keeps the name the
            // window proposes.
            target.output_named_after_input = options.output.isEmpty() || is_folder(options.output);
            if (options.output.isEmpty())
                target.output = QFileInfo(target.input).dir().filePath(proposed_output_name(input));
            else if (is_folder(options.output))
                target.output = in_folder(options.output, target.input, proposed_output_name(input));
            else
                target.output = options.output;
            target.output = absolute(target.output);
            // Derived only after the output is absolute, so that the report's path has the same
            // form and can be compared below.
            target.report = report_path_for(target.output);
        }
        // Standard output is shared by all targets and is no file, so it is neither made absolute
        // nor checked for duplicates.
        if (options.json == STANDARD_OUTPUT)
            target.json = STANDARD_OUTPUT;
        else if (json_to_file)
            target.json = is_folder(options.json)
                              ? in_folder(options.json, target.input, name + QStringLiteral(".json"))
                              : absolute(options.json);
        targets.push_back(target);
    }

    // Two inputs of the same name from different folders would overwrite each
    // other's results. The paths are absolute and clean, and none of them needs
    // to exist yet, so comparing the texts is enough.
    QSet<QString> written;
    for (const BatchTarget& target : targets) {
        // Output, report and JSON go into one set, so a clash between different kinds of file is
        // found too, even within one target. Paths that were not planned are empty and are
        // skipped, or they would seem to clash with each other.
        for (const QString& file : {target.output, target.report, target.json}) {
            if (file.isEmpty() || file == STANDARD_OUTPUT)
                continue;
            // An input listed twice ends here as well, since both entries lead to the same output.
            if (written.contains(file)) {
                return refuse(QStringLiteral("Due documenti porterebbero allo stesso file: %1").arg(file));
            }
            written.insert(file);
        }
    }
    // The shard is cut last, after the checks and the mirrored folder have used the full list.
    // Commands given the same list therefore agree on each path and refuse the same clashes.
    if (!options.shard)
        return {std::move(targets), QString()};
    std::vector<BatchTarget> part;
    // With 7 targets, "0/3" takes positions 0, 3 and 6, "1/3" takes 1 and 4, and "2/3" takes 2 and
    // 5: each target falls to one command. An index beyond the list, such as "5/8" with 3 targets,
    // gives an empty plan and no error.
    for (size_t i = size_t(options.shard->index); i < targets.size(); i += size_t(options.shard->count))
        part.push_back(targets[i]);
    return {std::move(part), QString()};
}

OutputChoices output_choices(const BatchOptions& options)
{
    // The values are matched by position, so their order here must follow that of the members of
    // OutputChoices.
    return OutputChoices{options.high_quality, options.keep_text};
}

// Adds the listed paths after those of the command line, an order that also decides which shard
// they fall into. Returns an empty text on success or when no list was named. A second call would
// add the paths again.
QString read_input_list(BatchOptions& options)
{
    if (options.files_from.isEmpty())
        return {};
    QFile list;
    const bool standard_input = options.files_from == STANDARD_INPUT;
    // Standard input is opened from the C stream and has no file name; for a list file the comma
    // expression sets the name first and then opens it.
    const bool opened = standard_input ? list.open(stdin, QIODevice::ReadOnly)
                                       : (list.setFileName(options.files_from), list.open(QIODevice::ReadOnly));
    if (!opened)
        return QStringLiteral("--files-from: impossibile leggere l'elenco %1: %2")
            .arg(options.files_from, list.errorString());
    // readAll() returns what it got even when reading breaks off, so the error is checked
    // separately; otherwise a list cut short would pass for a complete one.
    const QByteArray text = list.readAll();
    if (list.error() != QFileDevice::NoError)
        return QStringLiteral("--files-from: impossibile leggere l'elenco %1: %2")
            .arg(options.files_from, list.errorString());
    // No path holds a NUL byte: such a list is not one path a line (find
    // -print0 writes one), and reading it so would name files that are not.
    if (text.contains('\0'))
        return QStringLiteral("--files-from: l'elenco %1 contiene byte nulli: serve un percorso per riga.")
            .arg(options.files_from);
    // A final line break leaves an empty last piece, which is dropped below like any blank line.
    for (const QByteArray& line : text.split('\n')) {
        // A list written on Windows ends its lines with CR LF.
        const QString path = QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
        // Trimming only decides whether the line is blank. The path is added untrimmed, because a
        // file name may begin or end with a space.
        if (!path.trimmed().isEmpty())
            options.inputs << path;
    }
    // A list of blank lines alone gets the same message as a command without documents.
    if (options.inputs.isEmpty())
        return QStringLiteral("Nessun documento indicato.");
    return {};
}

}  // namespace celanto::batch

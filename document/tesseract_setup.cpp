/*
 * Walks a per-system list of places for the Tesseract program, in order, and settles on the first
 * one that exists and answers a probe. Lookups, probes and environment changes go through
 * EngineHost, and this process's environment is touched only once a candidate has passed, so
 * rejected ones leave no trace in it. The language-data folder then reaches later engine runs
 * through TESSDATA_PREFIX, which they inherit. The version functions at the end stand apart: they
 * start the program directly, without the host, and compare versions as lists of numbers.
 */
#include "document/tesseract_setup.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace celanto {

namespace {

// Paths of other systems are handled as text, so that the Windows search
// works the same wherever it runs: a folder keeps the separator it is
// written with.
QChar separator_of(const QString& path)
{
    // One backslash anywhere decides, so a mixed path such as "C:\a/b" continues with backslashes;
    // a path with no separator gets a slash.
    return path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

QString folder_of(const QString& path)
{
    // Whichever separator comes last ends the folder: "/usr/bin/tesseract" is cut at 8 and gives
    // "/usr/bin". A bare name (-1) and a file directly under the root (0) both give an empty
    // folder.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut <= 0 ? QString() : path.left(cut);
}

QString joined(const QString& folder, const QString& name)
{
    // Without this an empty folder would turn "tessdata" into "/tessdata", a path at the root.
    if (folder.isEmpty())
        return name;
    return folder + separator_of(folder) + name;
}

// Records the choice: the program, and TESSDATA_PREFIX when its folder exists.
EngineSetup configure(const QString& exe, const QString& tessdata, EngineHost& host)
{
    EngineSetup setup;
    setup.program = exe;
    // When the folder is missing, any TESSDATA_PREFIX already set stays in force, and the empty
    // tessdata_dir in the result says so.
    if (!tessdata.isEmpty() && host.is_dir(tessdata)) {
        host.set_env("TESSDATA_PREFIX", tessdata);
        setup.tessdata_dir = tessdata;
    }
    return setup;
}

const QString WINDOWS_EXE = QStringLiteral("tesseract.exe");

}  // namespace

// ---------------------------------------------------------------------------
// The real system

bool SystemEngineHost::is_file(const QString& path) const
{
    // Symbolic links are followed, so a program installed as a link counts as a file.
    return QFileInfo(path).isFile();
}

bool SystemEngineHost::is_dir(const QString& path) const
{
    return QFileInfo(path).isDir();
}

QString SystemEngineHost::find_on_path(const QString& program) const
{
    return QStandardPaths::findExecutable(program);
}

bool SystemEngineHost::probe(const QString& exe, const QString& tessdata_dir) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment changes; with no folder given, the child keeps the
    // value inherited from this process.
    if (!tessdata_dir.isEmpty())
        environment.insert(QStringLiteral("TESSDATA_PREFIX"), tessdata_dir);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A program that reads its input meets end of file at once instead of waiting for it.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
#endif
    process.start(exe, {QStringLiteral("--version")});
    // Starting and finishing each get the full limit, so with the wait after a kill one probe can
    // take about 3 + 3 + 1 seconds.
    if (!process.waitForStarted(ENGINE_PROBE_TIMEOUT_MS))
        return false;
    if (!process.waitForFinished(ENGINE_PROBE_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void SystemEngineHost::add_library_dir(const QString& dir)
{
#ifdef Q_OS_WIN
    // Kept for the life of the process, so that the folder stays searched.
    static std::vector<DLL_DIRECTORY_COOKIE> _DLL_DIR_HANDLES;
    if (DLL_DIRECTORY_COOKIE cookie = AddDllDirectory(reinterpret_cast<PCWSTR>(dir.utf16())))
        _DLL_DIR_HANDLES.push_back(cookie);
#else
    Q_UNUSED(dir);
#endif
}

QString SystemEngineHost::env(const char* name) const
{
    return qEnvironmentVariable(name);
}

void SystemEngineHost::set_env(const char* name, const QString& value)
{
    // Changes the environment of the whole process: engine runs that copy the system environment
    // after this see the value, those already started do not.
    qputenv(name, value.toLocal8Bit());
}

// ---------------------------------------------------------------------------
// Discovery

std::vector<EngineCandidate> engine_candidates(const QString& os)
{
    using Place = EngineCandidate::Place;
    // The order is the priority: the copy in the resource folder wins over an installed one.
    if (os == QLatin1String("Win"))
        return {{Place::ResourceFile, QStringLiteral("vendor/tesseract/tesseract.exe")},
                {Place::SearchPath, WINDOWS_EXE},
                {Place::Fixed, QStringLiteral("C:\\Program Files\\Tesseract-OCR\\tesseract.exe")},
                {Place::Fixed, QStringLiteral("C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe")}};
    // The fixed places serve when PATH lacks them, as it can for an application started from the
    // Finder.
    if (os == QLatin1String("MacOS"))
        return {{Place::SearchPath, QStringLiteral("tesseract")},
                {Place::Fixed, QStringLiteral("/opt/homebrew/bin/tesseract")},
                {Place::Fixed, QStringLiteral("/usr/local/bin/tesseract")}};
    if (os == QLatin1String("Linux"))
        return {{Place::SearchPath, QStringLiteral("tesseract")},
                {Place::Fixed, QStringLiteral("/usr/bin/tesseract")},
                {Place::Fixed, QStringLiteral("/usr/local/bin/tesseract")}};
    return {};
}

QString tessdata_for(const QString& os, const QString& exe, const EngineHost& host)
{
    const QString folder = folder_of(exe);
    // For "/opt/homebrew/bin/tesseract" this is "/opt/homebrew/bin/tessdata", while the macOS
    // branch first tries "/opt/homebrew/share/tessdata", one level up.
    const QString beside = joined(folder, QStringLiteral("tessdata"));
    QStringList places;
    if (os == QLatin1String("Win"))
        places = {beside};
    else if (os == QLatin1String("MacOS"))
        places = {joined(joined(folder_of(folder), QStringLiteral("share")), QStringLiteral("tessdata")), beside};
    else if (os == QLatin1String("Linux"))
        places = {QStringLiteral("/usr/share/tessdata"), QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"),
                  QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata"), beside};
    // The first existing folder wins; an unknown system leaves the list empty and falls through to
    // the empty result.
    for (const QString& place : places)
        if (host.is_dir(place))
            return place;
    return {};
}

namespace {

// The candidate's program path when it exists, else empty.
QString locate(const EngineCandidate& candidate, const QString& resource_dir, const EngineHost& host)
{
    QString path;
    switch (candidate.place) {
    case EngineCandidate::Place::ResourceFile:
        path = QDir::toNativeSeparators(QDir(resource_dir).filePath(candidate.name));
        break;
    case EngineCandidate::Place::SearchPath:
        path = host.find_on_path(candidate.name);
        break;
    case EngineCandidate::Place::Fixed:
        path = candidate.name;
        break;
    }
    // One check for all three kinds of place; an empty path here means the search path had no such
    // program.
    return !path.isEmpty() && host.is_file(path) ? path : QString();
}

// macOS and Linux: the first candidate that answers, probed in the unchanged
// environment. One found on the search path may be among the fixed places
// too; it is then simply tried twice.
EngineSetup prepare_unix(const QString& os, EngineHost& host)
{
    for (const EngineCandidate& candidate : engine_candidates(os)) {
        // The resource folder can be empty because neither Unix list holds a ResourceFile
        // candidate.
        const QString exe = locate(candidate, QString(), host);
        if (exe.isEmpty())
            continue;
        const QString tessdata = tessdata_for(os, exe, host);
        // The data folder takes no part in the probe: a program that answers is chosen even when
        // no folder was found for it.
        if (!host.probe(exe, QString()))
            continue;
        return configure(exe, tessdata, host);
    }
    return {};
}

}  // namespace

EngineSetup _prepare_tesseract_windows(const QString& resource_dir, EngineHost& host)
{
    const QString os = QStringLiteral("Win");
    for (const EngineCandidate& candidate : engine_candidates(os)) {
        const QString exe = locate(candidate, resource_dir, host);
        if (exe.isEmpty())
            continue;
        // Not checked for existence here, since both the probe and configure() test the folder
        // themselves.
        const QString tessdata = joined(folder_of(exe), QStringLiteral("tessdata"));
        if (!_works(exe, tessdata, host))
            continue;
        // The engine's libraries lie beside it.
        _add_dll_dir(folder_of(exe), host);
        return configure(exe, tessdata, host);
    }
    return {};
}

EngineSetup _prepare_tesseract_macos(EngineHost& host)
{
    return prepare_unix(QStringLiteral("MacOS"), host);
}

EngineSetup _prepare_tesseract_linux(EngineHost& host)
{
    return prepare_unix(QStringLiteral("Linux"), host);
}

EngineSetup _prepare_tesseract(const QString& os, const QString& resource_dir, EngineHost& host)
{
    // Names must match exactly, case included; anything else ends at the warning with an empty
    // setup.
    if (os == QLatin1String("Win"))
        return _prepare_tesseract_windows(resource_dir, host);
    if (os == QLatin1String("MacOS"))
        return _prepare_tesseract_macos(host);
    if (os == QLatin1String("Linux"))
        return _prepare_tesseract_linux(host);
    qWarning().noquote() << QStringLiteral(
        "[Tesseract] SO non riconosciuto: configurazione automatica non disponibile.");
    return {};
}

QString discover_engine_program(const QString& os, const QString& resource_dir, EngineHost& host)
{
    // Only the program is returned; the data folder travels in the environment variable set along
    // the way.
    return _prepare_tesseract(os, resource_dir, host).program.value_or(QStringLiteral("tesseract"));
}

void _add_dll_dir(const QString& dir, EngineHost& host)
{
    if (dir.isEmpty() || !host.is_dir(dir))
        return;
    host.add_library_dir(dir);
    // In front, so that this folder's files are found before others of the same name further along
    // PATH. Each call adds the folder again.
    host.set_env("PATH", dir + QDir::listSeparator() + host.env("PATH"));
}

bool _works(const QString& exe, const QString& tessdata_dir, const EngineHost& host)
{
    // A missing folder is passed as empty, so the child is not pointed at language data that is
    // not there.
    return host.probe(exe, !tessdata_dir.isEmpty() && host.is_dir(tessdata_dir) ? tessdata_dir : QString());
}

// ---------------------------------------------------------------------------
// Versions

std::vector<long long> _norm_ver(const QString& text)
{
    // A dot counts only when a digit follows it: "5.3." yields "5.3".
    static const QRegularExpression version_run(QStringLiteral("[0-9]+(?:\\.[0-9]+)*"));
    const QRegularExpressionMatch match = version_run.match(text);
    const QString run = match.hasMatch() ? match.captured(0) : QStringLiteral("0");
    std::vector<long long> numbers;
    for (const QString& piece : run.split(QLatin1Char('.'))) {
        bool ok = false;
        const long long number = piece.toLongLong(&ok);
        // A run of digits too long for a number still differs from any other.
        numbers.push_back(ok ? number : -1);
    }
    // Lists are not padded: "5.3" gives {5, 3} and "5.3.0" gives {5, 3, 0}, which compare as
    // different. Leading zeros vanish, so "5.03" equals "5.3".
    return numbers;
}

std::optional<QString> query_engine_version(const QString& program, int timeout_ms)
{
    QProcess process;
    // The version is caught whether the program prints it on standard output or on standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForStarted(timeout_ms))
        return std::nullopt;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // "tesseract 5.3.0": the first line, from its first digit to the next
    // blank.
    const QString first_line = QString::fromLocal8Bit(process.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // Skips the name and a leading "v": "tesseract v5.3.0 x" leaves "5.3.0 x", then "5.3.0".
    // Without any digit the index reaches the end, the rest is empty and the result is nullopt.
    qsizetype start = 0;
    while (start < first_line.size() && !first_line[start].isDigit())
        ++start;
    const QString version = first_line.mid(start).section(QLatin1Char(' '), 0, 0).trimmed();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

EngineCheck compare_engine_versions(const std::optional<QString>& installed, const QString& required)
{
    if (!installed)
        return EngineCheck::Missing;
    // An empty requirement accepts every installed version. Text after the numbers is ignored, so
    // "5.3.0-rc1" satisfies "5.3.0".
    if (!required.isEmpty() && _norm_ver(*installed) != _norm_ver(required))
        return EngineCheck::VersionMismatch;
    return EngineCheck::Fine;
}

}  // namespace celanto

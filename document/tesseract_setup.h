#pragma once

// Finding the Tesseract program at start, handing it its language data, and
// the start-up comparison of its version with the one the update service
// asks for. No widgets and no printing: the window program says what these
// find.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace celanto {

// Each probe of a candidate program gives up after this long.
inline constexpr int ENGINE_PROBE_TIMEOUT_MS = 3 * 1000;

// What discovery needs from the system, behind an interface so that the
// Windows and macOS searches can be exercised on any machine. Changes to the
// environment variables go through it too.
class EngineHost {
public:
    virtual ~EngineHost() = default;
    virtual bool is_file(const QString& path) const = 0;
    virtual bool is_dir(const QString& path) const = 0;
    // The program's absolute path on the program search path, or empty.
    virtual QString find_on_path(const QString& program) const = 0;
    // Runs exe with "--version" (standard error joined to standard output,
    // ENGINE_PROBE_TIMEOUT_MS): true on exit status 0. With a tessdata_dir,
    // the run's environment has TESSDATA_PREFIX set to it.
    virtual bool probe(const QString& exe, const QString& tessdata_dir) const = 0;
    // Adds a folder to the process's library search folders (Windows only).
    virtual void add_library_dir(const QString& dir) = 0;
    virtual QString env(const char* name) const = 0;
    virtual void set_env(const char* name, const QString& value) = 0;
};

// The running process and its file system.
class SystemEngineHost final : public EngineHost {
public:
    bool is_file(const QString& path) const override;
    bool is_dir(const QString& path) const override;
    QString find_on_path(const QString& program) const override;
    bool probe(const QString& exe, const QString& tessdata_dir) const override;
    void add_library_dir(const QString& dir) override;
    QString env(const char* name) const override;
    void set_env(const char* name, const QString& value) override;
};

// What discovery chose; the program stays absent when nothing answered, and
// then the engine's plain name on the search path is run.
struct EngineSetup {
    std::optional<QString> program;
    QString tessdata_dir;  // what TESSDATA_PREFIX was set to; empty: left alone
};

// Where a candidate program is looked for, tried in order.
struct EngineCandidate {
    enum class Place { ResourceFile, SearchPath, Fixed };
    Place place;
    QString name;  // a path under the resource folder, a program name, or an absolute path
};
// The candidates of one operating system ("Win", "MacOS", "Linux"); none for
// any other.
[[nodiscard]] std::vector<EngineCandidate> engine_candidates(const QString& os);
// The language-data folder that goes with an engine program on that system,
// or empty when there is none.
[[nodiscard]] QString tessdata_for(const QString& os, const QString& exe, const EngineHost& host);

// Runs the discovery for the operating system once, at process start: the
// first candidate that exists and answers the probe becomes the engine, its
// language-data folder goes into TESSDATA_PREFIX when it exists, and on
// Windows its folder goes in front of PATH and into the library search
// folders. An unknown system only logs a warning.
EngineSetup _prepare_tesseract(const QString& os, const QString& resource_dir, EngineHost& host);
EngineSetup _prepare_tesseract_windows(const QString& resource_dir, EngineHost& host);
EngineSetup _prepare_tesseract_macos(EngineHost& host);
EngineSetup _prepare_tesseract_linux(EngineHost& host);

// The start-up step of both programs, before any engine run: the discovery
// above for the running system, and the program every later run starts,
// the one found or, when none answered, the engine's plain name on the
// search path. What the window tells the user about it stays in the window.
[[nodiscard]] QString discover_engine_program(const QString& os, const QString& resource_dir, EngineHost& host);

// Does nothing for an empty or missing folder. Otherwise adds it to the
// library search folders (Windows) and puts it in front of PATH.
void _add_dll_dir(const QString& dir, EngineHost& host);

// The Windows probe: exe answers "--version" within ENGINE_PROBE_TIMEOUT_MS,
// its window hidden, with TESSDATA_PREFIX set to tessdata_dir when that
// folder exists.
[[nodiscard]] bool _works(const QString& exe, const QString& tessdata_dir, const EngineHost& host);

// The numbers of the first version-like run in a text ("[0-9]+(\.[0-9]+)*"),
// or {0} when there is none: "v5.5.0-rc1" gives {5, 5, 0}.
[[nodiscard]] std::vector<long long> _norm_ver(const QString& text);

// The installed engine's version text, from the first line of its
// "--version" output ("tesseract 5.3.0" gives "5.3.0"); nullopt when it
// cannot be run, does not answer in time or fails.
[[nodiscard]] std::optional<QString> query_engine_version(const QString& program, int timeout_ms = 10 * 1000);

enum class EngineCheck { Missing, VersionMismatch, Fine };
// Missing without an installed version; a mismatch when a version is required
// and differs in any way (a newer one too).
[[nodiscard]] EngineCheck compare_engine_versions(const std::optional<QString>& installed, const QString& required);

}  // namespace celanto

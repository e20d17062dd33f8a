// "ui_prefs.ini" as the window reads it at start: the file itself, the
// window's keys with its geometry pulled onto a screen, the theme, the recent
// files and the dialogs' folders. Each writer rewrites the whole file, so
// what one reads must survive the others' writing.

#include "fuzz/fuzz_support.h"

#include "app/ui_prefs.h"
#include "app/window_prefs.h"

#include <QRect>

#include <algorithm>

using namespace celanto;
using celanto::fuzz::check;

namespace {

// A laptop, a second monitor to the right, one above and to the left, and
// one smaller than the window's least size.
const QRect SCREENS[] = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}, {-1280, -1024, 1280, 1024}, {0, 0, 600, 300}};

void check_geometry(const QString& saved)
{
    (void)parse_geometry(saved);
    for (const QRect& screen : SCREENS) {
        // What the window does: pull onto the screen, then take it apart.
        const std::optional<ParsedGeometry> parsed = parse_geometry(clamp_geometry_to_screen(saved, screen));
        if (!parsed || !parsed->position)
            continue;
        const QRect placed(*parsed->position, parsed->size);
        if (screen.width() >= 640 && screen.height() >= 400)
            check(screen.contains(placed), "a clamped window off its screen");
        check(parse_geometry(geometry_text(placed)).has_value(), "a geometry the window saves reads back as none");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch_folder() + QStringLiteral("/ui_prefs.ini");
    fuzz::write_file(path, QByteArrayView(data, qsizetype(size)));

    UiPrefs prefs = UiPrefs::read(path);
    const WindowPrefs window = read_window_prefs(prefs);
    check_geometry(window.geometry);
    const QString theme = read_theme_choice(prefs, QStringLiteral("system"));
    check(is_theme_choice(theme), "a theme that is no choice");
    const QStringList recent = recent_files(prefs);
    check(recent.size() <= MAX_RECENT_FILES, "more recent files than kept");
    const QString open_folder = last_folder(prefs, QStringLiteral("open"));

    // The file as written reads back as itself.
    const QString text = prefs.text();
    check(UiPrefs::parse(text).text() == text, "the file written reads back different");

    // The window's writing keeps the others' keys, and the others' its keys.
    UiPrefs rewritten = UiPrefs::parse(text);
    write_window_prefs(rewritten, window.fullscreen, window.maximized, QStringLiteral("1200x800+10+20"));
    write_theme_choice(rewritten, theme);
    add_recent_file(rewritten, QStringLiteral("/documenti/atto.pdf"));
    const UiPrefs reread = UiPrefs::parse(rewritten.text());
    const QStringList recent_again = recent_files(reread);
    check(!recent_again.isEmpty() && recent_again.front() == QLatin1String("/documenti/atto.pdf") &&
              recent_again.size() <= std::min<qsizetype>(recent.size() + 1, MAX_RECENT_FILES),
          "the recent files read back different");
    check(last_folder(reread, QStringLiteral("open")) == open_folder, "the dialogs' folder lost by another writer");
    const WindowPrefs window_again = read_window_prefs(reread);
    check(window_again.fullscreen == window.fullscreen && window_again.maximized == window.maximized &&
              window_again.geometry == QLatin1String("1200x800+10+20"),
          "the window's keys read back different");
    check(read_theme_choice(reread, QStringLiteral("light")) == theme, "the theme read back different");
    return 0;
}

/*
 * Holds the user's theme choice (light, dark or system) and brings the whole application into line
 * with it. apply_theme is the main path: it stores the choice, resolves it to an effective light
 * or dark, saves it, sets the Fusion palette, then updates fonts, logo, toggle button and canvas.
 * ui_theme_style_ holds the choice, never the resolved result, which resolve_theme works out when
 * needed from a briefly cached desktop answer. load_saved_theme only reads the choice, so
 * apply_theme has to follow for it to show.
 */
#include "app/gui/theme_controller.h"

#include "widgets/hover_tooltip.h"
#include "app/gui/icons.h"
#include "app/gui/system_theme.h"
#include "widgets/widget_builders.h"
#include "app/ui_prefs.h"
#include "app/window_prefs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <exception>
#include <utility>

namespace celanto {

namespace {

// Name of the dynamic property that links set_named_style, which writes it, with
// configure_app_styles, which reads it.
const char* const STYLE_PROPERTY = "celanto_style";
constexpr int THEME_ICON_SIZE = 14;

QPalette dark_palette()
{
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor button(0x3a, 0x3a, 0x3a);
    // Built from the button and window colours, so that the shades Fusion
    // draws frames, separators and bevels with (light, mid, dark, shadow)
    // are dark ones too.
    QPalette palette(button, window);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor disabled(0x80, 0x80, 0x80);
    // setColor without a group sets the active, inactive and disabled colours together. The
    // Disabled calls must therefore stay at the end, or these would overwrite the grey.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, QColor(0x2f, 0x2f, 0x2f));
    palette.setColor(QPalette::ToolTipText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x9c, 0xff));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return palette;
}

}  // namespace

const QString ThemeController::TITLE_STYLE = QStringLiteral("Title.TLabel");
const QString ThemeController::TOOLBAR_STYLE = QStringLiteral("Toolbar.TButton");
const QString ThemeController::THEME_TOGGLE_STYLE = QStringLiteral("ThemeToggle.TButton");

// Only tags the widget. The font changes at the next configure_app_styles, and only if the widget
// is by then a descendant of the window.
void ThemeController::set_named_style(QWidget* widget, const QString& style)
{
    widget->setProperty(STYLE_PROPERTY, style);
}

ThemeController::ThemeController(QWidget& window, const Environment& environment, const QString& prefs_path,
                                 std::map<QString, QPixmap>& theme_icons, std::function<void()> redraw_canvas)
    : QObject(&window)
    , window_(window)
    , environment_(environment)
    , prefs_path_(prefs_path)
    , theme_icons_(theme_icons)
    , redraw_canvas_(std::move(redraw_canvas))
    , system_theme_query_(query_system_color_scheme)
{
}

// An empty function makes "system" resolve to light. A cached answer is not dropped here, so a new
// query is first asked when that answer expires or apply_theme resets it.
void ThemeController::set_system_theme_query(std::function<QString()> query)
{
    system_theme_query_ = std::move(query);
}

void ThemeController::configure_platform_ui() const
{
    // Arial for every role, the base size but for the small ones.
    const int base = environment_.is_macos() ? 10 : 9;
    // Must come before the per-class calls, since setting a font without a class name discards the
    // fonts set for single classes.
    QApplication::setFont(arial(base));  // the default widget font
    for (const char* text_entry : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QSpinBox", "QComboBox"})
        QApplication::setFont(arial(base), text_entry);
    for (const char* menu : {"QMenu", "QMenuBar"})
        QApplication::setFont(arial(base), menu);
    QApplication::setFont(arial(base), "QHeaderView");     // headings
    QApplication::setFont(arial(base), "QGroupBox");       // captions
    // One point below the base: 9 on macOS, 8 elsewhere.
    QApplication::setFont(arial(base - 1), "QStatusBar");  // small captions
    QApplication::setFont(arial(base - 1), "QListView");   // icon labels
    QToolTip::setFont(arial(base - 1));
}

QString ThemeController::current_theme() const
{
    // An unset or unknown value counts as light, so callers can rely on one of the valid choices.
    return is_theme_choice(ui_theme_style_) ? ui_theme_style_ : QStringLiteral("light");
}

QString ThemeController::resolve_theme(const QString& choice) const
{
    if (choice == QLatin1String("dark"))
        return QStringLiteral("dark");
    // Whatever is neither "dark" nor "system" ends here as light, without asking the desktop.
    if (choice != QLatin1String("system") || !system_theme_query_)
        return QStringLiteral("light");
    // A tooltip asks each time it shows; an answer two seconds old still
    // holds, so that moving along the toolbar does not ask the desktop at
    // every button.
    constexpr qint64 ANSWER_LIFETIME_MS = 2000;
    // A monotonic clock in milliseconds, so a change of the system time neither prolongs nor cuts
    // short the cached answer.
    const qint64 now = QDeadlineTimer::current().deadline();
    // A negative time means that no answer is held. With an answer from 10000, a call at 12000
    // still reuses it and one at 12001 asks again.
    if (system_theme_asked_ms_ < 0 || now - system_theme_asked_ms_ > ANSWER_LIFETIME_MS) {
        try {
            system_theme_answer_ = system_theme_query_().trimmed().toLower();
        } catch (const std::exception& error) {
            qWarning().noquote()
                << QStringLiteral("Impossibile rilevare il tema di sistema: %1").arg(QString::fromUtf8(error.what()));
            // A failed query leaves an empty answer, which resolves to light below.
            system_theme_answer_.clear();
        }
        // Set after a failure too, so a desktop that does not respond is not asked again, with its
        // delay, at every call within the lifetime.
        system_theme_asked_ms_ = now;
    }
    return system_theme_answer_ == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light");
}

bool ThemeController::dark() const
{
    return resolve_theme(current_theme()) == QLatin1String("dark");
}

void ThemeController::safe_set_theme(const QString& effective)
{
    // Fusion draws from the palette, so the same style serves both themes.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion) {
        qWarning().noquote() << QStringLiteral("Tema chiaro/scuro non disponibile: resta l'aspetto di base");
        return;
    }
    // setStyle takes ownership of the new object; when Fusion is already in use the object is not
    // needed and has to be deleted here. Skipping the call also spares every widget a needless
    // restyling.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(fusion);
    else
        delete fusion;
    try {
        // The style is set first, so style() is Fusion here and the standard palette is the one
        // that belongs to it.
        QApplication::setPalette(effective == QLatin1String("dark") ? dark_palette()
                                                                    : QApplication::style()->standardPalette());
    } catch (const std::exception& error) {
        qWarning().noquote()
            << QStringLiteral("Impossibile applicare il tema '%1': %2").arg(effective, QString::fromUtf8(error.what()));
    }
}

void ThemeController::apply_theme(const QString& choice)
{
    // An unknown choice is replaced before it is stored or saved, so neither the member nor the
    // file receives it.
    const QString valid = is_theme_choice(choice) ? choice : QStringLiteral("light");
    ui_theme_style_ = valid;
    // The choice of "system" asks the desktop afresh.
    system_theme_asked_ms_ = -1;
    const QString effective = resolve_theme(valid);
    try {
        // Reads the file again before changing the theme, so the write starts from its present
        // content. The choice is saved, not its result: "system" stays "system" even when it
        // resolves to dark. A failure is only logged, and the theme is still applied for this
        // session.
        UiPrefs prefs = UiPrefs::read(prefs_path_);
        write_theme_choice(prefs, valid);
        prefs.write(prefs_path_);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("Impossibile salvare il tema: %1").arg(QString::fromUtf8(error.what()));
    }
    safe_set_theme(effective);
    // Every widget takes the new palette before anything is drawn in it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    // Has to follow the palette change, because the logo's background is picked from the current
    // window colour.
    configure_app_styles();
    refresh_theme_toggle_button();
    // The page or the placeholder is drawn again in the new colours.
    if (redraw_canvas_)
        redraw_canvas_();
}

void ThemeController::toggle_theme()
{
    // Cycles light, dark, system and back to light. It goes by the choice and not by what is on
    // screen, so a step from dark to system may change only the button.
    const QString current = current_theme();
    if (current == QLatin1String("light"))
        apply_theme(QStringLiteral("dark"));
    else if (current == QLatin1String("dark"))
        apply_theme(QStringLiteral("system"));
    else
        apply_theme(QStringLiteral("light"));
}

void ThemeController::load_saved_theme()
{
    // A file that cannot be read leaves the choice as it is; UiPrefs says why.
    ui_theme_style_ = read_theme_choice(UiPrefs::read(prefs_path_), current_theme());
}

void ThemeController::configure_app_styles()
{
    // Covers the descendants that exist now, at any depth; a widget tagged later keeps its font
    // until the next call.
    const QList<QWidget*> widgets = window_.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // A widget without the property gives an empty string and matches neither style.
        const QString style = widget->property(STYLE_PROPERTY).toString();
        if (style == TITLE_STYLE)
            widget->setFont(arial(environment_.is_macos() ? 10 : 11, true));
        else if (style == TOOLBAR_STYLE)
            widget->setFont(arial(9));
    }
    // The logo's dark lettering sits on a light card in the dark theme.
    if (auto* logo = window_.findChild<QLabel*>(QStringLiteral("logo_label"))) {
        // Judged by the palette in force and not by the choice, so it also holds for "system". The
        // dark window colour 0x2b has lightness 43, below 128. The empty sheet in the other case
        // removes a card set earlier.
        const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
        logo->setStyleSheet(dark ? QStringLiteral("QLabel#logo_label { background-color: #f4f4f4;"
                                                  " border-radius: 4px; }")
                                 : QString());
    }
    configure_theme_toggle_style();
}

void ThemeController::configure_theme_toggle_style()
{
    // The button is null until create_theme_toggle runs; until then this and
    // refresh_theme_toggle_button do nothing, so a theme can be applied before the toolbar is
    // built.
    if (!theme_toggle_btn_)
        return;
    // Two characters wide, and never narrower than the icon with 4 px of
    // padding on either side and 2 px above and below, plus the frame.
    constexpr int frame = 4;
    // With the 14 px icon the width is at least 14 + 8 + 4 = 26 and the height is 14 + 4 + 4 = 22.
    theme_toggle_btn_->setFixedSize(
        std::max(width_in_chars(theme_toggle_btn_, 2, frame), THEME_ICON_SIZE + 2 * 4 + frame),
        THEME_ICON_SIZE + 2 * 2 + frame);
}

void ThemeController::create_theme_icons(int size)
{
    theme_icons_.clear();
    // The namespace is spelled out because this method hides the free function of the same name.
    for (const auto& [name, image] : celanto::create_theme_icons(size))
        theme_icons_[name] = QPixmap::fromImage(image);
}

QToolButton* ThemeController::create_theme_toggle(QWidget* parent)
{
    // The icons must be in the map before the refresh below looks them up.
    create_theme_icons(THEME_ICON_SIZE);
    theme_toggle_btn_ = new QToolButton(parent);
    theme_toggle_btn_->setObjectName(QStringLiteral("theme_toggle_btn"));
    set_named_style(theme_toggle_btn_, THEME_TOGGLE_STYLE);
    theme_toggle_btn_->setIconSize(QSize(THEME_ICON_SIZE, THEME_ICON_SIZE));
    theme_toggle_btn_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    configure_theme_toggle_style();
    connect(theme_toggle_btn_, &QToolButton::clicked, this, &ThemeController::toggle_theme);
    create_tooltip(theme_toggle_btn_, QStringLiteral("Tema: Sistema"));
    refresh_theme_toggle_button();
    return theme_toggle_btn_;
}

// Shows the choice and not the effective theme: with "system" the button keeps the system icon
// even on a dark desktop.
void ThemeController::refresh_theme_toggle_button()
{
    if (!theme_toggle_btn_)
        return;
    const QString choice = current_theme();
    QString icon = QStringLiteral("system");
    QString tooltip = QStringLiteral("Tema: Sistema");
    if (choice == QLatin1String("light")) {
        icon = QStringLiteral("sun");
        tooltip = QStringLiteral("Tema: Chiaro");
    } else if (choice == QLatin1String("dark")) {
        icon = QStringLiteral("moon");
        tooltip = QStringLiteral("Tema: Scuro");
    }
    theme_toggle_btn_->setText(QString());
    // A name missing from the map would be added with a null pixmap and leave the button blank, so
    // these names must match those create_theme_icons produces.
    theme_toggle_btn_->setIcon(QIcon(theme_icons_[icon]));
    // After a click the pointer is still on the button, so a tip naming the previous theme may be
    // showing; it is hidden before the text changes.
    if (HoverTooltip* existing = HoverTooltip::of(theme_toggle_btn_))
        existing->hide_tip();
    create_tooltip(theme_toggle_btn_, tooltip);
}

QPixmap ThemeController::load_icon(const QString& file_name, const QSize& size) const
{
    return celanto::load_icon(environment_.resource_dir, file_name, size);
}

void ThemeController::create_tooltip(QWidget* widget, const QString& text) const
{
    // Passes a function instead of a fixed value, so a tip follows later theme changes. It
    // captures this, so the controller must outlive any tip that can still call it.
    HoverTooltip::attach(widget, text, [this] { return dark(); });
}

}  // namespace celanto

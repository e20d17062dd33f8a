/*
 * Lets the user tick which kinds of data to look for and how the output PDF is written, then
 * stores the choice. The constructor builds the whole window from the current options, sizes it to
 * the screen, places it and shows it, so the caller has no separate call to make. Each detection
 * box is recorded in option_vars_ with its key, while the output controls have members of their
 * own. Nothing reaches the options object until save_options() reads all of these back; cancelling
 * just closes the window.
 */
#include "detection/gui/options_dialog.h"

#include "base/error.h"
#include "base/italian_text.h"
#include "detection/anonymization_options.h"
#include "detection/entity_types.h"
#include "widgets/prompts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace celanto {

namespace {

// Fixed width of the window in pixels. place_over() also centres with it, so both stay in step
// when it changes.
constexpr int WIDTH = 450;
// Room the window keeps on the screen around the list when it must scroll.
constexpr int SCREEN_ROOM = 200;

QFont segoe(int points, bool bold)
{
    QFont font(QStringLiteral("Segoe UI"), points);
    font.setBold(bold);
    return font;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// "12.308 nomi", "1 nome": Italian digit grouping whatever the system's
// language.
QString dictionary_count(qsizetype count, const QString& one, const QString& many)
{
    return QLocale(QLocale::Italian, QLocale::Italy).toString(qlonglong(count)) + QLatin1Char(' ') +
           plural(count, one, many);
}

// A key that is neither of the first two counts as companies, so a new dictionary type needs its
// own case here or it would show the companies' count.
qsizetype loaded_entries(const QString& dictionary, const DictionaryCounts& counts)
{
    if (dictionary == TYPE_NOME_DIZIONARIO)
        return counts.names;
    if (dictionary == TYPE_COGNOME_DIZIONARIO)
        return counts.surnames;
    return counts.companies;
}

}  // namespace

// Has three outcomes, each indented by two blanks: the bare key when the type is unknown or has no
// option, the plain label when the type has no word for its entries, and otherwise the label with
// the number of loaded entries filled in. The singular and plural words come from the type's own
// table entry.
QString option_label(const QString& key, const DictionaryCounts& counts)
{
    const EntityTypeInfo* info = entity_type_info(key);
    if (!info || !info->has_option)
        return QStringLiteral("  ") + key;
    const QString label = option_box_label(key);
    if (info->entry_one.isEmpty())
        return QStringLiteral("  ") + label;
    return QStringLiteral("  ") +
           label.arg(dictionary_count(loaded_entries(key, counts), info->entry_one, info->entry_many));
}

OptionsDialog::OptionsDialog(QWidget* parent, AnonymizationOptions& options, const QStringList& pattern_keys,
                             const DictionaryCounts& dictionary_counts, Prompts& prompts,
                             std::function<void(QWidget*)> open_dictionaries)
    : QDialog(parent), options_(options), prompts_(prompts), open_dictionaries_(std::move(open_dictionaries))
{
    setObjectName(QStringLiteral("options_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Opzioni di Anonimizzazione"));
    setFixedWidth(WIDTH);
    // Must come before show() at the end of the constructor: Qt does not apply a change of
    // modality to a window that is already visible.
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* heading = new QLabel(QStringLiteral("Seleziona i meccanismi di anonimizzazione da utilizzare:"), this);
    heading->setFont(segoe(10, true));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("options_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* boxes = new QVBoxLayout(content);
    // Seventeen options: kept close, so that the list fits an 800-pixel
    // screen without scrolling.
    boxes->setSpacing(2);

    // Every detection box has to be made here: save_options() walks option_vars_, so a box created
    // in another way would show but never be saved. The lambdas capture locals by reference and
    // are used only while the constructor runs.
    const auto make_box = [&](const QString& key) {
        auto* box = new QCheckBox(option_label(key, dictionary_counts), content);
        box->setObjectName(QStringLiteral("option_") + key);
        box->setChecked(options_.is_enabled(key));
        option_vars_.emplace_back(key, box);
        return box;
    };
    const auto add_box = [&](const QString& key) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(make_box(key));
        row->addStretch(1);
        boxes->addLayout(row);
    };

    auto* patterns_heading = new QLabel(QStringLiteral("Modelli di riconoscimento:"), content);
    patterns_heading->setFont(segoe(9, true));
    boxes->addWidget(patterns_heading);
    for (const QString& key : pattern_keys)
        add_box(key);
    boxes->addWidget(separator(content));
    auto* dictionaries_heading = new QLabel(QStringLiteral("Dizionari:"), content);
    dictionaries_heading->setFont(segoe(9, true));
    boxes->addWidget(dictionaries_heading);
    for (const QString& key : entity_type_keys(EntityGroup::Dictionary))
        add_box(key);
    auto* manage = new QPushButton(QStringLiteral("Gestisci Dizionari"), content);
    manage->setObjectName(QStringLiteral("btn_manage_dictionaries"));
    // Passes this dialog as the parent, so that the dictionaries window opens on top of it and can
    // return to it. An empty function is allowed, and the button then does nothing.
    connect(manage, &QPushButton::clicked, this, [this] {
        if (open_dictionaries_)
            open_dictionaries_(this);
    });
    boxes->addWidget(manage, 0, Qt::AlignLeft);
    boxes->addWidget(separator(content));
    auto* extended_heading = new QLabel(QStringLiteral("Rilevamento esteso:"), content);
    extended_heading->setFont(segoe(9, true));
    boxes->addWidget(extended_heading);
    add_box(OPTION_RILEVAMENTO_ESTESO);
    auto* extended_note = new QLabel(
        QStringLiteral("Nomi interi, società, indirizzi; controlla i codici e scarta i falsi allarmi."), content);
    extended_note->setObjectName(QStringLiteral("extended_note"));
    extended_note->setWordWrap(true);
    extended_note->setContentsMargins(44, 0, 0, 0);
    boxes->addWidget(extended_note);
    // The layer's own types two to a row, so that the list fits a small
    // screen without scrolling.
    auto* extended_types = new QGridLayout;
    extended_types->setContentsMargins(20, 0, 0, 0);
    extended_types->setVerticalSpacing(2);
    // These keys come from the type table, so a type added to that group gets its box without a
    // change here.
    const QStringList extended_keys = entity_type_keys(EntityGroup::Extended);
    // Relies on the add_box() call for the layer's own option being the latest one. It must be
    // read before the loop, which appends further boxes, and any box added in between would become
    // the switch by mistake.
    QCheckBox* extended_box = option_vars_.back().second;
    for (int i = 0; i < extended_keys.size(); ++i) {
        QCheckBox* box = make_box(extended_keys[i]);
        // Fills the grid row by row: the box with index 5 goes to row 2, column 1.
        extended_types->addWidget(box, i / 2, i % 2);
        // They only count while the layer is on.
        box->setEnabled(extended_box->isChecked());
        // Switching the layer off greys these boxes but leaves their ticks alone. save_options()
        // reads the tick and not the enabled state, so the choices are kept for when the layer is
        // switched on again.
        connect(extended_box, &QCheckBox::toggled, box, &QWidget::setEnabled);
    }
    boxes->addLayout(extended_types);

    add_output_options(content, boxes);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // Added to the outer layout and not to the scrolled content, so the warning and the buttons
    // stay in view however far the list is scrolled.
    add_warning_and_buttons(layout);

    // The list shows whole, with no empty band below it, unless the screen is
    // too short: then it scrolls.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // With 768 usable pixels the list may take 568: content 700 high gets 568 and scrolls, content
    // 500 high gets its full 500. The list's share never falls below 200 unless the content itself
    // is shorter. Without a screen the content's own height serves as the limit, so nothing is
    // cut.
    const int room = screen ? screen->availableGeometry().height() - SCREEN_ROOM : content->sizeHint().height();
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), std::max(room, 200)));
    // Has to follow the scroll area's minimum height, because the size hint of the window is
    // computed from it.
    resize(WIDTH, sizeHint().height());

    place_over(parent);
    show();
}

// These controls are not put into option_vars_; save_options() reads them through their members
// and hands them to setters of their own. A control added here therefore needs its own line there
// too.
void OptionsDialog::add_output_options(QWidget* content, QVBoxLayout* boxes)
{
    // How the copy is written: these act on the next save, not the analysis.
    boxes->addWidget(separator(content));
    // One row for the quality, one for the text: the list still fits a small
    // screen without scrolling.
    auto* quality_row = new QHBoxLayout;
    auto* output_heading = new QLabel(QStringLiteral("PDF anonimizzato:"), content);
    output_heading->setFont(segoe(9, true));
    quality_row->addWidget(output_heading);
    quality_row->addSpacing(8);
    // The two radio buttons exclude each other because they share the parent widget, which is Qt's
    // default for radio buttons; no button group is needed. For the same reason another radio
    // button under this parent would join them. Saving looks at the high-quality one alone.
    standard_quality_ = new QRadioButton(QStringLiteral("Standard"), content);
    standard_quality_->setObjectName(QStringLiteral("quality_standard"));
    standard_quality_->setToolTip(QStringLiteral("Pagine oscurate in immagine a 86,4 dpi: file più piccolo."));
    high_quality_ = new QRadioButton(QStringLiteral("Alta qualità"), content);
    high_quality_->setObjectName(QStringLiteral("quality_high"));
    high_quality_->setToolTip(
        QStringLiteral("Pagine oscurate in immagine a 150 dpi: testo più nitido, file più grande."));
    (options_.high_quality_output() ? high_quality_ : standard_quality_)->setChecked(true);
    quality_row->addWidget(standard_quality_);
    quality_row->addWidget(high_quality_);
    quality_row->addStretch(1);
    boxes->addLayout(quality_row);
    auto* keep_row = new QHBoxLayout;
    keep_row->addSpacing(20);
    keep_text_ = new QCheckBox(QStringLiteral("Mantieni il testo selezionabile"), content);
    keep_text_->setObjectName(QStringLiteral("option_keep_text"));
    keep_text_->setToolTip(QStringLiteral("Le pagine oscurate restano testo: il contenuto sotto i riquadri viene "
                                          "rimosso e verificato; se la verifica non riesce, la pagina diventa "
                                          "un'immagine."));
    keep_text_->setChecked(options_.keep_text_selectable());
    keep_row->addWidget(keep_text_);
    keep_row->addStretch(1);
    boxes->addLayout(keep_row);
}

void OptionsDialog::add_warning_and_buttons(QVBoxLayout* layout)
{
    layout->addWidget(separator(this));
    auto* warning_row = new QHBoxLayout;
    auto* sign = new QLabel(QStringLiteral("⚠️"), this);
    // Starts from the dialog's own font and changes just the size, unlike the headings, which name
    // their font family.
    QFont sign_font = font();
    sign_font.setPointSize(12);
    sign->setFont(sign_font);
    auto* warning = new QLabel(
        QStringLiteral(
            "Dopo aver salvato le modifiche, cliccare nuovamente\nil pulsante 'Analizza' per ri-analizzare il file."),
        this);
    warning->setObjectName(QStringLiteral("options_warning"));
    QFont warning_font = font();
    warning_font.setPointSize(9);
    warning->setFont(warning_font);
    warning->setStyleSheet(QStringLiteral("color: red;"));
    warning_row->addWidget(sign);
    warning_row->addWidget(warning, 1);
    layout->addLayout(warning_row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Salva"), this);
    save->setObjectName(QStringLiteral("btn_save_options"));
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel_options"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &OptionsDialog::save_options);
    // Closing is all that cancelling takes: the options object has not been touched, and the
    // delete-on-close attribute disposes of the window.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

// Centres the window across a visible parent and puts it 10 pixels below the top of the screen,
// whatever the parent's height. A parent at 100 that is 1000 wide gives 100 + 500 - 225 = 375.
// When there is no parent, or it is hidden, the middle of the screen is used instead.
void OptionsDialog::place_over(QWidget* parent)
{
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int screen_top = screen ? screen->geometry().top() : 0;
    int x = 0;
    if (parent && parent->isVisible()) {
        const QRect frame = parent->frameGeometry();
        x = frame.left() + frame.width() / 2 - WIDTH / 2;
    } else if (screen) {
        x = screen->geometry().left() + screen->geometry().width() / 2 - WIDTH / 2;
    }
    move(std::max(0, x), screen_top + 10);
}

// Updates the options in memory first and writes them to disk afterwards, so a failed write still
// leaves the new choice active. Success and failure each show their message over this window, and
// both then close it.
void OptionsDialog::save_options()
{
    for (const auto& [key, box] : option_vars_)
        options_.set_option(key, box->isChecked());
    options_.set_high_quality_output(high_quality_->isChecked());
    options_.set_keep_text_selectable(keep_text_->isChecked());
    // The success message stands inside the block, after the write, so it is skipped when the
    // write throws.
    try {
        options_.save_anonymization_prefs();
        prompts_.information(this, QStringLiteral("Opzioni salvate"),
                             QStringLiteral("Le opzioni di anonimizzazione sono state salvate.\n\n"
                                            "Ricorda di cliccare 'Analizza' per ri-analizzare il documento."));
    } catch (const FileError& error) {
        // The choice stays in effect for this session; claiming it was saved
        // would mislead the user.
        prompts_.error(this, QStringLiteral("Errore"),
                       QStringLiteral("Impossibile salvare le preferenze:\n%1").arg(error.message()));
    }
    // Comes last because the prompts use this window as their parent; closing it also schedules
    // its deletion.
    close();
}

}  // namespace celanto

/*
 * Shows three word sets as read-only text, one tab each, and forwards the user's wish to open or
 * reload a file as signals; it reads and writes no file itself. The constructor describes the tabs
 * in a table and build_tab() turns each row into widgets, so the text is a snapshot taken at
 * construction. The close button, the title bar and the Escape key all end in close_dialog(),
 * which runs its steps once and may bring the parent window forward.
 */
#include "detection/gui/dictionaries_dialog.h"

#include "detection/names_dictionary_manager.h"
#include "detection/word_list_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace celanto {

namespace {

// The recipe for one tab. The entries pointer is borrowed from the manager and read only while
// build_tab() runs, so nothing here needs to live longer than the constructor.
struct DictionaryTab {
    const char* name;  // object-name stem
    QString title;
    QString info;
    QString open_text;
    QString reload_text;
    QString path;
    const QSet<QString>* entries;
    std::function<QString(const QString&)> display;
};

QWidget* build_tab(DictionariesDialog* dialog, const DictionaryTab& tab_info)
{
    const QString stem = QString::fromLatin1(tab_info.name);
    // Made without a parent: addTab() in the constructor takes ownership.
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab_") + stem);
    auto* layout = new QVBoxLayout(tab);

    auto* info = new QLabel(tab_info.info, tab);
    info->setObjectName(stem + QStringLiteral("_info"));
    info->setFont(QFont(QStringLiteral("Arial"), 10));
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(info);

    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(tab_info.open_text, tab);
    open->setObjectName(QStringLiteral("btn_open_") + stem);
    auto* reload = new QPushButton(tab_info.reload_text, tab);
    reload->setObjectName(QStringLiteral("btn_reload_") + stem);
    // Buttons in a QDialog are auto-default unless told otherwise, and Return could then press one
    // of them by surprise.
    for (QPushButton* button : {open, reload}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Copied because the lambda runs long after the table that tab_info refers to has left the
    // constructor's stack.
    const QString path = tab_info.path;
    QObject::connect(open, &QPushButton::clicked, dialog, [dialog, path] { emit dialog->open_file_requested(path); });
    // The signal carries no argument, so a reload from any of the tabs looks the same to the
    // receiver.
    QObject::connect(reload, &QPushButton::clicked, dialog, &DictionariesDialog::reload_requested);

    // A QSet has no order of its own, so the entries are sorted first. Sorting comes before the
    // display form is applied: the order is that of the stored entries, not of the capitalised
    // text.
    QStringList lines = word_list_file::sorted_by_code_point(*tab_info.entries);
    for (QString& line : lines)
        line = tab_info.display(line);
    auto* view = new QPlainTextEdit(tab);
    view->setObjectName(stem + QStringLiteral("_entries"));
    view->setReadOnly(true);
    view->setWordWrapMode(QTextOption::WordWrap);
    view->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(view, 1);
    return tab;
}

}  // namespace

DictionariesDialog::DictionariesDialog(QWidget* parent, const NamesDictionaryManager& dictionaries)
    : QDialog(parent), parent_(parent)
{
    setObjectName(QStringLiteral("dictionaries_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Gestione Dizionari Nomi, Cognomi e Aziende"));
    resize(800, 500);
    // The parent holds the grab when it is the modal window in charge.
    parent_held_grab_ = parent && QApplication::activeModalWidget() == parent->window();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("dictionaries_notebook"));
    const DictionaryTab specs[] = {
        {"names", QStringLiteral("Nomi Italiani"),
         QStringLiteral("File: %1\nNomi caricati: %2").arg(dictionaries.names_file()).arg(dictionaries.names().size()),
         QStringLiteral("Apri file nomi"), QStringLiteral("Ricarica nomi"), dictionaries.names_file(),
         &dictionaries.names(), display_person_entry},
        {"surnames", QStringLiteral("Cognomi"),
         QStringLiteral("File: %1\nCognomi caricati: %2")
             .arg(dictionaries.surnames_file())
             .arg(dictionaries.surnames().size()),
         QStringLiteral("Apri file cognomi"), QStringLiteral("Ricarica cognomi"), dictionaries.surnames_file(),
         &dictionaries.surnames(), display_person_entry},
        {"companies", QStringLiteral("Aziende"),
         QStringLiteral("File: %1\nAziende caricate: %2\n(Supporta voci multi-parola, es. 'Telecom Italia')")
             .arg(dictionaries.companies_file())
             .arg(dictionaries.companies().size()),
         QStringLiteral("Apri file aziende"), QStringLiteral("Ricarica aziende"), dictionaries.companies_file(),
         &dictionaries.companies(), display_company_entry},
    };
    for (const DictionaryTab& tab_info : specs)
        tabs_->addTab(build_tab(this, tab_info), tab_info.title);
    layout->addWidget(tabs_, 1);

    auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
    close->setObjectName(QStringLiteral("btn_close_dictionaries"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &DictionariesDialog::close_dialog);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

void DictionariesDialog::open_window()
{
    // Application modal: the other windows ignore input while it is open.
    // Qt stacks modal windows, so a modal parent's turn comes back when this
    // one goes.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

// May be reached twice for one closing, since hiding and closing can call back into the window;
// closing_ makes the later calls return at once. It must be set before hide() for that reason.
void DictionariesDialog::close_dialog()
{
    if (closing_)
        return;
    closing_ = true;
    hide();  // releases the grab
    // Deferred, because this runs inside a click or close handler of the very object being
    // deleted.
    deleteLater();
    // parent_ is a QPointer, so it reads as null if the parent was destroyed while this window was
    // open.
    if (parent_held_grab_ && parent_) {
        parent_->window()->raise();
        parent_->window()->activateWindow();
    }
}

void DictionariesDialog::closeEvent(QCloseEvent* event)
{
    close_dialog();
    event->accept();
}

// Escape reaches a QDialog here rather than in closeEvent(); without the override the parent would
// not be raised again.
void DictionariesDialog::reject()
{
    close_dialog();
}

QString DictionariesDialog::display_person_entry(const QString& entry)
{
    if (entry.isEmpty())
        return entry;
    // Works on code points, so that a first letter outside the basic plane, two QChars long, is
    // not cut in half. The rest starts at the size of that letter before it is upper-cased, since
    // the upper-case form can be longer, as with "ß" and "SS".
    const QList<uint> chars = entry.toUcs4();
    const QString first = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 1);
    return first.toUpper() + word_list_file::full_lower(entry.mid(first.size()));
}

QString DictionariesDialog::display_company_entry(const QString& entry)
{
    QString result;
    result.reserve(entry.size());
    // True while the previous character was a letter. Any digit, space or sign clears it, so the
    // next letter starts a new run: "x-press 24h" becomes "X-Press 24H".
    bool in_letters = false;
    for (char32_t c : entry.toUcs4()) {
        const QString text = QString::fromUcs4(&c, 1);
        if (QChar::isLetter(c)) {
            result += in_letters ? text.toLower() : text.toUpper();
            in_letters = true;
        } else {
            result += text;
            in_letters = false;
        }
    }
    return result;
}

}  // namespace celanto

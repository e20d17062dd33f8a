// The "Whitelist" and "Blacklist" tabs, the whitelist and blacklist windows,
// the dictionaries window and opening list files in the system editor, in
// the main window offscreen with real word-list files in temporary folders.

#include "base/environment.h"
#include "widgets/desktop.h"
#include "app/gui/reraduverozid.h"
#include "detection/gui/add_word_dialog.h"
#include "detection/gui/dictionaries_dialog.h"
#include "detection/gui/word_list_dialog.h"
#include "detection/gui/word_list_tab.h"
#include "detection/whitelist_manager.h"
#include "detection/word_list_file.h"
#include "tests/review/gui/review_window.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace celanto;
using celanto::test::FakePrompts;
using celanto::test::ReviewWindow;

// Registered so that Kind can travel through a QTest data table: reloading_from_the_file()
// declares a column of this type and fetches it back. The macro has to stand outside any
// namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(FakePrompts::Kind)

namespace {

// Creates missing parent folders first, so callers can name a file in a tree that does not exist
// yet, such as assets/data in a fresh temporary folder. False when the file cannot be opened or
// fewer bytes than given were accepted.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly truncates, so an existing file is replaced rather than appended to. The QFile
    // closes on return, which puts the bytes on disk before the caller goes on.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The main window reading its dictionaries from resource_dir/assets/data; its
// icons and logo are the shipped ones.
std::unique_ptr<ReviewWindow> window_with_dictionaries_in(const QString& resource_dir)
{
    // Only these two folders are linked; assets/data stays the test's own. The caller must have
    // written its dictionary files first: that creates resource_dir/assets, and a link cannot be
    // made in a folder that does not exist.
    for (const char* folder : {"icons", "img"}) {
        const QString shipped = celanto::resource_path(QStringLiteral("assets"), QString::fromLatin1(folder));
        // Stops the whole program instead of failing one test, because this helper returns the
        // window and QVERIFY can only be used in a function returning void.
        if (!QFile::link(shipped, QDir(resource_dir).filePath(QStringLiteral("assets/") + QLatin1String(folder))))
            qFatal("cannot link the shipped %s", folder);
    }
    return std::make_unique<ReviewWindow>(resource_dir);
}

// Keeps the rows in display order, so comparing the result with a literal list checks the sorting
// as well as the contents.
QStringList items_of(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

QString shot_path(const QString& name)
{
    return QDir(celanto::test::output_dir()).filePath(name);
}

}  // namespace

// Each test gets its own main window, held in ui, and works it as a user would: it finds widgets
// by object name, clicks or types, then looks at the result in the tab, in the boxes recorded by
// ui->prompts, in the status bar and in the list file itself. A slot whose name ends in _data
// supplies the rows for the slot of the same name, which runs once per row.
class TestWordListTabs : public QObject {
    Q_OBJECT

    std::unique_ptr<ReviewWindow> ui;

    // Which tab a data row is about.
    struct Side {
        QString list;  // "whitelist" or "blacklist"
        QLineEdit* search;
        QListWidget* listbox;
        QLabel* status;
        // The list's file on disk, written and read directly by the tests to get round the
        // window's own copy of the words.
        QString path;
    };

    // The widgets belong to the current window, so a Side must not be used after ui is reset or
    // replaced. Any name other than "whitelist" selects the blacklist.
    Side side(const QString& list) const
    {
        const bool white = list == QLatin1String("whitelist");
        RERAduverozid& w = *ui->window;
        return {list,
                white ? w.findChild<QLineEdit*>("whitelist_search_var")
                      : w.findChild<QLineEdit*>("blacklist_search_var"),
                white ? w.findChild<QListWidget*>("whitelist_listbox") : w.findChild<QListWidget*>("blacklist_listbox"),
                white ? w.findChild<QLabel*>("whitelist_status") : w.findChild<QLabel*>("blacklist_status"),
                white ? ui->whitelist_path() : ui->blacklist_path()};
    }

    // Both lists hold the same five words.
    void fill_lists()
    {
        // Chosen for the search and the sorting: "ann" occurs in four of them once case is
        // ignored, but not in Marco, and the capitals differ enough to show code point order. The
        // whitelist already holds one word, Tribunale, so it ends up with 6 words and the
        // blacklist with 5.
        for (const char* word : {"Anna", "Giovanna", "annata", "Marco", "ANNO"}) {
            ui->window->whitelist_manager().add_word(QString::fromUtf8(word));
            ui->window->blacklist_manager().add_word(QString::fromUtf8(word));
        }
        // The words went straight to the managers, past the tabs' buttons, so the tabs are redrawn
        // here before a test reads their list boxes.
        ui->window->update_whitelist_display();
        ui->window->update_blacklist_display();
    }

    // Returns the first visible match among all descendants of the main window, or null. Hidden
    // ones are passed over because a window that was closed can remain a child until it is
    // deleted. With several open under one name, which the whitelist window allows, the caller
    // gets just one of them.
    template <typename T>
    T* top_level(const QString& name) const
    {
        const QList<T*> found = ui->window->findChildren<T*>(name);
        for (T* widget : found) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // Shared by the tests whose steps are the same for both lists; the value is also spliced into
    // object names and expected texts.
    static void both_lists()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("whitelist") << "whitelist";
        QTest::newRow("blacklist") << "blacklist";
    }

private slots:
    // Runs before every data row, not just once per test function, so no row sees words, prompts
    // or files left by another.
    void init() { ui = std::make_unique<ReviewWindow>(); }

    // Destroys the window now rather than at the next init(): there the new window would be built
    // before the assignment released the old one, and two would exist for a moment.
    void cleanup() { ui.reset(); }

    // ---- Tabs ----------------------------------------------------------------

    void the_search_filters_the_list_data() { both_lists(); }
    void the_search_filters_the_list()
    {
        QFETCH(QString, list);
        fill_lists();
        const Side tab = side(list);
        // Taken before any filtering, since the status text counts matches against the full list:
        // 6 for the whitelist, 5 for the blacklist.
        const int total = tab.listbox->count();

        QTest::keyClicks(tab.search, QStringLiteral("ann"));
        // Matching ignores case and looks inside words, hence Giovanna. The order is by code
        // point, where capitals come before small letters: ANNO precedes Anna because 'N' sorts
        // before 'n', and annata comes last.
        QCOMPARE(items_of(tab.listbox), (QStringList{"ANNO", "Anna", "Giovanna", "annata"}));
        QCOMPARE(tab.status->text(), QStringLiteral("Trovate 4 parole su %1 totali").arg(total));
        // Typed after the first three letters, so the term is now "annata" and one word is left.
        // The status text changes to the singular, "Trovata 1 parola".
        QTest::keyClicks(tab.search, QStringLiteral("ata"));
        QCOMPARE(items_of(tab.listbox), QStringList{QStringLiteral("annata")});
        QCOMPARE(tab.status->text(), QStringLiteral("Trovata 1 parola su %1 totali").arg(total));

        ui->click_button(QStringLiteral("btn_clear_%1_search").arg(list));
        QCOMPARE(tab.search->text(), QString());
        QCOMPARE(tab.listbox->count(), total);
        QCOMPARE(tab.status->text(), QStringLiteral("Totale parole in %1: %2").arg(list).arg(total));
    }

    void adding_a_word_data() { both_lists(); }
    void adding_a_word()
    {
        QFETCH(QString, list);
        fill_lists();
        const Side tab = side(list);
        QTest::keyClicks(tab.search, QStringLiteral("ann"));

        // The click returns with the add window still open, which is why the test can go on and
        // work it without a nested event loop.
        ui->click_button(QStringLiteral("btn_add_to_") + list);
        auto* dialog = top_level<AddWordDialog>(QStringLiteral("add_word_dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), list == QLatin1String("whitelist") ? QStringLiteral("Aggiungi alla Whitelist")
                                                                           : QStringLiteral("Aggiungi alla Blacklist"));
        QCOMPARE(dialog->size(), QSize(400, 150));
        QVERIFY(dialog->grab().save(shot_path(QStringLiteral("add_word_%1.png").arg(list))));

        // Blanks only: nothing happens and the window stays.
        QTest::keyClicks(dialog->entry(), QStringLiteral("   "));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_add_word")), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QVERIFY(ui->prompts.calls.empty());

        // Return in the field acts as "Aggiungi"; the word is trimmed.
        dialog->entry()->clear();
        QTest::keyClicks(dialog->entry(), QStringLiteral("  Zeta  "));
        // Becomes null when the dialog is destroyed. The deletion may wait for the event loop, so
        // the check below polls instead of testing once; the raw pointer must not be used after
        // that.
        QPointer<AddWordDialog> watched(dialog);
        QTest::keyClick(dialog->entry(), Qt::Key_Return);
        QTRY_VERIFY(!watched);

        // Said in the status bar, not in a box.
        QVERIFY(ui->prompts.calls.empty());
        QCOMPARE(ui->window->findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 QStringLiteral("1 parola aggiunta alla %1: Zeta").arg(list));
        // The whole list again, although the field still holds the term.
        QCOMPARE(tab.search->text(), QStringLiteral("ann"));
        // Zeta does not contain "ann", so a list still filtered would hide it. Whitelist: 1 word
        // at the start + 5 from fill_lists() + Zeta = 7. Blacklist: 5 + 1 = 6.
        QCOMPARE(tab.listbox->count(), list == QLatin1String("whitelist") ? 7 : 6);
        QVERIFY(items_of(tab.listbox).contains(QStringLiteral("Zeta")));
        QFile file(tab.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The line breaks on both sides prove that the word was stored trimmed and on a line of
        // its own; "  Zeta  " would not match.
        QVERIFY(file.readAll().contains("\nZeta\n"));
    }

    void added_words_agree_with_their_count_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QStringList{"Zeta"} << "1 parola aggiunta alla whitelist: Zeta";
        QTest::newRow("three") << QStringList{"Alfa", "Beta", "Gamma"}
                               << "3 parole aggiunte alla whitelist: Alfa, Beta, Gamma";
    }

    // Calls the text function directly, without the window. Verb and noun change together between
    // one word and several, and the words are joined with commas in the order given.
    void added_words_agree_with_their_count()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, text);
        QCOMPARE(added_to_list_text(QStringLiteral("whitelist"), words), text);
    }

    void cancelling_the_add_window()
    {
        ui->click_button(QStringLiteral("btn_add_to_whitelist"));
        auto* dialog = top_level<AddWordDialog>(QStringLiteral("add_word_dialog"));
        QVERIFY(dialog);
        QTest::keyClicks(dialog->entry(), QStringLiteral("Zeta"));
        QPointer<AddWordDialog> watched(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_cancel_add_word")), Qt::LeftButton);
        QTRY_VERIFY(!watched);
        // Asks the manager rather than the list box, so a word that was taken over but not yet
        // displayed would be caught too.
        QVERIFY(!ui->window->whitelist_manager().whitelist().contains(QStringLiteral("Zeta")));
        QVERIFY(ui->prompts.calls.empty());
    }

    void removing_a_word_data()
    {
        // Refusing is tried on the whitelist alone; accepting on both lists, since each has its
        // own file to check.
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("answer");
        QTest::newRow("whitelist, yes") << "whitelist" << true;
        QTest::newRow("whitelist, no") << "whitelist" << false;
        QTest::newRow("blacklist, yes") << "blacklist" << true;
    }

    void removing_a_word()
    {
        QFETCH(QString, list);
        QFETCH(bool, answer);
        fill_lists();
        const Side tab = side(list);
        const int total = tab.listbox->count();

        // Nothing selected: nothing asked.
        ui->click_button(QStringLiteral("btn_remove_from_") + list);
        QVERIFY(ui->prompts.calls.empty());

        const QListWidgetItem* marco = tab.listbox->findItems(QStringLiteral("Marco"), Qt::MatchExactly).value(0);
        // Selects the row with a real click. Item rectangles are in viewport coordinates, so the
        // click goes to the viewport and not to the list widget around it.
        QTest::mouseClick(tab.listbox->viewport(), Qt::LeftButton, {}, tab.listbox->visualItemRect(marco).center());
        // Queued before the click because the question is asked and answered while the click is
        // being handled.
        ui->prompts.yes_no_answers.push_back(answer);
        ui->click_button(QStringLiteral("btn_remove_from_") + list);

        // Index 0 is this question, as the click without a selection was just shown to have asked
        // nothing.
        QCOMPARE(ui->prompts.calls[0].kind, FakePrompts::Kind::Question);
        QCOMPARE(ui->prompts.calls[0].title, QStringLiteral("Conferma"));
        QCOMPARE(ui->prompts.calls[0].text, QStringLiteral("Rimuovere 'Marco' dalla %1?").arg(list));
        if (!answer) {
            QCOMPARE(ui->prompts.calls.size(), size_t(1));
            QCOMPARE(tab.listbox->count(), total);
            return;
        }
        // Still one call after a yes: the question was the only box, and the outcome is told in
        // the status bar.
        QCOMPARE(ui->prompts.calls.size(), size_t(1));
        QCOMPARE(ui->window->findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 QStringLiteral("Parola 'Marco' rimossa dalla %1").arg(list));
        QCOMPARE(tab.listbox->count(), total - 1);
        QFile file(tab.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Marco must be gone from the file as well, not just from the list box.
        QVERIFY(!file.readAll().contains("Marco"));
    }

    // From the tab or from the list's window. A file that could not be read
    // leaves the fallback in the list: the box says so rather than counting it.
    void reloading_from_the_file_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("from_window");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<FakePrompts::Kind>("kind");
        QTest::addColumn<QString>("told");  // for an error, %1 is the list's file
        QTest::addColumn<QStringList>("shown");

        // The comment line and the empty line are not words: five lines, three words, shown sorted
        // as Due, Tre, Uno.
        const QByteArray readable("# a mano\nUno\nDue\n\nTre\n");
        // The byte 0xFF cannot occur in UTF-8, and it stands in the second line, which the message
        // names. The literal is split because a hex escape takes every hex digit that follows:
        // "\xffe" would be read as one number.
        const QByteArray not_utf8("Uno\nTr\xff"
                                  "e\n");
        const QStringList read{"Due", "Tre", "Uno"};
        // Sorted here because the list box shows its words by code point, whatever order the
        // minimal list comes in.
        const QStringList minimal = word_list_file::sorted_by_code_point(WhitelistManager::get_minimal_whitelist());
        // %1 stays open because the list's path is known only once init() has made the window; the
        // test fills it in.
        const QString unread = QStringLiteral(" non ricaricata: Impossibile leggere %1: invalid UTF-8 at line 2. ");
        // The two fallbacks differ: the whitelist drops to the minimal list, the blacklist to
        // nothing. Both messages promise that the file is left as it is.
        const QString white_unread =
            QStringLiteral("Whitelist") + unread + QStringLiteral("Si usa la lista minima e il file resta com'è");
        const QString black_unread =
            QStringLiteral("Blacklist") + unread + QStringLiteral("Si usa una lista vuota e il file resta com'è");
        const auto info = FakePrompts::Kind::Information;
        const auto error = FakePrompts::Kind::Error;

        QTest::newRow("whitelist") << "whitelist" << false << readable << info << "Whitelist ricaricata: 3 parole"
                                   << read;
        QTest::newRow("blacklist") << "blacklist" << false << readable << info << "Blacklist ricaricata: 3 parole"
                                   << read;
        QTest::newRow("whitelist, not UTF-8") << "whitelist" << false << not_utf8 << error << white_unread << minimal;
        QTest::newRow("blacklist, not UTF-8")
            << "blacklist" << false << not_utf8 << error << black_unread << QStringList();
        QTest::newRow("whitelist window, not UTF-8")
            << "whitelist" << true << not_utf8 << error << white_unread << minimal;
        QTest::newRow("blacklist window, not UTF-8")
            << "blacklist" << true << not_utf8 << error << black_unread << QStringList();
    }

    void reloading_from_the_file()
    {
        QFETCH(QString, list);
        QFETCH(bool, from_window);
        QFETCH(QByteArray, bytes);
        QFETCH(FakePrompts::Kind, kind);
        QFETCH(QString, told);
        QFETCH(QStringList, shown);
        const Side tab = side(list);
        // Written behind the window's back, so its words and the file differ until the reload.
        QVERIFY(write_file(tab.path, bytes));
        // Has to be announced before the click that causes it. It is also a check of its own:
        // QTest fails the test if an announced message never arrives.
        if (kind == FakePrompts::Kind::Error)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("^Errore nel caricamento della %1: ").arg(list)));

        QPointer<WordListDialog> window;
        if (from_window) {
            // Used for its side effect: one of the two windows opens, and its object name, such as
            // "whitelist_window", is built from the row's list.
            list == QLatin1String("whitelist") ? ui->window->manage_whitelist() : ui->window->manage_blacklist();
            window = top_level<WordListDialog>(list + QStringLiteral("_window"));
            QVERIFY(window);
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_reload_%1_file").arg(list)),
                              Qt::LeftButton);
        } else {
            ui->click_button(QStringLiteral("btn_reload_") + list);
        }

        QCOMPARE(ui->prompts.calls.size(), size_t(1));
        QCOMPARE(ui->prompts.calls.back().kind, kind);
        QCOMPARE(ui->prompts.calls.back().title,
                 kind == FakePrompts::Kind::Error ? QStringLiteral("Errore") : QStringLiteral("Completato"));
        // Only the error texts contain a %1 for the path; the others are compared as they are.
        QCOMPARE(ui->prompts.calls.back().text, kind == FakePrompts::Kind::Error ? told.arg(tab.path) : told);
        QCOMPARE(items_of(tab.listbox), shown);
        // In the rows that use the tab's button no window was opened, so the pointer is null and
        // this passes at once. In the others it waits for the list window to close, which it does
        // even after a failed reload.
        QTRY_VERIFY(!window);
        QFile file(tab.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reloading must not write: comment, blank line and the invalid byte are all still there.
        QCOMPARE(file.readAll(), bytes);
    }

    // A file that could not be read: the tab works on the fallback for the
    // session, says why a change was not stored, and leaves the file alone.
    void a_file_that_could_not_be_read_is_kept_data() { both_lists(); }
    void a_file_that_could_not_be_read_is_kept()
    {
        QFETCH(QString, list);
        const Side tab = side(list);
        const QByteArray older("Rossi\nTr\xff"
                               "e\n");
        QVERIFY(write_file(tab.path, older));
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Errore nel caricamento della %1: ").arg(list)));
        // This failed reload is what makes the later save refuse: the manager now works on a
        // fallback that does not reflect the file, and saving it would wipe out what the file
        // holds.
        ui->click_button(QStringLiteral("btn_reload_") + list);

        // The second announced message belongs to the add below, which tries to save. It is logged
        // as critical, while the user is told in the status bar.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Errore nel salvataggio della %1: ").arg(list)));
        ui->click_button(QStringLiteral("btn_add_to_") + list);
        auto* dialog = top_level<AddWordDialog>(QStringLiteral("add_word_dialog"));
        QVERIFY(dialog);
        QTest::keyClicks(dialog->entry(), QStringLiteral("Zeta"));
        QPointer<AddWordDialog> watched(dialog);
        QTest::keyClick(dialog->entry(), Qt::Key_Return);
        QTRY_VERIFY(!watched);

        const QString title =
            list == QLatin1String("whitelist") ? QStringLiteral("Whitelist") : QStringLiteral("Blacklist");
        // The call to arg() binds to the literal alone, before the title is put in front. The
        // message joins the consequence, the path and the reason the earlier read failed.
        QCOMPARE(ui->window->findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 title + QStringLiteral(" non salvata, la modifica vale fino alla chiusura: Impossibile scrivere %1: "
                                        "il file esistente non è stato letto (invalid UTF-8 at line 2) e resta com'è")
                             .arg(tab.path));
        // The word is in use for this session although it was not stored.
        QVERIFY(items_of(tab.listbox).contains(QStringLiteral("Zeta")));
        QFile file(tab.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), older);
    }

    // ---- List windows ---------------------------------------------------------

    void the_whitelist_window()
    {
        // Brings the whitelist to 6 words, Tribunale included, which the label and the sorted text
        // below both show.
        fill_lists();
        QTest::mouseClick(ui->window->findChild<QToolButton*>("btn_wl"), Qt::LeftButton);
        QTest::mouseClick(ui->window->findChild<QToolButton*>("btn_wl"), Qt::LeftButton);
        // Each press opens another window.
        QCOMPARE(ui->window->findChildren<WordListDialog*>(QStringLiteral("whitelist_window")).size(), 2);
        // Either of the two open windows; the other stays open and is used at the end, after this
        // one has closed.
        auto* window = top_level<WordListDialog>(QStringLiteral("whitelist_window"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Gestione Whitelist"));
        QCOMPARE(window->size(), QSize(600, 400));
        QVERIFY(!window->isModal());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("whitelist_window_info"))->text(),
                 QStringLiteral("File whitelist: %1\nParole caricate: 6").arg(ui->whitelist_path()));
        QCOMPARE(window->entries_view()->toPlainText(),
                 QStringLiteral("ANNO\nAnna\nGiovanna\nMarco\nTribunale\nannata"));
        QVERIFY(window->grab().save(shot_path(QStringLiteral("whitelist_window.png"))));

        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_open_whitelist_file")), Qt::LeftButton);
        QCOMPARE(ui->desktop.opened_in_editor, QStringList{ui->whitelist_path()});
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Info"));
        QCOMPARE(ui->prompts.calls.back().text, QStringLiteral("File whitelist aperto nell'editor di sistema"));

        ui->desktop.editor_result = false;
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_open_whitelist_file")), Qt::LeftButton);
        QCOMPARE(ui->prompts.calls.back().kind, FakePrompts::Kind::Error);
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Errore"));
        QCOMPARE(ui->prompts.calls.back().text, QStringLiteral("Impossibile aprire il file: editor non disponibile"));

        // Reload: the tab follows the file, the window closes.
        QVERIFY(write_file(ui->whitelist_path(), "Solo\n"));
        QPointer<WordListDialog> watched(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_reload_whitelist_file")), Qt::LeftButton);
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Completato"));
        QCOMPARE(ui->prompts.calls.back().text, QStringLiteral("Whitelist ricaricata: 1 parola"));
        QCOMPARE(items_of(ui->window->findChild<QListWidget*>("whitelist_listbox")),
                 QStringList{QStringLiteral("Solo")});
        QTRY_VERIFY(!watched);

        // With the file gone the button must warn instead of asking for an editor. The second
        // window serves for this, since the first was deleted after its reload.
        QFile::remove(ui->whitelist_path());
        auto* other = top_level<WordListDialog>(QStringLiteral("whitelist_window"));
        QTest::mouseClick(other->findChild<QPushButton*>(QStringLiteral("btn_open_whitelist_file")), Qt::LeftButton);
        QCOMPARE(ui->prompts.calls.back().kind, FakePrompts::Kind::Warning);
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Attenzione"));
        QCOMPARE(ui->prompts.calls.back().text, QStringLiteral("File whitelist non trovato"));
    }

    void creating_the_default_whitelist_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("writable");
        QTest::newRow("no") << false << true;
        QTest::newRow("yes") << true << true;
        QTest::newRow("yes, file cannot be written") << true << false;
    }

    void creating_the_default_whitelist()
    {
        QFETCH(bool, answer);
        QFETCH(bool, writable);
        // The existing file is removed first, because a folder cannot be made under a name already
        // taken.
        if (!writable) {
            // A folder in the list file's place: no file can be renamed over it.
            QVERIFY(QFile::remove(ui->whitelist_path()));
            QVERIFY(QDir().mkdir(ui->whitelist_path()));
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral(
                                     "^Errore nella creazione del file whitelist di default: Impossibile scrivere ")));
        }
        // Taken after the folder is in place and before the button is pressed, so any difference
        // later comes from the attempt to save.
        const QStringList files_before =
            QDir(ui->dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        ui->window->manage_whitelist();
        auto* window = top_level<WordListDialog>(QStringLiteral("whitelist_window"));
        QPointer<WordListDialog> watched(window);
        ui->prompts.yes_no_answers.push_back(answer);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_default_whitelist")), Qt::LeftButton);

        QCOMPARE(ui->prompts.calls[0].title, QStringLiteral("Conferma"));
        QCOMPARE(ui->prompts.calls[0].text, QStringLiteral("Questo sovrascriverà la whitelist esistente. Continuare?"));
        // A refusal changes nothing: the list keeps its single starting word and the window stays
        // open for another choice.
        if (!answer) {
            QCOMPARE(ui->prompts.calls.size(), size_t(1));
            QCOMPARE(ui->window->whitelist_manager().whitelist().size(), 1);
            QVERIFY(window->isVisible());
            return;
        }
        // The default list is in use either way.
        QCOMPARE(ui->window->whitelist_manager().whitelist().size(), 1524);
        QCOMPARE(ui->window->findChild<QLabel*>("whitelist_status")->text(),
                 QStringLiteral("Totale parole in whitelist: 1524"));
        QCOMPARE(ui->prompts.calls.size(), size_t(2));
        if (writable) {
            QCOMPARE(ui->prompts.calls[1].kind, FakePrompts::Kind::Information);
            QCOMPARE(ui->prompts.calls[1].title, QStringLiteral("Completato"));
            QCOMPARE(ui->prompts.calls[1].text, QStringLiteral("Whitelist di default creata con successo"));
        } else {
            QCOMPARE(ui->prompts.calls[1].kind, FakePrompts::Kind::Error);
            QCOMPARE(ui->prompts.calls[1].title, QStringLiteral("Errore"));
            // The end of the text is the system's own wording for renaming a file onto a folder.
            QCOMPARE(ui->prompts.calls[1].text,
                     QStringLiteral("Whitelist di default non salvata, la modifica vale fino alla chiusura: "
                                    "Impossibile scrivere %1: Is a directory")
                         .arg(ui->whitelist_path()));
            QVERIFY(QFileInfo(ui->whitelist_path()).isDir());
            // No temporary file left beside it.
            QCOMPARE(QDir(ui->dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     files_before);
        }
        // After a yes the window closes whether or not the file could be written.
        QTRY_VERIFY(!watched);
    }

    void the_blacklist_window()
    {
        fill_lists();
        QTest::mouseClick(ui->window->findChild<QToolButton*>("btn_bl"), Qt::LeftButton);
        auto* window = top_level<WordListDialog>(QStringLiteral("blacklist_window"));
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Gestione Blacklist"));
        // Five words, because the blacklist starts out empty, unlike the whitelist.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("blacklist_window_info"))->text(),
                 QStringLiteral("File blacklist: %1\nParole caricate: 5\n\nLe parole in blacklist verranno SEMPRE "
                                "anonimizzate.")
                     .arg(ui->blacklist_path()));
        // There is no default blacklist to create, so the button must not be there.
        QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("btn_default_whitelist")));

        // Reloading refreshes the Blacklist tab too.
        QVERIFY(write_file(ui->blacklist_path(), "Uno\nDue\n"));
        QPointer<WordListDialog> watched(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btn_reload_blacklist_file")), Qt::LeftButton);
        QCOMPARE(ui->prompts.calls.back().text, QStringLiteral("Blacklist ricaricata: 2 parole"));
        QCOMPARE(items_of(ui->window->findChild<QListWidget*>("blacklist_listbox")), (QStringList{"Due", "Uno"}));
        QTRY_VERIFY(!watched);
    }

    // ---- Dictionaries window --------------------------------------------------

    void the_dictionaries_window_hands_the_grab_back_data()
    {
        // Three ways out of the window; after each one the window beneath must be modal again.
        QTest::addColumn<QString>("button");
        QTest::newRow("Ricarica nomi") << "btn_reload_names";
        QTest::newRow("Ricarica aziende") << "btn_reload_companies";
        QTest::newRow("Chiudi") << "btn_close_dictionaries";
    }

    void the_dictionaries_window_hands_the_grab_back()
    {
        QFETCH(QString, button);
        QTemporaryDir resources;
        // Must come before the main window is built, which loads these files at the start. The
        // comment line is not counted, so there are 3 names, and their spelling is evened out on
        // loading: "anna maria" becomes "Anna maria" and "LUCA" becomes "Luca".
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/nomi_italiani.txt")),
                           "# nomi\nanna maria\nMario\nLUCA\n"));
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/cognomi.txt")), "Rossi\nDe Luca\n"));
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/aziende.txt")),
                           "autostrade per l'italia\na2a\nTelecom Italia\n"));
        // A plain assignment would build the new window before destroying the old one.
        ui.reset();  // one main window at a time
        ui = window_with_dictionaries_in(resources.path());

        // A modal window standing for the options window.
        QDialog options(ui->window.get());
        options.setObjectName(QStringLiteral("options_stand_in"));
        options.setWindowModality(Qt::ApplicationModal);
        options.show();
        // The modal state is checked only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&options));
        QCOMPARE(QApplication::activeModalWidget(), &options);

        ui->window->manage_dictionaries(&options);
        // Looked up under options and not under the main window: the dictionaries window becomes a
        // child of the window passed in.
        auto* dialog = options.findChild<DictionariesDialog*>(QStringLiteral("dictionaries_dialog"));
        QVERIFY(dialog);
        // True because the parent was modal when the dialog opened. opening_a_dictionary_file()
        // covers the opposite case.
        QVERIFY(dialog->parent_held_grab());
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Gestione Dizionari Nomi, Cognomi e Aziende"));
        QCOMPARE(dialog->size(), QSize(800, 500));
        QCOMPARE(dialog->tabs()->tabText(0), QStringLiteral("Nomi Italiani"));
        QCOMPARE(dialog->tabs()->tabText(1), QStringLiteral("Cognomi"));
        QCOMPARE(dialog->tabs()->tabText(2), QStringLiteral("Aziende"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("names_info"))->text(),
                 QStringLiteral("File: %1\nNomi caricati: 3").arg(ui->window->names_dictionary_manager().names_file()));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("companies_info"))->text(),
                 QStringLiteral("File: %1\nAziende caricate: 3\n(Supporta voci multi-parola, es. 'Telecom Italia')")
                     .arg(ui->window->names_dictionary_manager().companies_file()));
        QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("names_entries"))->toPlainText(),
                 QStringLiteral("Anna maria\nLuca\nMario"));
        // Companies are capitalised word by word, and after an apostrophe or a digit too, unlike
        // names, where only the first letter is raised: "a2a" becomes "A2A", "per l'italia"
        // becomes "Per L'Italia".
        QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("companies_entries"))->toPlainText(),
                 QStringLiteral("A2A\nAutostrade Per L'Italia\nTelecom Italia"));
        dialog->tabs()->setCurrentIndex(2);
        QVERIFY(dialog->grab().save(shot_path(QStringLiteral("dictionaries_window.png"))));

        // An edit made meanwhile shows in the reload's counts.
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/cognomi.txt")), "Rossi\n"));
        QPointer<DictionariesDialog> watched(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        // Both reload buttons read all three files: the surnames' new count appears whichever was
        // pressed. Closing tells nothing, so no box may have been recorded.
        if (button != QLatin1String("btn_close_dictionaries")) {
            QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Completato"));
            QCOMPARE(ui->prompts.calls.back().text,
                     QStringLiteral("Dizionari ricaricati:\nNomi: 3\nCognomi: 1\nAziende: 3"));
        } else {
            QVERIFY(ui->prompts.calls.empty());
        }
        QTRY_VERIFY(!watched);
        // The options window is modal again and has the focus.
        QCOMPARE(QApplication::activeModalWidget(), &options);
        // Polled, because the window system grants activation a little later, while the modal
        // state above changes at once.
        QTRY_COMPARE(QApplication::activeWindow(), &options);
    }

    void opening_a_dictionary_file()
    {
        QTemporaryDir resources;
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/nomi_italiani.txt")), "Mario\n"));
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/cognomi.txt")), "Rossi\n"));
        QVERIFY(write_file(resources.filePath(QStringLiteral("assets/data/aziende.txt")), "Acme\n"));
        ui.reset();  // one main window at a time
        ui = window_with_dictionaries_in(resources.path());
        // Without an argument the dialog belongs to the main window, which is not modal, so there
        // is no grab to hand back.
        ui->window->manage_dictionaries();
        auto* dialog = ui->window->findChild<DictionariesDialog*>(QStringLiteral("dictionaries_dialog"));
        QVERIFY(dialog);
        QVERIFY(!dialog->parent_held_grab());
        // Asked from the manager, so the expected texts carry the paths in exactly the form the
        // window uses.
        const QString names = ui->window->names_dictionary_manager().names_file();
        const QString companies = ui->window->names_dictionary_manager().companies_file();

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_open_names")), Qt::LeftButton);
        QCOMPARE(ui->desktop.opened_in_editor, QStringList{names});
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Info"));
        QCOMPARE(ui->prompts.calls.back().text, QStringLiteral("File %1 aperto nell'editor di sistema").arg(names));

        QFile::remove(companies);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_open_companies")), Qt::LeftButton);
        QCOMPARE(ui->prompts.calls.back().kind, FakePrompts::Kind::Warning);
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Attenzione"));
        QCOMPARE(ui->prompts.calls.back().text,
                 QStringLiteral("File %1 non trovato. Verrà creato un file di esempio all'avvio.").arg(companies));
        // Still the one entry from the names file: the missing companies file never reached the
        // editor.
        QCOMPARE(ui->desktop.opened_in_editor.size(), 1);
        dialog->close_dialog();
    }

    void a_failing_system_editor_is_reported()
    {
        // The real desktop seam with an xdg-open that fails.
        if (celanto::detect_os() != QLatin1String("Linux"))
            QSKIP("the opener under test is xdg-open");
        QTemporaryDir bin;
        const QString opener = bin.filePath(QStringLiteral("xdg-open"));
        // Writes each argument it receives on a line of its own to args.log beside itself, then
        // ends with status 4.
        QVERIFY(write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.log\"\nexit 4\n"));
        // The file was created without execute permission, and the search through PATH would
        // otherwise pass it over.
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray saved_path = qgetenv("PATH");
        // Put in front, so this script is found before an installed xdg-open; the rest of PATH is
        // kept because the script itself needs dirname.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + saved_path);

        QtDesktop desktop(celanto::detect_os());
        FakePrompts prompts;
        // The blanks are the point: a path split at them would reach the opener in several pieces.
        const QString data = bin.filePath(QStringLiteral("la mia cartella"));
        const QString list = QDir(data).filePath(QStringLiteral("whitelist.dat"));
        QVERIFY(write_file(list, "Uno\n"));
        RERAduverozid window(prompts, desktop, Environment::from_process(data));
        window.open_whitelist_file();
        // Restored before the first check, because a failing check returns from the function at
        // once and would leave the changed PATH to the tests that follow.
        qputenv("PATH", saved_path);

        QCOMPARE(prompts.calls.size(), size_t(1));
        QCOMPARE(prompts.calls[0].title, QStringLiteral("Errore"));
        QVERIFY2(prompts.calls[0].text.startsWith(QStringLiteral("Impossibile aprire il file: ")),
                 qPrintable(prompts.calls[0].text));
        QVERIFY(prompts.calls[0].text.contains(QStringLiteral("4")));
        // The path reached the opener as one argument.
        QFile log(bin.filePath(QStringLiteral("args.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // One line means one argument. Split at its blanks, the path would have filled three
        // lines, the first ending in "la".
        QCOMPARE(QString::fromUtf8(log.readAll()), list + QLatin1Char('\n'));
    }
};

int main(int argc, char** argv)
{
    // Comes before QApplication, whose constructor already chooses the platform plugin and reads
    // the environment.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestWordListTabs test;
    // The arguments are passed on, so a single function or row can be run, for example
    // reloading_from_the_file:blacklist. The result is 0 when nothing failed and becomes the exit
    // status.
    return QTest::qExec(&test, argc, argv);
}

#include "test_word_list_tabs.moc"

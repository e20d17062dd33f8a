// The entities tree in the main window, offscreen: grouping, counts, pages,
// order, search, statistics, the type tooltip, and the commands on the rows
// (ticks, select and deselect all, saving to the word lists, sorting, going
// to a row's page), all driven by clicks.

#include "base/environment.h"
#include "app/gui/reraduverozid.h"
#include "app/gui/theme_controller.h"
#include "document/gui/page_view_panel.h"
#include "review/gui/entities_tree_panel.h"
#include "tests/review/gui/review_window.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

// Lets addColumn and QFETCH carry occurrences in the test data tables. The macro specializes a Qt
// template, so it must stand outside any namespace.
Q_DECLARE_METATYPE(celanto::EntityOccurrence)

using namespace celanto;
using celanto::test::FakeDesktop;
using celanto::test::FakePrompts;
using celanto::test::occurrence_at;
using celanto::test::occurrence_without_rect;
using celanto::test::ReviewWindow;

namespace {

// Logical column numbers of the tree, in the order its sections were created. ReviewWindow::row
// compares column 2, which is VALORE here, so a change to the order must be made there too. The
// enum is unscoped so that its values pass as the int arguments of the helpers.
enum Column { ID = 0, TIPO, VALORE, NUMERO, PAGINE, ANON, WL, BL };

const QString CHECKED = QStringLiteral("☑");
const QString UNCHECKED = QStringLiteral("☐");

// Reads the label at the moment of the call, so a test compares the text left by its last action.
QString stats(const ReviewWindow& ui)
{
    return ui.window->findChild<QLabel*>("stats_label")->text();
}

QString status(const ReviewWindow& ui)
{
    return ui.window->findChild<QLabel*>("status_label")->text();
}

// A file that cannot be opened gives a null string, so a contains check on it fails instead of
// stopping the run.
QString read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Screenshots go to the shared output folder and not to the window's temporary one, which is
// deleted with the ReviewWindow.
QString shot_path(const QString& name)
{
    return QDir(celanto::test::output_dir()).filePath(name);
}

}  // namespace

// Qt Test runs the private slots in order and, where a slot has a partner ending in _data, once
// for each row of that table. init and cleanup surround each of those runs, so flags, word lists,
// sorting and search text start afresh and no test depends on another.
class TestEntitiesTree : public QObject {
    Q_OBJECT

    std::unique_ptr<ReviewWindow> ui;

    // Rossi (proper noun) and ROSSI (surname) on page 1, Bianchi on page 2.
    void add_rossi_and_bianchi()
    {
        // Pages are 0-based in the data and 1-based on screen, so page 0 reads "1". Rossi is both
        // added first and placed higher than ROSSI, and the grouped row is expected to carry its
        // spelling and its type. Changing these coordinates changes the row order and counts that
        // many tests below compare.
        ui->add_entity(QStringLiteral("nome_proprio"), QStringLiteral("Rossi"), {occurrence_at(0, 100, 200, 130, 212)});
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("ROSSI"),
                       {occurrence_at(0, 300, 400, 340, 412)});
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("Bianchi"),
                       {occurrence_at(1, 100, 100, 150, 112)});
        ui->refresh();
    }

    // Builds the key the same way add_entity does, so a test can reach the flags of one entity
    // inside a grouped row.
    QString key(const char* type, const char* value) const
    {
        return entity_key(QString::fromUtf8(type), QString::fromUtf8(value));
    }

private slots:
    // Builds a new window, with a new data folder, before each run.
    void init() { ui = std::make_unique<ReviewWindow>(); }

    // Destroys the window between runs, so no two main windows exist at the same time.
    void cleanup() { ui.reset(); }

    // ---- Rows ---------------------------------------------------------------

    void values_differing_in_case_share_one_row()
    {
        add_rossi_and_bianchi();
        QCOMPARE(ui->values(), (QStringList{QStringLiteral("Rossi"), QStringLiteral("Bianchi")}));
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ID), QStringLiteral("1"));
        // The label of the first type, then the number of further types: two types give "+1".
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), TIPO), QStringLiteral("Nome Proprio +1"));
        // Two occurrences in different rectangles count 2, while both lie on page 0, so the page
        // cell below shows a single "1".
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), NUMERO), QStringLiteral("2"));
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), PAGINE), QStringLiteral("1"));
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ANON), CHECKED);
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), WL), UNCHECKED);
        QCOMPARE(ui->cell_text(QStringLiteral("Bianchi"), TIPO), QStringLiteral("Cognome (Diz.)"));
        // Two rows group three entities; both rows are ticked.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 (entità: 3) | Selezionate: 2"));

        // The row id is "group::" followed by the value in lower case, which is what brings Rossi
        // and ROSSI together. The row keeps the full entity keys, and the commands on the row act
        // through them.
        const EntityTreeRow row = ui->window->entities_panel().rows().value(QStringLiteral("group::rossi"));
        QCOMPARE(row.keys, (QStringList{key("nome_proprio", "Rossi"), key("cognome_dizionario", "ROSSI")}));
        QCOMPARE(row.types_tooltip, QStringLiteral("Nome Proprio\nCognome (Diz.)"));

        // "Anon." is ticked only while every entity of the row is flagged.
        ui->window->document.anonymization_flags.insert_or_assign(key("cognome_dizionario", "ROSSI"), false);
        ui->refresh();
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ANON), UNCHECKED);
        // "Selezionate" counts ticked rows, not flagged entities: Rossi and Bianchi are still
        // flagged, but only the Bianchi row is ticked, so the figure is 1.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 (entità: 3) | Selezionate: 1"));

        QVERIFY(
            ui->window->entities_panel().tree()->grab().save(shot_path(QStringLiteral("entities_tree_grouped.png"))));
    }

    void the_same_place_counts_once_data()
    {
        // The two occurrences go to two entities with the same value, and count is the text
        // expected in the number cell of their shared row.
        QTest::addColumn<EntityOccurrence>("first");
        QTest::addColumn<EntityOccurrence>("second");
        QTest::addColumn<QString>("count");

        QTest::newRow("same rectangle") << occurrence_at(0, 100, 200, 130, 212) << occurrence_at(0, 100, 200, 130, 212)
                                        << "1";
        // 100.001 and 100.004 both round to 100.00, so they are one place; in the next case 100.01
        // and 100.02 stay apart after rounding.
        QTest::newRow("equal to two decimals")
            << occurrence_at(0, 100.001, 200, 130, 212) << occurrence_at(0, 100.004, 200, 130, 212) << "1";
        QTest::newRow("apart in the second decimal")
            << occurrence_at(0, 100.01, 200, 130, 212) << occurrence_at(0, 100.02, 200, 130, 212) << "2";
        // The page is part of the place, so equal coordinates on pages 0 and 1 count twice.
        QTest::newRow("same rectangle, other page")
            << occurrence_at(0, 100, 200, 130, 212) << occurrence_at(1, 100, 200, 130, 212) << "2";
        // Without a rectangle the text offsets decide: 10 to 15 twice is one place, 10 to 15 and
        // 40 to 45 are two.
        QTest::newRow("no rectangle, same offsets")
            << occurrence_without_rect(0, 10, 15) << occurrence_without_rect(0, 10, 15) << "1";
        QTest::newRow("no rectangle, other offsets")
            << occurrence_without_rect(0, 10, 15) << occurrence_without_rect(0, 40, 45) << "2";
    }

    void the_same_place_counts_once()
    {
        QFETCH(EntityOccurrence, first);
        QFETCH(EntityOccurrence, second);
        QFETCH(QString, count);
        // The same word found by two detectors.
        ui->add_entity(QStringLiteral("nome_proprio"), QStringLiteral("Mario"), {first});
        // The type must differ from the one above. With the same type and value the key would be
        // the same, and this call would replace the first entity instead of joining its row.
        ui->add_entity(QStringLiteral("nome_dizionario"), QStringLiteral("Mario"), {second});
        ui->refresh();
        QCOMPARE(ui->cell_text(QStringLiteral("Mario"), NUMERO), count);
    }

    void pages_and_type_labels_data()
    {
        // Type as stored, 0-based pages of the occurrences, then the two cell texts expected.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("type_text");
        QTest::addColumn<QString>("pages_text");

        // Pages 0, 1, 2 and 4 become 1, 2, 3 and 5; consecutive numbers join into a run, giving
        // "1-3, 5".
        QTest::newRow("runs") << "cap" << QList<int>{0, 1, 2, 4} << "CAP"
                              << "1-3, 5";
        QTest::newRow("two pages") << "iban" << QList<int>{3, 4} << "IBAN"
                                   << "4-5";
        // A repeated page is listed once, though both occurrences count, so the number cell reads
        // 2 beside page "7".
        QTest::newRow("one page twice") << "email" << QList<int>{6, 6} << "Email"
                                        << "7";
        QTest::newRow("dictionary company") << "azienda_dizionario" << QList<int>{0} << "Azienda (Diz.)"
                                            << "1";
        // No occurrences at all: the row still exists, with an empty page cell and the number 0.
        QTest::newRow("manual type") << "custom" << QList<int>{} << "Personalizzata"
                                     << "";
        QTest::newRow("manual company") << "azienda" << QList<int>{0} << "Azienda"
                                        << "1";
        QTest::newRow("manual address") << "indirizzo" << QList<int>{0} << "Indirizzo"
                                        << "1";
        // A type without a label of its own is shown just as it was typed.
        QTest::newRow("typed by the user") << "Perizia" << QList<int>{0} << "Perizia"
                                           << "1";
        QTest::newRow("repertory") << "numero_repertorio" << QList<int>{1} << "Numero Repertorio"
                                   << "2";
        QTest::newRow("date") << "data_il_giorno" << QList<int>{1} << "Data (il giorno)"
                              << "2";
    }

    void pages_and_type_labels()
    {
        QFETCH(QString, type);
        QFETCH(QList<int>, pages);
        QFETCH(QString, type_text);
        QFETCH(QString, pages_text);
        std::vector<EntityOccurrence> occurrences;
        // Each occurrence sits 20 units below the one before it. For the pages 6 and 6 this gives
        // tops at 100 and 120; with equal rectangles they would count as one place and the number
        // check below would fail.
        for (int i = 0; i < pages.size(); ++i)
            occurrences.push_back(occurrence_at(pages[i], 50, 100 + 20 * i, 90, 112 + 20 * i));
        ui->add_entity(type, QStringLiteral("Valore1"), occurrences);
        ui->refresh();
        QCOMPARE(ui->cell_text(QStringLiteral("Valore1"), TIPO), type_text);
        QCOMPARE(ui->cell_text(QStringLiteral("Valore1"), PAGINE), pages_text);
        QCOMPARE(ui->cell_text(QStringLiteral("Valore1"), NUMERO), QString::number(pages.size()));
    }

    void rows_follow_the_first_occurrence()
    {
        // Found in this order, listed in reading order of their first place.
        ui->add_entity(QStringLiteral("custom"), QStringLiteral("Senza"), {});
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("20121"), {occurrence_at(2, 10, 10, 40, 22)});
        // The earlier place is listed second: the row must be ordered by page 0, not by the page 1
        // entry at the front of the list.
        ui->add_entity(QStringLiteral("email"), QStringLiteral("a@b.it"),
                       {occurrence_at(1, 300, 500, 380, 512), occurrence_at(0, 400, 300, 460, 312)});
        ui->add_entity(QStringLiteral("iban"), QStringLiteral("IT60X"), {occurrence_at(0, 50, 300, 160, 312)});
        ui->add_entity(QStringLiteral("telefono"), QStringLiteral("02 123"), {occurrence_at(0, 500, 100, 560, 112)});
        // Same place: the type breaks the tie (cognome before nome).
        ui->add_entity(QStringLiteral("nome_dizionario"), QStringLiteral("Maria"), {occurrence_at(1, 10, 10, 40, 22)});
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("Conti"),
                       {occurrence_at(1, 10, 10, 40, 22)});
        ui->refresh();
        QCOMPARE(ui->values(), (QStringList{"02 123", "IT60X", "a@b.it", "Conti", "Maria", "20121", "Senza"}));
        QCOMPARE(ui->cell_text(QStringLiteral("Senza"), ID), QStringLiteral("7"));
    }

    void the_search_keeps_matching_values_data()
    {
        // Text typed in the search box, values left in the tree, and the statistics line expected.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("statistics");

        // Three of the four values contain "ross" whatever their case. ROSSINI is not flagged, so
        // two of the shown rows are ticked, while the total of three still counts the hidden
        // Bianchi.
        QTest::newRow("ross") << "ross" << QStringList{"Rossi", "ROSSINI", "Mario Rossi"}
                              << "Righe: 3 di 4 (entità: 3 di 4) | Selezionate: 2 di 3";
        QTest::newRow("capitals") << "ROSS" << QStringList{"Rossi", "ROSSINI", "Mario Rossi"}
                                  << "Righe: 3 di 4 (entità: 3 di 4) | Selezionate: 2 di 3";
        // The blank is part of the search text and is not trimmed: " ross" occurs only inside
        // "Mario Rossi".
        QTest::newRow("leading blank") << " ross" << QStringList{"Mario Rossi"}
                                       << "Righe: 1 di 4 (entità: 1 di 4) | Selezionate: 1 di 3";
        QTest::newRow("nothing") << "zz" << QStringList{} << "Righe: 0 di 4 (entità: 0 di 4) | Selezionate: 0 di 3";
    }

    void the_search_keeps_matching_values()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, statistics);
        ui->add_entity(QStringLiteral("nome_proprio"), QStringLiteral("Rossi"), {occurrence_at(0, 10, 10, 40, 22)});
        // Left unflagged so that the number of shown rows and the number of ticked shown rows
        // differ, 3 and 2, and a mix-up of the two would be noticed.
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("ROSSINI"),
                       {occurrence_at(0, 10, 30, 40, 42)}, /*flagged=*/false);
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("Bianchi"),
                       {occurrence_at(0, 10, 50, 40, 62)});
        ui->add_entity(QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"),
                       {occurrence_at(0, 10, 70, 40, 82)});
        ui->refresh();
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 4 (entità: 4) | Selezionate: 3"));

        // Sends one key event per character. The tree is compared straight afterwards with no
        // wait, so the filter has to act inside the text change itself; a delayed search would
        // break this test.
        QTest::keyClicks(ui->window->findChild<QLineEdit*>("search_var"), typed);
        QCOMPARE(ui->values(), shown);
        // The two sizes agree because each row here holds a single entity; a grouped row would
        // make the entities outnumber the rows.
        QCOMPARE(ui->window->entities_panel().filtered_entities().size(), shown.size());
        // The rows shown out of all, and the ticked rows shown out of all.
        QCOMPARE(stats(*ui), statistics);

        ui->click_button(QStringLiteral("btn_clear_search"));
        QCOMPARE(ui->window->findChild<QLineEdit*>("search_var")->text(), QString());
        // Clearing the search brings back the row that was filtered out, with the statistics in
        // their short form without "di".
        QCOMPARE(ui->values().size(), 4);
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 4 (entità: 4) | Selezionate: 3"));
    }

    void row_numbers_stay_with_their_rows()
    {
        // Rossi is two entities in one row.
        add_rossi_and_bianchi();
        ui->add_entity(QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"),
                       {occurrence_at(2, 10, 70, 40, 82)});
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("20121"), {occurrence_at(1, 10, 10, 40, 22)});
        ui->refresh();
        // Rossi is on page 0; on page 1, 20121 at y 10 comes before Bianchi at y 100; Mario Rossi
        // is on page 2.
        QCOMPARE(ui->values(), (QStringList{"Rossi", "20121", "Bianchi", "Mario Rossi"}));
        // Numbers as given in the full list, kept by value to compare again after the search, the
        // sort and the ticks.
        QHash<QString, QString> numbers;
        for (const QString& value : ui->values())
            numbers.insert(value, ui->cell_text(value, ID));
        QCOMPARE(numbers.value(QStringLiteral("Mario Rossi")), QStringLiteral("4"));

        auto* search = ui->window->findChild<QLineEdit*>("search_var");
        QTest::keyClicks(search, QStringLiteral("ross"));
        QCOMPARE(ui->values(), (QStringList{"Rossi", "Mario Rossi"}));
        // It is the second row shown but keeps number 4: filtering does not renumber.
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), ID), QStringLiteral("4"));
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ID), QStringLiteral("1"));
        // The two rows shown hold three of the five entities, because Rossi stands for two. Rows
        // and entities are counted separately.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 di 4 (entità: 3 di 5) | Selezionate: 2 di 4"));

        // A sort under the search keeps them too.
        ui->click_heading(VALORE);
        // Ascending by value puts Mario Rossi first, which reverses the order of the numbers to 4,
        // 1.
        QCOMPARE(ui->values(), (QStringList{"Mario Rossi", "Rossi"}));
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), ID), QStringLiteral("4"));

        // A tick on row 4 acts on its entity only, the grouped row on both.
        ui->click_cell(QStringLiteral("Mario Rossi"), ANON);
        // A reference to the window's own map, so the checks below see what each click changed.
        const FlagMap& flags = ui->window->document.anonymization_flags;
        QCOMPARE(flags.value(key("nome_proprio", "Mario Rossi")), false);
        QCOMPARE(flags.value(key("nome_proprio", "Rossi")), true);
        QCOMPARE(flags.value(key("cognome_dizionario", "ROSSI")), true);
        // One of the two shown rows is still ticked; over the whole list Rossi, 20121 and Bianchi
        // are, which makes 1 of 3.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 di 4 (entità: 3 di 5) | Selezionate: 1 di 3"));
        ui->click_cell(QStringLiteral("Rossi"), ANON);
        QCOMPARE(flags.value(key("nome_proprio", "Rossi")), false);
        QCOMPARE(flags.value(key("cognome_dizionario", "ROSSI")), false);
        // The hidden row keeps its flag: a tick reaches the clicked row's entities only.
        QCOMPARE(flags.value(key("cap", "20121")), true);

        ui->click_button(QStringLiteral("btn_clear_search"));
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
            QCOMPARE(ui->cell_text(it.key(), ID), it.value());
        // 20121 and Bianchi are the two rows still ticked, since the flags changed under the
        // search stay changed once it is cleared.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 4 (entità: 5) | Selezionate: 2"));
    }

    void the_type_tooltip_data()
    {
        // Theme name, the two colours expected in the tooltip's pixels, and the name of the
        // screenshot.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("frame");
        QTest::addColumn<QString>("shot");

        QTest::newRow("light") << "light" << QColor(0xff, 0xf8, 0xdc) << QColor(0xc8, 0xb5, 0x60)
                               << "entities_tree_type_tooltip.png";
        QTest::newRow("dark") << "dark" << QColor(0x2b, 0x2b, 0x2b) << QColor(0x55, 0x55, 0x55)
                              << "entities_tree_type_tooltip_dark.png";
    }

    void the_type_tooltip()
    {
        QFETCH(QString, theme);
        QFETCH(QColor, background);
        QFETCH(QColor, frame);
        QFETCH(QString, shot);
        // Set before the tooltip is created, so that it is drawn in the colours of the theme under
        // test.
        ui->window->theme().set_ui_theme_style(theme);
        add_rossi_and_bianchi();
        // The tree is near the right of a window wider than the offscreen
        // screen; move it so that the tooltip has room beside the pointer.
        ui->window->move(-500, 0);
        QWidget* viewport = ui->window->entities_panel().tree()->viewport();

        // One type only: no tooltip.
        QTest::mouseMove(viewport, ui->cell(QStringLiteral("Bianchi"), TIPO));
        // Lets pending events run, so that a tooltip already queued would be there for the next
        // check to find.
        QTest::qWait(0);
        QVERIFY(!ui->window->entities_panel().tooltip());

        const QPoint over_type = ui->cell(QStringLiteral("Rossi"), TIPO);
        QTest::mouseMove(viewport, over_type);
        // Retries for a few seconds, because the tooltip may appear some time after the mouse
        // move.
        QTRY_VERIFY(ui->window->entities_panel().tooltip());
        QFrame* tip = ui->window->entities_panel().tooltip();
        auto* label = tip->findChild<QLabel*>(QStringLiteral("tree_type_tooltip_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Nome Proprio\nCognome (Diz.)"));
        // The tooltip's corner stands 14 pixels right of and below the pointer. Both sides are
        // screen coordinates, hence the mapping from the viewport.
        QCOMPARE(tip->pos(), viewport->mapToGlobal(over_type) + QPoint(14, 14));

        const QImage image = tip->grab().toImage();
        // The opposite corners must both have the frame colour, so the border reaches all the way
        // across; pixel (2, 2) lies just inside it and shows the background.
        QCOMPARE(image.pixelColor(0, 0), frame);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), frame);
        QCOMPARE(image.pixelColor(2, 2), background);

        // Moving within the same cell keeps the same window.
        QTest::mouseMove(viewport, over_type + QPoint(3, 0));
        // Compares the pointers: a tooltip closed and created again would have the right text but
        // be another widget, and would flicker under the pointer.
        QCOMPARE(ui->window->entities_panel().tooltip(), tip);

        // The tree as the user sees it, the tooltip drawn where it stands.
        QImage composite = ui->window->entities_panel().tree()->grab().toImage();
        {
            // The block ends the painter before the image is saved; an image should not be saved
            // while it is still being painted on.
            QPainter painter(&composite);
            // The tooltip is a window of its own and is missing from the tree's grab, so its
            // screen position is mapped back into the tree to draw it there.
            painter.drawImage(ui->window->entities_panel().tree()->mapFromGlobal(tip->pos()), image);
        }
        QVERIFY(composite.save(shot_path(shot)));

        // Another column hides it.
        QTest::mouseMove(viewport, ui->cell(QStringLiteral("Rossi"), VALORE));
        QTRY_VERIFY(!ui->window->entities_panel().tooltip());
    }

    void the_type_tooltip_stays_on_the_screen()
    {
        const QRect screen = ui->window->screen()->geometry();
        const QPoint corner = screen.bottomRight();
        // Called directly with the last pixel of the screen, a point a mouse move over the tree
        // could not easily reach. Placed at the usual offset, the tooltip would lie outside the
        // screen.
        ui->window->entities_panel().show_tree_tooltip(corner, QStringLiteral("Nome Proprio\nCognome (Diz.)"));
        QFrame* tip = ui->window->entities_panel().tooltip();
        QVERIFY(tip);
        // The tooltip is pushed back until 8 pixels remain to the edge: on a screen starting at 0
        // and 800 wide, its right edge is at 792. Adding the screen's x and y keeps this true for
        // a screen that does not start at 0.
        QCOMPARE(tip->x() + tip->width(), screen.x() + screen.width() - 8);
        QCOMPARE(tip->y() + tip->height(), screen.y() + screen.height() - 8);
        // Hides it through the window's method and checks the panel, so the two must work on the
        // same tooltip.
        ui->window->_hide_tree_tooltip();
        QVERIFY(!ui->window->entities_panel().tooltip());
    }

    // ---- Ticks and selection ------------------------------------------------

    void a_two_entity_row_toggles_both()
    {
        // A page to draw the entities' boxes on.
        test::FixturePage page;
        // The text positions, y 210 and 410, fall inside the rectangles of the entities added
        // below, 200 to 212 and 400 to 412.
        page.content =
            test::text_at(100, 210, 12, QStringLiteral("Rossi")) + test::text_at(300, 410, 12, QStringLiteral("ROSSI"));
        ui->window->load_pdf_from_path(test::write_temp_file(QStringLiteral("rossi.pdf"), test::build_pdf({page})));
        QVERIFY(ui->window->pdf_document);
        add_rossi_and_bianchi();
        // Adding the entities and refreshing asks only for the tree and the statistics, so the
        // page is drawn again here to put their boxes on it.
        ui->window->display_page();
        // Display pixels of the centres of the two boxes on page 1.
        const double scale = display_scale(ui->window->page_view().render_scale(), ui->window->page_view().ui_zoom());
        // The centre of 100 to 130 by 200 to 212 is (115, 206), and that of the second box is
        // (320, 406). At a scale of 1.5 the first becomes pixel (172, 309).
        const QPoint first(int(115 * scale), int(206 * scale));
        const QPoint second(int(320 * scale), int(406 * scale));
        // Colours with both boxes drawn, the reference for the checks after each click. They are
        // sampled before the first click, or there would be nothing to compare with.
        const QColor first_boxed = ui->window->page_view().displayed_image().pixelColor(first);
        const QColor second_boxed = ui->window->page_view().displayed_image().pixelColor(second);

        ui->click_cell(QStringLiteral("Rossi"), ANON);
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ANON), UNCHECKED);
        QCOMPARE(ui->window->document.anonymization_flags.value(key("nome_proprio", "Rossi")), false);
        QCOMPARE(ui->window->document.anonymization_flags.value(key("cognome_dizionario", "ROSSI")), false);
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 (entità: 3) | Selezionate: 1"));
        // Both boxes are gone from the page view.
        QVERIFY(ui->window->page_view().displayed_image().pixelColor(first) != first_boxed);
        QVERIFY(ui->window->page_view().displayed_image().pixelColor(second) != second_boxed);

        ui->click_cell(QStringLiteral("Rossi"), ANON);
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ANON), CHECKED);
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 (entità: 3) | Selezionate: 2"));
        // Ticking again must bring back exactly the colours sampled at the start.
        QCOMPARE(ui->window->page_view().displayed_image().pixelColor(first), first_boxed);
        QCOMPARE(ui->window->page_view().displayed_image().pixelColor(second), second_boxed);
    }

    void a_mixed_row_is_flagged_by_one_click_data()
    {
        // The same rule is checked on each of the three tick columns; the values are cast because
        // the data column holds int.
        QTest::addColumn<int>("column");
        QTest::newRow("Anon.") << int(ANON);
        QTest::newRow("WL") << int(WL);
        QTest::newRow("BL") << int(BL);
    }

    void a_mixed_row_is_flagged_by_one_click()
    {
        QFETCH(int, column);
        add_rossi_and_bianchi();
        DocumentState& state = ui->window->document;
        // A reference to the map behind the column under test, so the values set below go into the
        // document itself.
        FlagMap& flags =
            column == ANON ? state.anonymization_flags : (column == WL ? state.whitelist_flags : state.blacklist_flags);
        // Both flags are set explicitly: anonymization starts with both true, while the other two
        // maps start empty.
        flags.insert_or_assign(key("nome_proprio", "Rossi"), true);
        flags.insert_or_assign(key("cognome_dizionario", "ROSSI"), false);
        ui->refresh();
        // A row with one flag true and one false shows as unticked, so the click below has to set
        // both to true. Inverting each flag on its own would merely swap them and leave the row
        // mixed.
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), column), UNCHECKED);

        ui->click_cell(QStringLiteral("Rossi"), column);
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), column), CHECKED);
        QCOMPARE(flags.value(key("nome_proprio", "Rossi")), true);
        QCOMPARE(flags.value(key("cognome_dizionario", "ROSSI")), true);
        // The other row and the other tick columns are untouched.
        QCOMPARE(ui->cell_text(QStringLiteral("Bianchi"), column), column == ANON ? CHECKED : UNCHECKED);
        for (int other : {int(ANON), int(WL), int(BL)}) {
            if (other != column)
                QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), other), other == ANON ? CHECKED : UNCHECKED);
        }
    }

    void other_cells_only_select_data()
    {
        // The five columns that hold no tick.
        QTest::addColumn<int>("column");
        QTest::newRow("ID") << int(ID);
        QTest::newRow("Tipo") << int(TIPO);
        QTest::newRow("Valore") << int(VALORE);
        QTest::newRow("N°") << int(NUMERO);
        QTest::newRow("Pagine") << int(PAGINE);
    }

    void other_cells_only_select()
    {
        QFETCH(int, column);
        add_rossi_and_bianchi();
        ui->click_cell(QStringLiteral("Bianchi"), column);
        QVERIFY(ui->row(QStringLiteral("Bianchi"))->isSelected());
        // Both rows are still ticked, so the click selected the row without changing a flag.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 (entità: 3) | Selezionate: 2"));
        // An unticked row has no entry in these maps until it is marked, so empty maps show that
        // nothing was written.
        QVERIFY(ui->window->document.whitelist_flags.empty());
        QVERIFY(ui->window->document.blacklist_flags.empty());
    }

    void a_click_below_the_last_row_does_nothing()
    {
        add_rossi_and_bianchi();
        QTreeWidget* tree = ui->window->entities_panel().tree();
        // The x is that of the tick column, so a handler that looked at the column alone would
        // toggle something; 40 pixels under the last row there is no item to act on.
        const QPoint below(ui->cell(QStringLiteral("Bianchi"), ANON).x(),
                           tree->visualItemRect(ui->row(QStringLiteral("Bianchi"))).bottom() + 40);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 2 (entità: 3) | Selezionate: 2"));
        QVERIFY(tree->selectedItems().isEmpty());
    }

    void the_selection_survives_a_rebuild()
    {
        add_rossi_and_bianchi();
        ui->click_cell(QStringLiteral("Bianchi"), VALORE);
        ui->click_cell(QStringLiteral("Bianchi"), ANON);
        // The tick rebuilds the rows, so the item selected by the first click is gone. The
        // selection must be carried over to the new item, which row looks up again.
        QCOMPARE(ui->cell_text(QStringLiteral("Bianchi"), ANON), UNCHECKED);
        QVERIFY(ui->row(QStringLiteral("Bianchi"))->isSelected());

        // Two rows selected, then every entity unflagged by the button.
        QTest::mouseClick(ui->window->entities_panel().tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          ui->cell(QStringLiteral("Rossi"), VALORE));
        // The click with Control adds Rossi to the selection and leaves Bianchi in it. The button
        // then changes every flag and both rows must still be selected.
        QCOMPARE(ui->window->entities_panel().tree()->selectedItems().size(), 2);
        ui->click_button(QStringLiteral("btn_deselect_all"));
        QCOMPARE(ui->window->entities_panel().tree()->selectedItems().size(), 2);
        QVERIFY(ui->row(QStringLiteral("Rossi"))->isSelected());
    }

    void select_and_deselect_all_reach_hidden_rows()
    {
        add_rossi_and_bianchi();
        QTest::keyClicks(ui->window->findChild<QLineEdit*>("search_var"), QStringLiteral("bian"));
        QCOMPARE(ui->values(), QStringList{QStringLiteral("Bianchi")});

        ui->click_button(QStringLiteral("btn_deselect_all"));
        // Walks the whole map, so the two entities of the hidden Rossi row are checked as well.
        for (const auto& [entity, flag] : ui->window->document.anonymization_flags)
            QVERIFY2(!flag, qPrintable(entity));
        // The second figure counts ticked rows of the whole list. It is 0 here because the hidden
        // row was unflagged too; had the button reached the shown row alone, it would be 1.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 1 di 2 (entità: 1 di 3) | Selezionate: 0 di 0"));
        QCOMPARE(ui->cell_text(QStringLiteral("Bianchi"), ANON), UNCHECKED);

        ui->click_button(QStringLiteral("btn_select_all"));
        // One ticked row is shown and Rossi is ticked behind the filter, hence 1 of 2.
        QCOMPARE(stats(*ui), QStringLiteral("Righe: 1 di 2 (entità: 1 di 3) | Selezionate: 1 di 2"));
        ui->click_button(QStringLiteral("btn_clear_search"));
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ANON), CHECKED);
    }

    // ---- Saving marked words --------------------------------------------------

    void a_proper_noun_saves_its_first_word()
    {
        ui->add_entity(QStringLiteral("nome_proprio"), QStringLiteral("Mario Rossi"),
                       {occurrence_at(0, 10, 10, 90, 22)});
        // A contrast to the proper noun: an address is saved whole, not cut at its first word.
        ui->add_entity(QStringLiteral("email"), QStringLiteral("mario@rossi.it"), {occurrence_at(0, 10, 30, 90, 42)});
        ui->refresh();
        ui->click_cell(QStringLiteral("Mario Rossi"), WL);
        ui->click_cell(QStringLiteral("mario@rossi.it"), WL);
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), WL), CHECKED);

        ui->click_button(QStringLiteral("btn_save_to_whitelist"));
        QVERIFY(ui->window->whitelist_manager().whitelist().contains(QStringLiteral("Mario")));
        QVERIFY(ui->window->whitelist_manager().whitelist().contains(QStringLiteral("mario@rossi.it")));
        // The line breaks on both sides require Mario to stand on a line of its own, which a saved
        // "Mario Rossi" would not satisfy.
        QVERIFY(read_file(ui->whitelist_path()).contains(QStringLiteral("\nMario\n")));
        // Saving clears the marks, so a second click on the button would find nothing marked; the
        // anonymization tick of the row is left alone.
        QVERIFY(ui->window->document.whitelist_flags.empty());
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), WL), UNCHECKED);
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), ANON), CHECKED);
        // Tribunale from the test's own list, plus the two words just saved.
        QCOMPARE(ui->window->findChild<QLabel*>("whitelist_status")->text(),
                 QStringLiteral("Totale parole in whitelist: 3"));

        // Said in the status bar, not in a box.
        QVERIFY(ui->prompts.calls.empty());
        QCOMPARE(status(*ui), QStringLiteral("Whitelist aggiornata: 2 parole aggiunte (Mario, mario@rossi.it). "
                                             "Rianalizzare il documento per applicarla."));
    }

    void a_grouped_row_saves_its_word_once()
    {
        add_rossi_and_bianchi();
        // Same spelling and place as the proper noun but another type, so the row now groups three
        // entities with two different spellings.
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"),
                       {occurrence_at(0, 100, 200, 130, 212)});
        ui->refresh();
        // One click marks the three entities. Their values are Rossi, ROSSI and Rossi, and the
        // repeated one must be saved once.
        ui->click_cell(QStringLiteral("Rossi"), BL);
        ui->click_button(QStringLiteral("btn_save_to_blacklist"));
        // Rossi (proper noun and surname) and ROSSI: two different words.
        QVERIFY(ui->prompts.calls.empty());
        QVERIFY2(status(*ui).startsWith(QStringLiteral("Blacklist aggiornata: 2 parole aggiunte (Rossi, ROSSI).")),
                 qPrintable(status(*ui)));
    }

    void nothing_marked_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("whitelist") << "btn_save_to_whitelist"
                                   << "Nessuna parola selezionata per la whitelist.";
        QTest::newRow("blacklist") << "btn_save_to_blacklist"
                                   << "Nessuna parola selezionata per la blacklist.";
    }

    void nothing_marked()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        add_rossi_and_bianchi();
        ui->click_button(button);
        // The test expects a message box here, unlike after a successful save, which writes to the
        // status bar and leaves the list of prompts empty.
        QCOMPARE(ui->prompts.calls.size(), size_t(1));
        QCOMPARE(ui->prompts.calls.back().kind, FakePrompts::Kind::Information);
        QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Info"));
        QCOMPARE(ui->prompts.calls.back().text, text);
    }

    void words_already_stored_data()
    {
        // The word put in the whitelist beforehand, and whether saving Bianchi should then add
        // anything.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("added");
        // Stored words are compared with their case: "bianchi" does not stand for "Bianchi", so
        // the save adds a second word.
        QTest::newRow("other capitals") << "bianchi" << true;
        QTest::newRow("same capitals") << "Bianchi" << false;
    }

    void words_already_stored()
    {
        QFETCH(QString, stored);
        QFETCH(bool, added);
        // Stored before the click, so that the save meets a word already in the list.
        ui->window->whitelist_manager().add_word(stored);
        add_rossi_and_bianchi();
        ui->click_cell(QStringLiteral("Bianchi"), WL);
        ui->click_button(QStringLiteral("btn_save_to_whitelist"));
        // True in both cases, whether this save added the word or it was there before.
        QCOMPARE(ui->window->whitelist_manager().whitelist().contains(QStringLiteral("Bianchi")), true);
        if (added) {
            QVERIFY(ui->prompts.calls.empty());
            QVERIFY(status(*ui).startsWith(QStringLiteral("Whitelist aggiornata: 1 parola aggiunta (Bianchi).")));
        } else {
            // A save that adds nothing opens the box and leaves the marks, so the user can still
            // see what was chosen.
            QCOMPARE(ui->prompts.calls.size(), size_t(1));
            QCOMPARE(ui->prompts.calls.back().title, QStringLiteral("Info"));
        }
        // Nothing saved: the marks stay.
        QCOMPARE(ui->window->document.whitelist_flags.empty(), added);
    }

    void twelve_words_list_five()
    {
        QStringList words;
        for (int i = 1; i <= 12; ++i) {
            const QString word = QStringLiteral("Parola%1").arg(i);
            words << word;
            // Each word is 20 units lower than the one before, so the rows run from 1 to 12.
            ui->add_entity(QStringLiteral("custom"), word, {occurrence_at(0, 10, 20.0 * i, 60, 20.0 * i + 12)});
            // The marks go directly into the map, which saves twelve clicks; the refresh after the
            // loop shows them.
            ui->window->document.blacklist_flags.insert_or_assign(entity_key(QStringLiteral("custom"), word), true);
        }
        ui->refresh();
        ui->click_button(QStringLiteral("btn_save_to_blacklist"));

        QVERIFY(ui->prompts.calls.empty());
        // Five words are named and the other 12 - 5 = 7 are counted. The names are Parola1 to
        // Parola5, in row order; sorted as text, Parola10 would come right after Parola1.
        QCOMPARE(status(*ui), QStringLiteral("Blacklist aggiornata: 12 parole aggiunte (") +
                                  words.mid(0, 5).join(QStringLiteral(", ")) +
                                  QStringLiteral(" e altre 7). Rianalizzare il documento per applicarla."));
        // The blacklist file was written empty, so the twelve words are the whole list.
        QCOMPARE(ui->window->blacklist_manager().blacklist().size(), 12);
        // The Blacklist tab shows the list as it now is.
        QCOMPARE(ui->window->findChild<QListWidget*>("blacklist_listbox")->count(), 12);
        QCOMPARE(ui->window->findChild<QLabel*>("blacklist_status")->text(),
                 QStringLiteral("Totale parole in blacklist: 12"));
        QVERIFY(ui->window->document.blacklist_flags.empty());
    }

    // ---- Sorting and going to a page -----------------------------------------

    void headings_sort_the_rows()
    {
        // Occurrence counts are 1, 4, 2 and 0 in the order added, and the rows are added out of
        // document order, so each sort below has something to move.
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("Uno"), {occurrence_at(0, 10, 10, 40, 22)});
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("Tre"),
                       {occurrence_at(2, 10, 10, 40, 22), occurrence_at(3, 10, 10, 40, 22),
                        occurrence_at(4, 10, 10, 40, 22), occurrence_at(8, 10, 10, 40, 22)});
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("Due"),
                       {occurrence_at(1, 10, 10, 40, 22), occurrence_at(1, 10, 50, 40, 62)});
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("Nessuna"), {});
        ui->refresh();
        QCOMPARE(ui->values(), (QStringList{"Uno", "Due", "Tre", "Nessuna"}));
        // Pages 2, 3, 4 and 8 are shown as 3, 4, 5 and 9, with the first three joined into a run.
        QCOMPARE(ui->cell_text(QStringLiteral("Tre"), PAGINE), QStringLiteral("3-5, 9"));

        ui->click_heading(NUMERO);
        QCOMPARE(ui->heading(NUMERO), QStringLiteral("N° ↑"));
        // Counts 0, 1, 2, 4 ascending. The second click on the same heading reverses them and
        // turns the arrow.
        QCOMPARE(ui->values(), (QStringList{"Nessuna", "Uno", "Due", "Tre"}));
        ui->click_heading(NUMERO);
        QCOMPARE(ui->heading(NUMERO), QStringLiteral("N° ↓"));
        QCOMPARE(ui->values(), (QStringList{"Tre", "Due", "Uno", "Nessuna"}));

        ui->click_heading(PAGINE);
        QCOMPARE(ui->heading(PAGINE), QStringLiteral("Pagine ↑"));
        // The arrow moves to the newly sorted column and the old heading returns to its plain
        // text.
        QCOMPARE(ui->heading(NUMERO), QStringLiteral("N°"));
        // "3-5, 9" sorts as page 3; no pages sort last.
        QCOMPARE(ui->values(), (QStringList{"Uno", "Due", "Tre", "Nessuna"}));
        // Still 3, the number given in document order, after three sorts.
        QCOMPARE(ui->cell_text(QStringLiteral("Tre"), ID), QStringLiteral("3"));

        ui->click_heading(VALORE);
        QCOMPARE(ui->values(), (QStringList{"Due", "Nessuna", "Tre", "Uno"}));
        QCOMPARE(ui->heading(PAGINE), QStringLiteral("Pagine"));

        // The running numbers kept their rows; sorting by them restores the
        // document order.
        ui->click_heading(ID);
        QCOMPARE(ui->heading(ID), QStringLiteral("ID ↑"));
        QCOMPARE(ui->values(), (QStringList{"Uno", "Due", "Tre", "Nessuna"}));
    }

    void tick_columns_sort_unticked_first()
    {
        add_rossi_and_bianchi();
        // Overrides the flag set when Bianchi was added, leaving one ticked and one unticked row
        // to sort.
        ui->window->document.anonymization_flags.insert_or_assign(key("cognome_dizionario", "Bianchi"), false);
        ui->refresh();
        ui->click_heading(ANON);
        // An unticked row sorts as the lower value, so it comes first ascending, although Rossi
        // comes first in the document.
        QCOMPARE(ui->values(), (QStringList{"Bianchi", "Rossi"}));
        ui->click_heading(ANON);
        QCOMPARE(ui->heading(ANON), QStringLiteral("Anon. ↓"));
        QCOMPARE(ui->values(), (QStringList{"Rossi", "Bianchi"}));
    }

    void a_rebuild_keeps_the_sort()
    {
        add_rossi_and_bianchi();
        ui->click_heading(VALORE);
        // Differs from the document order, Rossi then Bianchi, so a rebuild that lost the sort
        // would show below.
        QCOMPARE(ui->values(), (QStringList{"Bianchi", "Rossi"}));
        QCOMPARE(ui->heading(VALORE), QStringLiteral("Valore ↑"));

        // A toggle rebuilds every row; the order and the arrow still agree.
        ui->click_cell(QStringLiteral("Bianchi"), WL);
        QCOMPARE(ui->values(), (QStringList{"Bianchi", "Rossi"}));
        QCOMPARE(ui->heading(VALORE), QStringLiteral("Valore ↑"));
        QCOMPARE(ui->cell_text(QStringLiteral("Bianchi"), WL), CHECKED);
        // The next click on that heading turns it descending.
        ui->click_heading(VALORE);
        // The direction is remembered across the rebuild: had it been reset, this click would sort
        // ascending again and leave the order unchanged.
        QCOMPARE(ui->values(), (QStringList{"Rossi", "Bianchi"}));
        QCOMPARE(ui->heading(VALORE), QStringLiteral("Valore ↓"));
    }

    void a_double_click_shows_the_first_page()
    {
        std::vector<test::FixturePage> pages(9);
        for (size_t i = 0; i < pages.size(); ++i)
            pages[i].content = test::text_at(72, 100, 12, QStringLiteral("Pagina numero %1").arg(i + 1));
        ui->window->load_pdf_from_path(test::write_temp_file(QStringLiteral("nove.pdf"), test::build_pdf(pages)));
        QCOMPARE(ui->window->total_pages, 9);
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("20121"), {occurrence_at(0, 10, 10, 40, 22)});
        // The later page is listed first, so going to the front of the list would open page 9; the
        // earliest, index 6, is expected.
        ui->add_entity(QStringLiteral("cognome_dizionario"), QStringLiteral("Rossi"),
                       {occurrence_at(8, 10, 10, 40, 22), occurrence_at(6, 10, 10, 40, 22)});
        ui->add_entity(QStringLiteral("custom"), QStringLiteral("Nessuna"), {});
        ui->refresh();

        ui->double_click_cell(QStringLiteral("Rossi"), VALORE);
        // The view counts from 0 while the texts below count from 1: index 6 is "Pagina 7".
        QCOMPARE(ui->window->page_view().current_page(), 6);
        QCOMPARE(ui->window->findChild<QWidget*>("page_number_field")->accessibleName(),
                 QStringLiteral("Pagina 7 di 9"));
        QCOMPARE(ui->window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Pagina 7 - Prima occorrenza di: Rossi | nove.pdf"));

        // A row without occurrences goes nowhere.
        ui->double_click_cell(QStringLiteral("Nessuna"), VALORE);
        // The view and the status text stay as the previous double click left them, so the row
        // without a page must not report one either.
        QCOMPARE(ui->window->page_view().current_page(), 6);
        QCOMPARE(ui->window->findChild<QLabel*>("status_label")->text(),
                 QStringLiteral("Pagina 7 - Prima occorrenza di: Rossi | nove.pdf"));
    }

    void the_page_named_is_the_page_shown_data()
    {
        // Pages of the occurrences, the 0-based page the view should end on, and the status text.
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("status_text");

        // 0-based pages, in the order detection listed them.
        QTest::newRow("pages 1 and 3") << QList<int>{0, 2} << 0 << "Pagina 1 - Prima occorrenza di: Vittorio | tre.pdf";
        QTest::newRow("pages 3 and 1") << QList<int>{2, 0} << 0 << "Pagina 1 - Prima occorrenza di: Vittorio | tre.pdf";
        QTest::newRow("page 3 only") << QList<int>{2} << 2 << "Pagina 3 - Prima occorrenza di: Vittorio | tre.pdf";
        // A page past the end: the view shows the last one and says so.
        QTest::newRow("past the end") << QList<int>{5} << 2 << "Pagina 3 - Prima occorrenza di: Vittorio | tre.pdf";
    }

    void the_page_named_is_the_page_shown()
    {
        QFETCH(QList<int>, pages);
        QFETCH(int, shown);
        QFETCH(QString, status_text);
        std::vector<test::FixturePage> fixture(3);
        for (size_t i = 0; i < fixture.size(); ++i)
            fixture[i].content = test::text_at(72, 100, 12, QStringLiteral("Vittorio a pagina %1").arg(i + 1));
        ui->window->load_pdf_from_path(test::write_temp_file(QStringLiteral("tre.pdf"), test::build_pdf(fixture)));
        // On page index 1, which none of the cases expects, so following this row by mistake would
        // be noticed.
        ui->add_entity(QStringLiteral("cap"), QStringLiteral("20121"), {occurrence_at(1, 10, 10, 40, 22)});
        std::vector<EntityOccurrence> occurrences;
        for (int page : pages)
            occurrences.push_back(occurrence_at(page, 72, 90, 120, 102));
        ui->add_entity(QStringLiteral("nome_dizionario"), QStringLiteral("Vittorio"), occurrences);
        ui->refresh();
        // Another row selected first: the row double-clicked is the one shown.
        ui->click_cell(QStringLiteral("20121"), VALORE);
        // Control keeps 20121 selected next to Vittorio. With two rows selected, a handler that
        // took the first selected row would go to page 2.
        QTest::mouseClick(ui->window->entities_panel().tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          ui->cell(QStringLiteral("Vittorio"), VALORE));
        // Control is held here too, so that the double click does not reduce the selection to one
        // row.
        QTest::mouseDClick(ui->window->entities_panel().tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                           ui->cell(QStringLiteral("Vittorio"), VALORE));

        QCOMPARE(ui->window->page_view().current_page(), shown);
        QCOMPARE(status(*ui), status_text);
        // Cuts the status text before the dash, leaving for example "Pagina 3 ", and compares it
        // with the page really shown, so the two cannot drift apart together with the expected
        // values.
        QCOMPARE(QStringLiteral("Pagina %1 ").arg(ui->window->page_view().current_page() + 1),
                 status(*ui).left(status(*ui).indexOf(QLatin1Char('-'))));
    }

    void the_tree_fits_the_default_window()
    {
        // The window as it first opens.
        ui.reset();
        // ReviewWindow is not used because its constructor resizes the window and widens the tree,
        // and the default layout is what is measured here. The window is declared after the fakes
        // and the folder and so is destroyed before them.
        FakePrompts prompts;
        FakeDesktop desktop;
        QTemporaryDir dir;
        RERAduverozid window(prompts, desktop, Environment::from_process(dir.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        EntitiesTreePanel& panel = window.entities_panel();
        for (int i = 0; i < 30; ++i) {
            const QString value = QStringLiteral("Valore %1").arg(i + 1);
            // Alternates two types, companies at even i and surnames at odd i, spread over four
            // pages, so the cells hold texts of ordinary width.
            const QString type = i % 2 ? QStringLiteral("cognome_dizionario") : QStringLiteral("azienda_dizionario");
            window.document.found_entities.insert_or_assign(
                entity_key(type, value), EntityData{type, value, {occurrence_at(i % 4, 10, 10 + i, 40, 22 + i)}});
        }
        window.update_entities_tree();
        QTreeWidget* tree = panel.tree();
        const QHeaderView* header = tree->header();
        // Every column in view, the value column taking the room left.
        QVERIFY(!tree->horizontalScrollBar()->isVisible());
        // BL is the last column, so its right edge within the viewport means that no column is cut
        // off.
        const int right_edge = header->sectionViewportPosition(BL) + header->sectionSize(BL);
        QVERIFY2(right_edge <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(right_edge).arg(tree->viewport()->width())));
        QVERIFY(header->sectionSize(VALORE) >= header->sectionSize(TIPO) / 2);
        int total = 0;
        for (int column = 0; column < header->count(); ++column)
            total += header->sectionSize(column);
        // The widths add up to exactly the viewport: less would leave a gap on the right, more
        // would need scrolling.
        QCOMPARE(total, tree->viewport()->width());
        // The headings and marks of the narrow columns fit, with the sort arrow.
        const QFontMetrics metrics(header->font());
        // The arrow is added to the text by hand, since nothing is sorted yet. A column that fits
        // its bare heading could otherwise cut it once the user sorts by it.
        for (int column : {int(ID), int(NUMERO), int(ANON), int(WL), int(BL)})
            QVERIFY(header->sectionSize(column) >
                    metrics.horizontalAdvance(tree->headerItem()->text(column) + QStringLiteral(" ↓")));
        QVERIFY(panel.grab().save(shot_path(QStringLiteral("entities_tab_default_window.png"))));
    }
};

int main(int argc, char** argv)
{
    // Comes before QApplication, which reads settings such as the platform plugin while it is
    // being constructed.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestEntitiesTree test;
    // Returns the number of failed tests, so the process exits with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_entities_tree.moc"

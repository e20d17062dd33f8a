// Manual entities in the main window, offscreen: a PDF written by the test is
// opened and analysed by the window, then values are typed into the
// "Aggiungi Entità Manuale" window and located with real MuPDF.

#include "base/environment.h"
#include "app/gui/reraduverozid.h"
#include "document/ocr_words.h"
#include "review/gui/entities_tree_panel.h"
#include "review/gui/manual_entity_dialog.h"
#include "review/manual_entity.h"
#include "tests/review/gui/review_window.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace celanto;
using celanto::test::FakePrompts;
using celanto::test::occurrence_at;
using celanto::test::ReviewWindow;

namespace {

// Positions of the tree's columns, counted from 0, as handed to cell_text(), click_cell() and
// QTreeWidgetItem::text(). The order must match the columns of the entities tree: a column
// inserted there shifts what ANON and NUMERO read here.
enum Column { ID = 0, TIPO, VALORE, NUMERO, PAGINE, ANON, WL, BL };

// The rectangle checks of two_occurrences_get_two_rectangles() use these same numbers, so text and
// expectation move together. The 40 points between the two lines leave room for 12 point boxes
// that do not overlap.
const double LINE_1 = 100;  // baselines, from the top of the page
const double LINE_2 = 140;

// Page 1 holds Mario Rossi twice (once before a comma) and Rossini, page 2
// nothing of that, page 3 Rossi once.
QString three_page_document()
{
    // The sentences are counted on by the cases: "Rossi" is there four times (two names and the
    // start of Rossini on page 1, one on page 3), "Milano" once on page 1, "Giovanni" once on page
    // 3. Changing a sentence changes the expected counts and status texts.
    test::FixturePage first;
    first.content =
        test::text_at(72, LINE_1, 12,
                      QStringLiteral("Il sig. Mario Rossi, nato a Milano il 5 marzo 1970, residente qui.")) +
        test::text_at(72, LINE_2, 12,
                      QStringLiteral("Il sig. Mario Rossi compare davanti al giudice con il sig. Rossini."));
    test::FixturePage second;
    second.content =
        test::text_at(72, LINE_1, 12, QStringLiteral("Nessun nome su questa pagina, soltanto testo di riempimento."));
    test::FixturePage third;
    third.content =
        test::text_at(72, LINE_1, 12, QStringLiteral("Atto di Rossi Giovanni redatto con cura e riletto ai presenti."));
    // The file name reappears after the bar in the expected status texts, as in "Aggiunta 1
    // occorrenza in 1 pagina | manuale.pdf".
    return test::write_temp_file(QStringLiteral("manuale.pdf"), test::build_pdf({first, second, third}));
}

}  // namespace

// Qt Test runs the private slots as cases, and a slot ending in _data supplies the rows for the
// slot of the same name. The helpers above the slots drive the window through its real buttons and
// fields, while the checks read the document state, the tree cells, the two labels and the prompts
// recorded by the fake. The moc include at the end of the file is needed because Q_OBJECT is used
// inside a .cpp.
class TestManualEntity : public QObject {
    Q_OBJECT

    std::unique_ptr<ReviewWindow> ui;

    // Opens and analyses the document. Unless told to keep them, what
    // detection found is dropped, so that the case starts from an empty tree.
    void open_and_analyse(bool keep_detected = false)
    {
        // Set before the analysis starts, since it governs what happens when the analysis
        // completes.
        ui->window->show_summary_on_complete = false;
        ui->window->load_pdf_from_path(three_page_document());
        QVERIFY(ui->window->pdf_document);
        QTest::mouseClick(ui->window->findChild<QToolButton*>("analyze_button"), Qt::LeftButton);
        // The analysis goes on after the click returns, so this keeps the event loop turning until
        // it ends, for at most 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!ui->window->analysis_running(), 60000);
        QCOMPARE(ui->window->document.page_texts.size(), size_t(3));
        // Whatever was prompted while opening and analysing is forgotten, so that a case can read
        // an empty list as "adding said nothing" and calls[0] as its own message.
        ui->prompts.calls.clear();
        if (keep_detected)
            return;
        DocumentState& state = ui->window->document;
        // Entities and their flags are kept apart under the same keys, so both are emptied. The
        // refresh comes last because the tree still shows the old rows until then. The page texts
        // stay, as the search needs them.
        state.found_entities.clear();
        state.anonymization_flags.clear();
        ui->refresh();
    }

    // Opens one more window by its button and returns it, or null if none appeared. Windows opened
    // earlier can still be among the children, including one already closed but not yet deleted,
    // so the last in the list is taken as the newest.
    ManualEntityDialog* open_dialog()
    {
        ui->click_button(QStringLiteral("btn_add_manual_entity"));
        const QList<ManualEntityDialog*> dialogs =
            ui->window->findChildren<ManualEntityDialog*>(QStringLiteral("manual_entity_dialog"));
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }

    // Types the value (and the type, when given) and presses "Aggiungi".
    static void add(ManualEntityDialog* dialog, const QString& value, const QString& type = QString())
    {
        // Typed keys go in at the cursor beside what is already there, so the field is emptied
        // first. Blanks around the value are typed as given, which leaves the trimming to the
        // window.
        dialog->value_entry()->clear();
        QTest::keyClicks(dialog->value_entry(), value);
        // Without a type the window keeps its current choice, which is "custom" in a fresh one.
        // With a type, the text is written over the label of the selected item without selecting
        // another.
        if (!type.isEmpty()) {
            dialog->type_field()->lineEdit()->clear();
            QTest::keyClicks(dialog->type_field()->lineEdit(), type);
        }
        // A successful add closes the window, which then deletes itself, so the caller must not
        // use the pointer afterwards. After a refusal the window is still open and can be checked.
        QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
    }

    // Looks up by the type's key, not its label: "custom", not "Personalizzata". Null means that
    // this pair of type and value is not in the document.
    const EntityData* entity(const char* type, const char* value) const
    {
        return ui->window->document.found_entities.find(entity_key(QString::fromUtf8(type), QString::fromUtf8(value)));
    }

    QString status() const { return ui->window->findChild<QLabel*>("status_label")->text(); }

    QString stats() const { return ui->window->findChild<QLabel*>("stats_label")->text(); }

private slots:
    // Qt Test calls init() and cleanup() around each row of a data-driven case too, so entities,
    // prompts and word lists changed in one row are gone in the next, along with any window left
    // open.
    void init() { ui = std::make_unique<ReviewWindow>(); }

    void cleanup() { ui.reset(); }

    void the_window()
    {
        ManualEntityDialog* dialog = open_dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Being non-modal is what lets open_dialog() return while the window is open, and lets
        // several stand side by side.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Aggiungi Entità Manuale"));
        QCOMPARE(dialog->size(), QSize(400, 200));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lbl_manual_value"))->text(),
                 QStringLiteral("Valore da anonimizzare:"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lbl_manual_type"))->text(), QStringLiteral("Tipo entità:"));
        QCOMPARE(dialog->type(), QStringLiteral("custom"));
        QCOMPARE(dialog->type_field()->currentText(), QStringLiteral("Personalizzata"));
        QVERIFY(dialog->type_field()->isEditable());
        // Labels for the user, the keys kept as the items' data.
        QStringList offered;
        QStringList keys;
        // Both lists are read by index, so they also pin the order: item 2 is "Indirizzo" with the
        // key "indirizzo", which the drop-down case below relies on.
        for (int i = 0; i < dialog->type_field()->count(); ++i) {
            offered << dialog->type_field()->itemText(i);
            keys << dialog->type_field()->itemData(i).toString();
        }
        QCOMPARE(offered, (QStringList{"Personalizzata", "Azienda", "Indirizzo", "Numero Repertorio"}));
        QCOMPARE(keys, (QStringList{"custom", "azienda", "indirizzo", "numero_repertorio"}));
        QCOMPARE(dialog->cancel_button()->objectName(), QStringLiteral("btn_cancel_manual"));
        QCOMPARE(dialog->cancel_button()->text(), QStringLiteral("Annulla"));
        QVERIFY(dialog->grab().save(QDir(test::output_dir()).filePath(QStringLiteral("manual_entity_window.png"))));

        // Before any analysis nothing can be found; Return adds nothing.
        QTest::keyClicks(dialog->value_entry(), QStringLiteral("Rossi"));
        // No document is open, so pressing "Aggiungi" would bring up the warning checked below. An
        // empty list of prompts after Return therefore shows that the key did not press the
        // button.
        QTest::keyClick(dialog->value_entry(), Qt::Key_Return);
        QVERIFY(ui->prompts.calls.empty());
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->add_button(), Qt::LeftButton);
        QCOMPARE(ui->prompts.calls.size(), size_t(1));
        QCOMPARE(ui->prompts.calls[0].kind, FakePrompts::Kind::Warning);
        QCOMPARE(ui->prompts.calls[0].text, QStringLiteral("Valore non trovato nel documento"));
        QVERIFY(dialog->isVisible());
    }

    void two_occurrences_get_two_rectangles()
    {
        open_and_analyse();
        ManualEntityDialog* dialog = open_dialog();
        // A QPointer turns null when its object is deleted, so the end of the window can be
        // watched without touching a dangling pointer.
        QPointer<ManualEntityDialog> watched(dialog);
        // The blanks around the value must be dropped: the entity is looked up below as "Mario
        // Rossi", without them.
        add(dialog, QStringLiteral("  Mario Rossi "));

        // Said in the status bar, with the statistics updated: no box.
        QVERIFY(ui->prompts.calls.empty());
        QCOMPARE(status(), QStringLiteral("Aggiunte 2 occorrenze in 1 pagina | manuale.pdf"));
        QCOMPARE(stats(), QStringLiteral("Righe: 1 (entità: 1) | Selezionate: 1"));
        // Deletion waits for the event loop, so the check is repeated for a while instead of being
        // made once.
        QTRY_VERIFY(!watched);

        const EntityData* added = entity("custom", "Mario Rossi");
        QVERIFY(added);
        QCOMPARE(added->occurrences.size(), size_t(2));
        const QString& text = ui->window->document.page_texts.at(0);
        for (const EntityOccurrence& occurrence : added->occurrences) {
            QCOMPARE(occurrence.page, 0);
            // Start and end are offsets into the text of the page, with end one past the last
            // character, so end - start is the length: 11 for "Mario Rossi".
            QCOMPARE(text.mid(occurrence.start, occurrence.end - occurrence.start), QStringLiteral("Mario Rossi"));
            QVERIFY(occurrence.rect);
        }
        // Each on its own line, the word boxes only: the comma after the
        // first is not handed to the second.
        const PageRect first = *added->occurrences[0].rect;
        const PageRect second = *added->occurrences[1].rect;
        // y grows downwards. With the baseline at 100 the box must begin above 100 and reach below
        // 92, so it crosses the letters standing on that line. The loop above has already checked
        // that both rectangles exist.
        QVERIFY(first.y0 < LINE_1 && first.y1 > LINE_1 - 8);
        QVERIFY(second.y0 < LINE_2 && second.y1 > LINE_2 - 8);
        QVERIFY(first.y1 < second.y0);
        // The first name is followed by a comma, which may come along with its box, hence
        // contains(). The second has a plain space after it and must match exactly once trimmed.
        QVERIFY(ui->window->pdf_document->text_in_rect(0, first).contains(QStringLiteral("Mario Rossi")));
        QCOMPARE(ui->window->pdf_document->text_in_rect(0, second).trimmed(), QStringLiteral("Mario Rossi"));

        QCOMPARE(ui->window->document.anonymization_flags.value(entity_key("custom", "Mario Rossi")), true);
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), TIPO), QStringLiteral("Personalizzata"));
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), NUMERO), QStringLiteral("2"));
        QCOMPARE(ui->cell_text(QStringLiteral("Mario Rossi"), ANON), QStringLiteral("☑"));
    }

    void added_text_agrees_with_its_counts_data()
    {
        QTest::addColumn<int>("occurrences");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("text");
        // The three rows take the participle and the two nouns through singular and plural
        // separately: "2/1" has a plural count on a single page, so one number cannot decide both
        // endings.
        QTest::newRow("1/1") << 1 << 1 << "Aggiunta 1 occorrenza in 1 pagina";
        QTest::newRow("2/1") << 2 << 1 << "Aggiunte 2 occorrenze in 1 pagina";
        QTest::newRow("3/2") << 3 << 2 << "Aggiunte 3 occorrenze in 2 pagine";
    }

    void added_text_agrees_with_its_counts()
    {
        QFETCH(int, occurrences);
        QFETCH(int, pages);
        QFETCH(QString, text);
        QCOMPARE(manual_entity_added_text(occurrences, pages), text);
    }

    void cancel_closes_without_adding()
    {
        open_and_analyse();
        // Taken after the analysis and before the window opens, so the comparison at the end shows
        // that cancelling leaves the status bar as it was.
        const QString before = status();
        ManualEntityDialog* dialog = open_dialog();
        QPointer<ManualEntityDialog> watched(dialog);
        // A value that is in the document, so that the empty result can only come from cancelling
        // and not from a failed search.
        QTest::keyClicks(dialog->value_entry(), QStringLiteral("Rossi"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_cancel_manual")), Qt::LeftButton);
        QTRY_VERIFY(!watched);
        QVERIFY(ui->window->document.found_entities.empty());
        QVERIFY(ui->prompts.calls.empty());
        QCOMPARE(status(), before);
        QCOMPARE(ui->values(), QStringList{});
    }

    void the_drop_down_labels_stand_for_keys_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // Index is the item selected first, and typed, when not empty, then replaces its text.
        // This row types nothing, so the key must come from the data of item 2.
        QTest::newRow("chosen") << 2 << ""
                                << "indirizzo"
                                << "Indirizzo";
        // The selection starts on item 0, "custom", yet the result must be "azienda": the typed
        // text decides, not the item selected before it.
        QTest::newRow("label typed") << 0 << "Azienda"
                                     << "azienda"
                                     << "Azienda";
        QTest::newRow("key typed") << 0 << "numero_repertorio"
                                   << "numero_repertorio"
                                   << "Numero Repertorio";
        // Text that is neither a label nor a key of the list is kept as written and serves as both
        // key and label.
        QTest::newRow("free text") << 0 << "Perizia"
                                   << "Perizia"
                                   << "Perizia";
    }

    void the_drop_down_labels_stand_for_keys()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, label);
        open_and_analyse();
        ManualEntityDialog* dialog = open_dialog();
        // The item has to be selected before add(), because selecting one rewrites the edit text
        // and would wipe out a typed type.
        dialog->type_field()->setCurrentIndex(index);
        add(dialog, QStringLiteral("Milano"), typed);
        QVERIFY(ui->window->document.found_entities.find(entity_key(key, QStringLiteral("Milano"))));
        QCOMPARE(ui->cell_text(QStringLiteral("Milano"), TIPO), label);
        QCOMPARE(status(), QStringLiteral("Aggiunta 1 occorrenza in 1 pagina | manuale.pdf"));
    }

    void values_are_found_as_written_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");

        // Inside longer words too: Rossi twice and Rossini on page 1, Rossi
        // on page 3.
        QTest::newRow("part of a word") << "Ross" << 4 << "Aggiunte 4 occorrenze in 2 pagine | manuale.pdf";
        // The search respects capitals: "Rossi" is in the document, but "rossi" finds nothing.
        QTest::newRow("other capitals") << "rossi" << 0 << "Valore non trovato nel documento";
        QTest::newRow("absent") << "Bianchi" << 0 << "Valore non trovato nel documento";
    }

    void values_are_found_as_written()
    {
        QFETCH(QString, value);
        QFETCH(int, count);
        QFETCH(QString, message);
        open_and_analyse();
        ManualEntityDialog* dialog = open_dialog();
        add(dialog, value, QStringLiteral("indirizzo"));

        // With no hits the message is a prompt, the window stays open for another try and nothing
        // is stored. With hits the same column holds the status text instead.
        if (count == 0) {
            QCOMPARE(ui->prompts.calls.size(), size_t(1));
            QCOMPARE(ui->prompts.calls[0].text, message);
            QCOMPARE(ui->prompts.calls[0].title, QStringLiteral("Attenzione"));
            QVERIFY(dialog->isVisible());
            QVERIFY(ui->window->document.found_entities.empty());
            return;
        }
        QVERIFY(ui->prompts.calls.empty());
        QCOMPARE(status(), message);
        const EntityData* added =
            ui->window->document.found_entities.find(entity_key(QStringLiteral("indirizzo"), value));
        QVERIFY(added);
        QCOMPARE(added->count(), count);
        for (const EntityOccurrence& occurrence : added->occurrences) {
            QVERIFY(occurrence.rect);
            // The rectangle must cover just the characters found: for "Ross" the text read back is
            // "Ross", not the whole word "Rossi" or "Rossini".
            QCOMPARE(ui->window->pdf_document->text_in_rect(occurrence.page, *occurrence.rect).trimmed(), value);
        }
    }

    void whitelisted_values_are_refused_data()
    {
        QTest::addColumn<QString>("value");
        // The rows differ in capitals alone, so the whitelist has to match without regard to case,
        // unlike the search in the document.
        QTest::newRow("as listed") << "Tribunale";
        QTest::newRow("capitals") << "TRIBUNALE";
        QTest::newRow("lower case") << "tribunale";
    }

    void whitelisted_values_are_refused()
    {
        QFETCH(QString, value);
        // None of the three spellings is in the document, so searching first would give "Valore
        // non trovato nel documento". The expected whitelist message shows that the list is
        // consulted before the search.
        open_and_analyse();
        // Even when the blacklist holds it.
        ui->window->blacklist_manager().add_word(value);
        ManualEntityDialog* dialog = open_dialog();
        add(dialog, value);
        QCOMPARE(ui->prompts.calls.size(), size_t(1));
        QCOMPARE(ui->prompts.calls[0].kind, FakePrompts::Kind::Warning);
        QCOMPARE(ui->prompts.calls[0].title, QStringLiteral("Attenzione"));
        // The message quotes the value as it was typed, for example 'TRIBUNALE', not as it stands
        // in the list.
        QCOMPARE(ui->prompts.calls[0].text,
                 QLatin1Char('\'') + value + QStringLiteral("' è presente nella whitelist e non verrà anonimizzato."));
        QVERIFY(dialog->isVisible());
        QVERIFY(ui->window->document.found_entities.empty());
    }

    void blanks_do_nothing()
    {
        open_and_analyse();
        ManualEntityDialog* dialog = open_dialog();
        // Trimmed, this is an empty value. It is passed over in silence, without the warning that
        // an absent value gets, and the window stays open.
        add(dialog, QStringLiteral("   "));
        QVERIFY(ui->prompts.calls.empty());
        QVERIFY(dialog->isVisible());
    }

    void the_same_value_and_type_twice_leaves_one_entity()
    {
        open_and_analyse();
        // Rossi twice and inside Rossini on page 1, once on page 3.
        add(open_dialog(), QStringLiteral("Rossi"));
        QCOMPARE(entity("custom", "Rossi")->count(), 4);
        // A click on the tick takes the flag from true to false, which gives the second add
        // something to restore.
        ui->click_cell(QStringLiteral("Rossi"), ANON);
        QCOMPARE(ui->window->document.anonymization_flags.value(entity_key("custom", "Rossi")), false);

        // Adding again replaces the occurrences instead of appending them, so the count stays 4
        // and does not become 8. It also ticks the row again, and the status reports the 4 hits as
        // on the first add.
        add(open_dialog(), QStringLiteral("Rossi"));
        QCOMPARE(ui->window->document.found_entities.size(), 1);
        QCOMPARE(entity("custom", "Rossi")->count(), 4);
        QCOMPARE(ui->window->document.anonymization_flags.value(entity_key("custom", "Rossi")), true);
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), ANON), QStringLiteral("☑"));
        QVERIFY(ui->prompts.calls.empty());
        QCOMPARE(status(), QStringLiteral("Aggiunte 4 occorrenze in 2 pagine | manuale.pdf"));
    }

    void a_manual_entity_joins_the_detected_row()
    {
        open_and_analyse(true);
        // Rows are filed under the value in lower case, so entities of different types with the
        // same value share one. value() gives an empty row for an unknown key, hence the check on
        // the next line, which also guards types.front() further down.
        const EntityTreeRow detected = ui->window->entities_panel().rows().value(QStringLiteral("group::mario rossi"));
        QVERIFY2(!detected.keys.isEmpty(), "detection found no Mario Rossi");
        const qsizetype entities = ui->window->document.found_entities.size();

        add(open_dialog(), QStringLiteral("Mario Rossi"));
        const EntityTreeRow joined = ui->window->entities_panel().rows().value(QStringLiteral("group::mario rossi"));
        // The new key and its label go at the end, so the detected type stays in front and remains
        // the one shown in the cell.
        QCOMPARE(joined.keys, detected.keys + QStringList{entity_key("custom", "Mario Rossi")});
        QCOMPARE(joined.types, detected.types + QStringList{QStringLiteral("Personalizzata")});
        // The number counts the types besides the first. With one detected type the joined row
        // holds two and shows "+1", which is the size of the list before joining.
        QCOMPARE(ui->cell_text(joined.value, TIPO),
                 detected.types.front() + QStringLiteral(" +") + QString::number(detected.types.size()));
        QCOMPARE(joined.types_tooltip.split(QLatin1Char('\n')).last(), QStringLiteral("Personalizzata"));
        QCOMPARE(ui->window->document.found_entities.size(), entities + 1);
        // The statistics count what the tree shows: the new entity joined a
        // row, so the rows did not grow.
        QTreeWidget* tree = ui->window->entities_panel().tree();
        // Counted from the tree instead of written as a number, because detection may find other
        // entities in the document and their rows are part of the statistics.
        int ticked = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            ticked += tree->topLevelItem(i)->text(ANON) == QStringLiteral("☑") ? 1 : 0;
        QCOMPARE(stats(), QStringLiteral("Righe: %1 (entità: %2) | Selezionate: %3")
                              .arg(tree->topLevelItemCount())
                              .arg(entities + 1)
                              .arg(ticked));
    }

    void several_windows_at_once()
    {
        open_and_analyse();
        ManualEntityDialog* first = open_dialog();
        ManualEntityDialog* second = open_dialog();
        QVERIFY(first != second);
        QVERIFY(first->isVisible() && second->isVisible());
        QPointer<ManualEntityDialog> first_watched(first);
        QPointer<ManualEntityDialog> second_watched(second);

        // The window opened last is used first, to show that each holds its own fields and that
        // closing one leaves the other open and working.
        add(second, QStringLiteral("Giovanni"), QStringLiteral("azienda"));
        QTRY_VERIFY(!second_watched);
        QVERIFY(first->isVisible());
        add(first, QStringLiteral("Milano"), QStringLiteral("indirizzo"));
        QTRY_VERIFY(!first_watched);

        QVERIFY(entity("azienda", "Giovanni"));
        QVERIFY(entity("indirizzo", "Milano"));
        // Milano is on page 1 and Giovanni on page 3. The expected order follows the pages,
        // although Giovanni was added first.
        QCOMPARE(ui->values(), (QStringList{"Milano", "Giovanni"}));
    }

    void surplus_hits_on_a_scanned_page_get_no_rectangle()
    {
        // A page read by OCR: Tesseract's words in image pixels.
        OcrWordTable table;
        // Each word is 20 pixels wide per character with a gap of 12 after it. "Il" starts at 100
        // and is 40 wide, so "sig." starts at 152 and "Rossi" at 244.
        const char* words[] = {"Il", "sig.", "Rossi", "e", "il", "sig.", "Rossini"};
        int left = 100;
        for (const char* word : words) {
            table.append(QString::fromUtf8(word), left, 200, 20 * int(qstrlen(word)), 30, 91);
            left += 20 * int(qstrlen(word)) + 12;
        }
        DocumentState& state = ui->window->document;
        // No PDF is opened here: the state of page 0 is filled in by hand. Text and word table
        // must come from the same words, since hits are found in the text and their rectangles are
        // taken from the table.
        state.page_texts[0] = ocr::_build_page_text_from_ocr(table);
        state.page_ocr_data[0] = table;

        add(open_dialog(), QStringLiteral("Rossi"));
        const EntityData* added = entity("custom", "Rossi");
        QVERIFY(added);
        // The text holds "Rossi" twice, as a word and inside "Rossini", but only one word of the
        // table equals the value. The first hit takes that word's box and the second is kept and
        // counted without one.
        QCOMPARE(added->count(), 2);
        QVERIFY(added->occurrences[0].rect);
        // The sum is the left edge of the third word: 100 + 40 + 12 + 80 + 12 = 244, with a width
        // of 5 * 20 = 100. ocr_to_page() turns the image pixels into page coordinates.
        QCOMPARE(*added->occurrences[0].rect, ocr_to_page(100 + 40 + 12 + 80 + 12, 200, 100, 30));
        QVERIFY(!added->occurrences[1].rect);
        QCOMPARE(ui->cell_text(QStringLiteral("Rossi"), NUMERO), QStringLiteral("2"));
    }
};

int main(int argc, char** argv)
{
    // Comes before QApplication, because Qt settles things such as the platform plugin while that
    // object is being built. The test object follows it, as widgets cannot be created without an
    // application.
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestManualEntity test;
    // qExec() returns the number of failed checks, so the process ends with 0 only when the cases
    // pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_manual_entity.moc"

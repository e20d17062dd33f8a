// The options window: its boxes, the dictionary counts, its size, saving,
// cancelling and a file that cannot be written.

#include "detection/anonymization_options.h"
#include "detection/entity_patterns.h"
#include "detection/entity_types.h"
#include "detection/gui/options_dialog.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace celanto;
using celanto::test::FakePrompts;

// Drives the options window through its own widgets and checks what reaches the preferences file,
// the recorded prompts and the options object. A test that opens a window first creates an
// AnonymizationOptions on its own file name in the shared temporary folder, then a FakePrompts,
// and hands both to open(). Both are passed by reference and live on the test's stack, so the
// window has to be gone before the test returns. That is why these tests end by clicking a button
// or closing the window and then waiting for the QPointer to turn null. The file names differ from
// test to test, so one test's saved choices cannot leak into another.
class TestOptionsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The QPointer only watches the window and does not own it: nothing here deletes it, so the
    // tests rely on it destroying itself once closed. The default counts are names, surnames and
    // companies in that order, large enough to show digit grouping in the first two.
    QPointer<OptionsDialog> open(AnonymizationOptions& options, FakePrompts& prompts,
                                 int* dictionaries_opened = nullptr,
                                 const DictionaryCounts& counts = {12308, 2661, 560})
    {
        // The callback holds a copy of the pointer, so the caller's counter must outlive the
        // window. A null pointer means the test does not care how often the dictionaries are
        // opened.
        return new OptionsDialog(nullptr, options, pattern_types(), counts, prompts, [dictionaries_opened](QWidget*) {
            if (dictionaries_opened)
                ++*dictionaries_opened;
        });
    }

private slots:
    // Positions are pinned along with texts, because option_vars() is read by index: 12 to 14 are
    // the dictionaries, 15 switches the extended layer and 16 to 19 are the types that depend on
    // it.
    void boxes_in_order_with_their_labels()
    {
        // No file of this name exists, so loading yields the defaults. The check that all boxes
        // are ticked and the last check, that cancelling creates no file, both depend on that.
        AnonymizationOptions options(dir.filePath(QStringLiteral("a.json")));
        options.load_anonymization_prefs();
        FakePrompts prompts;
        int opened = 0;
        QPointer<OptionsDialog> dialog = open(options, prompts, &opened);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Opzioni di Anonimizzazione"));
        QCOMPARE(dialog->width(), 450);
        const auto& boxes = dialog->option_vars();
        QCOMPARE(int(boxes.size()), 20);
        QCOMPARE(boxes.front().first, QStringLiteral("codice_fiscale"));
        QCOMPARE(boxes.front().second->text(), QStringLiteral("  Codice Fiscale"));
        QCOMPARE(boxes[5].second->text(), QStringLiteral("  Numero Ruolo (es. RG 123/2024)"));
        // The expected text carries the count with Italian grouping: 12308 from open() appears as
        // 12.308. The two leading spaces are part of the label.
        QCOMPARE(boxes[12].second->text(), QStringLiteral("  Dizionario Nomi Italiani (12.308 nomi)"));
        QCOMPARE(boxes[13].second->text(), QStringLiteral("  Dizionario Cognomi Italiani (2.661 cognomi)"));
        QCOMPARE(boxes[14].second->text(), QStringLiteral("  Dizionario Aziende (560 voci)"));
        // The extended layer, on unless the file says otherwise, and its own
        // type.
        QCOMPARE(boxes[15].first, QStringLiteral("rilevamento_esteso"));
        QCOMPARE(boxes[15].second->text(), QStringLiteral("  Rilevamento esteso (consigliato)"));
        QCOMPARE(boxes[16].first, QStringLiteral("persona"));
        QCOMPARE(boxes[16].second->text(), QStringLiteral("  Nome e cognome"));
        QCOMPARE(boxes[17].first, QStringLiteral("azienda"));
        QCOMPARE(boxes[18].first, QStringLiteral("data_nascita"));
        QCOMPARE(boxes.back().first, QStringLiteral("indirizzo"));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("extended_note")));
        // The layer's own types count only while it is on.
        boxes[15].second->setChecked(false);
        // The first and last dependent boxes, 16 and 19, stand for the group. The switch is turned
        // back on afterwards because the loop further down expects every box to be checked.
        QVERIFY(!boxes[16].second->isEnabled() && !boxes.back().second->isEnabled());
        boxes[15].second->setChecked(true);
        QVERIFY(boxes[16].second->isEnabled() && boxes.back().second->isEnabled());
        QStringList headings;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            headings << label->text();
        QVERIFY(headings.contains(QStringLiteral("Modelli di riconoscimento:")));
        QVERIFY(!headings.contains(QStringLiteral("Pattern Regex:")));
        // The key is passed as the failure message, so a failing run names the box that was off.
        for (const auto& [key, box] : boxes)
            QVERIFY2(box->isChecked(), qPrintable(key));
        QVERIFY(dialog->grab().save(test::output_dir() + QStringLiteral("/options_dialog.png")));
        dialog->findChild<QPushButton*>(QStringLiteral("btn_manage_dictionaries"))->click();
        QCOMPARE(opened, 1);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_cancel_options"))->click();
        // Destruction may need the event loop, so the check is retried while events are processed
        // instead of being made once right after the click.
        QTRY_VERIFY(!dialog);
        QVERIFY(!QFile::exists(options.filepath()));  // cancelling writes nothing
    }

    // Every box the window shows is a row of the type table with a box, under
    // the table's label.
    void box_labels_read_the_type_table()
    {
        // Only keys and labels are compared here, so the preferences are not loaded.
        AnonymizationOptions options(dir.filePath(QStringLiteral("table.json")));
        FakePrompts prompts;
        // Three different counts reveal a label fed from the wrong dictionary, and the 1 covers
        // the singular form while 2 and 3 cover the plural.
        const DictionaryCounts counts{1, 2, 3};
        const QHash<QString, int> loaded = {
            {"nome_dizionario", 1}, {"cognome_dizionario", 2}, {"azienda_dizionario", 3}};
        QPointer<OptionsDialog> dialog = open(options, prompts, nullptr, counts);
        QStringList shown;
        for (const auto& [key, box] : dialog->option_vars()) {
            shown << key;
            const EntityTypeInfo* info = entity_type_info(key);
            // The null test comes first and ends the test on failure, so the dereferences below
            // are reached only with a valid row.
            QVERIFY2(info && info->has_option, qPrintable(key));
            QString label = option_box_label(key);
            // A type with an entry word is a dictionary, and its label has a placeholder for count
            // and word: with n = 1, nome_dizionario receives "1 nome". QString::number() adds no
            // grouping, so the counts used in this test must stay below 1000.
            if (!info->entry_one.isEmpty()) {
                const int n = loaded.value(key);
                label = label.arg(QString::number(n) + ' ' + (n == 1 ? info->entry_one : info->entry_many));
            }
            QCOMPARE(box->text(), "  " + label);
        }
        QStringList with_box;
        for (const EntityTypeInfo& info : entity_types())
            if (info.has_option)
                with_box << info.key;
        // Sorting both lists leaves display order out of the comparison, while a missing, extra or
        // repeated key still shows up.
        std::sort(shown.begin(), shown.end());
        std::sort(with_box.begin(), with_box.end());
        QCOMPARE(shown, with_box);
        dialog->close();
        QTRY_VERIFY(!dialog);
    }

    void dictionary_counts_as_loaded_data()
    {
        // The column type has to match the type streamed into each row and the one fetched later,
        // hence the explicit qsizetype around the literals.
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("companies");
        QTest::newRow("none") << qsizetype(0) << "  Dizionario Nomi Italiani (0 nomi)"
                              << "  Dizionario Aziende (0 voci)";
        QTest::newRow("one") << qsizetype(1) << "  Dizionario Nomi Italiani (1 nome)"
                             << "  Dizionario Aziende (1 voce)";
        QTest::newRow("thousands") << qsizetype(1234567) << "  Dizionario Nomi Italiani (1.234.567 nomi)"
                                   << "  Dizionario Aziende (1.234.567 voci)";
    }

    void dictionary_counts_as_loaded()
    {
        QFETCH(qsizetype, count);
        QFETCH(QString, names);
        QFETCH(QString, companies);
        // All three fields share one count, so this covers wording and grouping only. The window
        // tests use differing counts to tell which dictionary feeds which label.
        const DictionaryCounts counts{count, count, count};
        QCOMPARE(option_label(QStringLiteral("nome_dizionario"), counts), names);
        QCOMPARE(option_label(QStringLiteral("azienda_dizionario"), counts), companies);
    }

    void the_window_fits_its_content()
    {
        AnonymizationOptions options(dir.filePath(QStringLiteral("b.json")));
        options.load_anonymization_prefs();
        FakePrompts prompts;
        QPointer<OptionsDialog> dialog = open(options, prompts);
        // Sizes mean something only once the window is laid out on screen. The test never calls
        // show(), so it also requires the window to show itself.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // Every box in view without scrolling, and no empty band: the buttons
        // close the window, a margin from its bottom.
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("options_scroll"));
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        // A hidden scroll bar alone could come from a scroll bar policy, so the viewport must also
        // be at least as tall as the content asks for.
        QVERIFY(scroll->viewport()->height() >= scroll->widget()->sizeHint().height());
        const auto* save = dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"));
        // Mapping the button's lower edge into window coordinates gives the space left under it:
        // with a window 600 high and that edge at 580, the result is 20 and passes the limit of
        // 30.
        const int below_buttons = dialog->height() - save->mapTo(dialog.data(), QPoint(0, save->height())).y();
        QVERIFY2(below_buttons <= 30, qPrintable(QString::number(below_buttons)));
        const auto* last_box = dialog->option_vars().back().second;
        const int box_bottom = last_box->mapTo(dialog.data(), QPoint(0, last_box->height())).y();
        // This bounds the stretch from the bottom of the last box to the top of the save button,
        // where an empty band could otherwise open up without affecting the margin below.
        QVERIFY2(save->mapTo(dialog.data(), QPoint(0, 0)).y() - box_bottom < 150,
                 qPrintable(QString::number(box_bottom)));
        QVERIFY(dialog->grab().save(test::output_dir() + QStringLiteral("/options_dialog_fitted.png")));
        dialog->close();
        QTRY_VERIFY(!dialog);
    }

    void saving_writes_every_option()
    {
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        {
            // The inner scope closes the file, and so flushes it, before the options read it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"cap": false, "sconosciuta": true})");
        }
        AnonymizationOptions options(path);
        options.load_anonymization_prefs();
        FakePrompts prompts;
        QPointer<OptionsDialog> dialog = open(options, prompts);
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("option_cap"))->isChecked());
        dialog->findChild<QCheckBox*>(QStringLiteral("option_azienda_dizionario"))->setChecked(false);
        dialog->findChild<QCheckBox*>(QStringLiteral("option_rilevamento_esteso"))->setChecked(false);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"))->click();
        QTRY_VERIFY(!dialog);

        // The size is checked before the first call is indexed, and it also rules out a second
        // message.
        QCOMPARE(prompts.calls.size(), size_t(1));
        QCOMPARE(prompts.calls[0].title, QStringLiteral("Opzioni salvate"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.size(), 23);  // twenty options, the two of the copy and the unknown key
        QCOMPARE(saved.value(QStringLiteral("qualita_output")).toString(), QStringLiteral("standard"));
        // The fallback given to toBool() is the opposite of the expected value, here and below, so
        // a member missing from the file fails the check instead of passing by default.
        QCOMPARE(saved.value(QStringLiteral("testo_selezionabile")).toBool(true), false);
        QCOMPARE(saved.value(QStringLiteral("rilevamento_esteso")).toBool(true), false);
        QCOMPARE(saved.value(QStringLiteral("cap")).toBool(true), false);
        QCOMPARE(saved.value(QStringLiteral("azienda_dizionario")).toBool(true), false);
        QCOMPARE(saved.value(QStringLiteral("sconosciuta")).toBool(false), true);
        // The options object passed to the window is updated too, so the new choices apply without
        // a reload.
        QVERIFY(!options.is_enabled(QStringLiteral("azienda_dizionario")));
        QVERIFY(options.is_enabled(QStringLiteral("email")));
    }

    // The copy's options: an old file without them reads as standard
    // pictures; what the window saves, the next window and the options read.
    void output_options_round_trip()
    {
        const QString path = dir.filePath(QStringLiteral("output.json"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"cap": true})");
        }
        AnonymizationOptions options(path);
        options.load_anonymization_prefs();
        QVERIFY(!options.high_quality_output());
        QVERIFY(!options.keep_text_selectable());
        FakePrompts prompts;
        QPointer<OptionsDialog> dialog = open(options, prompts);
        QVERIFY(dialog->standard_quality()->isChecked());
        QVERIFY(!dialog->keep_text()->isChecked());
        dialog->high_quality()->click();
        // A click toggles the box, so it switches the option on only because the line above has
        // verified that it starts unchecked.
        dialog->keep_text()->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"))->click();
        QTRY_VERIFY(!dialog);

        // A second object on the same path has nothing but the file to go by, which proves that
        // the values went through the disk.
        AnonymizationOptions reread(path);
        reread.load_anonymization_prefs();
        QVERIFY(reread.high_quality_output());
        QVERIFY(reread.keep_text_selectable());
        QVERIFY(reread.is_enabled(QStringLiteral("cap")));
        QPointer<OptionsDialog> again = open(reread, prompts);
        QVERIFY(again->high_quality()->isChecked());
        QVERIFY(again->keep_text()->isChecked());
        again->close();
        QTRY_VERIFY(!again);
    }

    void unwritable_file_is_reported_not_confirmed()
    {
        // A folder where the file should be: it cannot be replaced.
        const QString path = dir.filePath(QStringLiteral("cartella.json"));
        // The sub-folder makes the folder non-empty, so it cannot be removed by a plain folder
        // delete to make room for the file.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/dentro")));
        AnonymizationOptions options(path);
        options.load_anonymization_prefs();
        FakePrompts prompts;
        QPointer<OptionsDialog> dialog = open(options, prompts);
        dialog->findChild<QCheckBox*>(QStringLiteral("option_email"))->setChecked(false);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"))->click();
        QTRY_VERIFY(!dialog);
        // Exactly one message, and an error, means that no confirmation was shown as well. The
        // window still closes after the failure.
        QCOMPARE(prompts.calls.size(), size_t(1));
        QCOMPARE(prompts.calls[0].kind, FakePrompts::Kind::Error);
        // Only the fixed opening is compared, since the cause that follows the line break depends
        // on the system.
        QVERIFY(prompts.calls[0].text.startsWith(QStringLiteral("Impossibile salvare le preferenze:\n")));
        QVERIFY(!options.is_enabled(QStringLiteral("email")));  // in effect for this session
    }
};

// Widgets need a full QApplication, which this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"

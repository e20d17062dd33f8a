// The options window: its boxes, saving, cancelling and a file that cannot
// be written.

#include "detection/anonymization_options.h"
#include "detection/entity_patterns.h"
#include "detection/gui/options_dialog.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace celanto;
using celanto::test::FakePrompts;

class TestOptionsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QPointer<OptionsDialog> open(AnonymizationOptions& options, FakePrompts& prompts,
                                 int* dictionaries_opened = nullptr)
    {
        return new OptionsDialog(nullptr, options, pattern_types(), 560, prompts, [dictionaries_opened](QWidget*) {
            if (dictionaries_opened)
                ++*dictionaries_opened;
        });
    }

private slots:
    void boxes_in_order_with_their_labels()
    {
        AnonymizationOptions options(dir.filePath(QStringLiteral("a.json")));
        options.load_anonymization_prefs();
        FakePrompts prompts;
        int opened = 0;
        QPointer<OptionsDialog> dialog = open(options, prompts, &opened);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Opzioni di Anonimizzazione"));
        QCOMPARE(dialog->size(), QSize(450, 700));
        const auto& boxes = dialog->option_vars();
        QCOMPARE(int(boxes.size()), 15);
        QCOMPARE(boxes.front().first, QStringLiteral("codice_fiscale"));
        QCOMPARE(boxes.front().second->text(), QStringLiteral("  Codice Fiscale"));
        QCOMPARE(boxes[5].second->text(), QStringLiteral("  Numero Ruolo (es. RG 123/2024)"));
        QCOMPARE(boxes.back().second->text(), QStringLiteral("  Dizionario Aziende (560 voci)"));
        for (const auto& [key, box] : boxes)
            QVERIFY2(box->isChecked(), qPrintable(key));
        QVERIFY(dialog->grab().save(test::output_dir() + QStringLiteral("/options_dialog.png")));
        dialog->findChild<QPushButton*>(QStringLiteral("btn_manage_dictionaries"))->click();
        QCOMPARE(opened, 1);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_cancel_options"))->click();
        QTRY_VERIFY(!dialog);
        QVERIFY(!QFile::exists(options.filepath()));  // cancelling writes nothing
    }

    void saving_writes_every_option()
    {
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        {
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
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"))->click();
        QTRY_VERIFY(!dialog);

        QCOMPARE(prompts.calls.size(), size_t(1));
        QCOMPARE(prompts.calls[0].title, QStringLiteral("Opzioni salvate"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.size(), 16);  // fifteen options and the unknown key
        QCOMPARE(saved.value(QStringLiteral("cap")).toBool(true), false);
        QCOMPARE(saved.value(QStringLiteral("azienda_dizionario")).toBool(true), false);
        QCOMPARE(saved.value(QStringLiteral("sconosciuta")).toBool(false), true);
        QVERIFY(!options.is_enabled(QStringLiteral("azienda_dizionario")));
        QVERIFY(options.is_enabled(QStringLiteral("email")));
    }

    void unwritable_file_is_reported_not_confirmed()
    {
        // A folder where the file should be: it cannot be replaced.
        const QString path = dir.filePath(QStringLiteral("cartella.json"));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/dentro")));
        AnonymizationOptions options(path);
        options.load_anonymization_prefs();
        FakePrompts prompts;
        QPointer<OptionsDialog> dialog = open(options, prompts);
        dialog->findChild<QCheckBox*>(QStringLiteral("option_email"))->setChecked(false);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"))->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(prompts.calls.size(), size_t(1));
        QCOMPARE(prompts.calls[0].kind, FakePrompts::Kind::Error);
        QVERIFY(prompts.calls[0].text.startsWith(QStringLiteral("Impossibile salvare le preferenze:\n")));
        QVERIFY(!options.is_enabled(QStringLiteral("email")));  // in effect for this session
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"

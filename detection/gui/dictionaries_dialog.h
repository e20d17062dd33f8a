#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QCloseEvent;
class QTabWidget;

namespace celanto {

class NamesDictionaryManager;

// The dictionaries window: one tab each for first names, surnames and
// companies, with the file path, the entry count, "Apri file …" and
// "Ricarica …", and the entries in a read-only text area. It takes the input
// grab (application modal) while it is open; when it closes, a parent that
// held the grab before is raised and given the focus again, so that a modal
// options window is modal once more. Deletes itself when closed.
class DictionariesDialog : public QDialog {
    Q_OBJECT
public:
    DictionariesDialog(QWidget* parent, const NamesDictionaryManager& dictionaries);

    // Shows the window, raises it, gives it the focus and takes the grab.
    void open_window();
    // The closing steps: release the grab, destroy the window, hand the grab
    // back to the parent when the parent held it.
    void close_dialog();

    bool parent_held_grab() const { return parent_held_grab_; }
    QTabWidget* tabs() const { return tabs_; }

    // "anna maria" → "Anna maria".
    static QString display_person_entry(const QString& entry);
    // Every run of letters capitalised: "autostrade per l'italia" →
    // "Autostrade Per L'Italia", "a2a" → "A2A".
    static QString display_company_entry(const QString& entry);

signals:
    void open_file_requested(const QString& filepath);
    void reload_requested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QPointer<QWidget> parent_;
    bool parent_held_grab_ = false;
    bool closing_ = false;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace celanto

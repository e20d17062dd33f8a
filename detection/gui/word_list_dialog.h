#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;

namespace celanto {

// A snapshot of a word list: an information text, a row of command buttons,
// every entry one per line in a read-only text area, and "Chiudi". Not modal
// and not refreshed later; it deletes itself when closed.
class WordListDialog : public QDialog {
    Q_OBJECT
public:
    // entries are shown in the order given.
    WordListDialog(QWidget* parent, const QString& object_name, const QString& title, const QString& info,
                   const QStringList& entries);

    // Appends a command button to the row; the caller connects it.
    QPushButton* add_button(const QString& object_name, const QString& text);
    QPlainTextEdit* entries_view() const { return entries_; }

private:
    QHBoxLayout* buttons_ = nullptr;
    QPlainTextEdit* entries_ = nullptr;
};

}  // namespace celanto

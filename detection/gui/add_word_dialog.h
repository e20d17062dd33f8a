#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace celanto {

// The small window that asks for one word to add to a word list: a prompt,
// an entry field with the focus, "Aggiungi" (also the Return key in the
// field) and "Annulla". Not modal; it deletes itself when closed. The owner
// adds the word and closes the window.
class AddWordDialog : public QDialog {
    Q_OBJECT
public:
    AddWordDialog(QWidget* parent, const QString& title, const QString& prompt);

    QLineEdit* entry() const { return entry_; }

signals:
    // The field's text without white space at its ends; never sent for a
    // field that holds only blanks.
    void word_submitted(const QString& word);

private:
    void submit();

    QLineEdit* entry_ = nullptr;
};

}  // namespace celanto

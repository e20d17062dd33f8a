#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace celanto {

// "Aggiungi Entità Manuale": the value to anonymise, its type (an editable
// drop-down of the types' labels, starting at "Personalizzata"), "Aggiungi"
// and "Annulla". Not modal, and several may be open at once; the window
// deletes itself when closed. The owner performs the addition on
// add_requested and closes the window when it succeeds.
class ManualEntityDialog : public QDialog {
    Q_OBJECT
public:
    explicit ManualEntityDialog(QWidget* parent);

    QLineEdit* value_entry() const { return value_entry_; }
    QComboBox* type_field() const { return type_field_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

    QString value() const;
    // The type key of the label shown (a key typed as such is taken too);
    // any other text is the type as typed.
    QString type() const;

signals:
    void add_requested();

private:
    QLineEdit* value_entry_ = nullptr;
    QComboBox* type_field_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace celanto

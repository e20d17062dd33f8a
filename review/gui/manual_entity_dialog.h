#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace celanto {

// "Aggiungi Entità Manuale": the value to anonymise, its type (an editable
// drop-down starting at "custom") and "Aggiungi". Not modal, and several may
// be open at once; the window deletes itself when closed. The owner performs
// the addition on add_requested and closes the window when it succeeds.
class ManualEntityDialog : public QDialog {
    Q_OBJECT
public:
    explicit ManualEntityDialog(QWidget* parent);

    QLineEdit* value_entry() const { return value_entry_; }
    QComboBox* type_field() const { return type_field_; }
    QPushButton* add_button() const { return add_button_; }

    QString value() const;
    QString type() const;

signals:
    void add_requested();

private:
    QLineEdit* value_entry_ = nullptr;
    QComboBox* type_field_ = nullptr;
    QPushButton* add_button_ = nullptr;
};

}  // namespace celanto

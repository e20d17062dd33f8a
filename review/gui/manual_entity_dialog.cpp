/*
 * Builds a small form that collects a value and a type for an entity to be added by hand, and
 * leaves the adding to whoever listens. The constructor lays out the widgets and fills the
 * drop-down with pairs of label and key, which type() later searches to turn the shown text back
 * into a key. A click on the add button only emits add_requested; the listener then reads value()
 * and type() while the window still exists.
 */
#include "review/gui/manual_entity_dialog.h"

#include "review/entity_tree_rows.h"
#include "review/manual_entity.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace celanto {

ManualEntityDialog::ManualEntityDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("manual_entity_dialog"));
    // Closing destroys the object, so it must be created with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aggiungi Entità Manuale"));
    resize(400, 200);

    // 10 px around every cell.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);

    auto* value_label = new QLabel(QStringLiteral("Valore da anonimizzare:"), this);
    value_label->setObjectName(QStringLiteral("lbl_manual_value"));
    grid->addWidget(value_label, 0, 0);
    value_entry_ = new QLineEdit(this);
    value_entry_->setObjectName(QStringLiteral("manual_value_entry"));
    // Forty characters wide where the 400 px window leaves room for it.
    value_entry_->setMinimumWidth(value_entry_->fontMetrics().averageCharWidth() * 20);
    grid->setColumnStretch(1, 1);
    grid->addWidget(value_entry_, 0, 1);

    auto* type_label = new QLabel(QStringLiteral("Tipo entità:"), this);
    type_label->setObjectName(QStringLiteral("lbl_manual_type"));
    grid->addWidget(type_label, 1, 0);
    type_field_ = new QComboBox(this);
    type_field_->setObjectName(QStringLiteral("manual_type_field"));
    type_field_->setEditable(true);
    // Typed text never becomes a list item, so every item keeps the key that type() reads from its
    // data.
    type_field_->setInsertPolicy(QComboBox::NoInsert);
    // Labels for the user, keys for the entities.
    for (const QString& type : MANUAL_ENTITY_TYPES)
        type_field_->addItem(_get_friendly_type_name(type), type);
    type_field_->setCurrentIndex(0);
    grid->addWidget(type_field_, 1, 1);

    add_button_ = new QPushButton(QStringLiteral("Aggiungi"), this);
    add_button_->setObjectName(QStringLiteral("btn_manual_add"));
    // No key is bound to either: Return in the field must not add.
    add_button_->setAutoDefault(false);
    cancel_button_ = new QPushButton(QStringLiteral("Annulla"), this);
    cancel_button_->setObjectName(QStringLiteral("btn_cancel_manual"));
    cancel_button_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add_button_);
    buttons->addWidget(cancel_button_);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The button's own height plus 10 px above and below: a 24 px hint gives a 44 px row.
    grid->setRowMinimumHeight(2, add_button_->sizeHint().height() + 2 * 10);
    // The click is passed on as it is: nothing is checked here and the window stays open, so the
    // entry can be corrected and sent again.
    connect(add_button_, &QPushButton::clicked, this, &ManualEntityDialog::add_requested);
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
}

QString ManualEntityDialog::value() const
{
    // Returned as typed: it may be empty or carry spaces at its ends.
    return value_entry_->text();
}

QString ManualEntityDialog::type() const
{
    // The field is editable: its text, not the current index, is what the
    // user chose.
    const QString text = type_field_->currentText();
    for (int i = 0; i < type_field_->count(); ++i) {
        const QString key = type_field_->itemData(i).toString();
        // The match is exact, so a different case or an extra space falls through to the return
        // below.
        if (text == type_field_->itemText(i) || text == key)
            return key;
    }
    return text;
}

}  // namespace celanto

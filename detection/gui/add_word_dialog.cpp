/*
 * Builds a one-field entry window and passes what is typed to its owner through a signal. The
 * button and the Return key both lead to submit(), which trims the text and emits it only if
 * something is left. Neither route closes the window, so the owner decides when it goes.
 */
#include "detection/gui/add_word_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace celanto {

AddWordDialog::AddWordDialog(QWidget* parent, const QString& title, const QString& prompt) : QDialog(parent)
{
    setObjectName(QStringLiteral("add_word_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(400, 150);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("add_word_prompt"));
    layout->addWidget(label);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("add_word_entry"));
    // Wide enough for about forty average characters in whatever font the field has, so the width
    // follows the user's font size.
    entry_->setMinimumWidth(entry_->fontMetrics().averageCharWidth() * 40);
    layout->addWidget(entry_);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Aggiungi"), this);
    add->setObjectName(QStringLiteral("btn_add_word"));
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel_add_word"));
    // Return is handled by the field alone; a default button would act twice.
    add->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &AddWordDialog::submit);
    connect(entry_, &QLineEdit::returnPressed, this, &AddWordDialog::submit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    entry_->setFocus();
}

// An empty or blank field does nothing at all: no signal, and the window stays open. "  Anna " is
// sent as "Anna".
void AddWordDialog::submit()
{
    const QString word = entry_->text().trimmed();
    if (!word.isEmpty())
        emit word_submitted(word);
}

}  // namespace celanto

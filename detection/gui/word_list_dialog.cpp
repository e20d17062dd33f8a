/*
 * Builds a read-only list window in one pass, from top to bottom: the information label, a row for
 * command buttons that starts out empty, the text area and the closing button; add_button fills
 * the row afterwards, so a caller can extend the window before showing it.
 */
#include "detection/gui/word_list_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace celanto {

WordListDialog::WordListDialog(QWidget* parent, const QString& object_name, const QString& title, const QString& info,
                               const QStringList& entries)
    : QDialog(parent)
{
    setObjectName(object_name);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(600, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* info_label = new QLabel(info, this);
    info_label->setObjectName(object_name + QStringLiteral("_info"));
    info_label->setFont(QFont(QStringLiteral("Arial"), 10));
    info_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(info_label);

    buttons_ = new QHBoxLayout;
    // The stretch stays the row's last item and pushes the buttons to the left; add_button relies
    // on it being there.
    buttons_->addStretch(1);
    layout->addLayout(buttons_);

    entries_ = new QPlainTextEdit(this);
    entries_->setObjectName(object_name + QStringLiteral("_entries"));
    entries_->setReadOnly(true);
    entries_->setWordWrapMode(QTextOption::WordWrap);
    entries_->setPlainText(entries.join(QLatin1Char('\n')));
    // The text area alone has a stretch factor, so it takes the extra height when the window
    // grows.
    layout->addWidget(entries_, 1);

    auto* close = new QPushButton(QStringLiteral("Chiudi"), this);
    close->setObjectName(object_name + QStringLiteral("_close"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

QPushButton* WordListDialog::add_button(const QString& object_name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(object_name);
    button->setAutoDefault(false);
    // Before the closing stretch.
    buttons_->insertWidget(buttons_->count() - 1, button);
    return button;
}

}  // namespace celanto

/*
 * Puts Qt's modal message boxes and file dialogs behind the Prompts interface. Each call blocks
 * until the user answers and keeps nothing for the next one. Most forward to a static Qt function;
 * choose and save_file build their own dialog because they need control over the buttons or the
 * suffix.
 */
#include "widgets/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace celanto {

void QtPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void QtPrompts::error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

bool QtPrompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    // Yes is the default button, so Enter confirms.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

int QtPrompts::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    std::vector<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // A single answer is both first and last, and so becomes the default and the escape button
        // alike.
        const bool way_out = i == answers.size() - 1;
        buttons.push_back(box.addButton(answers.at(i), way_out ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    // front() and back() are undefined on an empty vector.
    if (!buttons.empty()) {
        box.setEscapeButton(buttons.back());
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    }
    box.exec();
    // The index follows the order of answers, even where the platform arranges buttons by role. If
    // no listed button was clicked, the last index is returned: 2 for three answers, -1 for an
    // empty list.
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? int(answers.size()) - 1 : int(chosen - buttons.begin());
}

QString QtPrompts::open_file(QWidget* parent, const QString& title, const QString& filter, const QString& start_folder)
{
    // Qt takes the folder before the filter, the reverse of this method; both are strings, so the
    // compiler wouldn't notice a swap.
    return QFileDialog::getOpenFileName(parent, title, start_folder, filter);
}

QString QtPrompts::save_file(QWidget* parent, const QString& title, const QString& suggested_path,
                             const QString& filter, const QString& default_suffix)
{
    // The static getSaveFileName() cannot add a default suffix, hence the
    // dialog object.
    QFileDialog dialog(parent, title, suggested_path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts names that don't exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    // The second test protects constFirst(), which needs a non-empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace celanto

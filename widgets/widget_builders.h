#pragma once

// Small builders for the widgets every part of the window makes: named
// labels and buttons, headings, the search row, separators and fonts. Every
// widget gets an object name, so that tests and styles can find it.

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace celanto {

QFont arial(int point_size, bool bold = false);

// Width of a control that is a number of average characters wide, plus the
// room its frame needs.
int width_in_chars(const QWidget* widget, int chars, int frame = 14);

QFrame* vertical_separator(QWidget* parent, const QString& name);
QPushButton* push_button(QWidget* parent, const QString& name, const QString& text);
QLabel* label(QWidget* parent, const QString& name, const QString& text);
// A label in bold 10 pt Arial, as the tabs head their lists.
QLabel* heading(QWidget* parent, const QString& name, const QString& text);

// "Ricerca:", a field that fills the row, and "Cancella", added to layout.
struct SearchRow {
    QLineEdit* field = nullptr;
    QPushButton* clear = nullptr;
};
SearchRow add_search_row(QVBoxLayout* layout, QWidget* parent, const QString& field_name, const QString& clear_name);

}  // namespace celanto

/*
 * Creates widgets that already have their parent and object name. The parent owns them, so the
 * returned pointers must not be deleted separately while it lives. Placing them in a layout is
 * left to the caller, except in add_search_row, which assembles a whole row from the other
 * builders and appends it.
 */
#include "widgets/widget_builders.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace celanto {

QFont arial(int point_size, bool bold)
{
    QFont font(QStringLiteral("Arial"), point_size);
    font.setBold(bold);
    return font;
}

int width_in_chars(const QWidget* widget, int chars, int frame)
{
    // Measures the digit 0 in the widget's current font, so set the font before calling. If a 0 is
    // 7 px wide, 10 characters with a frame of 14 give 84.
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + frame;
}

QFrame* vertical_separator(QWidget* parent, const QString& name)
{
    // One pixel in the theme's mid shade: a sunken frame line draws a white
    // highlight beside it, which stands out on a dark window.
    auto* separator = new QFrame(parent);
    separator->setObjectName(name);
    separator->setFrameShape(QFrame::NoFrame);
    separator->setFixedWidth(1);
    // With no frame shape, the filled background is all that is visible. Using a palette role
    // instead of a fixed colour lets the line follow the theme.
    separator->setAutoFillBackground(true);
    separator->setBackgroundRole(QPalette::Mid);
    return separator;
}

QPushButton* push_button(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

QLabel* heading(QWidget* parent, const QString& name, const QString& text)
{
    QLabel* result = label(parent, name, text);
    result->setFont(arial(10, true));
    return result;
}

SearchRow add_search_row(QVBoxLayout* layout, QWidget* parent, const QString& field_name, const QString& clear_name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    // The caption's name derives from the field's: "search" gives "lbl_search".
    row->addWidget(label(parent, QStringLiteral("lbl_") + field_name, QStringLiteral("Ricerca:")));
    SearchRow search;
    search.field = new QLineEdit(parent);
    search.field->setObjectName(field_name);
    // Stretch 1 gives the field the spare width; the caption and button have none.
    row->addWidget(search.field, 1);
    search.clear = push_button(parent, clear_name, QStringLiteral("Cancella"));
    row->addWidget(search.clear);
    // The row was created without a parent; layout takes ownership here. No signals are connected,
    // so the button does nothing until the caller connects it.
    layout->addLayout(row);
    return search;
}

}  // namespace celanto

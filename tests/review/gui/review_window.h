#pragma once

// The main window offscreen for the review tests: word lists in a temporary
// folder, scripted prompts and desktop, the entities tree wide enough to
// show every column, and helpers that click cells, headings and buttons
// where a user would.

#include "app/gui/reraduverozid.h"
#include "tests/support/gui/fake_prompts.h"

#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QTreeWidgetItem;

namespace celanto::test {

EntityOccurrence occurrence_at(int page, double x0, double y0, double x1, double y1);
EntityOccurrence occurrence_without_rect(int page, int start, int end);

class ReviewWindow {
public:
    // resource_dir: the shipped files the window reads; the program's own by
    // default.
    explicit ReviewWindow(const QString& resource_dir = QString());
    ~ReviewWindow();

    QTemporaryDir dir;
    FakePrompts prompts;
    FakeDesktop desktop;
    std::unique_ptr<RERAduverozid> window;

    QString whitelist_path() const;
    QString blacklist_path() const;

    // Adds an entity as detection would, flagged unless told otherwise.
    void add_entity(const QString& type, const QString& value, std::vector<EntityOccurrence> occurrences,
                    bool flagged = true);
    // Rebuilds the tree and the statistics, as detection does afterwards.
    void refresh();

    // The row whose "Valore" cell reads value, or nullptr.
    QTreeWidgetItem* row(const QString& value) const;
    // Values of the rows, top to bottom.
    QStringList values() const;
    // The text of the row's cell in a logical column.
    QString cell_text(const QString& value, int column) const;
    // Centre of a cell, in the tree viewport's coordinates.
    QPoint cell(const QString& value, int column) const;

    void click_cell(const QString& value, int column);
    void double_click_cell(const QString& value, int column);
    void click_heading(int column);
    void click_button(const QString& name);
    QString heading(int column) const;
};

}  // namespace celanto::test

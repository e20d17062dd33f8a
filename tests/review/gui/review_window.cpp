/*
 * Runs a real main window on a temporary data folder and drives it with synthetic mouse events
 * sent to its widgets. Entities go straight into the window's document maps, and refresh must
 * follow before the tree and statistics reflect them. Lookups find a row by the text of its value
 * cell, and the click helpers turn that row and a logical column into a viewport point at the
 * moment of the call, so they still hit the right cell after a sort or a rebuild.
 */
#include "tests/review/gui/review_window.h"
#include "review/gui/entities_tree_panel.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace celanto::test {

EntityOccurrence occurrence_at(int page, double x0, double y0, double x1, double y1)
{
    // Both offsets are 0, so two of these differ only by page and rectangle.
    return {page, 0, 0, PageRect{x0, y0, x1, y1}};
}

EntityOccurrence occurrence_without_rect(int page, int start, int end)
{
    return {page, start, end, std::nullopt};
}

ReviewWindow::ReviewWindow(const QString& resource_dir)
{
    // Small lists of the test's own in the window's data folder; a missing
    // whitelist would be replaced by the 1,524 default words.
    for (const auto& [path, text] :
         {std::pair(whitelist_path(), QByteArray("Tribunale\n")), std::pair(blacklist_path(), QByteArray())}) {
        // The file closes at the end of each pass, so both lists are on disk before the window is
        // built.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the test word lists");
    }
    Environment environment = Environment::from_process(dir.path());
    if (!resource_dir.isEmpty())
        environment.resource_dir = resource_dir;
    window = std::make_unique<RERAduverozid>(prompts, desktop, environment);
    window->resize(1500, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("main window not exposed");
    // Room for all eight columns of the tree.
    window->findChild<QSplitter*>("paned")->setSizes({700, 800});
    window->findChild<QTabWidget*>("notebook")->setCurrentIndex(0);
}

// window is the last member declared, so it is destroyed first, while the fakes and the temporary
// folder still exist.
ReviewWindow::~ReviewWindow() = default;

QString ReviewWindow::whitelist_path() const
{
    return dir.filePath(QStringLiteral("whitelist.dat"));
}

QString ReviewWindow::blacklist_path() const
{
    return dir.filePath(QStringLiteral("blacklist.dat"));
}

void ReviewWindow::add_entity(const QString& type, const QString& value, std::vector<EntityOccurrence> occurrences,
                              bool flagged)
{
    const QString key = entity_key(type, value);
    // A second call with the same type and value replaces the occurrences; it does not append to
    // them.
    window->document.found_entities.insert_or_assign(key, EntityData{type, value, std::move(occurrences)});
    window->document.anonymization_flags.insert_or_assign(key, flagged);
}

void ReviewWindow::refresh()
{
    window->update_entities_tree();
    window->update_stats();
}

QTreeWidgetItem* ReviewWindow::row(const QString& value) const
{
    QTreeWidget* tree = window->entities_panel().tree();
    // The match is exact and the topmost row wins: "ROSSI" does not find a row that shows "Rossi".
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(2) == value)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

QStringList ReviewWindow::values() const
{
    QStringList result;
    QTreeWidget* tree = window->entities_panel().tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        result << tree->topLevelItem(i)->text(2);
    return result;
}

QString ReviewWindow::cell_text(const QString& value, int column) const
{
    const QTreeWidgetItem* item = row(value);
    // The marker text makes a comparison fail with a readable reason instead of dereferencing
    // null.
    return item ? item->text(column) : QStringLiteral("<no row>");
}

QPoint ReviewWindow::cell(const QString& value, int column) const
{
    QTreeWidget* tree = window->entities_panel().tree();
    QTreeWidgetItem* item = row(value);
    if (!item)
        qFatal("no row for the value");
    const QRect rect = tree->visualItemRect(item);
    const QHeaderView* header = tree->header();
    // A section starting at 200 and 80 wide gives x = 240; the position already includes
    // horizontal scrolling.
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, rect.center().y()};
}

void ReviewWindow::click_cell(const QString& value, int column)
{
    QTest::mouseClick(window->entities_panel().tree()->viewport(), Qt::LeftButton, {}, cell(value, column));
}

void ReviewWindow::double_click_cell(const QString& value, int column)
{
    // What a double click delivers: a click, then the double-click press and
    // its release. QTest::mouseDClick sends only the middle one.
    QWidget* viewport = window->entities_panel().tree()->viewport();
    // Taken once, so the three events land on one spot even if the first click rebuilds the rows.
    const QPoint pos = cell(value, column);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
}

void ReviewWindow::click_heading(int column)
{
    QHeaderView* header = window->entities_panel().tree()->header();
    // Header coordinates, not those of the tree's viewport: the event goes to the header's own
    // viewport.
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

void ReviewWindow::click_button(const QString& name)
{
    auto* button = window->findChild<QPushButton*>(name);
    if (!button)
        qFatal("no button %s", qPrintable(name));
    // Without a position, QTest clicks the centre of the button.
    QTest::mouseClick(button, Qt::LeftButton);
}

QString ReviewWindow::heading(int column) const
{
    return window->entities_panel().tree()->headerItem()->text(column);
}

}  // namespace celanto::test

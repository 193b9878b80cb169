/*
 * Sets the grid's column widths from measured text and keeps the widths the user drags. opened()
 * and refit() run fitColumns, which measures each caption and the first screen's cells through
 * fittedWidth, held under the limit from cap(). Header resizes arrive at resized(), which records
 * them per table and caption unless fitting_ shows the program made them. Columns in setByUser_
 * are skipped by fitting until the next opened().
 */
#include "ColumnWidths.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <algorithm>

namespace {

// cap() bounds a column to a third of the grid, but never below 15 or above 40 average characters.
constexpr int kCapCharacters = 40;
constexpr int kLeastCapCharacters = 15;
// The first screen is never taken as more than 100 rows, however tall the window.
constexpr int kMostScreenRows = 100;
// Room beside a caption's text for the sort mark and the margins.
constexpr int kCaptionRoom = 24;

} // namespace

ColumnWidths::ColumnWidths(QTableView& view) : QObject(&view), view_(view)
{
    QHeaderView* header = view_.horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { resized(column, newSize); });
    // In place of the view's own fit, which measures up to a thousand rows
    // when it is not shown.
    disconnect(header, &QHeaderView::sectionHandleDoubleClicked, &view_, nullptr);
    // A width set there reaches resized() through sectionResized, so it counts as the user's and
    // is kept.
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, &ColumnWidths::fitColumn);
}

void ColumnWidths::opened(const QString& table)
{
    table_ = table;
    // Cleared so that each column of the new table is fitted until kept widths are put back below.
    setByUser_.clear();
    measuredRows_ = 0;
    QAbstractItemModel* model = view_.model();
    if (!model)
        return;
    fitColumns(false);
    // Widths are found by caption, not position, so two columns with the same caption share one
    // kept width.
    const QHash<QString, int> kept = kept_.value(table_);
    for (int c = 0; c < model->columnCount(); ++c) {
        const auto width = kept.constFind(model->headerData(c, Qt::Horizontal).toString());
        if (width == kept.constEnd())
            continue;
        setWidth(c, *width);
        setByUser_.insert(c);
    }
}

void ColumnWidths::refit()
{
    if (view_.model())
        fitColumns(true);
}

void ColumnWidths::fitColumns(bool growOnly)
{
    const int rows = std::min(screenRows(), view_.model()->rowCount());
    const int most = cap();
    for (int c = 0; c < view_.model()->columnCount(); ++c) {
        if (setByUser_.contains(c))
            continue;
        const int fitted = fittedWidth(c, rows, most);
        setWidth(c, growOnly ? std::max(view_.columnWidth(c), fitted) : fitted);
    }
    // rowsArrived() compares against this to know whether the first screen was measured whole.
    measuredRows_ = rows;
}

void ColumnWidths::rowsArrived()
{
    // Example: screenRows() 31, first fit saw 10 rows; with 25 rows now a refit runs, and once 31
    // are measured none does.
    if (view_.model() && measuredRows_ < screenRows() && view_.model()->rowCount() > measuredRows_)
        refit();
}

void ColumnWidths::fitRowNumbers(qint64 largest)
{
    QHeaderView* numbers = view_.verticalHeader();
    // At least 1 so an empty table still gets room for a digit; the locale's group separators are
    // measured too.
    const int text = numbers->fontMetrics().horizontalAdvance(QLocale().toString(std::max<qint64>(largest, 1)));
    numbers->setMinimumWidth(text + 2 * numbers->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, numbers) + 8);
}

int ColumnWidths::screenRows() const
{
    // Before the window is laid out the view's own height says little.
    const int height = std::max(view_.viewport()->height(), view_.window()->height());
    const int line = std::max(1, view_.verticalHeader()->defaultSectionSize());
    return std::clamp(height / line + 1, 1, kMostScreenRows);
}

int ColumnWidths::cap() const
{
    const int character = view_.fontMetrics().averageCharWidth();
    const int grid = std::max(view_.viewport()->width(), view_.width());
    // Example: average character 7, grid 900: min(280, max(300, 105)) = 280; grid 450: min(280,
    // max(150, 105)) = 150.
    return std::min(kCapCharacters * character, std::max(grid / 3, kLeastCapCharacters * character));
}

int ColumnWidths::fittedWidth(int column, int rows, int most) const
{
    QAbstractItemModel* model = view_.model();
    const QString caption = model->headerData(column, Qt::Horizontal).toString();
    int width = view_.horizontalHeader()->fontMetrics().horizontalAdvance(caption) + kCaptionRoom;
    for (int r = 0; r < rows; ++r)
        width = std::max(width, view_.sizeHintForIndex(model->index(r, column)).width() + 1);
    // The width stays at least 1 even when the cap comes out zero.
    return std::min(width, std::max(most, 1));
}

void ColumnWidths::fitColumn(int column)
{
    QAbstractItemModel* model = view_.model();
    if (!model)
        return;
    // The rows on the screen, as wide as the grid allows.
    const int top = std::max(0, view_.rowAt(0));
    const int bottom = view_.rowAt(view_.viewport()->height() - 1);
    // bottom is negative when the rows end above the viewport's bottom; the last row then comes
    // from the row count or a screen's worth.
    const int last = bottom < 0 ? std::min(model->rowCount(), top + screenRows()) - 1 : bottom;
    int width = view_.horizontalHeader()->fontMetrics().horizontalAdvance(
                    model->headerData(column, Qt::Horizontal).toString())
        + kCaptionRoom;
    for (int r = top; r <= last; ++r)
        width = std::max(width, view_.sizeHintForIndex(model->index(r, column)).width() + 1);
    // Bounded by the viewport's width, not cap(), so a double click can go wider than the opening
    // fit.
    view_.setColumnWidth(column, std::min(width, std::max(view_.viewport()->width(), 1)));
}

void ColumnWidths::setWidth(int column, int width)
{
    // Set around the change so that resized() does not take the program's own width as the user's.
    fitting_ = true;
    view_.setColumnWidth(column, width);
    fitting_ = false;
}

void ColumnWidths::resized(int column, int newSize)
{
    // table_ is empty until the first opened(), so nothing is kept before a table is shown.
    if (fitting_ || !view_.model() || table_.isEmpty())
        return;
    setByUser_.insert(column);
    kept_[table_][view_.model()->headerData(column, Qt::Horizontal).toString()] = newSize;
}

#pragma once
// How wide the grid's columns are. A table opens with each column as wide
// as its caption and the widest value of the first screen (a reference's
// label included), at most about 40 characters or a third of the grid, so
// that one long text does not push the others away; only the first screen
// is measured, whatever the table's size. The row numbers' column holds the
// largest number the table can show. A double click on a caption's edge
// fits that column to the rows on the screen. A width the user sets is
// kept for that table and column while the program runs.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QTableView;

class ColumnWidths : public QObject {
public:
    explicit ColumnWidths(QTableView& view);

    // The view shows the table's rows afresh: its columns are fitted, and
    // the widths the user gave this table's columns before are put back.
    void opened(const QString& table);
    // More of the first screen is here (rows, labels of references): the
    // columns the user has not sized widen to what it now shows.
    void refit();
    // Rows arrived: while the first screen is not whole, as refit().
    void rowsArrived();
    // The largest row number the table can show now.
    void fitRowNumbers(qint64 largest);

private:
    int screenRows() const;
    // Fits the columns the user has not sized to the rows on the first
    // screen; growOnly never narrows one.
    void fitColumns(bool growOnly);
    int fittedWidth(int column, int rows, int cap) const;
    int cap() const;
    void fitColumn(int column);
    void resized(int column, int newSize);
    void setWidth(int column, int width);

    QTableView& view_;
    QString table_;
    QHash<QString, QHash<QString, int>> kept_; // table -> column caption -> width
    QSet<int> setByUser_;
    int measuredRows_ = 0;
    bool fitting_ = false;
};

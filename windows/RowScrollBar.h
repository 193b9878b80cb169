#pragma once
// The grid's scroll bar while its lines show a part of a big table: it
// spans every row of the order, and dragging it anywhere moves the lines
// over that part. The view's own bar, hidden then, still scrolls the lines
// (wheel, keys); as it nears either end of them they move on with it, so
// the user never meets an end that is not the table's.

#include <QScrollBar>
#include <functional>

class GridModel;
class QTableView;

class RowScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // moveLines puts the lines over the rows from a first one on; false
    // when they must stay (the row being edited could not be written).
    RowScrollBar(QTableView& view, std::function<bool(qint64 firstRow)> moveLines, QWidget* parent);

    void bind(GridModel* model);
    // Shows a row of the order at the top of the view.
    void showRowAtTop(qint64 row);
    // Whether the lines show a part of the table (this bar stands in).
    bool isSpanningRows() const { return spanning_; }

private:
    void followModel();
    void followView();
    void userMoved(int value);
    int linesOnScreen() const;
    int topLine() const;
    bool nearEdge(int top) const;

    QTableView& view_;
    std::function<bool(qint64)> moveLines_;
    GridModel* model_ = nullptr;
    qint64 scale_ = 1; // rows a step of the bar stands for: its range is an int
    bool spanning_ = false;
    bool syncing_ = false;
    bool moveQueued_ = false;
    // The lines would not move (the row being edited was refused): the rest
    // of this drag leaves them, rather than ask again at every step.
    bool refusedThisDrag_ = false;
};

#pragma once
// The grid's filter row: one box per column in a row of its own above the
// table, shown on demand. It lives beside the table rather than in its
// caption row, where a screen reader would never find the boxes, and follows
// the columns as they move, resize and scroll sideways. The boxes sit just
// before the table in the tab order, in the order the columns are shown.
// What is typed is handed on after a short pause, so a filter does not run
// per key.

#include <QTimer>
#include <QWidget>
#include <vector>

class QLineEdit;
class QTableView;

class FilterRow : public QWidget {
    Q_OBJECT
public:
    // A row for the columns of view, hidden until asked for.
    explicit FilterRow(QTableView& view, QWidget* parent = nullptr);

    bool isFilterShown() const { return shown_; }
    // Shows the boxes (one per column, named for screen readers "Filter "
    // and the caption) and gives the first, or the given column's, the keyboard.
    void showFilters(int column = 0);
    // Hides the boxes and empties them. A filter in force, or typed and
    // waiting for the pause to end, is lifted at once.
    void hideFilters();
    std::vector<QString> texts() const;
    void setTexts(const std::vector<QString>& texts);
    QLineEdit* box(int column) const;

signals:
    void filterChanged(const std::vector<QString>& texts);
    void hideRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* makeBox(int column, const QString& text);
    void rebuildBoxes();
    void placeBoxes();
    void orderTabs();
    QWidget* widgetBeforeTable() const;

    QTableView& view_;
    // Spans the columns' part of the view, so that a box scrolled out of
    // sight is cut off as its column is, not drawn over the row numbers.
    QWidget* columns_;
    std::vector<QLineEdit*> boxes_;
    QTimer pause_;
    bool shown_ = false;
};

#pragma once
// The grid's column captions with a row of filter boxes under them, one per
// column, shown on demand. The boxes move with their columns; what is typed
// is handed on after a short pause, so a filter does not run per key.

#include <QHeaderView>
#include <QTimer>
#include <vector>

class QLineEdit;

class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget* parent = nullptr);

    bool isFilterShown() const { return shown_; }
    // Shows the boxes (one per column, named for screen readers "Filter "
    // and the caption) and gives the first, or the given column's, the keyboard.
    void showFilters(int column = 0);
    // Hides the boxes and empties them.
    void hideFilters();
    std::vector<QString> texts() const;
    void setTexts(const std::vector<QString>& texts);
    QLineEdit* box(int column) const;
    QSize sizeHint() const override;

signals:
    void filterChanged(const std::vector<QString>& texts);
    void hideRequested();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void rebuildBoxes();
    void placeBoxes();
    int captionHeight() const;

    std::vector<QLineEdit*> boxes_;
    QTimer pause_;
    bool shown_ = false;
};

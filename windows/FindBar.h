#pragma once
// The grid's find bar: a box named "Find", shown above the grid on demand.
// Enter and F3 look for the next cell containing the text, Shift+F3 for the
// previous one; Esc closes the bar.

#include <QWidget>

class QLabel;
class QLineEdit;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);
    QString text() const;
    void open();
    void showNotFound(bool notFound);
    void showSearching();

signals:
    void findNext();
    void findPrevious();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box_;
    QLabel* result_;
};

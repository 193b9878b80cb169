#pragma once
// The "Find table" box of the table chooser: narrows the list of tables to
// the names that hold what is typed, in any case, as it is typed. Rows that
// do not match are hidden, never taken out, so that a list of ten thousand
// tables narrows without rebuilding its entries.
//
// The keyboard moves between box and list as a person expects: a character
// typed while the list has the keyboard goes into the box (in place of the
// list's own search by first letters), Up and Down in the box move through
// the matches, Enter in either asks to open the selected table, and Escape
// empties the box.

#include <QObject>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;

class TableFinder : public QObject {
    Q_OBJECT
public:
    // box and line are the finder's own; the list stays the chooser's.
    TableFinder(QLineEdit* box, QLabel* line, QListWidget* list, QObject* parent);

    // The one rule of a match: part of the name as listed, schema included.
    static bool matches(const QString& listed, const QString& typed);

    // Takes the keyboard into the box, its text selected (Ctrl+F).
    void focusBox();
    // Empties the box; every table shows again.
    void clear();
    // Hides what the box does not let through, once the list is filled anew
    // (the selection is left alone).
    void narrow();
    // Selects the first table the box lets through, if any.
    void selectFirstMatch();
    // Typed text that no table holds.
    bool nothingMatches() const { return !typed_.isEmpty() && shown_ == 0; }

signals:
    // Enter, in the box or the list.
    void openWanted();
    void nothingMatchesChanged(bool nothing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typedChanged(const QString& text);
    bool showRow(int row);
    void tell();
    bool keyInBox(QKeyEvent* key);
    bool keyInList(QKeyEvent* key);

    QLineEdit* box_;
    QLabel* line_;
    QPointer<QListWidget> list_;
    QString typed_;
    int shown_ = 0; // rows that match
    bool nothing_ = false;
};

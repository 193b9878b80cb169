#pragma once
// Drives the table chooser and the grid editor as a person would: pick a
// table, press "Next >", click cells, type, leave rows.

#include "DataGrid.h"
#include "TableChooser.h"
#include "GridEditor.h"
#include "TableModel.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace GridDriver {

inline QWidget* focused()
{
    return QApplication::focusWidget();
}

// Chooses a table in the chooser and presses "Next >".
inline void activate(QWidget& window)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("the window did not become active");
}

// Chooses a table in the chooser and presses "Next >"; with activating, the
// grid editor then takes the keyboard (events run meanwhile).
inline GridEditor& openTable(const QString& db, const QString& table, bool activating = true)
{
    Fixture::useDatabase(db);
    TableChooser& chooser = Windows::tableChooser();
    chooser.show();
    if (ctl<QListWidget>(chooser, "List1")->findItems(table, Qt::MatchExactly).isEmpty())
        ctl<QListWidget>(chooser, "List1")->addItem(table);
    ctl<QListWidget>(chooser, "List1")->setCurrentItem(ctl<QListWidget>(chooser, "List1")->findItems(table, Qt::MatchExactly).first());
    QTest::mouseClick(ctl<QPushButton>(chooser, "PushButton3"), Qt::LeftButton);
    GridEditor& editor = Windows::gridEditor();
    // The first rows show until the table's own first screen is read.
    auto* grid = ctl<DataGrid>(editor, "DataGrid1");
    for (QDeadlineTimer until(10000); !grid->model() && grid->view()->model() && !until.hasExpired();)
        QTest::qWait(5);
    // A table that did not open leaves the grid without a model; what the
    // program said goes to the log, where a failing check cannot show it.
    if (!ctl<DataGrid>(editor, "DataGrid1")->model())
        qWarning("%s did not open: %s", qPrintable(table), qPrintable(Fixture::messages().texts().join(QStringLiteral(" | "))));
    if (activating)
        activate(editor);
    return editor;
}

inline QTableView* view()
{
    return ctl<DataGrid>(Windows::gridEditor(), "DataGrid1")->view();
}

inline GridModel* model()
{
    return ctl<DataGrid>(Windows::gridEditor(), "DataGrid1")->model();
}

inline void clickCell(int row, int column)
{
    QTableView* v = view();
    const QModelIndex index = v->model()->index(row, column);
    v->scrollTo(index);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
}

inline void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(focused(), k, modifiers);
    QCoreApplication::processEvents(); // what the event loop would run next
}

// Types into the focused widget; the first key opens the cell's editor.
inline void type(const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Typing that replaces a cell's content, whatever the characters.
inline void typeInto(int row, int column, const QString& text)
{
    clickCell(row, column);
    key(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(focused());
    QVERIFY2(editor, "no cell editor opened");
    editor->selectAll();
    type(text);
}

inline QString shown(int row, int column)
{
    return model()->index(row, column).data(Qt::DisplayRole).toString();
}

// The grid line of the row whose first column shows key. The test server
// gives an updated row back after the others, SQLite where it was.
inline int lineOf(const QString& key)
{
    for (int row = 0; row < model()->rowCount(); ++row)
        if (shown(row, 0) == key)
            return row;
    return -1;
}

inline QStringList messages()
{
    return Fixture::messages().texts();
}

} // namespace GridDriver

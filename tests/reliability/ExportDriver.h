#pragma once
// Runs the grid editor's export commands as a person does: "Export Table
// As..", then a click on the entry of the menu that pops up; the save dialog
// answers with the path given.

#include "TestHelpers.h"
#include "../editor/GridDriver.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace ExportDriver {

inline void exportAs(const QString& entry, const QString& answer = QString())
{
    GridEditor& editor = Windows::gridEditor();
    if (!answer.isNull())
        Fixture::fileDialogs().answers = {answer};
    QTest::mouseClick(ctl<QPushButton>(editor, "PushButton6"), Qt::LeftButton);
    QMenu* menu = ctl<QMenu>(editor, "mnuSaveAs");
    QVERIFY2(menu->isVisible(), "the export menu did not pop up");
    QAction* action = menu->findChild<QAction*>(QStringLiteral("mnu") + entry);
    QVERIFY2(action, qPrintable(entry));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QCoreApplication::processEvents();
}

// Everything in a folder, hidden files included.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace ExportDriver

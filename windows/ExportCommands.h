#pragma once
// The commands of the grid editor's export menu: TXT, XLS, CSV, PDF, XML.
// Each reads the grid as it is shown at that moment.

#include <QString>

class GridAccess;
class QWidget;
class WindowPointer;

struct ExportContext {
    QWidget* window;        // the grid editor: parent of dialogs and boxes
    GridAccess& grid;       // what the grid shows
    WindowPointer& pointer; // the grid editor's pointer
    QString tableName;      // CurrentTable, for names of temporary files
};

void ExportAsText(const ExportContext& context);
void ExportAsWorkbook(const ExportContext& context);
void ExportAsCsv(const ExportContext& context);
void ExportAsPdf(const ExportContext& context);
void ExportAsXml(const ExportContext& context);

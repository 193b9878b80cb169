#pragma once
// The handlers whose failures the error box reports, and the location text
// that each one's box quotes. The texts are the program's messages and stay
// exactly as they are, odd ones included.

#include <QString>

enum class Location {
    LoginTestConnection,
    LoginHelp,
    LoginNext,
    ChooserNext,
    ChooserCreateTable,
    ChooserBack,
    EditorAddNewRow,
    EditorAddNewColumn,
    EditorExportMenu,
    EditorHelp,
    EditorBack,
    EditorQuit,
    EditorExportText,
    EditorExportWorkbook,
    EditorExportCsv,
    EditorExportPdf,
    EditorExportXml,
    AddColumnAdd,
    NewTableAddField,
    NewTableDeleteField,
    NewTableSave,
    NewTableCancel,
};

QString locationText(Location location);

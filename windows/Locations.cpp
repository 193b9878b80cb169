/*
 * Maps each handler's Location to the fixed location text its error box quotes. The switch names
 * every enumerator and has no default, so a Location added to the enum without a case here draws
 * the compiler's warning for an unhandled enumerator. Every text begins with "in " and ends with a
 * space, so whatever the box writes after it is kept apart.
 */
#include "Locations.h"

QString locationText(Location location)
{
    // Each case returns at once. A changed text changes what the error box shows, so the strings
    // are kept as they stand.
    switch (location) {
    case Location::LoginTestConnection: return QStringLiteral("in Tabloom11/7/2013.Form1.PushButton5_Click ");
    case Location::LoginHelp: return QStringLiteral("in Tabloom11/7/2013.Form1.PushButton2_Click ");
    case Location::LoginNext: return QStringLiteral("in Tabloom11/7/2013.Form1.PushButton3_Click ");
    case Location::ChooserNext: return QStringLiteral("in Tabloom11/7/2013.Form2.PushButton3_Click ");
    case Location::ChooserCreateTable: return QStringLiteral("in Tabloom11/7/2013.Form2.PushButton1_Click ");
    case Location::ChooserBack: return QStringLiteral("in Tabloom11/7/2013.Form2.PushButton2_Click ");
    case Location::EditorAddNewRow: return QStringLiteral("in Tabloom11/7/2013.Form3.cmdAddNewRow_Click ");
    case Location::EditorAddNewColumn: return QStringLiteral("in Tabloom11/7/2013.Form3.chkNewColumn_Click ");
    case Location::EditorExportMenu: return QStringLiteral("in Tabloom11/7/2013.Form3.PushButton6_Click ");
    // This one never carried the date.
    case Location::EditorHelp: return QStringLiteral("in Tabloom.Form3.PushButton4_Click ");
    case Location::EditorBack: return QStringLiteral("in Tabloom11/7/2013.Form3.PushButton1_Click ");
    case Location::EditorQuit: return QStringLiteral("in Tabloom11/7/2013.Form3.PushButton3_Click ");
    case Location::EditorExportText: return QStringLiteral("in Tabloom11/7/2013.Form3.mnuTXT_Click ");
    case Location::EditorExportWorkbook: return QStringLiteral("in Tabloom11/7/2013.Form3.mnuXLS_Click ");
    case Location::EditorExportCsv: return QStringLiteral("in Tabloom11/7/2013.Form3.mnuCSV_Click ");
    case Location::EditorExportPdf: return QStringLiteral("in Tabloom11/7/2013.Form3.mnuPDF_Click ");
    case Location::EditorExportXml: return QStringLiteral("in Tabloom11/7/2013.Form3.mnuXML_Click ");
    case Location::AddColumnAdd: return QStringLiteral("in Tabloom11/7/2013.frmNewColumn.cmdAdd_Click ");
    case Location::NewTableAddField: return QStringLiteral("in Tabloom11/7/2013.frmNewTable.cmdAdd_Click ");
    case Location::NewTableDeleteField: return QStringLiteral("in Tabloom11/7/2013.frmNewTable.PushButton1_Click ");
    case Location::NewTableSave: return QStringLiteral("in Tabloom11/7/2013.frmNewTable.PushButton2_Click ");
    case Location::NewTableCancel: return QStringLiteral("in Tabloom11/7/2013.frmNewTable.PushButton3_Click ");
    }
    // This is reached only for a value outside the enumerators, such as an integer cast to
    // Location, and gives an empty text.
    return {};
}

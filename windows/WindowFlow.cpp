/*
 * Connects each window's request signals to the window that answers them, reaching that window
 * through the Windows accessors, so it is made and wired on first use. Every connection takes the
 * sending window as its context object, so it goes when that window is deleted. A request that
 * carries a Handler has its work run inside h.line with a step number, one call per step, so a
 * failure inside is reported at that step of the requester.
 */
#include "WindowFlow.h"

#include "AddColumnDialog.h"
#include "ConnectionPropertiesDialog.h"
#include "ErrorReport.h"
#include "GridEditor.h"
#include "ImportRowsDialog.h"
#include "LoginWindow.h"
#include "NewTableDialog.h"
#include "SplashWindow.h"
#include "TableChooser.h"
#include "Windows.h"
#include "Services.h"
#include "ZoomDialog.h"

namespace WindowFlow {

void wire(LoginWindow& login)
{
    QObject::connect(&login, &LoginWindow::splashWanted, &login, [] { Windows::splashWindow().SplashShow(); });
    QObject::connect(&login, &LoginWindow::tablesWanted, &login, [](Handler& h, const ConnectionFields& fields) {
        Windows::tableChooser().showTablesOf(h, fields);
    });
    QObject::connect(&login, &LoginWindow::propertiesWanted, &login, [] { Windows::connectionPropertiesDialog().ShowModal(); });
    QObject::connect(&login, &LoginWindow::tableWanted, &login,
                     [](const QString& table) {
                         // A name the list lacks leaves the chooser up, saying so.
                         TableChooser& chooser = Windows::tableChooser();
                         if (!chooser.openNamed(table))
                             MsgBox(&chooser, QStringLiteral("The database has no table \"%1\".\rChoose one from the list.").arg(table),
                                    MsgButtons::Ok, MsgIcon::Exclamation);
                     });
}

void wire(TableChooser& chooser)
{
    QObject::connect(&chooser, &TableChooser::tableChosen, &chooser,
                     [](Handler& h, const Session& session, const std::shared_ptr<Connection>& connection,
                        std::unique_ptr<Recordset>& recordset) {
                         Windows::gridEditor().OpenTableInGrid(h, session, connection, recordset);
                     });
    QObject::connect(&chooser, &TableChooser::newTableWanted, &chooser, [](Handler& h, const ConnectionFields& fields) {
        h.line(100, [&] { Windows::newTableDialog().ShowModal(fields); });
    });
    QObject::connect(&chooser, &TableChooser::backWanted, &chooser,
                     [](Handler& h) { h.line(100, [&] { Windows::loginWindow().show(); }); });
}

void wire(GridEditor& editor)
{
    QObject::connect(&editor, &GridEditor::addColumnWanted, &editor, [](Handler& h, const Session& session) {
        // The purpose and session are set before the dialog is shown, each as a step of its own,
        // so a failure names which of the two went wrong.
        h.line(104, [&] { Windows::addColumnDialog().setPurpose(AddColumnDialog::Purpose::AddToTable, session); });
        h.line(106, [&] { Windows::addColumnDialog().ShowModal(); });
    });
    QObject::connect(&editor, &GridEditor::zoomWanted, &editor, [](ZoomRequest& request) {
        Windows::zoomDialog().ask(request);
        // Unloaded as soon as ask returns, by which time the answer is in the request, so the next
        // zoom makes a fresh dialog.
        Windows::unloadZoomDialog();
    });
    QObject::connect(&editor, &GridEditor::importRowsWanted, &editor,
                     [](GridModel& model, const QString& path, bool& imported) {
                         // The result goes back through the bool reference, which the editor reads
                         // once the emit returns.
                         imported = Windows::importRowsDialog().ShowModal(model, path);
                     });
    QObject::connect(&editor, &GridEditor::backWanted, &editor,
                     [](Handler& h) { h.line(100, [&] { Windows::tableChooser().show(); }); });
}

void wire(NewTableDialog& dialog)
{
    // Capturing dialog by reference holds because the dialog is also the context object: the
    // connection dies with it.
    QObject::connect(&dialog, &NewTableDialog::fieldWanted, &dialog, [&dialog](Handler& h, const ConnectionFields& fields) {
        h.line(100, [&] {
            Windows::addColumnDialog().setPurpose(AddColumnDialog::Purpose::DefineField, Session{fields, {}});
        });
        h.line(102, [&] {
            // When ShowModal gives back no column, the dialog's field list is left unchanged.
            if (const auto column = Windows::addColumnDialog().ShowModal())
                dialog.appendFieldRow(FieldRowFor(*column));
        });
    });
}

} // namespace WindowFlow

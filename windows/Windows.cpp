/*
 * Holds each window in a QPointer slot: an accessor makes the window on first call and wires it
 * before handing it out, so no window is reachable unwired. A QPointer turns null when its window
 * is deleted by any means, after which the accessor makes a new one. unload hides and deletes at
 * once; EndProgram hides, defers deletion to the event loop, then runs the end action, which tests
 * can replace.
 */
#include "Windows.h"

#include "LoginWindow.h"
#include "TableChooser.h"
#include "GridEditor.h"
#include "SplashWindow.h"
#include "WindowFlow.h"
#include "AddColumnDialog.h"
#include "NewTableDialog.h"
#include "ConnectionPropertiesDialog.h"
#include "ZoomDialog.h"
#include "ImportRowsDialog.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

template <class W>
W& loaded(QPointer<W>& slot)
{
    if (!slot) {
        slot = new W();
        // Wired only after construction, and once per window made, so a window's connections are
        // never made twice.
        WindowFlow::wire(*slot);
    }
    return *slot;
}

template <class W>
void unload(QPointer<W>& slot)
{
    if (slot) {
        W* window = slot;
        // The slot is cleared before the delete, so anything run while the window hides or is
        // destroyed finds it not loaded.
        slot = nullptr;
        window->hide();
        delete window;
    }
}

QPointer<LoginWindow> g_login;
QPointer<TableChooser> g_chooser;
QPointer<GridEditor> g_editor;
QPointer<AddColumnDialog> g_addColumn;
QPointer<NewTableDialog> g_newTable;
QPointer<SplashWindow> g_splash;
QPointer<ConnectionPropertiesDialog> g_properties;
QPointer<ZoomDialog> g_zoom;
QPointer<ImportRowsDialog> g_import;

std::function<void()>& endAction()
{
    // Made on first call; by default it ends the event loop with exit code 0.
    static std::function<void()> action = [] { QCoreApplication::exit(0); };
    return action;
}

} // namespace

namespace Windows {

LoginWindow& loginWindow() { return loaded(g_login); }
TableChooser& tableChooser() { return loaded(g_chooser); }
GridEditor& gridEditor() { return loaded(g_editor); }
AddColumnDialog& addColumnDialog() { return loaded(g_addColumn); }
NewTableDialog& newTableDialog() { return loaded(g_newTable); }
SplashWindow& splashWindow() { return loaded(g_splash); }
ConnectionPropertiesDialog& connectionPropertiesDialog() { return loaded(g_properties); }
ZoomDialog& zoomDialog() { return loaded(g_zoom); }
ImportRowsDialog& importRowsDialog() { return loaded(g_import); }

// True only while the window exists; a deleted window reads as not loaded.
bool loginWindowLoaded() { return g_login; }
bool tableChooserLoaded() { return g_chooser; }
bool gridEditorLoaded() { return g_editor; }
bool addColumnDialogLoaded() { return g_addColumn; }
bool newTableDialogLoaded() { return g_newTable; }
bool tableChooserShown() { return g_chooser && g_chooser->isVisible(); }

void unloadAddColumnDialog() { unload(g_addColumn); }
void unloadNewTableDialog() { unload(g_newTable); }
void unloadZoomDialog() { unload(g_zoom); }
void unloadImportRowsDialog() { unload(g_import); }

void unloadAll()
{
    unload(g_import);
    unload(g_properties);
    unload(g_zoom);
    unload(g_addColumn);
    unload(g_newTable);
    unload(g_splash);
    unload(g_editor);
    unload(g_chooser);
    unload(g_login);
}

void EndProgram()
{
    // Called from inside a window's own handlers, so the windows go once
    // control is back in the event loop.
    auto release = [](auto& slot) {
        if (slot) {
            slot->hide();
            slot->deleteLater();
            // Cleared now, though deletion waits, so an accessor called before then makes a new
            // window instead of one about to go.
            slot = nullptr;
        }
    };
    release(g_import);
    release(g_properties);
    release(g_addColumn);
    release(g_newTable);
    release(g_splash);
    release(g_editor);
    release(g_chooser);
    release(g_login);
    endAction()();
}

void setEndProgramAction(std::function<void()> action)
{
    endAction() = std::move(action);
}

} // namespace Windows

#pragma once
// The one registry of the program's windows: each is made on first use and
// kept until the program ends (the dialogs are unloaded when they close,
// so each showing starts fresh). A window is wired to the others
// (WindowFlow) when it is made.

class LoginWindow;
class TableChooser;
class GridEditor;
class AddColumnDialog;
class NewTableDialog;
class SplashWindow;
class ConnectionPropertiesDialog;
class ZoomDialog;
class ImportRowsDialog;

#include <functional>

namespace Windows {

LoginWindow& loginWindow();
TableChooser& tableChooser();
GridEditor& gridEditor();
AddColumnDialog& addColumnDialog();
NewTableDialog& newTableDialog();
SplashWindow& splashWindow();
ConnectionPropertiesDialog& connectionPropertiesDialog();
ZoomDialog& zoomDialog();
ImportRowsDialog& importRowsDialog();

bool loginWindowLoaded();
bool tableChooserLoaded();
bool gridEditorLoaded();
bool addColumnDialogLoaded();
bool newTableDialogLoaded();
// The chooser is loaded and on screen.
bool tableChooserShown();

void unloadAddColumnDialog();
void unloadNewTableDialog();
void unloadZoomDialog();
void unloadImportRowsDialog();

// Closes and forgets every window (the end of the program, and between tests).
void unloadAll();

// Ends the program at once: every window closes, nothing is asked.
void EndProgram();
// Tests replace what ending the program does after the windows are closed.
void setEndProgramAction(std::function<void()> action);

} // namespace Windows

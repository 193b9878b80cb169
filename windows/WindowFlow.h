#pragma once
// The flow from window to window: the one place that knows which window
// answers which request of another. The registry wires each window as it
// makes it; the windows themselves know only their own requests (signals).
//
// A request that is part of a handler's numbered steps carries the handler,
// and the receiving window runs those steps through it, so a failure is
// boxed with the requesting handler's location and line, and no exception
// ever crosses a signal.

class LoginWindow;
class TableChooser;
class GridEditor;
class AddColumnDialog;
class NewTableDialog;
class SplashWindow;
class ConnectionPropertiesDialog;
class ZoomDialog;
class ImportRowsDialog;

namespace WindowFlow {

void wire(LoginWindow& login);
void wire(TableChooser& chooser);
void wire(GridEditor& editor);
void wire(NewTableDialog& dialog);
inline void wire(AddColumnDialog&) {}
inline void wire(SplashWindow&) {}
inline void wire(ConnectionPropertiesDialog&) {}
inline void wire(ZoomDialog&) {}
inline void wire(ImportRowsDialog&) {}

} // namespace WindowFlow

// Tabloom: edit one table of a SQL Server database in a grid.

#include "LoginWindow.h"
#include "Windows.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabloom"));
    QApplication::setOrganizationName(QStringLiteral("Quenmark"));
    // Closing the login window, the chooser or the grid editor ends the
    // program itself; hiding one for the next never should.
    QApplication::setQuitOnLastWindowClosed(false);

    // The login window's load is the whole start-up; it shows the window
    // that is to be used first.
    Windows::loginWindow().load();
    // Ending the program before the event loop runs cannot stop a loop.
    if (!Windows::loginWindowLoaded())
        return 0;
    return app.exec();
}

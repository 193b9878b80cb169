// Tabloom: edit one table of a SQL Server database in a grid.

#include "LoginWindow.h"
#include "StartRequest.h"
#include "Windows.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

void describeOptions(QCommandLineParser& options)
{
    options.setApplicationDescription(QStringLiteral(
        "Edit one table of a SQL Server database in a grid.\n\n"
        "The options fill in the login window. When the keyring holds the password of that login (or it needs\n"
        "none, as with Local Connection), Tabloom goes straight on to the table, or to the list of tables;\n"
        "otherwise the login window waits for the password. There is no password option: the arguments of\n"
        "a program show in every process list."));
    options.addHelpOption();
    options.addVersionOption();
    DescribeStartOptions(options);
}

// --help and --version are answered before the window system is opened, so
// that they work in a terminal with no display.
void answerHelpOrVersion(int argc, char* argv[])
{
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        asked = asked || arg == "-h" || arg == "-?" || arg == "--help" || arg == "-v" || arg == "--version";
    }
    if (!asked)
        return;
    QCoreApplication text(argc, argv);
    QCommandLineParser options;
    describeOptions(options);
    // Qt's own options are still among the arguments here: no complaint yet.
    options.parse(QCoreApplication::arguments());
    if (options.isSet(QStringLiteral("help")))
        options.showHelp();
    if (options.isSet(QStringLiteral("version")))
        options.showVersion();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Tabloom"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quenmark"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TABLOOM_VERSION));
    answerHelpOrVersion(argc, argv);
    // QApplication takes Qt's own options (-platform, -style, -reverse...)
    // out of the arguments; anything else unknown is refused here.
    QApplication app(argc, argv);
    QCommandLineParser options;
    describeOptions(options);
    options.process(app);
    // Closing the login window, the chooser or the grid editor ends the
    // program itself; hiding one for the next never should.
    QApplication::setQuitOnLastWindowClosed(false);

    // The login window's load is the whole start-up; it shows the window
    // that is to be used first.
    Windows::loginWindow().load(StartRequestFrom(options));
    // Ending the program before the event loop runs cannot stop a loop.
    if (!Windows::loginWindowLoaded())
        return 0;
    return app.exec();
}

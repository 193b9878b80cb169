#pragma once
// The outside world the windows talk to: message boxes, the save dialog, the
// desktop's launcher and the random source. The program installs the real
// ones; tests install scripted ones, so that no test ever blocks on a dialog.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgAnswer { Ok, Yes, No };

// The application's title, shown on message boxes that carry no title of their own.
inline const QString kAppTitle = QStringLiteral("Tabloom");

struct MessageRequest {
    QString text;   // keeps its CR characters exactly as the program built them
    QString title;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MsgAnswer show(QWidget* parent, const MessageRequest& request) = 0;
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // filter is written the Windows way: "Text Files (*.txt)|*.txt".
    // Returns the chosen path, or an empty text when the user cancelled.
    virtual QString getSaveFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The file to read; an empty text when the user cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // False when nothing could open it (no program for that kind of file).
    virtual bool open(const QUrl& url) = 0;
};

// A fraction in [0, 1).
using RandomSource = std::function<double()>;

struct Services {
    std::shared_ptr<MessageService> messages;
    std::shared_ptr<FileDialogService> fileDialogs;
    std::shared_ptr<Launcher> launcher;
    RandomSource random;
    // How long a long export runs before its progress dialog shows.
    int exportProgressDelayMs = 1000;
};

// The real message boxes of the desktop.
std::shared_ptr<MessageService> DesktopMessageService();

// The desktop's launcher: opener (xdg-open, which finds the program for the
// file or address) started with the environment this program was given.
std::shared_ptr<Launcher> DesktopLauncher(const QString& opener = QStringLiteral("xdg-open"));

// The services in force; the real desktop ones unless replaced.
Services& services();

// Shows a message box through the installed service.
MsgAnswer MsgBox(QWidget* parent, const QString& text, MsgButtons buttons = MsgButtons::Ok,
                 MsgIcon icon = MsgIcon::None, const QString& title = kAppTitle);

// "A|b|C|d" (the Windows filter form) as Qt's "A;;C".
QString qtFilterFromWindowsFilter(const QString& filter);

// A message text with CR, CR LF or LF line breaks, as the screen shows it.
QString displayText(const QString& text);

#include "Services.h"
#include "DriverRegistration.h"
#include "Failure.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>

namespace {

class DesktopMessages : public MessageService {
public:
    MsgAnswer show(QWidget* parent, const MessageRequest& r) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(r.title);
        // Driver messages may quote SQL with '<' in it: never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(displayText(r.text));
        switch (r.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        if (r.buttons == MsgButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MsgAnswer::Ok;
    }
};

class DesktopFileDialogs : public FileDialogService {
public:
    QString getSaveFileName(QWidget* parent, const QString& title, const QString& filter) override
    {
        // No overwrite prompt: an existing file is replaced as the user chose it.
        return QFileDialog::getSaveFileName(parent, title, QString(), qtFilterFromWindowsFilter(filter),
                                            nullptr, QFileDialog::DontConfirmOverwrite);
    }
    QString getOpenFileName(QWidget* parent, const QString& title, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, title, QString(), qtFilterFromWindowsFilter(filter));
    }
};

// The desktop's opener started directly rather than through
// QDesktopServices, which would hand it this process's environment: the
// opened program may outlive this one, and must not keep reading the private
// ODBC folder that goes with it. Changing the environment back around the
// call instead would race with the driver manager reading it on another thread.
class OpenerLauncher : public Launcher {
public:
    explicit OpenerLauncher(QString opener) : opener_(std::move(opener)) {}

    bool open(const QUrl& url) override
    {
        QProcess process;
        process.setProgram(opener_);
        process.setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
        process.setProcessEnvironment(EnvironmentForChildren());
        process.setStandardInputFile(QProcess::nullDevice());
        return process.startDetached();
    }

private:
    QString opener_;
};

} // namespace

std::shared_ptr<Launcher> DesktopLauncher(const QString& opener)
{
    return std::make_shared<OpenerLauncher>(opener);
}

std::shared_ptr<MessageService> DesktopMessageService()
{
    return std::make_shared<DesktopMessages>();
}

Services& services()
{
    static Services s{DesktopMessageService(), std::make_shared<DesktopFileDialogs>(),
                      DesktopLauncher(),
                      [] { return QRandomGenerator::global()->generateDouble(); }};
    return s;
}

MsgAnswer MsgBox(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    return services().messages->show(parent, MessageRequest{text, title, buttons, icon});
}

QString qtFilterFromWindowsFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

QString displayText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}


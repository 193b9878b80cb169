#include "Services.h"
#include "Failure.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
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
};

class DesktopLauncher : public Launcher {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<MessageService> DesktopMessageService()
{
    return std::make_shared<DesktopMessages>();
}

Services& services()
{
    static Services s{DesktopMessageService(), std::make_shared<DesktopFileDialogs>(),
                      std::make_shared<DesktopLauncher>(),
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


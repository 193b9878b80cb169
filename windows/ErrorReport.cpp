/*
 * Builds the program's error box text, shows it modally with OK only, and serves the Handler
 * steps, which call report from their catch blocks to count a failure and box the exception's
 * description with the step's number.
 */
#include "ErrorReport.h"
#include "Failure.h"
#include "Services.h"

QString ErrorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
        + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") + kSupportEmail;
}

void ShowErrorReport(QWidget* parent, const QString& description, const QString& location, int line)
{
    MsgBox(parent, ErrorReportText(description, location, line), MsgButtons::Ok, MsgIcon::Exclamation,
           QStringLiteral("Application Error"));
}

void Handler::report(int number)
{
    ++failures_;
    // Read while the step's exception is still being handled, since report runs only inside a
    // catch block.
    const QString description = describeCurrentException();
    ShowErrorReport(window_, description, location_, number);
}

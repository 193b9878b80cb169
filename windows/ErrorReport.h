#pragma once
// The one error box of the program, and the numbered-step mechanism of the
// command handlers: a failing step shows the box with the handler's location
// and the step's number, and the handler carries on with its next step.

#include "Locations.h"

#include <QString>

class QWidget;

inline const QString kSupportEmail = QStringLiteral("support@quenmark.org");

// The text of the error box for a failure at a line of a handler.
QString ErrorReportText(const QString& description, const QString& location, int line);

// Shows the box: title "Application Error", exclamation icon, OK.
void ShowErrorReport(QWidget* parent, const QString& description, const QString& location, int line);

class Handler {
public:
    // The handler of a window: its failures are boxed over that window,
    // quoting the handler's location text.
    Handler(QWidget* window, Location location) : window_(window), location_(locationText(location)) {}

    // Runs one numbered step; a failure shows the box and returns normally.
    template <class Step>
    void line(int number, Step&& step)
    {
        lastLine_ = number;
        try {
            step();
        } catch (...) {
            report(number);
        }
    }

    // The test of a conditional. A test that fails counts as true, so the
    // handler goes on inside the then-branch, as a resume-next handler does.
    template <class Test>
    bool test(int number, Test&& condition)
    {
        lastLine_ = number;
        try {
            return condition();
        } catch (...) {
            report(number);
            return true;
        }
    }

    int lastLine() const { return lastLine_; }
    int failures() const { return failures_; }

private:
    void report(int number);

    QWidget* window_;
    QString location_;
    int lastLine_ = 0;
    int failures_ = 0;
};

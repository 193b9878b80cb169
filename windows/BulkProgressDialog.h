#pragma once
// The progress of a long bulk write (a paste, an import): the dialog shows
// after a second, with Cancel, and between reports the window serves its
// events, so it stays responsive while the rows go.

#include "RowWriter.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <atomic>
#include <functional>

class BulkProgressDialog {
public:
    BulkProgressDialog(const QString& title, const QString& label, int maximum, QWidget* parent);
    // The window the work was started from takes the keyboard back.
    ~BulkProgressDialog();

    // What the writer reports to: `show` puts the figures on the dialog, at
    // most every few milliseconds; Cancel asks the writer to stop.
    BulkProgress progress(std::function<void(QProgressDialog& dialog, qint64 done, qint64 total)> show);
    QProgressDialog& dialog() { return dialog_; }

private:
    QProgressDialog dialog_;
    std::atomic<bool> cancel_ = false;
    QElapsedTimer sinceReport_;
};

// Closes a progress dialog; the window it was shown over takes the keyboard.
void CloseGivingTheKeyboardBack(QDialog& dialog);

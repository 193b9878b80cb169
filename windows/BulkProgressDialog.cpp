#include "BulkProgressDialog.h"

#include <QApplication>

namespace {
constexpr int kProgressAfterMilliseconds = 1000;
constexpr qint64 kProgressEveryMilliseconds = 50;
} // namespace

BulkProgressDialog::BulkProgressDialog(const QString& title, const QString& label, int maximum, QWidget* parent)
    : dialog_(label, QStringLiteral("Cancel"), 0, maximum, parent)
{
    dialog_.setWindowTitle(title);
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(kProgressAfterMilliseconds);
}

void CloseGivingTheKeyboardBack(QDialog& dialog)
{
    // A window manager gives the keyboard back to the window under a closing
    // dialog. Where none does (a bare X server, the offscreen platform), and
    // where the dialog goes before its own activation came through, nothing
    // would hold it and keys typed next would be lost: the owner asks for it
    // after the dialog's activation, so it ends up with it.
    const bool shown = dialog.isVisible();
    dialog.hide();
    QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (owner && owner->isVisible() && (shown || !QApplication::activeWindow()))
        owner->activateWindow();
}

BulkProgressDialog::~BulkProgressDialog()
{
    CloseGivingTheKeyboardBack(dialog_);
}

BulkProgress BulkProgressDialog::progress(std::function<void(QProgressDialog&, qint64, qint64)> show)
{
    sinceReport_.start();
    BulkProgress progress;
    progress.cancel = &cancel_;
    progress.report = [this, show = std::move(show)](qint64 done, qint64 total) {
        if (sinceReport_.elapsed() < kProgressEveryMilliseconds)
            return;
        sinceReport_.restart();
        show(dialog_, done, total); // a modal dialog serves the events meanwhile
        QCoreApplication::processEvents();
        if (dialog_.wasCanceled())
            cancel_ = true;
    };
    return progress;
}

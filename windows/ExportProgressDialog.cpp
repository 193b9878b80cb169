#include "ExportProgressDialog.h"
#include "BulkProgressDialog.h"
#include "Services.h"

#include <QProgressDialog>

ExportProgressDialog::ExportProgressDialog(QWidget* window, const QString& label)
    : dialog_(std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 1000, window))
{
    dialog_->setWindowTitle(QStringLiteral("Tabloom"));
    // Window-modal: while it shows, the grid editor takes no clicks, so no
    // second export can start inside this one.
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(services().exportProgressDelayMs);
    dialog_->setValue(0); // starts the clock for the minimum duration
}

ExportProgressDialog::~ExportProgressDialog()
{
    CloseGivingTheKeyboardBack(*dialog_);
}

void ExportProgressDialog::setPhase(const QString& label, int firstPermille, int lastPermille)
{
    dialog_->setLabelText(label);
    firstPermille_ = firstPermille;
    lastPermille_ = lastPermille;
}

void ExportProgressDialog::advance(qint64 done, qint64 total)
{
    const qint64 span = lastPermille_ - firstPermille_;
    const int permille = firstPermille_ + int(total > 0 ? span * done / total : span);
    // The dialog processes events on every change, so it hears of at most
    // a thousand of them however many rows there are.
    if (permille != shownPermille_) {
        shownPermille_ = permille;
        dialog_->setValue(permille);
    }
    if (dialog_->wasCanceled())
        throw ExportCancelled{};
}

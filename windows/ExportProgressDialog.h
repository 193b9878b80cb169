#pragma once
// The progress of an export that takes more than about a second: a window-
// modal progress dialog over the grid editor with a Cancel button.

#include "ExportProgress.h"

#include <memory>

class QProgressDialog;
class QWidget;

class ExportProgressDialog : public ExportProgress {
public:
    ExportProgressDialog(QWidget* window, const QString& label);
    ~ExportProgressDialog() override;

    void setPhase(const QString& label, int firstPermille, int lastPermille) override;
    void advance(qint64 done, qint64 total) override;

private:
    std::unique_ptr<QProgressDialog> dialog_;
    int firstPermille_ = 0;
    int lastPermille_ = 1000;
    int shownPermille_ = -1;
};

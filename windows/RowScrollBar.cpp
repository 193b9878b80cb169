/*
 * Stands in for the grid view's vertical bar while the model is paged. It maps the bar's int range
 * onto every row through scale_, and drags move the loaded lines through moveLines_. It also
 * mirrors the view's own hidden bar, and moves the lines on once that bar comes near an end of
 * them. syncing_, the signal blockers and refusedThisDrag_ keep each side's updates from echoing
 * back as user moves.
 */
#include "RowScrollBar.h"

#include "GridModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

RowScrollBar::RowScrollBar(QTableView& view, std::function<bool(qint64)> moveLines, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent), view_(view), moveLines_(std::move(moveLines))
{
    setObjectName(QStringLiteral("rowScrollBar"));
    setAccessibleName(QStringLiteral("Rows of the table"));
    hide();
    connect(this, &QScrollBar::valueChanged, this, &RowScrollBar::userMoved);
    // After a drag whose move was refused, the bar goes back to where the lines really are.
    connect(this, &QScrollBar::sliderReleased, this, [this] {
        if (std::exchange(refusedThisDrag_, false))
            followModel();
    });
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, &RowScrollBar::followView);
    connect(view_.verticalScrollBar(), &QScrollBar::rangeChanged, this, &RowScrollBar::followModel);
}

void RowScrollBar::bind(GridModel* model)
{
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        for (auto signal : {&GridModel::countChanged, &GridModel::orderChanged})
            connect(model_, signal, this, &RowScrollBar::followModel);
        connect(model_, &QAbstractItemModel::layoutChanged, this, &RowScrollBar::followModel);
    }
    followModel();
}

int RowScrollBar::linesOnScreen() const
{
    const int line = std::max(view_.verticalHeader()->defaultSectionSize(), 1);
    // Rows are taken at the default height, and neither that height nor the count may be 0.
    return std::max(view_.viewport()->height() / line, 1);
}

int RowScrollBar::topLine() const
{
    // rowAt gives -1 on an empty view.
    return std::max(view_.rowAt(0), 0);
}

void RowScrollBar::followModel()
{
    const bool spanning = model_ && model_->isPaged();
    if (spanning != spanning_) {
        spanning_ = spanning;
        view_.setVerticalScrollBarPolicy(spanning ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        setVisible(spanning);
    }
    if (!spanning_)
        return;
    // The lines past the table's rows (new row, blank line) count too.
    const qint64 lastTop = std::max<qint64>(
        model_->shownRowCount() + (model_->rowCount() - model_->visibleRowCount()) - linesOnScreen() + 1, 0);
    // Example: a lastTop of 5,000,000,000 gives 5e9 / 2147483647 = 2, so the scale is 3 and the
    // range runs to 1,666,666,666.
    scale_ = lastTop / std::numeric_limits<int>::max() + 1;
    // Without the blocker, setValue would reach userMoved and move the lines again.
    const QSignalBlocker quiet(this);
    setRange(0, int(lastTop / scale_));
    setPageStep(int(std::max<qint64>(linesOnScreen() / scale_, 1)));
    setValue(int((model_->firstLineRow() + topLine()) / scale_));
}

void RowScrollBar::followView()
{
    if (!spanning_ || syncing_)
        return;
    const int top = topLine();
    {
        const QSignalBlocker quiet(this);
        setValue(int((model_->firstLineRow() + top) / scale_));
    }
    // Near an end of the lines, they move on once the key or wheel that
    // brought them there is done with them.
    if (nearEdge(top) && !moveQueued_) {
        moveQueued_ = true;
        // The zero timer runs after the current event. moveQueued_ keeps it to one, and the edge
        // is checked again because the view may have scrolled since.
        QTimer::singleShot(0, this, [this] {
            moveQueued_ = false;
            if (spanning_ && nearEdge(topLine()))
                showRowAtTop(model_->firstLineRow() + topLine());
        });
    }
}

bool RowScrollBar::nearEdge(int top) const
{
    const int lines = model_->visibleRowCount();
    // Example: 200 loaded lines give a margin of 50. The top counts as near when there are rows
    // above and top is below 50, and the bottom when there are rows below and top plus the lines
    // on screen pass 150.
    const int margin = std::max(lines / 4, 1);
    const bool moreAbove = model_->firstLineRow() > 0;
    const bool moreBelow = model_->firstLineRow() + lines < model_->shownRowCount();
    return (moreAbove && top < margin) || (moreBelow && top + linesOnScreen() > lines - margin);
}

void RowScrollBar::userMoved(int value)
{
    if (!spanning_ || syncing_ || refusedThisDrag_)
        return;
    // A bar step stands for scale_ rows.
    showRowAtTop(qint64(value) * scale_);
}

void RowScrollBar::showRowAtTop(qint64 row)
{
    if (!model_)
        return;
    const int onScreen = linesOnScreen();
    qint64 line = row - model_->firstLineRow();
    // The cap keeps a large line from overflowing when it is cast to int.
    if (line < 0 || line >= model_->rowCount() || (spanning_ && nearEdge(int(std::min<qint64>(line, 1 << 30))))) {
        // Centred, the lines reach as far either way as the user can go
        // before they move again.
        if (!moveLines_(row - (model_->visibleRowCount() - onScreen) / 2))
            refusedThisDrag_ = isSliderDown();
        // The lines may have moved, or stayed if refused, so the line is worked out again.
        line = row - model_->firstLineRow();
    }
    // The view lays its lines out later: the bar may not reach them yet.
    QScrollBar* own = view_.verticalScrollBar();
    own->setMaximum(std::max(own->maximum(), model_->rowCount() - onScreen));
    // syncing_ keeps followView and userMoved from taking this set as a scroll of the user's.
    syncing_ = true;
    own->setValue(int(std::clamp<qint64>(line, 0, own->maximum())));
    syncing_ = false;
    followModel();
}

#include "FilterRow.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace {
// Long enough that typing a word runs the filter once.
constexpr int kFilterPauseMilliseconds = 300;
} // namespace

FilterRow::FilterRow(QTableView& view, QWidget* parent) : QWidget(parent), view_(view), columns_(new QWidget(this))
{
    setObjectName(QStringLiteral("filterRow"));
    setAccessibleName(QStringLiteral("Filters"));
    pause_.setSingleShot(true);
    pause_.setInterval(kFilterPauseMilliseconds);
    connect(&pause_, &QTimer::timeout, this, [this] { emit filterChanged(texts()); });
    QHeaderView* header = view_.horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &FilterRow::placeBoxes);
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        placeBoxes();
        orderTabs();
    });
    connect(header, &QHeaderView::sectionCountChanged, this, [this] {
        if (shown_)
            rebuildBoxes();
    });
    // Also when the row numbers grow wider and push the columns right.
    connect(header, &QHeaderView::geometriesChanged, this, &FilterRow::placeBoxes);
    connect(view_.horizontalScrollBar(), &QScrollBar::valueChanged, this, &FilterRow::placeBoxes);
    hide();
}

void FilterRow::showFilters(int column)
{
    if (!shown_) {
        shown_ = true;
        rebuildBoxes();
        show();
    }
    if (QLineEdit* target = box(std::max(0, column)))
        target->setFocus();
}

void FilterRow::hideFilters()
{
    if (!shown_)
        return;
    shown_ = false;
    const bool waiting = pause_.isActive();
    pause_.stop();
    const bool hadText = std::any_of(boxes_.begin(), boxes_.end(), [](QLineEdit* b) { return !b->text().isEmpty(); });
    hide();
    for (QLineEdit* b : boxes_)
        b->deleteLater();
    boxes_.clear();
    // A box just emptied has its pause still running: the filter it is
    // about to lift is still in force.
    if (hadText || waiting)
        emit filterChanged({});
}

std::vector<QString> FilterRow::texts() const
{
    std::vector<QString> result;
    for (QLineEdit* b : boxes_)
        result.push_back(b->text());
    return result;
}

void FilterRow::setTexts(const std::vector<QString>& texts)
{
    for (size_t c = 0; c < boxes_.size() && c < texts.size(); ++c)
        boxes_[c]->setText(texts[c]);
    pause_.stop(); // the texts are already in force
}

QLineEdit* FilterRow::box(int column) const
{
    return column >= 0 && size_t(column) < boxes_.size() ? boxes_[size_t(column)] : nullptr;
}

QLineEdit* FilterRow::makeBox(int column, const QString& text)
{
    auto* b = new QLineEdit(columns_);
    const QString caption = view_.model()->headerData(column, Qt::Horizontal).toString();
    b->setObjectName(QStringLiteral("filter") + QString::number(column));
    b->setAccessibleName(QStringLiteral("Filter ") + caption);
    b->setPlaceholderText(QStringLiteral("Filter"));
    b->setToolTip(QStringLiteral("Rows whose cell contains this text; or =, <>, <, >, <=, >= a value; NULL; NOT NULL"));
    b->setClearButtonEnabled(true);
    b->setText(text);
    b->installEventFilter(this);
    connect(b, &QLineEdit::textEdited, &pause_, qOverload<>(&QTimer::start));
    connect(b, &QLineEdit::textChanged, this, [this](const QString& typed) {
        if (typed.isEmpty())
            pause_.start(); // the clear button
    });
    return b;
}

void FilterRow::rebuildBoxes()
{
    const std::vector<QString> kept = texts();
    for (QLineEdit* b : boxes_)
        b->deleteLater();
    boxes_.clear();
    const int columns = view_.model() ? view_.model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        boxes_.push_back(makeBox(c, size_t(c) < kept.size() ? kept[size_t(c)] : QString()));
    setFixedHeight((boxes_.empty() ? QLineEdit().sizeHint().height() : boxes_.front()->sizeHint().height()) + 2);
    placeBoxes();
    orderTabs();
}

void FilterRow::placeBoxes()
{
    if (!shown_)
        return;
    const QHeaderView* header = view_.horizontalHeader();
    const QWidget* captions = header->viewport();
    // The columns start after the view's frame and its row numbers.
    const int left = captions->mapToGlobal(QPoint()).x() - mapToGlobal(QPoint()).x();
    columns_->setGeometry(left, 0, captions->width(), height());
    for (size_t c = 0; c < boxes_.size(); ++c) {
        QLineEdit* b = boxes_[c];
        const int column = int(c);
        if (header->isSectionHidden(column)) {
            b->hide();
            continue;
        }
        b->setGeometry(header->sectionViewportPosition(column) + 1, 1, header->sectionSize(column) - 2, height() - 2);
        b->show();
    }
}

// The boxes go just before the table in the tab order, in the order the
// columns are shown, so that Tab runs along them and on into the table and
// Shift+Tab from the first goes back to what comes before the table.
void FilterRow::orderTabs()
{
    QWidget* previous = widgetBeforeTable();
    const QHeaderView* header = view_.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        QLineEdit* b = box(header->logicalIndex(visual));
        if (!b)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, b);
        previous = b;
    }
}

QWidget* FilterRow::widgetBeforeTable() const
{
    // Tab enters the table through the outermost widget that hands its
    // keyboard on to it (the grid itself): the boxes go before that one.
    QWidget* table = &view_;
    while (table->parentWidget() && table->parentWidget()->focusProxy() == table)
        table = table->parentWidget();
    for (QWidget* w = table->previousInFocusChain(); w && w != table; w = w->previousInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && !isAncestorOf(w))
            return w;
    return nullptr;
}

void FilterRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBoxes();
}

bool FilterRow::eventFilter(QObject* watched, QEvent* event)
{
    auto* b = qobject_cast<QLineEdit*>(watched);
    if (b && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            emit hideRequested();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pause_.stop();
            emit filterChanged(texts()); // at once
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

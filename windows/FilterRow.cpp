#include "FilterRow.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace {
// Long enough that typing a word runs the filter once.
constexpr int kFilterPauseMilliseconds = 300;
} // namespace

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    pause_.setSingleShot(true);
    pause_.setInterval(kFilterPauseMilliseconds);
    connect(&pause_, &QTimer::timeout, this, [this] { emit filterChanged(texts()); });
    connect(this, &QHeaderView::sectionResized, this, &FilterHeader::placeBoxes);
    connect(this, &QHeaderView::sectionMoved, this, &FilterHeader::placeBoxes);
    connect(this, &QHeaderView::geometriesChanged, this, &FilterHeader::placeBoxes);
    connect(this, &QHeaderView::sectionCountChanged, this, [this] {
        if (shown_)
            rebuildBoxes();
    });
}

int FilterHeader::captionHeight() const
{
    return QHeaderView::sizeHint().height();
}

QSize FilterHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (shown_)
        size.setHeight(size.height() + fontMetrics().height() + 10);
    return size;
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QRect caption = rect;
    if (shown_)
        caption.setHeight(captionHeight());
    QHeaderView::paintSection(painter, caption, logicalIndex);
}

void FilterHeader::showFilters(int column)
{
    if (!shown_) {
        shown_ = true;
        rebuildBoxes();
        updateGeometry();
        // The table lays out its viewport under the taller captions.
        emit geometriesChanged();
    }
    if (QLineEdit* target = box(std::max(0, column)))
        target->setFocus();
}

void FilterHeader::hideFilters()
{
    if (!shown_)
        return;
    shown_ = false;
    pause_.stop();
    const bool hadText = !std::all_of(boxes_.begin(), boxes_.end(), [](QLineEdit* b) { return b->text().isEmpty(); });
    for (QLineEdit* b : boxes_)
        b->deleteLater();
    boxes_.clear();
    updateGeometry();
    emit geometriesChanged();
    if (hadText)
        emit filterChanged({});
}

std::vector<QString> FilterHeader::texts() const
{
    std::vector<QString> result;
    for (QLineEdit* b : boxes_)
        result.push_back(b->text());
    return result;
}

void FilterHeader::setTexts(const std::vector<QString>& texts)
{
    for (size_t c = 0; c < boxes_.size() && c < texts.size(); ++c)
        boxes_[c]->setText(texts[c]);
    pause_.stop(); // the texts are already in force
}

QLineEdit* FilterHeader::box(int column) const
{
    return column >= 0 && size_t(column) < boxes_.size() ? boxes_[size_t(column)] : nullptr;
}

void FilterHeader::rebuildBoxes()
{
    const std::vector<QString> kept = texts();
    for (QLineEdit* b : boxes_)
        b->deleteLater();
    boxes_.clear();
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        auto* b = new QLineEdit(this);
        const QString caption = model()->headerData(c, Qt::Horizontal).toString();
        b->setObjectName(QStringLiteral("filter") + QString::number(c));
        b->setAccessibleName(QStringLiteral("Filter ") + caption);
        b->setPlaceholderText(QStringLiteral("Filter"));
        b->setToolTip(QStringLiteral("Rows whose cell contains this text; or =, <>, <, >, <=, >= a value; NULL; NOT NULL"));
        b->setClearButtonEnabled(true);
        if (size_t(c) < kept.size())
            b->setText(kept[size_t(c)]);
        b->installEventFilter(this);
        connect(b, &QLineEdit::textEdited, &pause_, qOverload<>(&QTimer::start));
        connect(b, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text.isEmpty())
                pause_.start(); // the clear button
        });
        boxes_.push_back(b);
        b->show();
    }
    placeBoxes();
}

void FilterHeader::placeBoxes()
{
    if (!shown_)
        return;
    const int top = captionHeight();
    const int height = sizeHint().height() - top;
    for (size_t c = 0; c < boxes_.size(); ++c) {
        QLineEdit* b = boxes_[c];
        if (isSectionHidden(int(c))) {
            b->hide();
            continue;
        }
        b->setGeometry(viewport()->x() + sectionViewportPosition(int(c)) + 1, top + 1, sectionSize(int(c)) - 2, height - 2);
        b->show();
    }
}

bool FilterHeader::viewportEvent(QEvent* event)
{
    const bool handled = QHeaderView::viewportEvent(event);
    if (event->type() == QEvent::Paint)
        placeBoxes(); // the columns may have scrolled sideways
    return handled;
}

bool FilterHeader::eventFilter(QObject* watched, QEvent* event)
{
    auto* b = qobject_cast<QLineEdit*>(watched);
    if (b && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && b->text().isEmpty()) {
            emit hideRequested();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pause_.stop();
            emit filterChanged(texts()); // at once
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}

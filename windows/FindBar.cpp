/*
 * A one-line search bar: a labelled text box, Previous, Next and Close buttons and a result label,
 * laid out in a row. It does no searching itself. The buttons and the keys pressed in the box only
 * emit findNext, findPrevious or closed. Whoever listens runs the search and reports back through
 * showSearching and showNotFound.
 */
#include "FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* label = new QLabel(QStringLiteral("&Find:"), this);
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("Find"));
    box_->setAccessibleName(QStringLiteral("Find"));
    box_->installEventFilter(this);
    // The buddy makes Alt+F, from the ampersand in the label's text, put the keyboard in the box.
    label->setBuddy(box_);
    auto* previous = new QToolButton(this);
    previous->setText(QStringLiteral("Previous"));
    previous->setToolTip(QStringLiteral("Previous (Shift+F3)"));
    auto* next = new QToolButton(this);
    next->setText(QStringLiteral("Next"));
    next->setToolTip(QStringLiteral("Next (F3)"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close (Esc)"));
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("findResult"));
    // The label is wide enough for "Searching...", its longest text, so the box does not shrink
    // and grow as results come and go.
    result_->setMinimumWidth(result_->fontMetrics().horizontalAdvance(QStringLiteral("Searching...")) + 8);
    layout->addWidget(label);
    layout->addWidget(box_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(result_);
    layout->addWidget(close);
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close, &QToolButton::clicked, this, &FindBar::closed);
    // textEdited fires only on typing, not on setText, so a stale result disappears as soon as the
    // user changes the search text.
    connect(box_, &QLineEdit::textEdited, this, [this] { result_->clear(); });
    // Focus given to the bar itself lands in the box.
    setFocusProxy(box_);
}

QString FindBar::text() const
{
    return box_->text();
}

void FindBar::open()
{
    show();
    box_->setFocus();
    // Selecting everything means that typing replaces the last search instead of adding to it.
    box_->selectAll();
}

void FindBar::showNotFound(bool notFound)
{
    result_->setText(notFound ? QStringLiteral("Not found") : QString());
}

void FindBar::showSearching()
{
    result_->setText(QStringLiteral("Searching..."));
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            // Shift turns Enter as well as F3 into a backward search.
            if (shift)
                emit findPrevious();
            else
                emit findNext();
            return true;
        case Qt::Key_Escape:
            emit closed();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

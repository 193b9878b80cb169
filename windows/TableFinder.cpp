/*
 * Narrows a table list to the names holding the find box's text, in any letter case: typedChanged
 * stores the text, narrow() shows only matching rows and counts them, and tell() writes the count
 * line and signals when the nothing-matches state flips. An event filter on both the box and the
 * list lets the two act as one control.
 */
#include "TableFinder.h"

#include "Counted.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>

namespace {

const QString kFindTable = QStringLiteral("Find table");

// Printable text with no Ctrl, Alt or Meta held counts as typing, so shortcuts still reach the
// list.
bool isTyping(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

bool isEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

TableFinder::TableFinder(QLineEdit* box, QLabel* line, QListWidget* list, QObject* parent)
    : QObject(parent), box_(box), line_(line), list_(list)
{
    box_->setPlaceholderText(kFindTable);
    box_->setAccessibleName(kFindTable);
    box_->setClearButtonEnabled(true);
    connect(box_, &QLineEdit::textChanged, this, &TableFinder::typedChanged);
    box_->installEventFilter(this);
    list_->installEventFilter(this);
}

// Every name contains an empty text, so an empty box shows every row.
bool TableFinder::matches(const QString& listed, const QString& typed)
{
    return listed.contains(typed, Qt::CaseInsensitive);
}

void TableFinder::focusBox()
{
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
}

void TableFinder::clear()
{
    box_->clear();
}

void TableFinder::selectFirstMatch()
{
    if (!list_)
        return;
    for (int row = 0, rows = list_->count(); row < rows; ++row) {
        if (!list_->isRowHidden(row)) {
            list_->setCurrentRow(row);
            return;
        }
    }
    list_->setCurrentRow(-1); // nothing to open
}

void TableFinder::typedChanged(const QString& text)
{
    typed_ = text;
    narrow();
    // While typing, the first match becomes current; when the box is emptied, the current choice
    // is kept and scrolled to instead.
    if (!typed_.isEmpty())
        selectFirstMatch();
    else if (list_ && list_->currentItem())
        list_->scrollToItem(list_->currentItem()); // the table chosen among the matches stays in sight
}

void TableFinder::narrow()
{
    if (!list_)
        return;
    shown_ = 0;
    // Each row hidden or shown would ask for its own repaint; one will do.
    list_->setUpdatesEnabled(false);
    for (int row = 0, rows = list_->count(); row < rows; ++row)
        shown_ += showRow(row);
    list_->setUpdatesEnabled(true);
    tell();
}

// Hides or shows one row; only a row whose state changes is touched, since
// the list lays itself out again after every change.
bool TableFinder::showRow(int row)
{
    const bool match = matches(list_->item(row)->text(), typed_);
    // A row whose hidden state equals its match is wrong either way: a hidden match gets shown,
    // and a shown non-match gets hidden.
    if (list_->isRowHidden(row) == match)
        list_->setRowHidden(row, !match);
    return match;
}

void TableFinder::tell()
{
    if (typed_.isEmpty())
        line_->clear();
    else if (shown_ == 0)
        line_->setText(QStringLiteral("No table matches"));
    else
        line_->setText(QLocale().toString(shown_) + QStringLiteral(" of ")
                       + Counted(list_->count(), QStringLiteral("table"), QStringLiteral("tables")));
    // nothing_ holds the last state sent, so the signal fires only on a change; the chooser
    // disables Next > with it.
    if (nothingMatches() != nothing_) {
        nothing_ = !nothing_;
        emit nothingMatchesChanged(nothing_);
    }
}

bool TableFinder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == box_)
            return keyInBox(key);
        if (watched == list_)
            return keyInList(key);
    }
    return QObject::eventFilter(watched, event);
}

bool TableFinder::keyInBox(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (list_)
            QCoreApplication::sendEvent(list_, key); // the list's own moves, which pass over hidden rows
        // The key is consumed even with no list, so Up and Down never move the caret in the box.
        return true;
    case Qt::Key_Escape:
        // Escape on an empty box is passed on unhandled; otherwise it only empties the box.
        if (box_->text().isEmpty())
            return false;
        box_->clear();
        return true;
    default:
        break;
    }
    if (isEnter(*key)) {
        emit openWanted();
        return true;
    }
    return false;
}

bool TableFinder::keyInList(QKeyEvent* key)
{
    if (isEnter(*key)) {
        emit openWanted();
        return true;
    }
    // Backspace and Escape go to the box only while it holds text; on an empty box they keep their
    // meaning in the list.
    const bool editsTheBox = isTyping(*key)
        || (!box_->text().isEmpty() && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape));
    if (!editsTheBox)
        return false;
    // The caret goes to the end with nothing selected, so the forwarded key adds to the typed text
    // rather than replacing a selection.
    box_->setFocus(Qt::OtherFocusReason);
    box_->deselect();
    box_->end(false);
    QCoreApplication::sendEvent(box_, key);
    return true;
}

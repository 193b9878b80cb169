#include "ReferencePicker.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kPageRows = 50;
// Typing that goes on is asked once it pauses this long (milliseconds).
constexpr int kTypingPause = 150;
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

ReferencePicker::ReferencePicker(QLineEdit& editor, ReferenceLabels& labels, const Reference& reference)
    : QObject(&editor), editor_(editor), labels_(labels), reference_(reference),
      entries_(new QStandardItemModel(this)), completer_(new QCompleter(entries_, this)), typing_(new QTimer(this))
{
    editor_.setObjectName(QStringLiteral("referenceEditor"));
    typed_ = editor_.isModified();
    completer_->setWidget(&editor_);
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(12);
    completer_->popup()->setObjectName(QStringLiteral("referenceList"));
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPause);
    connect(typing_, &QTimer::timeout, this, &ReferencePicker::open);
    connect(&editor_, &QLineEdit::textEdited, this, [this] {
        chosen_.clear();
        typed_ = true;
        typing_->start();
    });
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& chosen) {
        chosen_ = chosen.data(kKeyRole).toStringList();
        editor_.setText(chosen_.value(0));
        editor_.setModified(true);
        typed_ = false; // a key from the list: Alt+Down lists the rows around it
    });
    connect(completer_->popup()->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReferencePicker::scrolled);
}

void ReferencePicker::open()
{
    typing_->stop();
    // A key the cell already holds is no typing to search by: the list is
    // every row, that key's first, so another can be chosen from near it.
    const QString text = editor_.text();
    around_.clear();
    if (!typed_ && !text.trimmed().isEmpty() && FitsKeyColumn(reference_, 0, text)) {
        around_ = chosen_.isEmpty() ? QStringList{text.trimmed()} : chosen_;
        asked_.clear();
    } else {
        asked_ = text;
    }
    exhausted_ = false;
    ask(0);
}

void ReferencePicker::ask(qint64 offset)
{
    waiting_ = true;
    labels_.search(reference_, asked_, offset, kPageRows, this,
                   [this, offset](const std::vector<ReferenceLabels::Entry>& entries) { show(entries, offset); },
                   around_);
}

void ReferencePicker::show(const std::vector<ReferenceLabels::Entry>& entries, qint64 offset)
{
    waiting_ = false;
    exhausted_ = entries.size() < size_t(kPageRows);
    if (offset == 0)
        entries_->clear();
    for (const ReferenceLabels::Entry& entry : entries) {
        const QString key = entry.key.join(QStringLiteral(", "));
        auto* item = new QStandardItem(entry.label.isEmpty() ? key : key + QStringLiteral(" \u00b7 ") + entry.label);
        item->setData(entry.key, kKeyRole);
        item->setEditable(false);
        entries_->appendRow(item);
    }
    if (offset == 0) {
        if (entries_->rowCount() == 0) {
            completer_->popup()->hide();
            return;
        }
        completer_->complete(listArea());
    }
}

QRect ReferencePicker::listArea() const
{
    // A key's column is narrow and its entries carry labels (and a key of
    // several columns every part): the list is as wide as they are, within
    // the window.
    const QAbstractItemView* list = completer_->popup();
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int row = 0; row < entries_->rowCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(entries_->item(row)->text()));
    const int margins =
        2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + metrics.averageCharWidth();
    QRect area = editor_.rect();
    area.setWidth(std::clamp(widest + margins, area.width(), std::max(area.width(), editor_.window()->width())));
    return area;
}

void ReferencePicker::scrolled(int position)
{
    if (!waiting_ && !exhausted_ && position >= completer_->popup()->verticalScrollBar()->maximum())
        ask(entries_->rowCount());
}

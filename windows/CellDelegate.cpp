/*
 * Edits and paints the grid's cells, choosing the behaviour from each cell's form under
 * GridModel::FormRole. createEditor gives a frameless line edit, or none for a bit cell, and
 * routes its keys to keyWatcher_ and to eventFilter. eventFilter opens a calendar or a
 * ReferencePicker on Alt+Down. setEditorData and setModelData use the editor's modified flag, so
 * only typed text is written back. Bit cells are toggled in editorEvent instead. The labels_
 * shared by these methods, set through setReferences, drive both the label painted beside a key
 * and the picker. A pick for a key of several columns fills its other columns.
 */
#include "CellDelegate.h"

#include "GridModel.h"
#include "ReferencePicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <limits>

namespace {

// The form is stored as an int under FormRole and cast back to ValueForm.
ValueForm formOf(const QModelIndex& index)
{
    return ValueForm(index.data(GridModel::FormRole).toInt());
}

bool isFlag(const QModelIndex& index)
{
    return formOf(index) == ValueForm::Bit;
}

// The editor of a date cell says so, for Alt+Down.
const char* const kDateEditor = "tabloomDateEditor";

// The label beside a reference's key on its first column; nullopt while the
// key or its label is not here yet, or where there is none.
std::optional<QString> referenceLabel(ReferenceLabels& labels, const QModelIndex& index)
{
    // startingAt finds a reference only on the first of its columns, so only that column ever gets
    // a label.
    const Reference* reference = labels.startingAt(index.column());
    if (!reference)
        return std::nullopt;
    QStringList key;
    // The key collects each column of the reference in order, for example columns holding "7" and
    // "x" give ["7", "x"].
    for (const int column : labels.columnsOf(*reference)) {
        const QModelIndex part = index.siblingAtColumn(column);
        const QVariant text = part.data(Qt::EditRole);
        // NULL refers to nothing; a window still on its way has no value yet.
        if (!text.isValid() || part.data(GridModel::IsNullRole).toBool())
            return std::nullopt;
        key << text.toString();
    }
    const std::optional<QString> label = labels.label(*reference, key);
    // An empty label counts as none, so no bare separator is painted.
    return label && !label->isEmpty() ? label : std::nullopt;
}

} // namespace

CellDelegate::CellDelegate(QObject* keyWatcher, QObject* parent) : QStyledItemDelegate(parent), keyWatcher_(keyWatcher)
{
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A flag is toggled where it is painted, never typed.
    if (isFlag(index))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // A line edit keeps 32767 characters unless told otherwise: a longer
    // value would be cut short, and written back so, by any edit of it.
    editor->setMaxLength(std::numeric_limits<int>::max());
    // eventFilter reads this property to decide whether Alt+Down opens a calendar.
    editor->setProperty(kDateEditor, HasDatePart(formOf(index)));
    editor->installEventFilter(keyWatcher_);
    offerReferences(*editor, index.column());
    return editor;
}

void CellDelegate::offerReferences(QLineEdit& editor, int column) const
{
    const Reference* reference = labels_ ? labels_->startingAt(column) : nullptr;
    // An editor that already has a picker as a direct child keeps it, so calling this twice never
    // adds a second one.
    if (!reference || editor.findChild<ReferencePicker*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* picker = new ReferencePicker(editor, *labels_, *reference);
    // Text already typed, changed and non-empty, is looked up at once by opening the picker.
    if (editor.isModified() && !editor.text().isEmpty())
        picker->open();
}

void CellDelegate::setReferences(ReferenceLabels* labels)
{
    labels_ = labels;
}

QString CellDelegate::shownText(const QModelIndex& index) const
{
    QString text = index.data(Qt::DisplayRole).toString();
    // A cell showing "2" whose row's label is "Bob" is painted as "2 · Bob".
    if (const std::optional<QString> label = labels_ ? referenceLabel(*labels_, index) : std::nullopt)
        text += QStringLiteral(" \u00b7 ") + *label;
    return text;
}

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only items with display text are relabelled; without labels_ the default text stands.
    if (labels_ && option->features.testFlag(QStyleOptionViewItem::HasDisplay))
        option->text = shownText(index);
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    // Asked again whenever the cell's row is read again (a window of a big
    // table arriving, the lines read afresh): what the user typed stays, and
    // an editor opened before its row was read takes the value now.
    if (line->isModified())
        return;
    line->setText(index.data(Qt::EditRole).toString());
    line->setPlaceholderText(index.data(GridModel::IsNullRole).toBool() ? QStringLiteral("NULL") : QString());
    // Cleared after setText, so the flag marks only what the user types from here on.
    line->setModified(false);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    // An editor left unchanged writes nothing, so a NULL cell stays NULL.
    if (!line->isModified())
        return;
    // If the model refuses the value, the other parts of the key are left alone.
    if (!model->setData(index, line->text(), Qt::EditRole))
        return;
    if (const auto* picker = line->findChild<ReferencePicker*>(QString(), Qt::FindDirectChildrenOnly))
        setOtherKeyParts(*model, index, picker->chosenKey());
}

void CellDelegate::setOtherKeyParts(QAbstractItemModel& model, const QModelIndex& index, const QStringList& key) const
{
    const Reference* reference = labels_ ? labels_->startingAt(index.column()) : nullptr;
    if (!reference)
        return;
    const std::vector<int>& columns = labels_->columnsOf(*reference);
    // A chosen key whose part count differs from the reference's columns sets nothing further.
    if (key.size() != qsizetype(columns.size()))
        return;
    // As if typed into each: the row is written when the user leaves it.
    for (size_t part = 1; part < columns.size(); ++part) {
        const QModelIndex cell = index.siblingAtColumn(columns[part]);
        // Cells that cannot be edited keep their value even when they are part of the key.
        if (cell.flags() & Qt::ItemIsEditable)
            model.setData(cell, key[qsizetype(part)], Qt::EditRole);
    }
}

bool CellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    // Read-only flags and every other form get the default handling.
    if (!isFlag(index) || !(index.flags() & Qt::ItemIsEditable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QStyleOptionViewItem box = option;
        initStyleOption(&box, index);
        const QWidget* view = option.widget;
        const QRect area = (view ? view->style() : QApplication::style())->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, view);
        // Other buttons, and clicks outside the check indicator, are not consumed and pass on to
        // the view.
        if (mouse->button() != Qt::LeftButton || !area.contains(mouse->position().toPoint()))
            return false;
        // Press and double-click are consumed without toggling, and only the release toggles.
        toggle = event->type() == QEvent::MouseButtonRelease;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        if (!toggle)
            return false;
        break;
    }
    default:
        return false;
    }
    // NULL and unset become set; set becomes unset.
    if (toggle)
        model->setData(index, index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("0") : QStringLiteral("1"),
                       Qt::EditRole);
    // Consumed: the view does not handle a click or Space on an editable flag any further.
    return true;
}

bool CellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
            // A date editor's calendar is tried before a reference picker.
            if (watched->property(kDateEditor).toBool()) {
                openCalendar(*static_cast<QLineEdit*>(watched));
                return true;
            }
            if (auto* picker = watched->findChild<ReferencePicker*>(QString(), Qt::FindDirectChildrenOnly)) {
                picker->open();
                return true;
            }
        }
    }
    // All other events take the base delegate's handling.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void CellDelegate::openCalendar(QLineEdit& editor)
{
    auto* calendar = new QCalendarWidget(&editor);
    calendar->setObjectName(QStringLiteral("calendarPopup"));
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    // rest keeps everything from the first space or T onward, the time part, when the text reads
    // as a date and time; otherwise rest is empty.
    const QString text = editor.text().trimmed();
    const std::optional<QString> iso = IsoDateTime(ValueForm::DateTime, text);
    const qsizetype dateEnd = iso ? text.indexOf(QRegularExpression(QStringLiteral("[ T]"))) : -1;
    const QString rest = dateEnd < 0 ? QString() : text.mid(dateEnd);
    // The first ten characters of the ISO text are its date; text that does not parse leaves the
    // calendar on its default day.
    if (iso)
        calendar->setSelectedDate(QDate::fromString(iso->left(10), Qt::ISODate));
    // The connections use the editor as their context, so choose can no longer run once the editor
    // is gone.
    auto choose = [&editor, calendar, rest](QDate date) {
        editor.setText(date.toString(Qt::ISODate) + rest);
        // Marked as modified so that setModelData writes the chosen date back.
        editor.setModified(true);
        calendar->close();
        editor.setFocus();
    };
    QObject::connect(calendar, &QCalendarWidget::activated, &editor, choose);
    QObject::connect(calendar, &QCalendarWidget::clicked, &editor, choose);
    // The popup opens just under the editor's bottom edge.
    calendar->move(editor.mapToGlobal(QPoint(0, editor.height())));
    calendar->show();
    calendar->setFocus();
}

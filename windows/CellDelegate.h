#pragma once
// How the grid's cells are edited, each in its column's form: text in a line
// edit that shows "NULL" as a hint when the cell is NULL; a flag (bit) as a
// check box that Space or a click toggles; a date as text, with a calendar
// under it on Alt+Down. A cell the user opened but did not change keeps its
// value, so that opening a NULL cell and leaving it never turns it into an
// empty text. A key of another table shows the referenced row's label beside
// it ("2 · Bob"), and its editor offers the referenced rows (ReferencePicker);
// the cell itself still holds the key alone. A row chosen for a key of
// several columns puts its other parts into the reference's other columns.

#include <QPointer>
#include <QStyledItemDelegate>

class QLineEdit;
class ReferenceLabels;

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QObject* keyWatcher, QObject* parent);

    // The labels of the open table's references; null: none shown.
    void setReferences(ReferenceLabels* labels);
    // Gives a column's editor the drop-down of its reference, if it has one
    // and has none yet (an editor opened before the references were read);
    // typing already in it is looked up at once.
    void offerReferences(QLineEdit& editor, int column) const;
    // What a cell shows: the model's text, and beside a key the referenced
    // row's label once it is here.
    QString shownText(const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // A calendar under a date cell's editor; the day chosen replaces the
    // date part of the text, its time kept.
    static void openCalendar(QLineEdit& editor);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOtherKeyParts(QAbstractItemModel& model, const QModelIndex& index, const QStringList& key) const;

    QObject* keyWatcher_;
    QPointer<ReferenceLabels> labels_;
};

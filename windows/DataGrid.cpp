#include "DataGrid.h"
#include "Counted.h"
#include "ClipboardCommands.h"
#include "WindowLayout.h"

#include "CellDelegate.h"
#include "ColumnWidths.h"
#include "ColumnRules.h"

#include "FilterRow.h"
#include "Connection.h"
#include "FirstRows.h"
#include "FindBar.h"
#include "GridClipboard.h"
#include "GridTools.h"
#include "Recordset.h"
#include "Services.h"
#include "MakeGridModel.h"
#include "RowScrollBar.h"
#include "ReferenceLabels.h"
#include "ReferencePicker.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <limits>
#include <QLocale>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

const QString kGridCaption = QStringLiteral("Changes you make are automatically saved as you make them.");

namespace {


QFont gridFont()
{
    return ArialFont(9, true);
}

// The table view, telling whether a cell's editor is open and when a
// painting has ended.
class GridTableView : public QTableView {
public:
    using QTableView::QTableView;
    bool isEditing() const { return state() == EditingState; }
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        if (painted)
            painted();
    }
};

} // namespace

DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DataGrid1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    findBar_ = new FindBar(this);
    findBar_->hide();
    layout->addWidget(findBar_);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("captionStrip"));
    strip->setStyleSheet(QStringLiteral("#captionStrip { background: #3b4a5e; } QLabel { color: white; background: #3b4a5e; }"));
    strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(6, 2, 6, 2);
    caption_ = new QLabel(kGridCaption, strip);
    caption_->setFont(gridFont());
    caption_->setAlignment(Qt::AlignCenter);
    status_ = new QLabel(strip);
    status_->setObjectName(QStringLiteral("gridStatus"));
    stripLayout->addWidget(caption_, 1);
    stripLayout->addWidget(status_);
    layout->addWidget(strip);

    view_ = new GridTableView(this);
    view_->setObjectName(QStringLiteral("gridView"));
    view_->setFont(gridFont());
    view_->horizontalHeader()->setFont(gridFont());
    view_->horizontalHeader()->setHighlightSections(false);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    view_->setItemDelegate(new CellDelegate(this, view_));
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setAccessibleName(QStringLiteral("Table rows"));
    view_->setAccessibleDescription(kGridCaption);
    view_->installEventFilter(this);
    // Presses on the cells and on the row numbers, which a row written as
    // it is left may move.
    view_->viewport()->installEventFilter(this);
    view_->verticalHeader()->viewport()->installEventFilter(this);
    widths_ = new ColumnWidths(*view_);
    filterRow_ = new FilterRow(*view_, this);
    filterRow_->setFont(gridFont());
    layout->addWidget(filterRow_);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    rowScroll_ = new RowScrollBar(*view_, [this](qint64 firstRow) { return moveLines(firstRow); }, this);
    auto* rows = new QHBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(view_, 1);
    rows->addWidget(rowScroll_);
    layout->addLayout(rows, 1);
    setFocusProxy(view_);
    // The labels the painting asked for are read at once, not after the
    // rows still loading have had their turn.
    static_cast<GridTableView*>(view_)->painted = [this] {
        seenOffset_ = view_->verticalHeader()->offset();
        if (labels_)
            labels_->readWanted();
    };
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { seenOffset_ = view_->verticalHeader()->offset(); });

    contextMenu_ = new QMenu(this);
    contextMenu_->addAction(QStringLiteral("Set to NULL\tCtrl+0"), this, &DataGrid::setCurrentCellsToNull);
    auto* zoom = contextMenu_->addAction(QStringLiteral("Zoom\u2026"), this, &DataGrid::zoomCell);
    zoom->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    zoom->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(zoom);
    goToReference_ = contextMenu_->addAction(QStringLiteral("Go to Referenced Row"), this, &DataGrid::goToReferencedRow);
    contextMenu_->addSeparator();
    clipboard_ = new ClipboardCommands(*view_, *this);
    contextMenu_->addAction(QStringLiteral("Copy\tCtrl+C"), this, &DataGrid::copySelection);
    contextMenu_->addAction(QStringLiteral("Copy with Captions\tCtrl+Shift+C"), this, &DataGrid::copyWithCaptions);
    contextMenu_->addAction(QStringLiteral("Copy as CSV"), this, [this] { clipboard_->copy(CopyForm::Csv); });
    contextMenu_->addAction(QStringLiteral("Copy as INSERT Statements"), this,
                            [this] { clipboard_->copy(CopyForm::InsertStatements); });
    contextMenu_->addAction(QStringLiteral("Paste\tCtrl+V"), this, &DataGrid::paste);
    contextMenu_->addAction(QStringLiteral("Import Rows from File\u2026\tCtrl+I"), this, &DataGrid::importRows);
    contextMenu_->addSeparator();
    contextMenu_->addAction(QStringLiteral("Undo Changes to Row\tEsc"), this, &DataGrid::revertRow);
    contextMenu_->addAction(QStringLiteral("Delete Selected Rows\tDel"), this, &DataGrid::deleteSelectedRows);
    connect(view_, &QWidget::customContextMenuRequested, this, &DataGrid::showContextMenu);
    tools_ = new GridTools(*this, *filterRow_, *findBar_);
    tools_->addTo(*contextMenu_);
}

DataGrid::~DataGrid() = default;

void DataGrid::unbind()
{
    if (model_) {
        rowScroll_->bind(nullptr);
        view_->setModel(nullptr);
        delete model_; // the recordset goes with it, and its connection
        model_ = nullptr;
    }
    delete std::exchange(waiting_, nullptr);
    static_cast<CellDelegate*>(view_->itemDelegate())->setReferences(nullptr);
    labels_.reset();
    accessRow_ = 0;
    status_->clear();
    clipboard_->bind(nullptr);
}

void DataGrid::showFirstRows(const std::shared_ptr<Connection>& connection, const TableName& table)
{
    setDataSource(nullptr);
    if (!connection || !connection->isOpen())
        return;
    const int lineHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
    const int lines = std::clamp(view_->viewport()->height() / lineHeight + 1, 1, 500);
    try {
        firstRows_ = std::make_unique<FirstRows>(connection, table, lines);
    } catch (const AppError&) {
        return; // opening the table itself says what is wrong
    }
    view_->setModel(firstRows_.get());
    widths_->opened(table.shown());
}

namespace {
// Whether the model shows its first line (or has none): a table held as
// windows paints its lines blank until their window is read.
bool ShowsFirstLine(GridModel& model)
{
    return model.rowCount() == 0 || model.newRowLine() == 0
        || model.index(0, 0).data(GridModel::IsNullRole).isValid(); // asks for the window if need be
}

// How long the first rows may stand in for a first screen that is not read.
constexpr int kFirstRowsWaitMs = 3000;
} // namespace

void DataGrid::setDataSource(std::unique_ptr<Recordset> recordset)
{
    unbind();
    if (!recordset || !recordset->isOpen()) {
        view_->setModel(nullptr);
        firstRows_.reset();
        tools_->bind(nullptr);
        return;
    }
    GridModel* model = MakeGridModel(std::move(recordset), this);
    if (firstRows_ && !ShowsFirstLine(*model))
        takeViewWhenRead(model);
    else
        attach(model);
}

void DataGrid::takeViewWhenRead(GridModel* model)
{
    // Nothing can be done to the table meanwhile: the grid has no model.
    waiting_ = model;
    const auto takeView = [this, model] {
        if (waiting_ != model)
            return;
        waiting_ = nullptr;
        disconnect(model, nullptr, this, nullptr);
        attach(model);
    };
    const auto whenRead = [model, takeView] {
        if (ShowsFirstLine(*model))
            takeView();
    };
    connect(model, &QAbstractItemModel::dataChanged, this, whenRead);
    connect(model, &QAbstractItemModel::modelReset, this, whenRead);
    connect(model, &QAbstractItemModel::layoutChanged, this, whenRead);
    connect(model, &GridModel::countChanged, this, whenRead);
    connect(model, &GridModel::loadFailed, this, [this, takeView](const QString& message) {
        takeView();
        sayNotAllRowsRead(message);
    });
    QTimer::singleShot(kFirstRowsWaitMs, model, takeView);
}

void DataGrid::sayNotAllRowsRead(const QString& message)
{
    showProgress();
    MsgBox(messageParent(), QStringLiteral("Not all rows could be read:") + QLatin1Char('\r') + message, MsgButtons::Ok,
           MsgIcon::Exclamation);
}

void DataGrid::attach(GridModel* model)
{
    const QModelIndex before = view_->currentIndex(); // of the first rows, where the user may have moved
    model_ = model;
    view_->setModel(model_);
    firstRows_.reset();
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DataGrid::currentRowChanged);
    connect(model_, &GridModel::rowsArriving, this, &DataGrid::showProgress);
    connect(model_, &GridModel::allRowsArrived, this, &DataGrid::showProgress);
    // A row written new or deleted, here or by an undo, shown or hidden by the filter.
    connect(model_, &GridModel::countChanged, this, &DataGrid::showProgress);
    connect(model_, &GridModel::orderChanged, this, [this] {
        showProgress();
        if (view_->currentIndex().isValid())
            view_->scrollTo(view_->currentIndex());
    });
    tools_->bind(model_);
    clipboard_->bind(model_);
    rowScroll_->bind(model_);
    bindReferences();
    connect(model_, &GridModel::newOrderAboutToShow, this, [this] {
        // The typing becomes the row's edit, and the row being edited keeps
        // its place in the new order; the editor stays open on it.
        const QModelIndex current = view_->currentIndex();
        if (!isEditing() || current.row() >= model_->visibleRowCount())
            return;
        if (QWidget* editor = view_->indexWidget(current))
            emit view_->itemDelegate()->commitData(editor);
    });
    connect(model_, &GridModel::loadFailed, this, &DataGrid::sayNotAllRowsRead);
    connect(model_, &GridModel::rowsArriving, widths_, &ColumnWidths::rowsArrived);
    connect(labels_.get(), &ReferenceLabels::labelsArrived, widths_, &ColumnWidths::refit);
    widths_->opened(model_->recordset().table().shown());
    labels_->readWanted(); // measuring the columns asked for the first screen's labels
    if (model_->rowCount() > 0)
        view_->setCurrentIndex(model_->index(std::clamp(before.row(), 0, model_->rowCount() - 1),
                                             std::clamp(before.column(), 0, model_->columnCount() - 1)));
    showProgress();
    if (model_->isReadOnly())
        MsgBox(messageParent(), model_->readOnlyReason(), MsgButtons::Ok, MsgIcon::Information);
}

void DataGrid::bindReferences()
{
    Recordset& recordset = model_->recordset();
    labels_ = std::make_unique<ReferenceLabels>(recordset.connection(), recordset.table(), recordset.columns());
    static_cast<CellDelegate*>(view_->itemDelegate())->setReferences(labels_.get());
    // Painted now: an update waits behind the slice of rows still loading.
    connect(labels_.get(), &ReferenceLabels::labelsArrived, view_->viewport(), qOverload<>(&QWidget::repaint));
    // Asked only while a row is written, on the model's own connection,
    // which is free then.
    model_->setRowCheck([labels = labels_.get(), model = model_](const std::vector<CellValue>& original,
                                                                  const std::vector<CellValue>& values, int line) {
        labels->checkRow(*model->recordset().connection(), original, values, line);
    });
    model_->setRowsCheck([labels = labels_.get()](Connection& connection, const std::vector<RowWrite>& rows) {
        return labels->checkRows(connection, rows);
    });
    model_->setCellWords([delegate = static_cast<CellDelegate*>(view_->itemDelegate())](const QModelIndex& index) {
        return delegate->shownText(index);
    });
    // Known once the first screen is on its way: then the captions'
    // tooltips name the tables referred to, and the keys get their labels.
    connect(labels_.get(), &ReferenceLabels::referencesArrived, this, [this] {
        std::vector<QString> tables;
        for (int c = 0; c < model_->columnCount(); ++c) {
            const Reference* reference = labels_->referenceOf(c);
            tables.push_back(reference ? reference->table.shown() : QString());
        }
        model_->setReferencedTables(std::move(tables));
        view_->viewport()->update();
        // An editor opened meanwhile gets its drop-down, on what was typed.
        const QModelIndex current = view_->currentIndex();
        if (auto* editor = qobject_cast<QLineEdit*>(current.isValid() ? view_->indexWidget(current) : nullptr))
            static_cast<CellDelegate*>(view_->itemDelegate())->offerReferences(*editor, current.column());
    });
}

std::optional<CellValue> DataGrid::valueOrSay(int line, int column)
{
    // A row of a big table not read yet is read now, from a server that
    // may have gone.
    try {
        return model_->value(line, column);
    } catch (const AppError& e) {
        MsgBox(messageParent(), QStringLiteral("The row could not be read.\r\r%1").arg(e.description()), MsgButtons::Ok,
               MsgIcon::Exclamation);
        return std::nullopt;
    }
}

void DataGrid::goToReferencedRow()
{
    const QModelIndex current = model_ && labels_ ? view_->currentIndex() : QModelIndex();
    const Reference* reference = current.isValid() ? labels_->referenceOf(current.column()) : nullptr;
    if (!reference)
        return;
    QStringList key;
    for (const int column : labels_->columnsOf(*reference)) {
        const std::optional<CellValue> value = valueOrSay(current.row(), column);
        if (!value || value->isNull())
            return;
        key << value->text();
    }
    if (!letGoOfRow())
        return;
    // Copies: the references go with this table as the other one opens.
    const TableName table = reference->table;
    const QStringList keyColumns = reference->keyColumns;
    emit referencedRowWanted(table, keyColumns, key);
}

bool DataGrid::isEditing() const
{
    return static_cast<const GridTableView*>(view_)->isEditing();
}

QWidget* DataGrid::messageParent() const
{
    return QWidget::window();
}

void DataGrid::showProgress()
{
    if (!model_) {
        status_->clear();
        return;
    }
    QString text = model_->isLoading()
        ? QStringLiteral("Reading rows... ") + QLocale().toString(model_->tableRowCount())
        : Counted(model_->tableRowCount(), QStringLiteral("row"), QStringLiteral("rows"));
    if (!model_->isRowCountExact())
        text = QStringLiteral("about ") + text;
    widths_->fitRowNumbers(model_->isFiltered() ? model_->shownRowCount() : model_->tableRowCount());
    if (model_->isFiltered())
        text = QLocale().toString(model_->shownRowCount()) + QStringLiteral(" of ") + text;
    if (const std::optional<ViewRows::FileReading> reading = model_->fileReading())
        text += reading->done ? QStringLiteral(", read into a file on this computer")
                              : QStringLiteral(", %1 read so far into a file on this computer")
                                    .arg(QLocale().toString(reading->rows));
    else if (model_->holding() == GridModel::Holding::Windows)
        text += QStringLiteral(", read from the server as you scroll");
    if (model_->isReadOnly())
        text += QStringLiteral(" (") + model_->readOnlyNote() + QLatin1Char(')');
    status_->setText(text);
}

// GridAccess ------------------------------------------------------------

int DataGrid::columnCount() const
{
    return model_ ? model_->columnCount() : 0;
}

QString DataGrid::columnCaption(int column) const
{
    return model_ ? model_->headerData(column, Qt::Horizontal).toString() : QString();
}

qint64 DataGrid::rowCount() const
{
    return model_ ? model_->shownRowCount() : 0;
}

void DataGrid::setCurrentRow(qint64 row)
{
    accessRow_ = row;
}

QString DataGrid::columnText(int column) const
{
    return model_ ? model_->shownValue(accessRow_, column).text() : QString();
}

// Moving about ----------------------------------------------------------

bool DataGrid::isReadOnly() const
{
    return model_ && model_->isReadOnly();
}

QString DataGrid::readOnlyReason() const
{
    return model_ ? model_->readOnlyReason() : QString();
}

void DataGrid::finishLoading()
{
    if (model_)
        model_->finishLoading();
}

void DataGrid::setRow(qint64 row)
{
    if (!model_ || row < 0 || row >= model_->firstLineRow() + model_->rowCount() && row >= model_->shownRowCount())
        throw AppError(QStringLiteral("Invalid row number."));
    const int line = lineOfRow(row);
    if (line >= 0)
        view_->setCurrentIndex(model_->index(line, std::max(0, view_->currentIndex().column())));
}

void DataGrid::showCell(qint64 row, int column)
{
    const int line = model_ ? lineOfRow(row) : -1;
    if (line < 0)
        return;
    const QModelIndex target = model_->index(line, column);
    view_->setCurrentIndex(target);
    view_->scrollTo(target);
}

int DataGrid::lineOfRow(qint64 row)
{
    if (!model_)
        return -1;
    auto lineNow = [this, row] {
        const qint64 line = row - model_->firstLineRow();
        return line >= 0 && line < model_->rowCount() ? int(line) : -1;
    };
    if (lineNow() < 0)
        rowScroll_->showRowAtTop(row);
    return lineNow();
}

qint64 DataGrid::topRow() const
{
    return model_ ? model_->firstLineRow() + std::max(view_->rowAt(0), 0) : 0;
}

void DataGrid::showRowAtTop(qint64 row)
{
    rowScroll_->showRowAtTop(row);
}

bool DataGrid::moveLines(qint64 firstRow)
{
    if (!model_)
        return false;
    // Typing in a cell whose row leaves the lines would go with its editor.
    closeOpenEditor(true);
    if (model_->moveLines(firstRow))
        return true;
    return commitPendingRow() && model_->moveLines(firstRow);
}

// Ctrl+Home and Ctrl+End reach the table's ends, not the lines'.
bool DataGrid::goToEnd(bool last)
{
    if (!model_->isPaged())
        return false;
    const int line = lineOfRow(last ? model_->shownRowCount() - 1 : 0);
    if (line < 0)
        return true;
    // The view moves on from a current cell on the lines.
    if (!view_->currentIndex().isValid())
        view_->setCurrentIndex(model_->index(line, 0));
    return false;
}

void DataGrid::moveToNewRow()
{
    if (!model_)
        return;
    model_->finishLoading();
    const int line = model_->newRowLine();
    if (line < 0)
        return;
    int column = 0;
    while (column < model_->columnCount() - 1 && !model_->isColumnEditable(column))
        ++column;
    const QModelIndex target = model_->index(line, column);
    view_->setCurrentIndex(target);
    view_->scrollTo(target);
    view_->setFocus();
}

void DataGrid::currentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (restoringRow_ || !model_ || !model_->hasPendingRow() || !previous.isValid())
        return;
    const int pending = model_->pendingRow();
    if (previous.row() != pending || current.row() == pending)
        return;
    const RowMark mark = markRow(current);
    const int column = current.column();
    if (commitPendingRow()) {
        // The row moved to keeps the current cell when the write moves the
        // rows under it.
        const int line = lineOfMark(mark);
        if (line >= 0 && line != view_->currentIndex().row()) {
            restoringRow_ = true;
            view_->selectionModel()->setCurrentIndex(model_->index(line, column), QItemSelectionModel::ClearAndSelect);
            restoringRow_ = false;
        }
        return;
    }
    // Back to the row that was refused, so the user can correct it.
    restoringRow_ = true;
    view_->setCurrentIndex(model_->index(model_->pendingRow(), previous.column()));
    restoringRow_ = false;
}

DataGrid::RowMark DataGrid::markRow(const QModelIndex& index)
{
    RowMark mark;
    mark.index = index;
    mark.blank = index.row() >= model_->visibleRowCount();
    mark.row = model_->firstLineRow() + index.row();
    if (!mark.blank && model_->writeMovesRows()) {
        mark.key = model_->rowKey(index.row());
        if (mark.key && mark.key->empty())
            mark.key.reset(); // no key: the row keeps its place in the order
    }
    return mark;
}

int DataGrid::lineOfMark(const RowMark& mark)
{
    if (mark.blank)
        return model_->newRowLine();
    // A table held whole moves its lines with its rows.
    if (model_->holding() == GridModel::Holding::Whole)
        return mark.index.isValid() ? mark.index.row() : -1;
    qint64 row = mark.row;
    if (mark.key) {
        try {
            row = model_->rowWithKey(*mark.key);
        } catch (const AppError&) {
            // The server did not say where it went: its place before the
            // write is the best guess left.
        }
    }
    return row >= 0 ? lineOfRow(row) : -1;
}

bool DataGrid::pressAfterWrite(QWidget& surface, QMouseEvent& event)
{
    if (resending_)
        return false;
    auto resend = [this, &surface, &event] {
        const QPointF shift(0, pressShift_);
        QMouseEvent shifted(event.type(), event.position() + shift, event.scenePosition() + shift,
                            event.globalPosition() + shift, event.button(), event.buttons(), event.modifiers(),
                            event.pointingDevice());
        resending_ = true;
        QCoreApplication::sendEvent(&surface, &shifted);
        resending_ = false;
        event.setAccepted(shifted.isAccepted());
        return true;
    };
    if (event.type() != QEvent::MouseButtonPress) {
        // The drag, release and double click of a press that was moved go with it.
        const bool samePress = &surface == pressSurface_ && pressShift_ != 0
            && (event.type() != QEvent::MouseMove || event.buttons() != Qt::NoButton);
        return samePress && resend();
    }
    pressSurface_ = nullptr;
    pressShift_ = 0;
    if (!model_->hasPendingRow())
        return false;
    const bool numbers = &surface != view_->viewport();
    QHeaderView* header = view_->verticalHeader();
    // Closing the cell's editor as the press takes the focus may have
    // added a line and moved the others a little: the row meant is the one
    // the user saw under the pointer.
    const QPoint at = event.position().toPoint();
    const int seenY = at.y() + seenOffset_ - header->offset();
    const int line = numbers ? header->logicalIndexAt(seenY) : view_->rowAt(seenY);
    if (line < 0 || line == model_->pendingRow())
        return false;
    const int column = std::max(0, numbers ? view_->currentIndex().column() : view_->columnAt(at.x()));
    const RowMark mark = markRow(model_->index(line, column));
    closeOpenEditor(true);
    if (!commitPendingRow())
        return true; // the row refused stays current, to be corrected
    model_->holdOrder().reset(); // the row written takes its place in the order now
    const int now = lineOfMark(mark);
    if (now < 0)
        return true; // the row pressed is gone: nothing else is chosen instead
    if (now == line && seenY == at.y() && header->offset() == seenOffset_)
        return false; // nothing moved under the pointer
    // The press lands on the row, the lines scrolled to it if it left them.
    auto top = [header, now] { return header->sectionViewportPosition(now); };
    if (top() < 0 || top() + header->sectionSize(now) > view_->viewport()->height())
        view_->scrollTo(model_->index(now, column));
    pressSurface_ = &surface;
    pressShift_ = top() + header->sectionSize(now) / 2 - at.y();
    return pressShift_ != 0 && resend();
}

// Writing ---------------------------------------------------------------

void DataGrid::reportWriteFailure(const QString& message)
{
    const QChar cr = QLatin1Char('\r');
    MsgBox(messageParent(),
           message + cr + cr + QStringLiteral("The row keeps what you typed. Correct it, or press Esc to undo your changes."),
           MsgButtons::Ok, MsgIcon::Exclamation);
}

namespace {
// Writing while rows are still arriving takes the rest of them first.
class WaitWhileWriting {
public:
    explicit WaitWhileWriting(bool loading) : active_(loading)
    {
        if (active_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitWhileWriting()
    {
        if (active_)
            QApplication::restoreOverrideCursor();
    }

private:
    bool active_;
};

QString writeRow(GridModel& model)
{
    WaitWhileWriting wait(model.isLoading());
    return model.writePendingRow();
}
} // namespace

bool DataGrid::commitPendingRow()
{
    if (!model_ || !model_->hasPendingRow())
        return true;
    const QString failure = writeRow(*model_);
    if (failure.isEmpty())
        return true;
    reportWriteFailure(failure);
    return false;
}

void DataGrid::closeOpenEditor(bool keepTyping)
{
    if (!isEditing())
        return;
    QWidget* editor = view_->indexWidget(view_->currentIndex());
    if (!editor)
        return;
    QAbstractItemDelegate* delegate = view_->itemDelegate();
    if (keepTyping)
        emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool DataGrid::letGoOfRow()
{
    if (!model_)
        return true;
    closeOpenEditor(true);
    if (!model_->hasPendingRow())
        return true;
    const QString failure = writeRow(*model_);
    if (failure.isEmpty())
        return true;
    const QChar cr = QLatin1Char('\r');
    const QString question = QStringLiteral("Your changes to this row could not be saved:") + cr + cr + failure + cr
        + cr + QStringLiteral("Discard them? Choose No to go back to the row and correct it.");
    if (MsgBox(messageParent(), question, MsgButtons::YesNo, MsgIcon::Exclamation) == MsgAnswer::Yes) {
        dropPendingRow();
        return true;
    }
    restoringRow_ = true;
    view_->setCurrentIndex(model_->index(model_->pendingRow(), std::max(0, view_->currentIndex().column())));
    restoringRow_ = false;
    view_->setFocus();
    return false;
}

void DataGrid::revertRow()
{
    if (!model_)
        return;
    closeOpenEditor(false);
    dropPendingRow();
}

void DataGrid::dropPendingRow()
{
    // A new row going away moves the current cell, which must not count as
    // leaving the row (that would write it).
    restoringRow_ = true;
    model_->revertPendingRow();
    restoringRow_ = false;
}

// Cell commands ---------------------------------------------------------

void DataGrid::setCurrentCellsToNull()
{
    if (!model_)
        return;
    closeOpenEditor(false);
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid())
        return;
    QModelIndexList cells;
    for (const QModelIndex& index : view_->selectionModel()->selectedIndexes())
        if (index.row() == current.row())
            cells << index;
    if (cells.isEmpty())
        cells << current;
    for (const QModelIndex& index : cells)
        model_->setData(index, QVariant(), GridModel::SetNullRole);
}

void DataGrid::copySelection()
{
    clipboard_->copy(CopyForm::Cells);
}

void DataGrid::copyWithCaptions()
{
    clipboard_->copy(CopyForm::CellsWithCaptions);
}

void DataGrid::paste()
{
    if (!model_ || model_->isReadOnly())
        return;
    closeOpenEditor(false);
    // The row being edited is written first: a paste is a write of its own.
    if (model_->hasPendingRow() && !commitPendingRow())
        return;
    clipboard_->paste();
    showProgress();
}

void DataGrid::importRows()
{
    if (!model_ || model_->isReadOnly())
        return;
    closeOpenEditor(false);
    // The row being edited is written first: the import reads the table again.
    if (model_->hasPendingRow() && !commitPendingRow())
        return;
    const QString path = services().fileDialogs->getOpenFileName(
        messageParent(), QStringLiteral("Import Rows from File"),
        QStringLiteral("CSV and Text Files (*.csv;*.txt;*.tsv)|*.csv;*.txt;*.tsv|All Files (*)|*"));
    if (path.isEmpty())
        return;
    bool imported = false;
    emit importRowsWanted(*model_, path, imported);
    if (imported)
        tools_->refresh();
}

void DataGrid::deleteSelectedRows()
{
    if (!model_ || model_->isReadOnly())
        return;
    QList<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    // A new row being typed is not on the server: it is dropped, as Esc
    // would, but only once the rows with it are sure to go.
    const bool newRowAsked = model_->pendingRowIsNew() && rows.contains(model_->pendingRow());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r >= model_->visibleRowCount(); }),
               rows.end());
    if (rows.isEmpty()) {
        if (newRowAsked)
            dropPendingRow();
        return;
    }
    if (model_->hasPendingRow() && !newRowAsked && !rows.contains(model_->pendingRow()) && !commitPendingRow())
        return;
    const QString question = rows.size() == 1
        ? QStringLiteral("Delete the selected row from the table?")
        : QStringLiteral("Delete the %1 selected rows from the table?").arg(QLocale().toString(rows.size()));
    // While the question is open a sort or filter may land and move the
    // rows: the rows asked about are followed, not their lines.
    QList<QPersistentModelIndex> asked;
    for (int row : rows)
        asked << QPersistentModelIndex(model_->index(row, 0));
    if (MsgBox(messageParent(), question, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes || !model_)
        return;
    if (newRowAsked && model_->pendingRowIsNew())
        dropPendingRow();
    std::vector<int> going;
    for (const QPersistentModelIndex& index : asked)
        if (index.isValid() && index.row() < model_->visibleRowCount())
            going.push_back(index.row());
    try {
        model_->deleteRows(std::move(going));
    } catch (const AppError& e) {
        MsgBox(messageParent(), e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
    }
    showProgress();
}

bool DataGrid::openDropDown()
{
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid())
        return false;
    const bool date = HasDatePart(ValueForm(current.data(GridModel::FormRole).toInt()));
    if (!date && !(labels_ && labels_->startingAt(current.column())))
        return false;
    view_->edit(current);
    auto* editor = qobject_cast<QLineEdit*>(view_->indexWidget(current));
    if (editor && date)
        CellDelegate::openCalendar(*editor);
    else if (auto* picker = editor ? editor->findChild<ReferencePicker*>() : nullptr)
        picker->open();
    return true;
}

void DataGrid::zoomCell()
{
    // Followed while the window is open: the lines may move under it.
    const QPersistentModelIndex current = model_ ? view_->currentIndex() : QModelIndex();
    if (!current.isValid())
        return;
    closeOpenEditor(true);
    const bool blankLine = current.row() == model_->newRowLine();
    ZoomRequest request;
    request.caption = model_->headerData(current.column(), Qt::Horizontal).toString();
    const std::optional<CellValue> value = blankLine ? CellValue::Null() : valueOrSay(current.row(), current.column());
    if (!value)
        return;
    request.value = *value;
    const ColumnInfo& column = model_->recordset().column(current.column());
    request.binary = IsBinary(column);
    request.maxCharacters = request.binary ? MaxBytes(column) : MaxCharacters(column);
    request.readOnly = !(model_->flags(current) & Qt::ItemIsEditable);
    emit zoomWanted(request);
    // The row is written when the user leaves it, as after typing.
    if (request.answer && model_)
        model_->setData(current, request.answer->isNull() ? QVariant() : QVariant(request.answer->text()),
                        request.answer->isNull() ? int(GridModel::SetNullRole) : int(Qt::EditRole));
    view_->setFocus();
}

// Keys and menus --------------------------------------------------------

void DataGrid::showContextMenu(const QPoint& position)
{
    if (!model_)
        return;
    const QModelIndex index = view_->indexAt(position);
    if (index.isValid() && !view_->selectionModel()->isSelected(index))
        view_->setCurrentIndex(index);
    const QModelIndex current = view_->currentIndex();
    goToReference_->setEnabled(current.isValid() && labels_ && labels_->referenceOf(current.column())
                               && !current.data(GridModel::IsNullRole).toBool());
    contextMenu_->popup(view_->viewport()->mapToGlobal(position));
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (model_ && (watched == view_->viewport() || watched == view_->verticalHeader()->viewport())) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return pressAfterWrite(*static_cast<QWidget*>(watched), *static_cast<QMouseEvent*>(event));
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    if (event->type() != QEvent::KeyPress || !model_)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool editing = watched != view_;
    if (key->key() == Qt::Key_0 && key->modifiers() == Qt::ControlModifier) {
        setCurrentCellsToNull();
        return true;
    }
    if (editing) {
        // Up and Down leave the cell as in a spreadsheet: what was typed goes
        // into the row first, so that leaving the row writes it (a new row
        // has no line below it until then).
        const bool rowKey = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down
            || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
        if (rowKey && key->modifiers() == Qt::NoModifier) {
            closeOpenEditor(true);
            QKeyEvent moveKey(QEvent::KeyPress, key->key(), Qt::NoModifier);
            QCoreApplication::sendEvent(view_, &moveKey);
            return true;
        }
        return false;
    }
    if (key->key() == Qt::Key_C && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        copyWithCaptions();
        return true;
    }
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier && openDropDown())
        return true;
    if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && (key->modifiers() & Qt::ControlModifier))
        return goToEnd(key->key() == Qt::Key_End); // the view then moves to the lines' end
    if (key->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (key->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (key->key() == Qt::Key_I && key->modifiers() == Qt::ControlModifier) {
        importRows();
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Escape:
        revertRow();
        return true;
    case Qt::Key_Delete:
        deleteSelectedRows();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter in a cell's editor ends the edit and stays; on a cell it
        // moves down a row, as in a spreadsheet.
        if (isEditing())
            return true;
        const QModelIndex current = view_->currentIndex();
        if (current.isValid() && current.row() + 1 < model_->rowCount())
            view_->setCurrentIndex(model_->index(current.row() + 1, current.column()));
        return true;
    }
    default:
        return false;
    }
}

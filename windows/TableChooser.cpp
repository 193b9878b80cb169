#include "TableChooser.h"

#include "Catalogue.h"
#include "ClientConnection.h"
#include "Connection.h"
#include "ErrorReport.h"
#include "LastOpenedTable.h"
#include "MainHelpers.h"
#include "WindowLayout.h"
#include "Pointer.h"
#include "Recordset.h"
#include "Services.h"
#include "TableFinder.h"
#include "Windows.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QCoreApplication>

namespace {

QPushButton* pushButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(ArialFont(11.25, true));
    return button;
}

// Each entry keeps the table's schema and name apart from the text it
// shows: a name may hold a dot, so the text cannot be split again.
constexpr int kSchemaRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

TableName tableOf(const QListWidgetItem& item)
{
    const QVariant name = item.data(kNameRole);
    if (!name.isValid())
        return TableName(item.text()); // an entry put there by hand names a table of the default schema
    return TableName(item.data(kSchemaRole).toString(), name.toString());
}

} // namespace

TableChooser::TableChooser() : pointer_(new WindowPointer(this))
{
    // The find box takes a row of its own above the list; the frame, the
    // buttons under it and the window grow by that row.
    constexpr int findRow = 420;
    setObjectName(QStringLiteral("Form2"));
    setFont(ArialFont(9, true));
    setFixedSize(twips(8040), twips(3645 + findRow));

    backButton = pushButton(this, QStringLiteral("PushButton2"), QStringLiteral("< Back"));
    place(backButton, 120, 120, 7800, 405);
    tableFrame = new QGroupBox(QStringLiteral("Which table do you want edit?"), this);
    tableFrame->setObjectName(QStringLiteral("Frame1"));
    place(tableFrame, 120, 630, 7800, 1935 + findRow);
    findBox = new QLineEdit(tableFrame);
    findBox->setObjectName(QStringLiteral("FindTable"));
    place(findBox, 240, 300, 4680, 345);
    findLine = new QLabel(tableFrame);
    findLine->setObjectName(QStringLiteral("FindTableResult"));
    place(findLine, 5040, 300, 2520, 345);
    tableList = new QListWidget(tableFrame);
    tableList->setObjectName(QStringLiteral("List1"));
    tableList->setSelectionMode(QAbstractItemView::SingleSelection);
    tableList->setSortingEnabled(false);
    // Every entry is one line of the same font: the list lays out ten
    // thousand rows without measuring each (it does so on every narrowing).
    tableList->setUniformItemSizes(true);
    tableList->setAccessibleName(tableFrame->title());
    place(tableList, 240, 300 + findRow, 7320, 1410);
    createTableButton = pushButton(this, QStringLiteral("PushButton1"), QStringLiteral("Create New Table"));
    place(createTableButton, 120, 2670 + findRow, 7800, 405);
    nextButton = pushButton(this, QStringLiteral("PushButton3"), QStringLiteral("Next >"));
    place(nextButton, 120, 3180 + findRow, 7800, 405);
    finder_ = new TableFinder(findBox, findLine, tableList, this);

    setTabOrder(backButton, nextButton);
    setTabOrder(nextButton, createTableButton);
    setTabOrder(createTableButton, findBox);
    setTabOrder(findBox, tableList);

    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, finder_, &TableFinder::focusBox);
    connect(finder_, &TableFinder::openWanted, nextButton, &QPushButton::click);
    connect(finder_, &TableFinder::nothingMatchesChanged, nextButton, &QWidget::setDisabled);
    connect(nextButton, &QPushButton::clicked, this, &TableChooser::next);
    connect(createTableButton, &QPushButton::clicked, this, &TableChooser::createTable);
    connect(backButton, &QPushButton::clicked, this, &TableChooser::back);
    pointer_->watchChildren();
}

void TableChooser::load()
{
    LoadMainWindow(this, *pointer_);
}

void TableChooser::showEvent(QShowEvent* event)
{
    if (!loaded_) {
        loaded_ = true;
        load();
    }
    QWidget::showEvent(event);
}

void TableChooser::showTablesOf(Handler& h, const ConnectionFields& fields)
{
    fields_ = fields;
    // Another login's tables: the search of the last ones is over.
    finder_->clear();
    const QPointer<TableChooser> self(this);
    h.line(102, [&] { FillTableList(); });
    // Closing a window while the list filled has ended the program.
    if (!self)
        return;
    h.line(104, [&] { selectLastOpened(); });
    h.line(106, [&] { show(); });
}

void TableChooser::selectLastOpened()
{
    if (const std::optional<TableName> last = LastOpenedTable::of(fields_)) {
        for (int row = 0; row < tableList->count(); ++row) {
            if (tableOf(*tableList->item(row)) == *last) {
                tableList->setCurrentRow(row);
                return;
            }
        }
    }
    finder_->selectFirstMatch();
}

QListWidgetItem* TableChooser::chosenItem() const
{
    QListWidgetItem* item = tableList->currentItem();
    return item && !item->isHidden() ? item : nullptr;
}

void TableChooser::FillTableList()
{
    auto connection = OpenConnection(fields_, false);
    const QList<TableName> names = userTableNames(*connection);
    connection->close();
    // Events run while the list fills; the window may be closed meanwhile,
    // and then there is nothing left to fill.
    QPointer<QListWidget> list(tableList);
    list->clear();
    for (const TableName& name : names) {
        QCoreApplication::processEvents();
        if (!list)
            return;
        auto* item = new QListWidgetItem(name.shown());
        item->setData(kSchemaRole, name.schema);
        item->setData(kNameRole, name.name);
        list->addItem(item);
    }
    finder_->narrow();
}

void TableChooser::next()
{
    Handler h(this, Location::ChooserNext);
    std::shared_ptr<Connection> connection;
    std::unique_ptr<Recordset> recordset;
    h.line(100, [&] { connection = makeConnection(); });
    h.line(102, [&] { recordset = std::make_unique<Recordset>(); });
    if (h.test(104, [&] { return chosenItem() == nullptr; })) {
        h.line(136, [&] { MsgBox(this, QStringLiteral("Please select a table")); });
        return;
    }
    h.line(106, [&] { pointer_->set(PointerKind::Busy); });
    OpenClientConnection(h, connection, fields_);
    Session session{fields_, {}};
    h.line(116, [&] {
        session.table = tableOf(*chosenItem());
        LastOpenedTable::remember(fields_, session.table);
    });
    emit tableChosen(h, session, connection, recordset); // lines 118 to 130
    h.line(132, [&] { hide(); });
    h.line(134, [&] { pointer_->set(PointerKind::Default); });
}

bool TableChooser::openNamed(const QString& name)
{
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (int row = 0; row < tableList->count(); ++row)
            if (tableList->item(row)->text().compare(name, cs) == 0) {
                finder_->clear(); // the whole list, so the entry is not hidden
                tableList->setCurrentRow(row);
                next();
                return true;
            }
    return false;
}

void TableChooser::createTable()
{
    Handler h(this, Location::ChooserCreateTable);
    std::shared_ptr<Connection> connection;
    emit newTableWanted(h, fields_); // line 100
    h.line(102, [&] { connection = makeConnection(); });
    h.line(106, [&] { pointer_->set(PointerKind::Busy); });
    OpenClientConnection(h, connection, fields_);
    h.line(116, [&] { setEnabled(false); });
    h.line(118, [&] { FillTableList(); });
    h.line(120, [&] { UsableConnection(connection).close(); });
    h.line(122, [&] { finder_->selectFirstMatch(); });
    h.line(124, [&] { setEnabled(true); });
    h.line(126, [&] { pointer_->set(PointerKind::Default); });
}

void TableChooser::back()
{
    Handler h(this, Location::ChooserBack);
    emit backWanted(h); // line 100
    h.line(102, [&] { hide(); });
}

void TableChooser::closeEvent(QCloseEvent* event)
{
    event->accept();
    Windows::EndProgram();
}

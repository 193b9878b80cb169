#include "FirstRows.h"

#include "Connection.h"
#include "MakeGridModel.h"
#include "GridModel.h"
#include "Recordset.h"
#include "SqlDialect.h"

FirstRows::FirstRows(const std::shared_ptr<Connection>& connection, const TableName& table, int rows)
{
    auto recordset = std::make_unique<Recordset>();
    // Rows another user is changing hold a read back on some servers: the
    // window waits no longer than this, then opens the table without them.
    constexpr int kWaitSeconds = 1;
    recordset->open(connection->dialect().firstRowsQuery(connection->dialect().quoteTable(table), rows), connection,
                    CursorType::ForwardOnly, kWaitSeconds);
    recordset->fetchAll(); // the statement ends: the connection is free for the table's own opening
    read_ = int(recordset->rowCount());
    rows_.reset(MakeGridModel(std::move(recordset), nullptr));
    setSourceModel(rows_.get());
}

FirstRows::~FirstRows()
{
    setSourceModel(nullptr);
}

int FirstRows::rowCount(const QModelIndex& parent) const
{
    // Without the line for a new row that a whole result would end with.
    return parent.isValid() ? 0 : std::min(read_, QIdentityProxyModel::rowCount(parent));
}

Qt::ItemFlags FirstRows::flags(const QModelIndex& index) const
{
    return QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
}

#pragma once
// The first rows of a table as it is stored, read with one statement before
// anything else about the table is asked: over TDS the server's catalogue
// (the key, the size that decides how the table is held) takes a good part
// of a second, and the rows show meanwhile. Nothing in them can be changed;
// the table's own model takes their place once its first screen is read.

#include <QIdentityProxyModel>
#include <memory>

class Connection;
class GridModel;
struct TableName;

class FirstRows : public QIdentityProxyModel {
public:
    // Reads up to `rows` rows on the connection and lets it go again;
    // throws AppError where they cannot be read.
    FirstRows(const std::shared_ptr<Connection>& connection, const TableName& table, int rows);
    ~FirstRows() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::unique_ptr<GridModel> rows_;
    int read_ = 0;
};

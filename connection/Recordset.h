#pragma once
// The result of a query held on the client. Open runs the query and reads the
// column descriptions; rows arrive in blocks (fetchMore), so the first ones
// can be shown while the rest are still coming. The recordset keeps its
// connection alive for as long as it lives.
//
// While rows are still arriving the connection has an active result; FreeTDS
// allows only one, so finish the fetch (fetchAll) before writing on the same
// connection.

#include "References.h"
#include "CellValue.h"
#include "RowStore.h"
#include "SqlDialect.h"
#include "Statement.h"

#include <QStringList>
#include <memory>
#include <vector>

class Connection;
class RowFetcher;

// How many rows a table may have and still be held whole on the client.
// The environment variable TABLOOM_ROW_BUDGET sets another number.
qint64 RowBudget();

enum class CursorType { ForwardOnly = 0, Keyset = 1, Dynamic = 2, Static = 3 };

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // A statement still running after timeoutSeconds (where given) fails.
    void open(const QString& source, std::shared_ptr<Connection> activeConnection,
              CursorType cursorType = CursorType::Dynamic, int timeoutSeconds = 0);
    // The tables catalogue (TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS).
    void openCatalogueTables(std::shared_ptr<Connection> activeConnection);
    // "SELECT * FROM [table];": the editable result the grid binds to. The
    // table's primary key is read once the rows are all here: a catalogue
    // query before the first screen costs a round trip, and more on a
    // server whose session warms its catalogue on first use.
    // A table of more rows than RowBudget() is not read here at all: only
    // its columns and key are, and isHeldAsWindows says that its rows are
    // to be read in windows by whoever shows them (a table of any size fits
    // no client).
    void openTable(const TableName& table, std::shared_ptr<Connection> activeConnection);
    bool isHeldAsWindows() const { return heldAsWindows_; }
    void close();
    bool isOpen() const { return open_; }

    // The table a result from OpenTable writes back to, and its key columns.
    // Asking for the key before the rows are all here reads the rest first:
    // FreeTDS allows one active result per connection. The same catalogue
    // read marks the table's computed and identity columns (ColumnInfo::computed,
    // ColumnInfo::autoIncrement), which a driver may describe as updatable.
    const TableName& table() const { return table_; }
    const QStringList& keyColumns();
    bool keyColumnsKnown() const { return keyColumnsKnown_; }

    const QString& source() const { return source_; }
    // With client-side cursors the result is a static snapshot, whatever was asked.
    CursorType cursorType() const { return cursorType_; }
    const std::shared_ptr<Connection>& connection() const { return connection_; }

    int columnCount() const { return int(columns_.size()); }
    const ColumnInfo& column(int index) const { return columns_[size_t(index)]; }
    const std::vector<ColumnInfo>& columns() const { return columns_; }
    // The 0-based index of a field by name (case-insensitive), or -1.
    int fieldIndex(const QString& name) const;

    // Rows held so far.
    qsizetype rowCount() const { return rows_.rowCount(); }
    bool fetchComplete() const { return !statement_; }
    // Fetches up to maxRows more rows; returns how many arrived.
    qsizetype fetchMore(qsizetype maxRows);
    void fetchAll();
    RowStore& rows() { return rows_; }
    const RowStore& rows() const { return rows_; }

    // The forward walk of the catalogue and of small results.
    bool eof();
    void moveNext();
    CellValue field(const QString& name);
    CellValue field(int index);

private:
    void start(std::shared_ptr<Connection> activeConnection);
    void requireOpen() const;
    void readKeyColumns();
    void markServerFilledColumns();
    void markDeclaredColumns();
    void takeColumnNames(const QStringList& names);
    void takeKeyColumnsNow();
    bool isPastBudget(const TableName& table, Connection& connection, qint64 rowBudget);
    bool openInPieces(const QString& quotedTable, const std::shared_ptr<Connection>& activeConnection);
    bool startNextPiece();

    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Statement> statement_; // present while rows are still to come
    std::unique_ptr<RowFetcher> fetcher_;
    std::vector<ColumnInfo> columns_;
    RowStore rows_;
    QString source_;
    TableName table_;
    QStringList keyColumns_;
    bool keyColumnsKnown_ = true; // a result not of a table has none
    bool heldAsWindows_ = false;
    // A table read whole in pieces: the row number that ends the piece
    // being read (none: it is the last).
    struct Pieces {
        QString quotedTable;
        std::optional<qint64> end;
    };
    std::optional<Pieces> pieces_;
    CursorType cursorType_ = CursorType::ForwardOnly;
    qsizetype position_ = 0;
    bool open_ = false;
};

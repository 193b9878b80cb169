#pragma once
// The statements of the add-column and create-table windows, as plain
// functions of what the user typed. Names are quoted by the server's
// dialect (on SQL Server between brackets with "]" doubled); types, sizes,
// scales and defaults are SQL fragments the user writes on purpose and go in
// exactly as typed, once TypedFieldCheck.h has let them through.

#include <QList>
#include <QString>
#include <functional>

#include "SqlDialect.h"

class Connection;

// Appended after the type of an auto-increment column, spaces included.
inline const QString kIdentityText = QStringLiteral(" IDENTITY(1,1) NOT NULL ");

// The 26 type names of the add-column window's list, in the list's order.
const QStringList& ColumnTypeNames();

// The one test of the typed fields: empty once leading and trailing spaces go.
bool IsBlank(const QString& typed);

// "(M)" or "(M, D)"; empty when M is blank (D alone means nothing).
QString PrecisionText(const QString& m, const QString& d);

struct ColumnDefinition {
    QString name;
    QString dataType;
    QString m;
    QString d;
    QString defaultValue;
    bool autoIncrement = false;
};

// ALTER TABLE [table] ADD [name] TYPE[ (M[, D])][ IDENTITY(1,1) NOT NULL ]
// (a table of another schema as [schema].[table]), and with a default that
// is not blank " CONSTRAINT [DF_table_name] DEFAULT (default)". The column
// and its default come in one statement: a default the server refuses
// leaves no column behind without it.
QString AddColumnStatement(const SqlDialect& sql, const TableName& table, const ColumnDefinition& column);

// The name of the default constraint of a column: DF_<table>_<column>, cut to
// the 128 characters SQL Server allows in a name (never inside a surrogate
// pair). It holds the table's own name, never its schema (the constraint
// lives in the table's schema anyway).
QString DefaultConstraintName(const QString& table, const QString& column);

// One row of the create-table window's field list, its cells as they stand.
struct FieldRow {
    QString name;
    QString dataType;
    QString precision;
    QString identity;
};

// The row as the create-table window's list shows it.
FieldRow FieldRowFor(const ColumnDefinition& column);

// CREATE TABLE [table]([f1] T1 P1 I1,[f2] T2 P2 I2): every cell copied with
// the spaces between them, empty cells included.
QString CreateTableStatement(const SqlDialect& sql, const QString& table, const QList<FieldRow>& rows);

// How a window sends one statement. Windows hold one of these so that a test
// can watch the texts that go to the server; the default runs the statement.
using StatementRunner = std::function<void(Connection&, const QString&)>;
void ExecuteOnConnection(Connection& connection, const QString& statement);

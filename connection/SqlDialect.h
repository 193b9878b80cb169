#pragma once
// What differs between the kinds of server that can stand behind the
// "SQL Server" driver name: SQL Server itself, and SQLite (the sample and the
// tests). A connection picks its dialect once, from the DBMS name its driver
// reports, never from the connection string.

#include "CellValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct ColumnInfo;

// A name as SQL Server writes it between square brackets, with every "]"
// doubled, so that no name can end the brackets early.
QString QuoteName(const QString& name);

// A table as the catalogue names it. The schema is empty for a table of the
// user's default schema (and always on SQLite, which has none): such a table
// is written and shown by its name alone, as a user of one schema expects.
// The two parts travel apart because a table's own name may hold a dot.
struct TableName {
    TableName() = default;
    // A bare name: a table of the default schema.
    TableName(const QString& tableName) : name(tableName) {}
    TableName(const QString& schemaName, const QString& tableName) : schema(schemaName), name(tableName) {}

    QString schema;
    QString name;

    // What the table chooser lists, the editor's caption and the exports'
    // file names show: "schema.table", or the name alone.
    QString shown() const { return schema.isEmpty() ? name : schema + QLatin1Char('.') + name; }
    bool operator==(const TableName&) const = default;
};

// How a value is written into a statement's text: by the kind of its column.
enum class LiteralKind { Text, Number, DateTime, Binary };

class SqlDialect {
public:
    enum class Kind { SqlServer, Sqlite };

    virtual ~SqlDialect() = default;
    virtual Kind kind() const = 0;

    // A table or column name as it goes into a statement.
    virtual QString quoteName(const QString& name) const = 0;
    // A table as it goes into a statement: "[schema].[table]", each part
    // quoted on its own, or the name alone where there is no schema.
    virtual QString quoteTable(const TableName& table) const;
    // The query that reads the session's default schema; empty where the
    // server has no schemas.
    virtual QString defaultSchemaQuery() const = 0;

    // A catalogue query and the values of its parameter markers.
    struct CatalogueQuery {
        QString sql;
        QList<CellValue> parameters;
    };
    // The table's columns the server fills itself, one a row: the name, and
    // 1 for a computed column, 2 for a rowversion or 0 for an identity. A
    // driver may describe such a column as updatable, and a rowversion as
    // plain binary; the catalogue knows better.
    virtual CatalogueQuery serverFilledColumnsQuery(const TableName& table) const = 0;
    // The table's columns as declared, one a row: the name, the declared
    // type's text and 1 where the column may not be NULL. Empty sql where
    // the driver describes a result's columns truly (SQLite's calls every
    // one nullable and gives a decimal no scale; FreeTDS may call a NOT NULL
    // column nullable).
    // Its rows: name, declared type, 1 for NOT NULL, the default as declared.
    virtual CatalogueQuery declaredColumnsQuery(const TableName&) const { return {}; }
    // The names of the columns "SELECT *" gives, in its order, one a row. A
    // result's label is no name: SQLite's driver labels "name.common" as
    // "common".
    virtual CatalogueQuery columnNamesQuery(const TableName& table) const = 0;

    // The parameter marker that compares a column's original value read from
    // the server (as text) with the stored one, for a column of this type.
    virtual QString originalValueMarker(const QString& typeName) const = 0;

    // Reading back the identity value an INSERT made: appended to the
    // INSERT's own batch (a row of the INSERT's row count and the value),
    // or run after it on the same connection (the value alone); empty when
    // the dialect does not do it that way.
    virtual QString identityQueryInBatch() const = 0;
    virtual QString identityQueryAfterInsert() const = 0;
    // The WHERE condition that finds the inserted row by that value.
    virtual QString identityCondition(const QString& identityColumn) const = 0;
    // A write statement in a batch that reports how many rows it touched,
    // even on a server whose sessions start with NOCOUNT ON (without the
    // count the exactly-one-row check could not tell a write from a miss).
    virtual QString countedBatch(const QString& statement) const = 0;
    // The statement that lets an INSERT give the identity column a value of
    // its own (on) or stops it (off); empty where any INSERT may.
    virtual QString identityInsertSwitch(const QString& quotedTable, bool on) const = 0;

    // Reading a table in windows of rows. The clause that follows an ORDER BY
    // and takes `rows` rows after skipping `offset` (numbers the program
    // makes, never typed text).
    virtual QString windowClause(qint64 offset, qint64 rows) const = 0;
    // Counts the rows of a FROM/WHERE text.
    virtual QString countQuery(const QString& fromWhere) const = 0;
    // Counts at most limit + 1 rows of a table: tells a table past a budget
    // without walking a table of any size.
    virtual QString boundedCountQuery(const QString& quotedTable, qint64 limit) const = 0;
    // The first `rows` rows of a table in the order it is stored: what a
    // look at the table shows before its key and size are known.
    virtual QString firstRowsQuery(const QString& quotedTable, qint64 rows) const = 0;
    // The catalogue's idea of the table's size, known at once; empty sql
    // where the server keeps none.
    virtual CatalogueQuery approximateRowCountQuery(const TableName& table) const = 0;
    // A LIKE condition on a column that finds the text literally anywhere in
    // the value (the pattern is bound as the one parameter, made by likeContains).
    virtual QString likeCondition(const QString& quotedColumn) const = 0;
    virtual QString likeContains(const QString& text) const = 0;
    // The same for text the value begins with.
    virtual QString likeStartsWith(const QString& text) const = 0;
    // A binary column's value as the text the grid shows ("0x" and two
    // upper-case hex digits a byte), for likeCondition to look into.
    virtual QString hexText(const QString& quotedColumn) const = 0;
    // The table's references to other tables, one row per column of each:
    // the reference's number, the column's place in it, the column, the
    // referenced schema (empty where the server has none), table and column
    // (NULL where the reference names the referenced table's primary key).
    virtual CatalogueQuery foreignKeysQuery(const TableName& table) const = 0;
    // What names each row of a table without a key in the order it is
    // stored, for reading it in windows: a name none of the table's columns
    // takes over. Empty where the server has none that a statement may use.
    virtual QString rowLocator(const std::vector<ColumnInfo>&) const { return {}; }

    // A value written into a statement's text (a copied INSERT statement,
    // never a statement the program runs: those bind their values): NULL,
    // numbers bare, text quoted with its quotes doubled, date-times in ISO
    // form. A value that does not look like its kind is written as text.
    virtual QString literal(const CellValue& value, LiteralKind kind) const;
    // One INSERT statement of a row, its names already quoted.
    QString insertStatement(const QString& quotedTable, const QStringList& quotedNames,
                            const QStringList& literals) const;

    // Reading back, as one set, the rows a bulk insert made: the query for
    // the highest row number before it, and the one reading the rows past
    // that number (its one parameter) in the order they were inserted;
    // empty where the server numbers rows no such way.
    // How many new rows one INSERT may carry (VALUES (...), (...)). One on
    // SQL Server: a table's trigger written for one row at a time would
    // see many at once. SQLite's triggers run for each row, and its driver
    // parses a statement again for every row of a parameter array.
    virtual int rowsPerInsert() const { return 1; }
    virtual QString lastRowNumberQuery(const QString& quotedTable) const;
    virtual QString rowsAfterQuery(const QString& quotedTable) const;
    // A table read whole in pieces, in the order it is stored: the row
    // number that ends the piece of `rows` rows after the number `after`
    // (none: from the start), and the rows of the piece from after (none:
    // the start) to through (none: the end). Empty where the server numbers
    // rows no such way; numbers the program makes, never typed text.
    virtual QString pieceEndQuery(const QString& quotedTable, std::optional<qint64> after, qint64 rows) const;
    // The driver's option that makes a connection hand over the rows of a
    // plain SELECT as they are read rather than after the whole result is
    // built (SQLite's driver builds it first otherwise); empty where the
    // driver streams anyway.
    virtual QString streamingOption() const { return {}; }
    // What a second connection to the same database adds, so that it never
    // makes a database of its own: a SQLite file moved away while its table
    // is open would otherwise come back as an empty file in its place.
    virtual QString anotherConnectionOption() const { return {}; }
    // Whether the driver lets another thread cancel a statement that is
    // running (SQLCancel). SQLite's frees the statement's result under the
    // thread still reading it.
    virtual bool cancelsFromAnotherThread() const { return true; }
    virtual QString pieceQuery(const QString& quotedTable, std::optional<qint64> after,
                               std::optional<qint64> through) const;
    // Whether a column of this name, declared by the table, hides the row
    // numbers those statements read.
    virtual bool hidesRowNumbers(const QString&) const { return false; }

    // A named point inside the open transaction that a refused statement is
    // rolled back to, what came before it kept: set, rolled back to, and
    // released (empty where the server keeps no stack of them).
    virtual QString savepoint(const QString& name) const = 0;
    virtual QString rollbackToSavepoint(const QString& name) const = 0;
    virtual QString releaseSavepoint(const QString& name) const = 0;

    // The dialect of a server whose driver reports this DBMS name.
    static std::unique_ptr<SqlDialect> forDbms(const QString& dbmsName);
};

class SqlServerDialect : public SqlDialect {
public:
    Kind kind() const override { return Kind::SqlServer; }
    QString quoteName(const QString& name) const override;
    QString defaultSchemaQuery() const override { return QStringLiteral("SELECT SCHEMA_NAME()"); }
    CatalogueQuery serverFilledColumnsQuery(const TableName& table) const override;
    CatalogueQuery declaredColumnsQuery(const TableName& table) const override;
    CatalogueQuery columnNamesQuery(const TableName& table) const override;
    QString originalValueMarker(const QString& typeName) const override;
    QString identityQueryInBatch() const override;
    QString identityQueryAfterInsert() const override { return {}; }
    QString identityCondition(const QString& identityColumn) const override;
    QString identityInsertSwitch(const QString& quotedTable, bool on) const override;
    QString countedBatch(const QString& statement) const override;
    QString windowClause(qint64 offset, qint64 rows) const override;
    QString countQuery(const QString& fromWhere) const override;
    QString boundedCountQuery(const QString& quotedTable, qint64 limit) const override;
    QString firstRowsQuery(const QString& quotedTable, qint64 rows) const override;
    CatalogueQuery approximateRowCountQuery(const TableName& table) const override;
    QString likeCondition(const QString& quotedColumn) const override;
    QString likeContains(const QString& text) const override;
    QString likeStartsWith(const QString& text) const override;
    QString hexText(const QString& quotedColumn) const override;
    CatalogueQuery foreignKeysQuery(const TableName& table) const override;
    QString literal(const CellValue& value, LiteralKind kind) const override;
    QString savepoint(const QString& name) const override;
    QString rollbackToSavepoint(const QString& name) const override;
    QString releaseSavepoint(const QString&) const override { return {}; }
};

class SqliteDialect : public SqlDialect {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString quoteName(const QString& name) const override;
    // SQLite's only schema a user works in is "main": a table is its name.
    QString quoteTable(const TableName& table) const override { return quoteName(table.name); }
    QString defaultSchemaQuery() const override { return {}; }
    // Generated columns ("GENERATED ALWAYS AS"), virtual or stored.
    CatalogueQuery serverFilledColumnsQuery(const TableName& table) const override;
    CatalogueQuery declaredColumnsQuery(const TableName& table) const override;
    CatalogueQuery columnNamesQuery(const TableName& table) const override;
    QString originalValueMarker(const QString&) const override { return QStringLiteral("?"); }
    QString identityQueryInBatch() const override { return {}; }
    QString identityQueryAfterInsert() const override;
    QString identityCondition(const QString& identityColumn) const override;
    QString identityInsertSwitch(const QString&, bool) const override { return {}; }
    QString countedBatch(const QString& statement) const override { return statement; }
    QString windowClause(qint64 offset, qint64 rows) const override;
    QString countQuery(const QString& fromWhere) const override;
    QString boundedCountQuery(const QString& quotedTable, qint64 limit) const override;
    QString firstRowsQuery(const QString& quotedTable, qint64 rows) const override;
    CatalogueQuery approximateRowCountQuery(const TableName&) const override { return {}; }
    QString rowLocator(const std::vector<ColumnInfo>& columns) const override;
    QString likeCondition(const QString& quotedColumn) const override;
    QString likeContains(const QString& text) const override;
    QString likeStartsWith(const QString& text) const override;
    QString hexText(const QString& quotedColumn) const override;
    CatalogueQuery foreignKeysQuery(const TableName& table) const override;
    int rowsPerInsert() const override { return 100; }
    QString lastRowNumberQuery(const QString& quotedTable) const override;
    QString pieceEndQuery(const QString& quotedTable, std::optional<qint64> after, qint64 rows) const override;
    QString streamingOption() const override { return QStringLiteral("StepAPI=1"); }
    QString anotherConnectionOption() const override { return QStringLiteral("NoCreat=1"); }
    bool cancelsFromAnotherThread() const override { return false; }
    QString pieceQuery(const QString& quotedTable, std::optional<qint64> after,
                       std::optional<qint64> through) const override;
    bool hidesRowNumbers(const QString& column) const override;
    QString rowsAfterQuery(const QString& quotedTable) const override;
    QString savepoint(const QString& name) const override;
    QString rollbackToSavepoint(const QString& name) const override;
    QString releaseSavepoint(const QString& name) const override;
};

#pragma once
// The references of a table to other tables (its foreign keys), read from
// the catalogue, and the statements that read the referenced rows' labels:
// what the grid shows beside a key ("2 · Bob"), what its drop-down finds as
// the user types, and whether a typed key is there at all. Every statement
// reads only the rows asked for, never the whole referenced table.

#include "SqlDialect.h"
#include "Statement.h"

#include <QStringList>
#include <vector>

class Connection;

struct Reference {
    // Of the open table, and of the referenced one, in the same order.
    QStringList columns;
    TableName table;
    QStringList keyColumns;
    // Whether each key column holds numbers: typed text that is no number
    // is never compared with it (SQL Server would fail the conversion).
    std::vector<bool> numericKey;
    // The referenced column that names a row; empty: the key alone.
    QString labelColumn;
};

// The column that names a row of a table: the first whose name holds
// "name", "title", "label" or "description" (any case), else the first text
// column that is not a key column, else none.
QString LabelColumn(const std::vector<ColumnInfo>& columns, const QStringList& keyColumns);

// The table's references, each with its label column; a referenced table
// whose columns cannot be read gives a reference without a label.
std::vector<Reference> ReadReferences(Connection& connection, const TableName& table);

struct ReferenceQuery {
    QString sql;
    Parameters parameters;
};

// Key and label (or the key alone) of the referenced rows of these keys,
// each a value per key column: one statement however many keys.
ReferenceQuery LabelsQuery(const SqlDialect& dialect, const Reference& reference, const std::vector<QStringList>& keys);
// One page of the referenced rows whose label begins with the typed text or
// whose key (the first part of a key of several columns) is it, ordered by
// label: rows `offset` to `offset + rows`. With a key `around` (and no
// typing) every row is listed, that key's first, then the rows after it in
// that order, then those before.
ReferenceQuery SearchQuery(const SqlDialect& dialect, const Reference& reference, const QString& typed, qint64 offset,
                           int rows, const QStringList& around = {});
// Counts the referenced rows of one key.
ReferenceQuery KeyCountQuery(const SqlDialect& dialect, const Reference& reference, const QStringList& key);
// Whether text can be compared with a key column (a number column takes a number).
bool FitsKeyColumn(const Reference& reference, int part, const QString& text);

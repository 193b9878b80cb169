#pragma once
// What the grid may do with a column of the open table: whether the user may
// type into it, and whether its original value can find the row again in a
// WHERE. The one place where these rules live.

#include "SqlDialect.h"
#include "Statement.h"

// Identity, computed and rowversion columns: the server fills them, so they
// stay out of INSERT and SET.
bool IsServerFilled(const ColumnInfo& column);

// Binary values are held as "0x" hex text and cross the driver as bytes.
bool IsBinary(const ColumnInfo& column);

bool IsEditable(const ColumnInfo& column);

// A column that takes no NULL but declares a default: a cell of a new row
// left or made empty is left out of the row's INSERT, so that the server
// gives it its default.
bool TakesItsDefaultWhenEmpty(const ColumnInfo& column);

// Whether "column = ?" can find a row again: SQL Server cannot compare text,
// ntext, image, xml, the floating types (inexact), rowversion, or the spatial
// and variant types with "="; binary values, however long, are not used to
// find a row either.
bool IsComparable(const ColumnInfo& column);

// Why a column is not editable, for its tooltip; empty when it is.
QString NotEditableReason(const ColumnInfo& column);

// How a value of the column is written into a statement's text.
LiteralKind LiteralKindOf(const ColumnInfo& column);
// The most characters a text column holds ("nvarchar(40)": 40); 0 when the
// type sets no limit the grid knows of ("nvarchar(max)", "text", numbers).
qint64 MaxCharacters(const ColumnInfo& column);
// The most bytes a binary column holds ("varbinary(16)": 16); 0 for none known.
qint64 MaxBytes(const ColumnInfo& column);

// What a column is, for its caption's tooltip: its type with length or
// precision ("nvarchar(40)", "decimal(10,2)"), NULL or NOT NULL, and
// whether it is part of the key, an identity, computed, or a reference to
// another table (referencedTable, as the user sees its name; empty: none).
QString ColumnDescription(const ColumnInfo& column, bool keyPart, const QString& referencedTable);

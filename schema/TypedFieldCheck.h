#pragma once
// What the add-column window lets into a statement. The size, scale and
// default go into the SQL as typed, so each must be exactly one piece of
// SQL of its kind: a typed "10); DROP TABLE t; --" must never reach the
// server as a second statement.

#include "SchemaStatements.h"

#include <QString>

// Digits, or MAX (any case), with spaces around them allowed.
bool IsSizeText(const QString& typed);
// Digits, with spaces around them allowed.
bool IsScaleText(const QString& typed);

// One constant expression and nothing after it: a quoted text ('...' or
// N'...', a quote inside doubled), a number (-1.5, 2e3, 0x1F), NULL, one of
// these in parentheses, or a call of a function known to take no part of
// the table (GETDATE(), NEWID(), CURRENT_TIMESTAMP...) whose arguments are
// constants themselves.
bool IsConstantDefault(const QString& typed);

enum class TypedField { None, Size, Scale, Default };

// The first field of the column that cannot go into a statement; None when
// all can. D counts only with an M, the default only where it is sent.
TypedField RefusedField(const ColumnDefinition& column, bool defaultSent);

// Why the field was refused, naming it as the window labels it.
QString RefusalMessage(TypedField field);

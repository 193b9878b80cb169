#pragma once
// Binary values as the program holds them: "0x" and two upper-case
// hexadecimal digits a byte. The row store, the grid and the writer share
// this one form; the bytes themselves cross the driver as SQL_C_BINARY.

#include "Odbc.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Whether the driver's type of a column is binary (binary, varbinary,
// image, rowversion, SQLite's BLOB).
bool IsBinarySqlType(SQLSMALLINT sqlType);

QString HexText(const char* bytes, qsizetype size);
inline QString HexText(const QByteArray& bytes)
{
    return HexText(bytes.constData(), bytes.size());
}
// Writes the hex form of bytes to out (2 + 2 * size characters); returns the end.
char* WriteHex(char* out, const unsigned char* bytes, size_t size);

// The bytes of a typed hex text: pairs of hexadecimal digits, in either
// case, with white space between pairs and an optional leading "0x";
// nothing when it is not such a text.
std::optional<QByteArray> BytesOfHex(QStringView text);

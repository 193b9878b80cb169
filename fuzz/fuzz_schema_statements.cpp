// Any names and fragments typed into the add-column and create-table windows
// make statements whose bracketed names read back unchanged (no ']' ends
// them early) and whose fixed text stands exactly around the fragments; a
// default the window takes holds no second statement.

#include "FuzzInput.h"
#include "SchemaStatements.h"
#include "SqlDialect.h"
#include "TypedFieldCheck.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& statement)
{
    fprintf(stderr, "%s: %s\n", what, qPrintable(statement));
    std::abort();
}

// Reads a statement from the left, as the server would.
class StatementReader {
public:
    explicit StatementReader(const QString& statement) : s_(statement) {}

    void expect(const QString& text)
    {
        if (!QStringView(s_).mid(at_).startsWith(text))
            fail(qPrintable(QStringLiteral("expected \"%1\" at %2").arg(text).arg(at_)), s_);
        at_ += text.size();
    }
    // A name between brackets: "]]" is one ']', a lone ']' ends it.
    QString name()
    {
        expect(QStringLiteral("["));
        QString read;
        for (;;) {
            if (at_ >= s_.size())
                fail("unclosed bracket", s_);
            if (s_[at_] == u']') {
                if (at_ + 1 < s_.size() && s_[at_ + 1] == u']') {
                    read += u']';
                    at_ += 2;
                    continue;
                }
                ++at_;
                return read;
            }
            read += s_[at_++];
        }
    }
    void expectName(const QString& name)
    {
        if (this->name() != name)
            fail("name changed", s_);
    }
    void expectEnd()
    {
        if (at_ != s_.size())
            fail("text after the end", s_);
    }

private:
    const QString& s_;
    qsizetype at_ = 0;
};

QString precisionOf(const ColumnDefinition& c)
{
    if (c.m.trimmed().isEmpty())
        return QString();
    return c.d.trimmed().isEmpty() ? QStringLiteral("(%1)").arg(c.m) : QStringLiteral("(%1, %2)").arg(c.m, c.d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the type from the window's list and whether the
    // column is an identity; the second repeats the table name, so that long
    // names come quickly; the rest are the typed texts.
    const QStringList t = fuzzTexts(data + 2, size - 2, 6);
    const QString table = t[0].repeated(1 + data[1] % 16);
    ColumnDefinition column;
    column.name = t[1];
    column.dataType = ColumnTypeNames().at((data[0] & 0x7F) % ColumnTypeNames().size());
    column.m = t[2];
    column.d = t[3];
    column.defaultValue = t[4];
    column.autoIncrement = data[0] & 0x80;
    const QString identity = column.autoIncrement ? QStringLiteral(" IDENTITY(1,1) NOT NULL ") : QString();
    const QString precision = precisionOf(column);

    // Whatever the window lets through as a default is one expression: no
    // statement end, comment or second statement outside its quotes.
    if (IsConstantDefault(column.defaultValue)) {
        QString outsideQuotes;
        bool quoted = false;
        for (const QChar c : column.defaultValue) {
            if (c == u'\'')
                quoted = !quoted;
            else if (!quoted)
                outsideQuotes += c;
        }
        if (outsideQuotes.contains(u';') || outsideQuotes.contains(QStringLiteral("--"))
            || outsideQuotes.contains(QStringLiteral("/*")) || outsideQuotes.count(u'(') != outsideQuotes.count(u')'))
            fail("default let through", column.defaultValue);
    }

    const QString add = AddColumnStatement(SqlServerDialect(), table, column);
    StatementReader a(add);
    a.expect(QStringLiteral("ALTER TABLE "));
    a.expectName(table);
    a.expect(QStringLiteral(" ADD "));
    a.expectName(column.name);
    a.expect(QLatin1Char(' ') + column.dataType + (precision.isEmpty() ? QString() : QLatin1Char(' ') + precision)
             + identity);
    if (!column.defaultValue.trimmed().isEmpty()) {
        a.expect(identity.isEmpty() ? QStringLiteral(" CONSTRAINT ") : QStringLiteral("CONSTRAINT "));
        const QString constraint = a.name();
        const QString full = QStringLiteral("DF_") + table + QLatin1Char('_') + column.name;
        // At most 128 UTF-16 units, a leading part of the full name, and never
        // half of a character.
        if (constraint.size() > 128 || !full.startsWith(constraint)
            || (constraint.size() < full.size() && constraint.size() < 127)
            || (!constraint.isEmpty() && constraint.back().isHighSurrogate() && full[constraint.size()].isLowSurrogate()))
            fail("constraint name", add);
        a.expect(QStringLiteral(" DEFAULT (") + column.defaultValue + QLatin1Char(')'));
    }
    a.expectEnd();

    // The create-table window: the same column as its first row and a second
    // one made from the sixth text, each row as the add-column window writes it.
    ColumnDefinition second;
    second.name = t[5];
    second.dataType = ColumnTypeNames().at(size % ColumnTypeNames().size());
    second.m = column.d;
    const QList<FieldRow> rows = {FieldRowFor(column), FieldRowFor(second)};
    const QString create = CreateTableStatement(SqlServerDialect(), table, rows);
    StatementReader c(create);
    c.expect(QStringLiteral("CREATE TABLE "));
    c.expectName(table);
    c.expect(QStringLiteral("("));
    c.expectName(column.name);
    c.expect(QLatin1Char(' ') + column.dataType + QLatin1Char(' ') + precision + QLatin1Char(' ') + identity
             + QLatin1Char(','));
    c.expectName(second.name);
    c.expect(QLatin1Char(' ') + second.dataType + QLatin1Char(' ') + precisionOf(second) + QStringLiteral(" )"));
    c.expectEnd();
    return 0;
}

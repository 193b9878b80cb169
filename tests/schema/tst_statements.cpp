// The texts of the schema statements, byte for byte, where the windows'
// tests do not reach: sizes typed with spaces, names that hold "]", the
// default constraint, long names.

#include "SchemaStatements.h"
#include "SqlDialect.h"
#include "TestFixture.h"

#include <QApplication>

namespace {
// Builds a column with no default. Tests that need a default set it afterwards.
ColumnDefinition column(const QString& name, const QString& type, const QString& m = {}, const QString& d = {},
                        bool autoIncrement = false)
{
    ColumnDefinition c;
    c.name = name;
    c.dataType = type;
    c.m = m;
    c.d = d;
    c.autoIncrement = autoIncrement;
    return c;
}
const QString customers = QStringLiteral("Customers");
} // namespace

class StatementsTest : public QObject {
    Q_OBJECT
private slots:
    void blankSizesAreLeftOutAndTypedOnesKeptAsTyped()
    {
        // D without M means nothing; a size of spaces is no size.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, column("Age", "INT", {}, "2")), QStringLiteral("ALTER TABLE [Customers] ADD [Age] INT"));
        // An M of only spaces counts as no size, so the D " 2" is dropped along with it.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, column("Age", "INT", "  ", " 2")), QStringLiteral("ALTER TABLE [Customers] ADD [Age] INT"));
        // A blank D leaves the size alone in parentheses: (10).
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, column("Price", "DECIMAL", "10", "   ")),
                 QStringLiteral("ALTER TABLE [Customers] ADD [Price] DECIMAL (10)"));
        // Whatever passes the blank test goes in untouched, spaces and all.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, column(" Age", "INT", " 10 ", "2 ")),
                 QStringLiteral("ALTER TABLE [Customers] ADD [ Age] INT ( 10 , 2 )"));
        // "max" passes the blank test, so it goes in as a size like any number.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, column("n", "VARCHAR", "max")), QStringLiteral("ALTER TABLE [Customers] ADD [n] VARCHAR (max)"));
    }

    void namesCannotEscapeTheirBrackets()
    {
        // Each "]" in a name is doubled inside its brackets, so "a]b" becomes [a]]b] and the
        // column's ";" and "--" stay part of the name.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), QStringLiteral("a]b"), column("x]; DROP TABLE t; --", "INT")),
                 QStringLiteral("ALTER TABLE [a]]b] ADD [x]]; DROP TABLE t; --] INT"));
        ColumnDefinition withDefault = column("c]", "INT");
        withDefault.defaultValue = QStringLiteral("0");
        // The constraint name is built from the raw names, DF_a]b_c], and then bracketed, which
        // doubles both of its "]".
        QCOMPARE(AddColumnStatement(SqlServerDialect(), QStringLiteral("a]b"), withDefault),
                 QStringLiteral("ALTER TABLE [a]]b] ADD [c]]] INT CONSTRAINT [DF_a]]b_c]]] DEFAULT (0)"));
        const QList<FieldRow> rows = {{QStringLiteral("i]d"), QStringLiteral("INT"), {}, {}}};
        // A field row renders as the bracketed name, its type, a space, its precision, a space,
        // its identity text, and then the closing ")". With precision and identity both empty,
        // that leaves two spaces before ")".
        QCOMPARE(CreateTableStatement(SqlServerDialect(), QStringLiteral("P]"), rows), QStringLiteral("CREATE TABLE [P]]]([i]]d] INT  )"));
    }

    void defaultGoesInAsANamedConstraintOfTheAddedColumn()
    {
        // The column is taken by value, so each call adds its default to a fresh copy.
        auto withDefault = [](ColumnDefinition c, const QString& defaultValue) {
            c.defaultValue = defaultValue;
            return c;
        };
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, withDefault(column("Notes", "VARCHAR", "20"), QStringLiteral("'none'"))),
                 QStringLiteral("ALTER TABLE [Customers] ADD [Notes] VARCHAR (20) CONSTRAINT [DF_Customers_Notes] DEFAULT ('none')"));
        // The default goes inside DEFAULT ( ) exactly as typed, outer spaces included. The
        // constraint name keeps the column name's leading space.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, withDefault(column(" Age", "DATETIME"), QStringLiteral(" (getdate()) "))),
                 QStringLiteral("ALTER TABLE [Customers] ADD [ Age] DATETIME CONSTRAINT [DF_Customers_ Age] DEFAULT ( (getdate()) )"));
        // IDENTITY and NOT NULL come before the default constraint.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, withDefault(column("n", "INT", {}, {}, true), QStringLiteral("0"))),
                 QStringLiteral("ALTER TABLE [Customers] ADD [n] INT IDENTITY(1,1) NOT NULL CONSTRAINT [DF_Customers_n] DEFAULT (0)"));
        // A default made only of spaces counts as none: no CONSTRAINT clause at all.
        QCOMPARE(AddColumnStatement(SqlServerDialect(), customers, withDefault(column("n", "INT"), QStringLiteral("  "))),
                 QStringLiteral("ALTER TABLE [Customers] ADD [n] INT"));
        // SQL Server refuses names over 128 characters; long table and column
        // names must still give a default that the server accepts.
        const QString longName(120, QLatin1Char('c'));
        // "DF_", 120 letters, "_" and 120 more letters make 244 characters, which are cut to the
        // first 128.
        const QString name = DefaultConstraintName(longName, longName);
        QCOMPARE(name.size(), 128);
        QVERIFY(name.startsWith(QStringLiteral("DF_ccc")));
    }

    void createTableTexts()
    {
        // FieldRowFor turns a definition into the row the create-table list keeps. With empty
        // precision, id renders as INT, then two spaces, then the identity text, which itself
        // starts with a space: three spaces in all.
        const FieldRow id = FieldRowFor(column("id", "INT", {}, {}, true));
        const FieldRow price = FieldRowFor(column("Price", "DECIMAL", "10", "2"));
        QCOMPARE(CreateTableStatement(SqlServerDialect(), QStringLiteral("People"), {id}),
                 QStringLiteral("CREATE TABLE [People]([id] INT   IDENTITY(1,1) NOT NULL )"));
        QCOMPARE(CreateTableStatement(SqlServerDialect(), QStringLiteral("Prices"), {price}), QStringLiteral("CREATE TABLE [Prices]([Price] DECIMAL (10, 2) )"));
    }
};

TABLOOM_TEST_MAIN(StatementsTest)
#include "tst_statements.moc"

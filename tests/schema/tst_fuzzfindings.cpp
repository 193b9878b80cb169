// What fuzzing the schema statements found, kept as a regular case.

#include "SchemaStatements.h"
#include "SqlDialect.h"
#include "TestFixture.h"

class FuzzFindingsTest : public QObject {
    Q_OBJECT
private slots:
    void theConstraintNameIsNeverCutInsideACharacter()
    {
        // "DF_" and 124 letters leave room for one more UTF-16 unit: a
        // character beyond the BMP (two units) no longer fits, and cutting it
        // left half a character in the name.
        const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
        const QString table = QString(124, u'a') + emoji + QStringLiteral("tail");
        const QString name = DefaultConstraintName(table, QStringLiteral("c"));
        QCOMPARE(name, QStringLiteral("DF_") + QString(124, u'a'));
        ColumnDefinition column;
        column.name = QStringLiteral("c");
        column.dataType = QStringLiteral("INT");
        column.defaultValue = QStringLiteral("0");
        QCOMPARE(AddColumnStatement(SqlServerDialect(), table, column),
                 QStringLiteral("ALTER TABLE [%1] ADD [c] INT CONSTRAINT [%2] DEFAULT (0)").arg(table, name));

        // When the whole character fits, it stays.
        const QString fits = QString(123, u'a') + emoji + QStringLiteral("tail");
        QCOMPARE(DefaultConstraintName(fits, QStringLiteral("c")), QStringLiteral("DF_") + QString(123, u'a') + emoji);
    }
};

TABLOOM_TEST_MAIN(FuzzFindingsTest)
#include "tst_fuzzfindings.moc"

// What the add-column window lets into its statement: each typed size,
// scale and default, taken or refused.

#include "TypedFieldCheck.h"
#include "TestFixture.h"

using namespace Qt::StringLiterals;

class FieldCheckTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names the field that gets the typed text (M, D or Default), the text, and whether
    // the check takes it. Row names join field and text, so a failure reads as, for example, "M
    // max".
    void typedTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        const auto row = [](const char* field, const QString& typed, bool taken) {
            QTest::addRow("%s %s", field, qPrintable(typed)) << QString::fromLatin1(field) << typed << taken;
        };
        // Sizes that are taken: digits, digits with spaces around them, and max in either case.
        for (const QString& m : {u"10"_s, u" 10 "_s, u"max"_s, u"MAX"_s})
            row("M", m, true);
        // Spaces around a size are taken but a tab is not: " 10 " passes while "10\t" is refused.
        // A list such as "10, 2", a sign, a fraction and a non-ASCII digit are refused, as is text
        // that closes the size and appends another statement.
        for (const QString& m : {u"10); DROP TABLE victim; --"_s, u"10, 2"_s, u"-1"_s, u"1.5"_s, u"MAXX"_s,
                                 u"\u0663"_s /* an Arabic-Indic three */, u"10\t"_s})
            row("M", m, false);
        // Unlike M, the scale takes trailing spaces but not max.
        row("D", u"2 "_s, true);
        for (const QString& d : {u"max"_s, u"2)"_s, u"2; --"_s})
            row("D", d, false);
        // Defaults that are taken: quoted strings (with doubled quotes inside), numbers in several
        // forms, NULL, calls with empty or NULL arguments, and values in balanced parentheses with
        // spaces.
        for (const QString& value : {u"'none'"_s, u"N'x''y'"_s, u"0"_s, u"-1.5"_s, u"NULL"_s, u"getdate()"_s,
                                     u"(0)"_s, u" ( ( 0 ) ) "_s, u"2.5e-3"_s, u"0x1F"_s, u"''"_s, u"'a;b--c'"_s,
                                     u"current_timestamp"_s, u"SYSDATETIME()"_s, u"NEWID ( )"_s, u"db_name(NULL)"_s})
            row("Default", value, true);
        // Defaults that are refused: unbalanced quotes or parentheses, anything after the value,
        // comments, a subquery, unknown calls, bare names, a lone sign, and a prefix split from
        // its quote. The last row is balanced but nested 40 deep, and it is still refused.
        for (const QString& value : {u"'new' FOR [Status]; DELETE FROM [dbo].[Orders]; --"_s, u"'it's'"_s, u"'open"_s,
                                     u"0; DROP TABLE t"_s, u"0 --"_s, u"(0"_s, u"0)"_s, u"(0)(1)"_s, u"1 2"_s,
                                     u"getdate"_s, u"getdate())"_s, u"CURRENT_TIMESTAMP()"_s, u"1e"_s, u"12abc"_s,
                                     u"(SELECT 1)"_s, u"xp_cmdshell('x')"_s, u"name"_s, u"-"_s, u"0 /* */"_s,
                                     u"N 'x'"_s, u"newid(),1"_s, QString(40, u'(') + u'0' + QString(40, u')')})
            row("Default", value, false);
    }

    // The typed text goes only into the field under test. The other fields get values that pass on
    // their own (M "10", empty D, empty default), so any refusal can only come from that field.
    void typedTexts()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        ColumnDefinition column;
        column.name = u"c"_s;
        column.dataType = u"DECIMAL"_s;
        column.m = field == u"M"_s ? typed : u"10"_s;
        column.d = field == u"D"_s ? typed : QString();
        column.defaultValue = field == u"Default"_s ? typed : QString();
        // A taken text expects None, and a refused one expects the field it was typed into. For
        // example, row "D max" has taken false and field D, so it expects TypedField::Scale.
        const TypedField expected = !taken ? (field == u"M"_s ? TypedField::Size
                                              : field == u"D"_s ? TypedField::Scale
                                                                : TypedField::Default)
                                           : TypedField::None;
        QCOMPARE(RefusedField(column, true), expected);
        // The refusal message must start with the field's own name, for example "D" for Scale.
        if (expected != TypedField::None)
            QVERIFY(RefusalMessage(expected).startsWith(field));
    }

    // Judging follows what would be sent. D is not judged because M is empty. The default is
    // judged only when the second argument is true, so the same column passes with false and is
    // refused on its default with true.
    void fieldsThatAreNotSentAreNotJudged()
    {
        // D without M is left out of the statement; a new table's field
        // carries no default.
        ColumnDefinition column;
        column.name = u"c"_s;
        column.d = u"2); --"_s;
        column.defaultValue = u"0; --"_s;
        QCOMPARE(RefusedField(column, false), TypedField::None);
        QCOMPARE(RefusedField(column, true), TypedField::Default);
    }
};

TABLOOM_TEST_MAIN(FieldCheckTest)
#include "tst_fieldcheck.moc"

// Names and values that break careless SQL and careless files: brackets,
// quotes, semicolons, comment marks, tabs, letters beyond ASCII, names of the
// longest length, a megabyte in a cell, control characters, every kind of
// line break, 300 columns, no rows at all, nothing but an identity column.
// Each is listed, opened, edited and exported without harm.

#include "XmlNameDecoder.h"
#include "ExportDriver.h"

#include "Catalogue.h"
#include "Connection.h"
#include "Statement.h"
#include "XmlNames.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QXmlStreamReader>

using namespace GridDriver;
using namespace ExportDriver;
using namespace Qt::StringLiterals;

namespace {

// A name as SQLite reads it between double quotes.
QString sqlName(const QString& name)
{
    // Doubling each inner quote keeps it part of the name, so d"e becomes "d""e" and the closing
    // quote can only come from the code.
    QString escaped = name;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

// The same escape for a string literal in single quotes: f'g becomes 'f''g'.
QString sqlText(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\'', u"''"_s);
    return u'\'' + escaped + u'\'';
}

// Runs one statement whatever it holds (the fixture splits at ";\n").
void execOne(const QString& db, const QString& sql)
{
    // This goes straight to a connection of its own rather than through the fixture, so a ";" or
    // "--" inside a quoted name reaches the server as part of one statement.
    OpenConnection(Fixture::fieldsFor(db), false)->execute(sql);
}

// A name made to sit at the 128-character limit, its tail beyond ASCII; left(8) takes at most
// eight characters of the suffix.
const QString k128 = QString(120, u'n') + u"Ærø-Жук"_s.left(8);

// Thirteen column names, each carrying a character that quoting must survive; the tenth is 125 c's
// plus "]x[", 128 characters in all.
const QStringList kHostileColumns = {u"a]b"_s,       u"[c"_s,        u"d\"e"_s,   u"f'g"_s,        u"h;i"_s,
                                     u"j--k"_s,      u"l m"_s,       u"n\to"_s,   u"Ærø Жук ñ"_s, QString(125, u'c') + u"]x["_s,
                                     u"p?q"_s,       u"{fn x}"_s,    u"DROP TABLE x"_s};

// RFC 4180: records of fields; quoted fields may hold commas, quotes and line breaks.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, so "a""b" yields a"b and the second
            // quote is skipped.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // A last record with no CR LF after it is still kept; an input that ends in CR LF adds nothing
    // more here, and empty input gives no records.
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// The XML export read back: each row's pairs of caption and text.
QList<QList<QPair<QString, QString>>> parseXml(const QByteArray& bytes)
{
    QList<QList<QPair<QString, QString>>> rows;
    // Depth 1 is the root, depth 2 a row and depth 3 a cell whose element name encodes the column
    // caption.
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 2)
                rows.append(QList<QPair<QString, QString>>());
            if (depth == 3) {
                const QString name = decodeXmlName(xml.name().toString());
                // readElementText reads on to the cell's end element, which the loop then never
                // sees, so the depth is lowered here in its place.
                rows.last().append({name, xml.readElementText()});
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    if (xml.hasError())
        qWarning("XML export does not parse: %s", qPrintable(xml.errorString()));
    // A file that does not parse yields no rows, so the row count comparison in checkEveryExport
    // fails.
    return xml.hasError() ? decltype(rows)() : rows;
}

// Every text of the workbook's cells, shared or inline.
QStringList workbookTexts(const QString& path)
{
    QStringList texts;
    for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        QProcess unzip;
        // unzip -p writes the named part to standard output, so each part is read without
        // unpacking the workbook to disk.
        unzip.start(u"unzip"_s, {u"-p"_s, path, QString::fromLatin1(part)});
        unzip.waitForFinished(-1);
        QXmlStreamReader xml(unzip.readAllStandardOutput());
        // Both shared strings and inline strings keep their text in t elements, so collecting
        // every t covers either way a cell is stored.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == "t"_L1)
                texts << xml.readElementText();
    }
    return texts;
}

QString pdfText(const QString& path)
{
    QProcess pdftotext;
    // The "-" sends the text to standard output; any nonzero exit yields an empty string, which
    // checkEveryExport reports.
    pdftotext.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    pdftotext.waitForFinished(-1);
    return pdftotext.exitCode() == 0 ? QString::fromUtf8(pdftotext.readAllStandardOutput()) : QString();
}

// What the grid shows, caption row first, NULL as the exports read it.
QList<QStringList> gridTexts()
{
    QList<QStringList> rows;
    QStringList captions;
    for (int c = 0; c < model()->columnCount(); ++c)
        captions << model()->headerData(c, Qt::Horizontal).toString();
    rows << captions;
    // columnText takes no row, so each row is made current before its cells are read.
    DataGrid* grid = ctl<DataGrid>(Windows::gridEditor(), "DataGrid1");
    for (qint64 r = 0; r < grid->rowCount(); ++r) {
        grid->setCurrentRow(r);
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c)
            row << grid->columnText(c);
        rows << row;
    }
    return rows;
}

// XML 1.0 cannot carry most control characters; the export puts U+FFFD there.
QString asXmlCarriesIt(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = QChar(0xFFFD);
    return text;
}

// Exports the open table in every format and checks that each file holds
// exactly what the grid shows (the PDF: the short texts, since it cuts long
// ones short to fit their column).
void checkEveryExport(const QString& name, const QStringList& shortTexts)
{
    // The grid is read before any export, so every format is compared with the same rows, the
    // caption row first.
    const QList<QStringList> expected = gridTexts();
    const QString folder = freshFolder(u"exports"_s);

    exportAs(u"CSV"_s, folder + u"/t.csv"_s);
    QCOMPARE(parseCsv(QString::fromUtf8(fileBytes(folder + u"/t.csv"_s))), expected);

    exportAs(u"XML"_s, folder + u"/t.xml"_s);
    const auto xmlRows = parseXml(fileBytes(folder + u"/t.xml"_s));
    // The XML holds no caption row, so it has one row fewer than the grid.
    QCOMPARE(xmlRows.size(), expected.size() - 1);
    for (int r = 0; r < xmlRows.size(); ++r) {
        QCOMPARE(xmlRows[r].size(), expected[0].size());
        for (int c = 0; c < xmlRows[r].size(); ++c) {
            // An empty caption comes out under a numbered name counting from 1, so an empty first
            // caption is read back as Column1.
            QCOMPARE(xmlRows[r][c].first, expected[0][c].isEmpty() ? u"Column%1"_s.arg(c + 1) : expected[0][c]);
            QCOMPARE(xmlRows[r][c].second, asXmlCarriesIt(expected[r + 1][c]));
        }
    }

    exportAs(u"TXT"_s, folder + u"/t.txt"_s);
    const QString txt = QString::fromUtf8(fileBytes(folder + u"/t.txt"_s));
    for (const QStringList& row : expected)
        QVERIFY(txt.contains(row.join(u'\t') + u"\t\r\n"_s));

    exportAs(u"PDF"_s, folder + u"/t.pdf"_s);
    const QString pdf = pdfText(folder + u"/t.pdf"_s);
    QVERIFY2(!pdf.isEmpty(), "the PDF does not read back");
    for (const QString& text : shortTexts)
        QVERIFY2(pdf.contains(text), qPrintable(text));

    // Clearing the launcher's list first means the count below covers only the workbook of this
    // export.
    Fixture::launcher().opened.clear();
    exportAs(u"XLS"_s);
    // With only the caption row there is no workbook to check; emptyTable checks that none was
    // opened.
    if (expected.size() > 1) {
        QCOMPARE(Fixture::launcher().opened.size(), 1);
        const QString workbook = Fixture::launcher().opened[0].toLocalFile();
        QVERIFY(workbook.endsWith(u".xlsx"_s));
        QVERIFY2(!QFileInfo(workbook).fileName().contains(u'/'), qPrintable(name));
        const QStringList cells = workbookTexts(workbook);
        for (const QString& caption : expected[0])
            QVERIFY2(cells.contains(caption), qPrintable(caption));
    }
    // Every export above must have passed without a single message box.
    QVERIFY2(Fixture::messages().shown.isEmpty(), qPrintable(messages().join(u'\n')));
}

} // namespace

class HostileTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from a reset fixture, with nothing left over from the one before.
    void init() { Fixture::reset(); }

    void hostileNamesAreListedOpenedEditedAndExported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("brackets") << u"odd ]name["_s;
        QTest::newRow("quotes") << u"say \"hi\" 'there'"_s;
        QTest::newRow("statement end and comment") << u"t; DELETE FROM t -- x"_s;
        QTest::newRow("space and tab") << u"two words\tand tab"_s;
        QTest::newRow("letters beyond ASCII") << u"Ærø Жук ñandú"_s;
        QTest::newRow("128 characters") << k128;
    }

    void hostileNamesAreListedOpenedEditedAndExported()
    {
        SKIP_ON_SERVER("the test server cuts names to 63 characters and lowers the letter case its catalogue lists");
        QFETCH(QString, table);
        // The limit this suite holds names to; k128 stays within it.
        QCOMPARE(table.size() <= 128, true);
        const QString db = Fixture::newDatabase();
        // The id column comes first, so grid column c + 1 holds kHostileColumns[c].
        QStringList columns = {u"id INTEGER PRIMARY KEY"_s};
        for (const QString& c : kHostileColumns)
            columns << sqlName(c) + u" varchar(50)"_s;
        execOne(db, u"CREATE TABLE %1 (%2)"_s.arg(sqlName(table), columns.join(u", "_s)));
        for (int row = 1; row <= 2; ++row) {
            QStringList values = {QString::number(row)};
            for (int c = 0; c < kHostileColumns.size(); ++c)
                values << sqlText(u"r%1c%2"_s.arg(row).arg(c));
            execOne(db, u"INSERT INTO %1 VALUES (%2)"_s.arg(sqlName(table), values.join(u", "_s)));
        }
        // The table a name such as "t; DELETE FROM t -- x" aims at; its one row is counted after
        // the delete below.
        execOne(db, u"CREATE TABLE t (x int)"_s); // what a broken statement would hit
        execOne(db, u"INSERT INTO t VALUES (1)"_s);

        Fixture::useDatabase(db);
        Windows::tableChooser().FillTableList();
        // MatchExactly makes the list show the name whole, with no quotes or cut.
        QVERIFY(!ctl<QListWidget>(Windows::tableChooser(), "List1")->findItems(table, Qt::MatchExactly).isEmpty());

        GridEditor& editor = openTable(db, table);
        QVERIFY2(model(), qPrintable(messages().join(u'\n')));
        QCOMPARE(ctl<QLabel>(editor, "Label2")->text(), u" Now Editing: "_s + table);
        QCOMPARE(model()->columnCount(), kHostileColumns.size() + 1);
        for (int c = 0; c < kHostileColumns.size(); ++c)
            QCOMPARE(model()->headerData(c + 1, Qt::Horizontal).toString(), kHostileColumns[c]);
        // tableRowCount counts the two stored rows, not the grid's line for a new row.
        QCOMPARE(model()->tableRowCount(), 2);

        // An edit of every column, a new row, and a row deleted.
        for (int c = 1; c <= kHostileColumns.size(); ++c)
            typeInto(0, c, u"new ' \" ] ; -- "_s + QString::number(c));
        // Return ends the edit and Down leaves the row, which is when the row is written.
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        // Column 0 of the stored row is id, so the edited text sits in columns 1 to 13.
        const auto stored = Fixture::query(db, u"SELECT * FROM %1 WHERE id = 1"_s.arg(sqlName(table)));
        for (int c = 1; c <= kHostileColumns.size(); ++c)
            QCOMPARE(stored[0][c].text(), u"new ' \" ] ; -- "_s + QString::number(c));

        // In the new row, 3 goes into id and Tab moves on to the first hostile column for "added".
        QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
        type(u"3"_s);
        key(Qt::Key_Tab);
        type(u"added"_s);
        key(Qt::Key_Return);
        key(Qt::Key_Up);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::scalar(db, u"SELECT %1 FROM %2 WHERE id = 3"_s.arg(sqlName(kHostileColumns[0]), sqlName(table))),
                 u"added"_s);

        // Row 1 holds id 2; the queued Yes answers the confirmation, so ids 1 and 3 remain.
        view()->selectRow(1);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        Fixture::messages().clear();
        QCOMPARE(Fixture::scalar(db, u"SELECT group_concat(id) FROM %1"_s.arg(sqlName(table))), u"1,3"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM t"_s), u"1"_s);

        // "added" is short enough to show whole in the PDF.
        checkEveryExport(table, {u"added"_s});
    }

    void longNamesGiveAWorkbookFileNameThatFits_data()
    {
        QTest::addColumn<QString>("table");
        // 257 characters in all, with a dot in the middle that the workbook's file name must not
        // take for an extension.
        QTest::newRow("257 characters") << QString(128, u's') + u'.' + QString(128, u't');
        // Each U+8868 takes three bytes in UTF-8, so the whole name is 384 bytes.
        QTest::newRow("128 CJK characters") << QString(128, QChar(0x8868));
        // SQLite's driver takes no character beyond the BMP in a statement.
        QTest::newRow("letters with a combining accent") << u"e\u0301"_s.repeated(100);
    }

    void longNamesGiveAWorkbookFileNameThatFits()
    {
        SKIP_ON_SERVER("the test server cuts names to 63 characters");
        QFETCH(QString, table);
        const QString db = Fixture::newDatabase();
        execOne(db, u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, label varchar(20))"_s.arg(sqlName(table)));
        execOne(db, u"INSERT INTO %1 VALUES (1, 'kept')"_s.arg(sqlName(table)));
        Fixture::useDatabase(db);
        Windows::tableChooser().FillTableList();
        openTable(db, table);
        exportAs(u"XLS"_s);
        QVERIFY2(Fixture::messages().shown.isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::launcher().opened.size(), 1);
        const QString workbook = Fixture::launcher().opened[0].toLocalFile();
        const QString fileName = QFileInfo(workbook).fileName();
        // The limit is on bytes in the file system's encoding, not on characters.
        const qsizetype bytes = QFile::encodeName(fileName).size();
        QVERIFY2(bytes <= 210 && bytes >= 190, qPrintable(QString::number(bytes)));
        QVERIFY(fileName.endsWith(u".xlsx"_s));
        // chopped(5) removes ".xlsx", leaving the part of the table name kept in the file name.
        const QString kept = fileName.chopped(5);
        QVERIFY(table.startsWith(kept));
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, table);
        // With e followed by U+0301, a cut after the e alone would fall inside a character and
        // fail here.
        characters.setPosition(kept.size());
        QVERIFY(characters.isAtBoundary()); // whole characters only
        QVERIFY(workbookTexts(workbook).contains(u"kept"_s));
    }

    void hostileValuesSurviveTheGridAndTheExports()
    {
        // The table holds id, then label, then v, so column 2 of the model is the value.
        const QString db = Fixture::databaseWith(u"CREATE TABLE v (id %1, label varchar(20), v %2)"_s.arg(Fixture::identityKeyColumn(), Fixture::longTextType()));
        QString binaryish;
        // Every code unit from 1 to 0xFF, then U+FFFD, the byte order mark, a zero-width space and
        // the last code units before and after the surrogate range.
        for (char16_t c = 1; c < 0x100; ++c)
            binaryish += QChar(c);
        binaryish += u"\uFFFD\uFEFF\u200B\uD7FF\uE000"_s;
        QString megabyte;
        // The pattern is repeated until the text reaches 1,048,576 characters, ending a little
        // past that.
        while (megabyte.size() < 1024 * 1024)
            megabyte += u"0123456789 abcdef Ærø Жук; ] -- '\" "_s;
        const QList<QPair<QString, QString>> values = {
            {u"lf"_s, u"one\ntwo"_s},        {u"cr"_s, u"one\rtwo"_s},     {u"crlf"_s, u"one\r\ntwo"_s},
            {u"ls"_s, u"one\u2028two"_s},    {u"ps"_s, u"one\u2029two"_s}, {u"binary"_s, binaryish},
            {u"megabyte"_s, megabyte}};
        {
            // Bound parameters carry the values without quoting; the braces close the connection
            // before the grid opens the table.
            auto c = OpenConnection(Fixture::fieldsFor(db), false);
            Statement insert(*c);
            for (const auto& [label, value] : values)
                insert.execute(u"INSERT INTO v (label, v) VALUES (?, ?)"_s, {CellValue(label), CellValue(value)});
        }
        openTable(db, u"v"_s);
        QCOMPARE(model()->tableRowCount(), values.size());
        for (int r = 0; r < values.size(); ++r)
            QCOMPARE(model()->index(r, 2).data(Qt::EditRole).toString(), values[r].second);

        // An edit beside the value leaves it as it is; one at its end keeps it whole.
        for (int r = 0; r < values.size(); ++r) {
            // The label is edited first; F2 then End puts the caret after the last character of v,
            // so "+" is appended and nothing else touched.
            typeInto(r, 1, values[r].first + u"!"_s);
            clickCell(r, 2);
            key(Qt::Key_F2);
            key(Qt::Key_End);
            type(u"+"_s);
            key(Qt::Key_Return);
            key(Qt::Key_Down);
            // left(300) keeps a failure message readable when a megabyte of text is in it.
            QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n').left(300)));
        }
        const auto stored = Fixture::query(db, u"SELECT label, v FROM v ORDER BY id"_s);
        for (int r = 0; r < values.size(); ++r) {
            QCOMPARE(stored[r][0].text(), values[r].first + u"!"_s);
            // The whole stored text is compared, so a value cut short or with changed line breaks
            // fails here, with its stored length in the message.
            QVERIFY2(stored[r][1].text() == values[r].second + u"+"_s,
                     qPrintable(u"%1: %2 characters stored"_s.arg(values[r].first).arg(stored[r][1].text().size())));
        }

        // A workbook cell cannot take a megabyte: it holds the text cut
        // short, and the user is told so.
        Fixture::launcher().opened.clear();
        exportAs(u"XLS"_s);
        QCOMPARE(Fixture::launcher().opened.size(), 1);
        // Exactly one message: the note that a cell was cut short.
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].startsWith(u"A cell held more than 32,767 characters"_s), qPrintable(messages()[0]));
        const QStringList cells = workbookTexts(Fixture::launcher().opened[0].toLocalFile());
        // The workbook cell holds the first 32,767 characters of the value.
        QVERIFY(cells.contains(megabyte.left(32767)));
        Fixture::messages().clear();

        // Without it, every format holds every text.
        Fixture::exec(db, u"DELETE FROM v WHERE label = 'megabyte!'"_s);
        // The grid is left and the table opened again, so the rows it shows, and so the exports,
        // no longer hold the megabyte.
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "PushButton1"), Qt::LeftButton);
        openTable(db, u"v"_s);
        // The labels chosen for the PDF are short enough to print whole.
        checkEveryExport(u"v"_s, {u"lf!"_s, u"crlf!"_s, u"binary!"_s});
    }

    void threeHundredColumns()
    {
        const QString db = Fixture::newDatabase();
        QStringList columns = {u"id INTEGER PRIMARY KEY"_s}, values = {u"1"_s};
        // c1 to c299 plus id make 300 columns.
        for (int c = 1; c < 300; ++c) {
            columns << u"c%1 varchar(10)"_s.arg(c);
            values << sqlText(u"v%1"_s.arg(c));
        }
        execOne(db, u"CREATE TABLE wide (%1)"_s.arg(columns.join(u", "_s)));
        execOne(db, u"INSERT INTO wide VALUES (%1)"_s.arg(values.join(u", "_s)));
        openTable(db, u"wide"_s);
        QCOMPARE(model()->columnCount(), 300);
        // The last column holds v299, so a column that far out is read.
        QCOMPARE(shown(0, 299), u"v299"_s);
        typeInto(0, 299, u"last"_s);
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, u"SELECT c299 FROM wide"_s), u"last"_s);
        // The first column keeps its value after the last one is written.
        QCOMPARE(Fixture::scalar(db, u"SELECT c1 FROM wide"_s), u"v1"_s);
        checkEveryExport(u"wide"_s, {}); // too narrow in print for any caption to show whole
    }

    void emptyTable()
    {
        const QString db = Fixture::databaseWith(u"CREATE TABLE vacant (id INTEGER PRIMARY KEY, name varchar(10))"_s);
        GridEditor& editor = openTable(db, u"vacant"_s);
        QCOMPARE(model()->tableRowCount(), 0);
        // The model's one row is the line for a new row, not a stored row.
        QCOMPARE(model()->rowCount(), 1); // the new-row line
        checkEveryExport(u"vacant"_s, {u"name"_s});
        QVERIFY(Fixture::launcher().opened.isEmpty()); // no rows: no workbook

        // The editor is made active again before the new row is typed.
        activate(editor);
        QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
        type(u"1"_s);
        key(Qt::Key_Tab);
        type(u"first"_s);
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QVERIFY(messages().isEmpty());
        QCOMPARE(Fixture::scalar(db, u"SELECT name FROM vacant WHERE id = 1"_s), u"first"_s);
    }

    void onlyAnIdentityColumn()
    {
        // The fixture runs each part split at ";\n" as a statement of its own, so the table gets
        // two rows with ids 1 and 2.
        const QString db = Fixture::databaseWith(u"CREATE TABLE ids (id %1);\n"
                                                 "INSERT INTO ids DEFAULT VALUES;\nINSERT INTO ids DEFAULT VALUES"_s.arg(Fixture::identityKeyColumn()));
        GridEditor& editor = openTable(db, u"ids"_s);
        QCOMPARE(model()->tableRowCount(), 2);
        QCOMPARE(shown(1, 0), u"2"_s);
        // Nothing to type: the server fills the only column.
        QVERIFY(!(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable));
        // The 9 typed into the new row has nowhere to go, and leaving it stores nothing: the ids
        // stay 1,2.
        QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
        type(u"9"_s);
        key(Qt::Key_Up);
        QCOMPARE(Fixture::joinedRows(db, u"SELECT id FROM ids ORDER BY id"_s), u"1,2"_s);
        checkEveryExport(u"ids"_s, {u"id"_s});
    }
};

TABLOOM_TEST_MAIN(HostileTest)
#include "tst_hostile.moc"

// The PDF command: the intermediate tab-separated file in TEMP, the table
// printed to the PDF the user chose, read back with poppler's pdftotext.

#include "ErrorReport.h"
#include "ExportProgressDialog.h"
#include "MemoryGrid.h"
#include "TestFixture.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QString& pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
}

struct PdfInfo {
    int pages = 0;
    bool landscape = false;
};

PdfInfo pdfInfo(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    PdfInfo result;
    result.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    result.landscape = size.captured(1).toDouble() > size.captured(2).toDouble();
    return result;
}

// With TABLOOM_SCREENSHOTS set, a copy of the PDF to look at.
void keepForLooking(const QString& pdf, const QString& name)
{
    const QString folder = qEnvironmentVariable("TABLOOM_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        QFile::remove(folder + u'/' + name);
        QFile::copy(pdf, folder + u'/' + name);
    }
}

} // namespace

class PdfTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Fixture::reset();
        ExportProgressDialog::setShowDelay(1000);
        temp = freshFolder(QStringLiteral("temp"));
        qputenv("TEMP", temp.toLocal8Bit());
    }

    void thePdfHoldsTheTableAndTheIntermediateIsGone()
    {
        MemoryGrid grid({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("Order Date")},
                        {{QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("2013-11-07")},
                         {QStringLiteral("2"), QString(), QStringLiteral("2014-01-02")},
                         {QStringLiteral("3"), QStringLiteral("Größe ü & <b>"), QString()}});
        ExportWindow editor(grid);
        const QString pdf = freshFolder(QStringLiteral("pdf")) + QStringLiteral("/orders.pdf");
        writeBytes(temp + QStringLiteral("/tmp.txt"), "left by an earlier export");
        Fixture::fileDialogs().answers = {pdf};

        ExportAsPdf(editor.context);

        QCOMPARE(Fixture::fileDialogs().asked.size(), 1);
        QCOMPARE(Fixture::fileDialogs().asked[0].title, QStringLiteral("Save PDF File As"));
        QCOMPARE(Fixture::fileDialogs().asked[0].filter, QStringLiteral("PDF Files (*.pdf)|*.pdf"));
        QVERIFY(Fixture::messages().shown.isEmpty());
        QVERIFY(!QFile::exists(temp + QStringLiteral("/tmp.txt")));
        QCOMPARE(editor.pointer->value(), int(PointerKind::Default));
        QCOMPARE(grid.currentRow, 2);

        keepForLooking(pdf, QStringLiteral("export-small.pdf"));
        QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
        const QString text = pdfText(pdf);
        const auto line = [&](const QString& pattern) {
            return QRegularExpression(QStringLiteral("(?m)^\\s*") + pattern).match(text).hasMatch();
        };
        QVERIFY2(line(QStringLiteral("id\\s+name\\s+Order Date\\s*$")), qPrintable(text));
        QVERIFY2(line(QStringLiteral("1\\s+Ann\\s+2013-11-07\\s*$")), qPrintable(text));
        QVERIFY2(line(QStringLiteral("2\\s+2014-01-02\\s*$")), qPrintable(text));
        QVERIFY2(line(QStringLiteral("3\\s+Größe ü & <b>\\s*$")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));
        const PdfInfo info = pdfInfo(pdf);
        QCOMPARE(info.pages, 1);
        QVERIFY(!info.landscape);
    }

    void longTablesRepeatTheHeaderAndWideOnesTurnLandscape()
    {
        QList<QStringList> rows;
        for (int r = 1; r <= 200; ++r)
            rows << QStringList{QString::number(r), QStringLiteral("name %1").arg(r)};
        MemoryGrid longGrid({QStringLiteral("id"), QStringLiteral("name")}, rows);
        ExportWindow editor(longGrid);
        const QString folder = freshFolder(QStringLiteral("pages"));
        Fixture::fileDialogs().answers = {folder + QStringLiteral("/long.pdf")};
        ExportAsPdf(editor.context);
        keepForLooking(folder + QStringLiteral("/long.pdf"), QStringLiteral("export-long.pdf"));
        const PdfInfo info = pdfInfo(folder + QStringLiteral("/long.pdf"));
        QVERIFY(info.pages >= 2);
        QVERIFY(!info.landscape);
        for (int page = 1; page <= info.pages; ++page) {
            const QString text = pdfText(folder + QStringLiteral("/long.pdf"), page);
            QVERIFY2(QRegularExpression(QStringLiteral("(?m)^\\s*id\\s+name\\s*$")).match(text).hasMatch(),
                     qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(info.pages)));
        }
        const QString all = pdfText(folder + QStringLiteral("/long.pdf"));
        QVERIFY(all.contains(QStringLiteral("name 1\n")) && all.contains(QStringLiteral("name 200\n")));

        // Long texts are cut short to fit; a short number column keeps its digits.
        QStringList captions{QStringLiteral("id")};
        QStringList wideRow{QStringLiteral("12345")};
        for (int c = 1; c <= 12; ++c) {
            captions << QStringLiteral("column_%1").arg(c);
            wideRow << QStringLiteral("a fairly long text %1").arg(c);
        }
        MemoryGrid wideGrid(captions, {wideRow});
        ExportWindow wideEditor(wideGrid);
        Fixture::fileDialogs().answers = {folder + QStringLiteral("/wide.pdf")};
        ExportAsPdf(wideEditor.context);
        keepForLooking(folder + QStringLiteral("/wide.pdf"), QStringLiteral("export-wide.pdf"));
        QVERIFY(pdfInfo(folder + QStringLiteral("/wide.pdf")).landscape);
        const QString wideText = pdfText(folder + QStringLiteral("/wide.pdf"));
        QVERIFY(wideText.contains(QStringLiteral("column_12")));
        QVERIFY(wideText.contains(QStringLiteral("12345")));
        QVERIFY(!wideText.contains(QStringLiteral("a fairly long text 12")));
    }

    void withoutTempTheSystemTemporaryFolderIsUsed()
    {
        const QString systemTemp = freshFolder(QStringLiteral("system-temp"));
        qunsetenv("TEMP");
        qputenv("TMPDIR", systemTemp.toLocal8Bit());
        writeBytes(systemTemp + QStringLiteral("/tmp.txt"), "stale");
        MemoryGrid grid = idNameGrid();
        ExportWindow editor(grid);
        const QString pdf = freshFolder(QStringLiteral("no-temp")) + QStringLiteral("/t.pdf");
        Fixture::fileDialogs().answers = {pdf};
        ExportAsPdf(editor.context);
        qunsetenv("TMPDIR");
        QVERIFY(Fixture::messages().shown.isEmpty());
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Ann")));
        QVERIFY(!QFile::exists(systemTemp + QStringLiteral("/tmp.txt"))); // written there, then deleted
    }

    void cancelsAndFailuresLeaveNoIntermediate()
    {
        MemoryGrid grid = idNameGrid();
        ExportWindow editor(grid);
        editor.pointer->set(PointerKind::Hand);
        ExportAsPdf(editor.context); // no answer scripted: the dialog is cancelled
        QCOMPARE(grid.currentRow, -1);
        QCOMPARE(editor.pointer->value(), int(PointerKind::Hand));
        QVERIFY(QDir(temp).isEmpty());

        const QString location = QStringLiteral("in Tabloom11/7/2013.Form3.mnuPDF_Click ");

        // The PDF's folder is gone.
        Fixture::fileDialogs().answers = {Fixture::tempPath(QStringLiteral("gone/t.pdf"))};
        ExportAsPdf(editor.context);
        QCOMPARE(Fixture::messages().shown.size(), 1);
        QVERIFY(Fixture::messages().shown[0].text.contains(QStringLiteral("\r\n") + location + QStringLiteral("at line 104")));
        QVERIFY(QDir(temp).isEmpty());
        QCOMPARE(editor.pointer->value(), int(PointerKind::Default));

        // The grid fails while it is read: an earlier PDF stays as it was.
        const QString pdf = freshFolder(QStringLiteral("kept")) + QStringLiteral("/t.pdf");
        writeBytes(pdf, "an earlier PDF");
        grid.failAtRow = 1;
        Fixture::fileDialogs().answers = {pdf};
        ExportAsPdf(editor.context);
        QCOMPARE(Fixture::messages().shown.size(), 2);
        QCOMPARE(Fixture::messages().shown[1].text,
                 ErrorReportText(QStringLiteral("The grid lost its data source."), location, 104));
        QCOMPARE(fileBytes(pdf), QByteArray("an earlier PDF"));
        QVERIFY(QDir(temp).isEmpty());
        QCOMPARE(editor.pointer->value(), int(PointerKind::Default));
    }

private:
    QString temp;
};

TABLOOM_TEST_MAIN(PdfTest)
#include "tst_pdf.moc"

#include "ExportCommands.h"
#include "AtomicTextFile.h"
#include "ErrorReport.h"
#include "ExportProgressDialog.h"
#include "Failure.h"
#include "GridAccess.h"
#include "GridSerialisers.h"
#include "MainHelpers.h"
#include "PdfTableWriter.h"
#include "Pointer.h"
#include "Services.h"
#include "TabSeparatedText.h"
#include "WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

using GridSaver = void (*)(GridAccess&, const QString&, ExportProgress*);

const QString kProgressLabel = QStringLiteral("Exporting the table...");

// Runs an export; Cancel in its progress dialog ends it with nothing written.
template <class Export>
void unlessCancelled(Export&& run)
{
    try {
        run();
    } catch (const ExportCancelled&) {
    }
}

// The folder for the exports' own files: TEMP, or the system's temporary
// folder when TEMP is not set (never the root of the file system).
QString exportFolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

// The table's name as a file name.
QString fileNameFor(const QString& tableName)
{
    QString name = tableName;
    for (QChar& c : name)
        if (QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    return name.isEmpty() ? QStringLiteral("Table") : name;
}

// TXT, XML and CSV: the save dialog, then the file, the hourglass around the work.
void saveThroughDialog(const ExportContext& context, Location location, const QString& filter, GridSaver save)
{
    Handler h(context.window, location);
    QString path;
    h.line(100, [&] { path = services().fileDialogs->getSaveFileName(context.window, QStringLiteral("Save"), filter); });
    if (path.isEmpty())
        return;
    h.line(102, [&] { context.pointer.set(PointerKind::Busy); });
    h.line(104, [&] {
        ExportProgressDialog progress(context.window, kProgressLabel);
        unlessCancelled([&] { save(context.grid, path, &progress); });
    });
    h.line(106, [&] { context.pointer.set(PointerKind::Default); });
}

// The workbook in a new temporary folder, as "<table>.xlsx", so that the
// spreadsheet program shows the table's name; the folder stays for it.
// Returns an empty path when the user cancelled.
QString writeWorkbookToOpen(const ExportContext& context, ExportProgress& progress)
{
    QTemporaryDir folder(exportFolder() + QStringLiteral("/Tabloom-XXXXXX"));
    if (!folder.isValid())
        throw AppError(CannotWriteMessage(folder.path(), folder.errorString()));
    const QString path = folder.filePath(fileNameFor(context.tableName) + QStringLiteral(".xlsx"));
    QString written;
    unlessCancelled([&] {
        SaveGridAsWorkbook(context.grid, path, context.tableName, &progress);
        written = path;
    });
    folder.setAutoRemove(written.isEmpty());
    return written;
}

// Deletes the intermediate text file when the PDF export is done with it,
// however it ends.
class IntermediateFile {
public:
    explicit IntermediateFile(QString path) : path_(std::move(path)) {}
    ~IntermediateFile() { DeleteFileQuietly(path_); }
    const QString& path() const { return path_; }

private:
    QString path_;
};

void writePdf(const ExportContext& context, const QString& pdfPath, ExportProgress& progress)
{
    QByteArray text;
    {
        IntermediateFile intermediate(exportFolder() + QStringLiteral("/tmp.txt"));
        progress.setPhase(kProgressLabel, 0, 300);
        SaveGridAsText(context.grid, intermediate.path(), &progress);
        QFile file(intermediate.path());
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Cannot read the file \"%1\": %2")
                               .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        text = file.readAll();
    }
    TabSeparatedText table(std::move(text));
    progress.setPhase(QStringLiteral("Writing the PDF file..."), 300, 1000);
    QSaveFile pdf(pdfPath);
    if (!pdf.open(QIODevice::WriteOnly))
        throw AppError(CannotWriteMessage(pdfPath, pdf.errorString()));
    WriteTablePdf(table, pdf, context.tableName, &progress);
    if (!pdf.commit())
        throw AppError(CannotWriteMessage(pdfPath, pdf.errorString()));
}

} // namespace

void ExportAsText(const ExportContext& context)
{
    saveThroughDialog(context, Location::EditorExportText, QStringLiteral("Text Files (*.txt)|*.txt"), &SaveGridAsText);
}

void ExportAsXml(const ExportContext& context)
{
    saveThroughDialog(context, Location::EditorExportXml, QStringLiteral("XML Files (*.xml)|*.xml"), &SaveGridAsXml);
}

void ExportAsCsv(const ExportContext& context)
{
    saveThroughDialog(context, Location::EditorExportCsv, QStringLiteral("CSV Files (*.csv)|*.csv"), &SaveGridAsCsv);
}

void ExportAsWorkbook(const ExportContext& context)
{
    Handler h(context.window, Location::EditorExportWorkbook);
    if (!h.test(100, [&] { return context.grid.rowCount() > 0; }))
        return;
    QString tooBig;
    h.line(102, [&] { tooBig = WorkbookTooBigMessage(context.grid.rowCount(), context.grid.columnCount()); });
    if (!tooBig.isEmpty()) {
        MsgBox(context.window, tooBig, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    QString workbook;
    h.line(104, [&] { context.pointer.set(PointerKind::Busy); });
    h.line(106, [&] {
        ExportProgressDialog progress(context.window, kProgressLabel);
        workbook = writeWorkbookToOpen(context, progress);
    });
    h.line(108, [&] { context.pointer.set(PointerKind::Default); });
    if (!workbook.isEmpty())
        h.line(110, [&] { services().launcher->open(QUrl::fromLocalFile(workbook)); });
}

void ExportAsPdf(const ExportContext& context)
{
    Handler h(context.window, Location::EditorExportPdf);
    QString path;
    h.line(100, [&] {
        path = services().fileDialogs->getSaveFileName(context.window, QStringLiteral("Save PDF File As"),
                                                       QStringLiteral("PDF Files (*.pdf)|*.pdf"));
    });
    if (path.isEmpty())
        return;
    h.line(102, [&] { context.pointer.set(PointerKind::Busy); });
    h.line(104, [&] {
        ExportProgressDialog progress(context.window, kProgressLabel);
        unlessCancelled([&] { writePdf(context, path, progress); });
    });
    h.line(106, [&] { context.pointer.set(PointerKind::Default); });
}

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
#include "ScratchFolders.h"
#include "Services.h"
#include "WorkbookWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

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

// A new folder for one export's own files, in the export folder and readable
// by its owner only: no other user of the machine reads the table there, and
// nothing of theirs of the same name stands in the way. Removed with
// everything in it when the object goes, unless taken over.
std::unique_ptr<QTemporaryDir> newPrivateFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(exportFolder() + QStringLiteral("/Tabloom-XXXXXX"));
    if (!folder->isValid())
        throw AppError(CannotWriteMessage(folder->path(), folder->errorString()));
    return folder;
}

// What a file name may take of a table's name, in the bytes the file system
// counts: names run to 255 bytes, and a schema and a table of 128 characters
// each, or 128 letters of three bytes, pass that.
constexpr qsizetype kMaxFileNameBytes = 200;

// The longest start of the name that fits, cut between two characters as a
// reader sees them (never inside a UTF-8 sequence or a surrogate pair).
QString fittingStart(const QString& name)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
        bytes += QFile::encodeName(name.mid(fits, end - fits)).size();
        if (bytes > kMaxFileNameBytes)
            break;
        fits = end;
    }
    return name.left(fits);
}

// The table's name as a file name.
QString fileNameFor(const QString& tableName)
{
    QString name = tableName;
    for (QChar& c : name)
        if (QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    name = fittingStart(name);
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

struct WrittenWorkbook {
    QString path; // empty when the user cancelled
    QString note; // what the user is told about its cells, if anything
};

// The workbook in a private folder of its own, as "<table>.xlsx", so that
// the spreadsheet program shows the table's name; the folder stays for it
// until the program ends.
WrittenWorkbook writeWorkbookToOpen(const ExportContext& context, ExportProgress& progress)
{
    std::unique_ptr<QTemporaryDir> folder = newPrivateFolder();
    const QString path = folder->filePath(fileNameFor(context.tableName) + QStringLiteral(".xlsx"));
    WrittenWorkbook written;
    unlessCancelled([&] {
        written.note = SaveGridAsWorkbook(context.grid, path, context.tableName, &progress);
        written.path = path;
    });
    if (!written.path.isEmpty())
        ScratchFolders::of(QCoreApplication::instance()).keep(std::move(folder));
    return written;
}

// Said when no program opened the workbook, so that the user opens it by hand.
QString NoWorkbookViewerMessage(const QString& path)
{
    return QStringLiteral("No program opened the workbook. It is saved as\r\r%1\r\r"
                          "until Tabloom ends: open it from there, or copy it to keep it.")
        .arg(QDir::toNativeSeparators(path));
}

void writePdf(const ExportContext& context, const QString& pdfPath, ExportProgress& progress)
{
    {
        // The intermediate "tmp.txt" is written and deleted in a folder of its
        // own, which goes with the block however it ends. The pages are laid
        // out from the grid itself: the text quotes nothing, so a TAB or line
        // break inside a cell could not be told from the end of one there.
        const std::unique_ptr<QTemporaryDir> folder = newPrivateFolder();
        const QString intermediate = folder->filePath(QStringLiteral("tmp.txt"));
        progress.setPhase(kProgressLabel, 0, 250);
        SaveGridAsText(context.grid, intermediate, &progress);
        if (!QFile::exists(intermediate))
            return;
        // A step of its own, so that a Cancel pressed meanwhile is heard
        // before the PDF is laid out.
        progress.setPhase(kProgressLabel, 250, 300);
        progress.advance(1, 1);
        DeleteFileQuietly(intermediate);
    }
    progress.setPhase(QStringLiteral("Writing the PDF file..."), 300, 1000);
    QSaveFile pdf(pdfPath);
    if (!pdf.open(QIODevice::WriteOnly))
        throw AppError(CannotWriteMessage(pdfPath, pdf.errorString()));
    WriteTablePdf(context.grid, pdf, context.tableName, &progress);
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
    WrittenWorkbook workbook;
    h.line(104, [&] { context.pointer.set(PointerKind::Busy); });
    h.line(106, [&] {
        ExportProgressDialog progress(context.window, kProgressLabel);
        workbook = writeWorkbookToOpen(context, progress);
    });
    h.line(108, [&] { context.pointer.set(PointerKind::Default); });
    if (!workbook.path.isEmpty())
        h.line(110, [&] {
            QStringList said;
            if (!services().launcher->open(QUrl::fromLocalFile(workbook.path)))
                said << NoWorkbookViewerMessage(workbook.path);
            if (!workbook.note.isEmpty())
                said << workbook.note;
            if (!said.isEmpty())
                MsgBox(context.window, said.join(QStringLiteral("\r\r")), MsgButtons::Ok, MsgIcon::Exclamation);
        });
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

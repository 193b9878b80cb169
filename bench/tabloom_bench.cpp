// Measures Tabloom's own code paths on big tables. One measure per run, so
// that each peak of memory belongs to one measure:
//   tabloom_bench MEASURE DATABASE [OUTPUT [TABLE]]
// prints "seconds S cpu_seconds C peak_kb K private_kb P ..." on one line.
//
//   first-rows   the grid bound to [big] until 200 rows are painted, the login included
//   all-rows     the grid bound to [big] until every row has arrived
//   phases       first-rows in its steps: login, select, first rows, bind, paint
//   export-tsv|xml|csv   the whole grid of [big] written out
//   export-xlsx|pdf      the grid of [big100k] (its first 100,000 rows)
//   tables       FillTableList over the database's tables
//   find-table   the chooser holding the database's tables (10,000 in
//                tables.db), narrowed by typing into its Find table box:
//                per_key_ms is a keystroke's time until the list is narrowed,
//                laid out and painted, longest_key_ms the slowest of them
//   edits        1,000 single-cell edits of [big100k], each written at once
//   sort|filter|find    the grid of [big] sorted by a text column, filtered
//                by a contains condition, searched through for a text that
//                is not there; with longest_pass_ms, the longest the event
//                loop went without handling events meanwhile
//   baseline-sort|baseline-scan   std::sort / a contains scan of the same texts
//   import       the file OUTPUT imported into the empty table [pasted], its
//                step recorded in the Changes list as the grid records it
//   changes-window   the same import, then the Changes window opened until
//                painted (seconds); expand_s: its import step opened to its
//                first rows; kept_rows: the rows the list kept of it
//   windows      a table held as windows (TABLE, default big10m): see windows()
//   paste        100,000 rows pasted as new rows into the empty table [pasted]
//                (the bench table's columns), as Ctrl+V on the new-row line
//   undo         100 written edits of [big] sorted by name, each taken back;
//                per_write_ms is the edit's own write, for comparison
//   first-screen-plain|first-screen-linked   the grid bound to [plain] or
//                [linked] of refs.db until its first screen is painted, the
//                labels of [linked]'s two references included; paint_ms is
//                one painting of that screen afterwards

#include "Catalogue.h"
#include "CellDelegate.h"
#include "ChangesWindow.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "DataGrid.h"
#include "DelimitedFile.h"
#include "GridSerialisers.h"
#include "ImportRows.h"
#include "PdfTableWriter.h"
#include "Recordset.h"
#include "TableChooser.h"
#include "TableModel.h"
#include "WorkbookWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>
#include <QTableView>
#include <cstdio>
#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The database is a SQLite file, or with TABLOOM_BENCH_SERVER set
// ("host,port;user;password") a database of that server.
ConnectionFields fieldsFor(const QString& database)
{
    ConnectionFields f;
    f.database = database;
    const QStringList server = qEnvironmentVariable("TABLOOM_BENCH_SERVER").split(QLatin1Char(';'));
    if (server.size() == 3) {
        const QStringList hostAndPort = server[0].split(QLatin1Char(','));
        f.server = hostAndPort[0];
        f.port = hostAndPort.value(1, QStringLiteral("1433"));
        f.user = server[1];
        f.password = server[2];
        return f;
    }
    f.server = QStringLiteral("localhost");
    f.local = 1;
    return f;
}

// Private (anonymous) memory now: what the process itself holds, without the
// shared library code that the peak counts (Qt's alone is over 20 MB).
long privateKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Processor time of this process (user and system), in seconds: on a
// machine shared with the server and others, steadier than the clock.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void report(double seconds, const QString& extra = QString(), double cpu = 0)
{
    std::printf("seconds %.4f cpu_seconds %.4f peak_kb %ld private_kb %ld %s\n", seconds, cpu, peakKilobytes(),
                privateKilobytes(), qPrintable(extra));
}

// Notes when a painting of a widget, after which a condition holds, ends
// (in seconds of the clock given).
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, const QElapsedTimer& clock, std::function<bool()> holds)
        : clock_(clock), holds_(std::move(holds))
    {
        widget->installEventFilter(this);
    }
    std::optional<double> seconds;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || seconds)
            return false;
        watched->event(event); // the painting itself, then the look at what it showed
        if (holds_())
            seconds = clock_.nsecsElapsed() / 1e9;
        return true;
    }

private:
    const QElapsedTimer& clock_;
    std::function<bool()> holds_;
};

// The first painting of the grid that shows a row: the first rows read
// ahead of the table's own, or its own.
PaintWatch rowsPainted(DataGrid& grid, const QElapsedTimer& clock)
{
    QTableView* shown = grid.view();
    return PaintWatch(shown->viewport(), clock, [shown] {
        return shown->model() && shown->model()->rowCount() > 0
            && shown->model()->index(0, 0).data(GridModel::IsNullRole).isValid();
    });
}

// The grid editor's open-and-bind step, as the chooser runs it: the first
// rows shown, the table opened and bound; returns once the grid has its model.
void bind(DataGrid& grid, const QString& database, const QString& table)
{
    const auto connection = OpenConnection(fieldsFor(database), true);
    grid.showFirstRows(connection, table);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto recordset = std::make_unique<Recordset>();
    recordset->openTable(table, connection);
    grid.setDataSource(std::move(recordset));
    while (!grid.model())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets the event loop deliver rows until the grid holds `rows` (or all).
void waitForRows(DataGrid& grid, qint64 rows)
{
    while (grid.model()->isLoading() && grid.model()->tableRowCount() < rows)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int fetch(const QString& database, bool all)
{
    DataGrid grid;
    grid.resize(1200, 800);
    grid.show();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    PaintWatch painted = rowsPainted(grid, clock);
    bind(grid, database, QStringLiteral("big"));
    waitForRows(grid, all ? std::numeric_limits<qint64>::max() : 200);
    if (!all)
        grid.grab(); // the first screen painted
    const double seconds = clock.nsecsElapsed() / 1e9;
    // shown_s: the first painting of rows, the first rows read ahead included.
    report(seconds,
           QStringLiteral("rows %1 shown_s %2").arg(grid.model()->tableRowCount()).arg(painted.seconds.value_or(seconds), 0, 'f', 4),
           cpuSeconds() - cpuStart);
    return 0;
}

// The steps of opening a table until its first screen is painted, each timed alone.
int phases(const QString& database)
{
    DataGrid grid;
    grid.resize(1200, 800);
    grid.show();
    QElapsedTimer clock;
    clock.start();
    QStringList times;
    auto lap = [&](const char* name) {
        times << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(clock.nsecsElapsed() / 1e9, 0, 'f', 4);
        clock.restart();
    };
    const auto connection = OpenConnection(fieldsFor(database), true);
    lap("login");
    auto recordset = std::make_unique<Recordset>();
    Recordset& rows = *recordset;
    rows.openTable(QStringLiteral("big"), connection);
    lap("select");
    rows.fetchMore(200);
    lap("first_rows");
    grid.setDataSource(std::move(recordset));
    lap("bind");
    grid.grab();
    lap("paint");
    std::printf("%s\n", qPrintable(times.join(QLatin1Char(' '))));
    return 0;
}

int exportGrid(const QString& database, const QString& kind, const QString& output)
{
    const bool small = kind == QLatin1String("xlsx") || kind == QLatin1String("pdf");
    DataGrid grid;
    bind(grid, database, small ? QStringLiteral("big100k") : QStringLiteral("big"));
    grid.finishLoading();
    QElapsedTimer clock;
    clock.start();
    if (kind == QLatin1String("tsv")) {
        SaveGridAsText(grid, output);
    } else if (kind == QLatin1String("xml")) {
        SaveGridAsXml(grid, output);
    } else if (kind == QLatin1String("csv")) {
        SaveGridAsCsv(grid, output);
    } else if (kind == QLatin1String("xlsx")) {
        SaveGridAsWorkbook(grid, output, QStringLiteral("big100k"));
    } else if (kind == QLatin1String("pdf")) {
        // As the PDF command does: the tab-separated text first, then the pages.
        const QString text = output + QStringLiteral(".tmp.txt");
        SaveGridAsText(grid, text);
        QFile::remove(text);
        QFile out(output);
        out.open(QIODevice::WriteOnly);
        WriteTablePdf(grid, out, QStringLiteral("big100k"));
    } else {
        return 2;
    }
    report(clock.nsecsElapsed() / 1e9, QStringLiteral("bytes %1").arg(QFile(output).size()));
    return 0;
}

int tables(const QString& database)
{
    TableChooser chooser;
    chooser.setConnectionFields(fieldsFor(database));
    QElapsedTimer clock;
    clock.start();
    chooser.FillTableList();
    report(clock.nsecsElapsed() / 1e9,
           QStringLiteral("tables %1").arg(chooser.findChild<QListWidget*>(QStringLiteral("List1"))->count()));
    return 0;
}

// Keystrokes into the chooser's find box that narrow and widen the list by
// turns: down to a few hundred names, to one, to none, and back to all.
int findTable(const QString& database)
{
    TableChooser chooser;
    chooser.setConnectionFields(fieldsFor(database));
    chooser.FillTableList();
    chooser.show();
    QCoreApplication::processEvents();
    auto* box = chooser.findChild<QLineEdit*>(QStringLiteral("FindTable"));
    auto* list = chooser.findChild<QListWidget*>(QStringLiteral("List1"));
    const auto press = [box](Qt::Key key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &up);
    };
    const QString typing = QStringLiteral("t123");
    double total = 0;
    double longest = 0;
    int keys = 0;
    for (int round = 0; round < 10; ++round) {
        QList<std::pair<Qt::Key, QString>> strokes;
        for (const QChar c : typing)
            strokes.append({Qt::Key_unknown, QString(c)});
        strokes.append({Qt::Key_unknown, QStringLiteral("x")});
        for (int i = 0; i <= typing.size(); ++i)
            strokes.append({Qt::Key_Backspace, QString()});
        for (const auto& [key, text] : strokes) {
            QElapsedTimer clock;
            clock.start();
            press(key, text);
            QCoreApplication::processEvents();
            list->viewport()->repaint();
            const double ms = clock.nsecsElapsed() / 1e6;
            total += ms;
            longest = std::max(longest, ms);
            ++keys;
        }
    }
    report(total / 1000, QStringLiteral("tables %1 keys %2 per_key_ms %3 longest_key_ms %4")
                             .arg(list->count())
                             .arg(keys)
                             .arg(total / keys, 0, 'f', 2)
                             .arg(longest, 0, 'f', 2));
    return 0;
}

// The grid bound to a table with every row arrived.
GridModel* loadAll(DataGrid& grid, const QString& database, const QString& table)
{
    bind(grid, database, table);
    grid.finishLoading();
    return grid.model();
}

// The clipboard text of rows shaped as raw_odbc_insert sends them.
QString pastedText(int rows)
{
    QStringList lines;
    for (long x = 1; x <= rows; ++x)
        lines << QStringLiteral("Customer %1\tCity %2\t%3.%4\t%5\t2024-01-01 00:%6:%7\tnote %8\t%9")
                     .arg(x)
                     .arg(x % 997)
                     .arg((x * 37 % 100000) / 100)
                     .arg((x * 37 % 100000) % 100, 2, 10, QLatin1Char('0'))
                     .arg(x * 13 % 1000)
                     .arg(x / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(x % 60, 2, 10, QLatin1Char('0'))
                     .arg(x % 30)
                     .arg(x % 2);
    return lines.join(QLatin1Char('\n'));
}

int paste(const QString& database)
{
    constexpr int kRows = 100000;
    DataGrid grid;
    GridModel* model = loadAll(grid, database, QStringLiteral("pasted"));
    QApplication::clipboard()->setText(pastedText(kRows));
    grid.view()->setCurrentIndex(model->index(model->newRowLine(), 1));
    QElapsedTimer clock;
    clock.start();
    grid.paste();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (model->tableRowCount() != kRows)
        return 1;
    report(seconds, QStringLiteral("rows %1").arg(kRows));
    return 0;
}

// The rows of a file imported into the model's table as the import window
// sends them: the format guessed, columns matched by caption, one
// transaction, the step recorded in the table's Changes list as the grid's
// tools record it. Returns how many went in.
qint64 importInto(GridModel& model, const QString& file)
{
    ChangeLog* log = &ChangesWindow::logOf(model);
    model.watchSteps();
    QObject::connect(&model, &GridModel::stepWritten,
                     [log, grid = &model](const SharedStep& step, const QString& what, qint64 rows) {
                         ChangesWindow::record(*log, *grid, step, what, rows);
                     });
    QStringList captions;
    for (const ColumnInfo& column : model.recordset().columns())
        captions << column.name;
    ImportSettings settings;
    settings.format = GuessFileFormat(file, captions);
    QStringList firstRow;
    DelimitedReader(file, settings.format).next(firstRow);
    settings.target = MatchColumns(firstRow, settings.format.captions, model.recordset().columns());
    ImportRowStream rows(file, model.recordset().columns(), settings);
    return model.writeNewRows(rows, {}, log->budget());
}

// The rows of a file imported into the empty table [pasted].
int importFile(const QString& database, const QString& file)
{
    DataGrid grid;
    GridModel* model = loadAll(grid, database, QStringLiteral("pasted"));
    QElapsedTimer clock;
    clock.start();
    const qint64 written = importInto(*model, file);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const LoggedStep& step = ChangesWindow::logOf(*model).steps().back();
    report(seconds, QStringLiteral("rows %1 kept_rows %2").arg(written).arg(step.changes().size()));
    return written > 0 ? 0 : 1;
}

// The Changes window opened on a table whose history holds an import of
// the file: until its first screen is painted, then its import opened.
int changesWindow(const QString& database, const QString& file)
{
    DataGrid grid;
    GridModel* model = loadAll(grid, database, QStringLiteral("pasted"));
    if (importInto(*model, file) <= 0)
        return 1;
    QElapsedTimer clock;
    clock.start();
    ChangesWindow window;
    window.follow(model);
    window.show();
    window.grab();
    const double seconds = clock.nsecsElapsed() / 1e9;
    clock.restart();
    const QModelIndex import = window.list()->model()->index(0, 0);
    window.list()->expand(import);
    window.grab();
    const double expand = clock.nsecsElapsed() / 1e9;
    report(seconds, QStringLiteral("expand_s %1 shown_rows %2 kept_rows %3")
                        .arg(expand, 0, 'f', 4)
                        .arg(window.list()->model()->rowCount(import))
                        .arg(ChangesWindow::logOf(*model).steps().back().changes().size()));
    return 0;
}

int edits(const QString& database)
{
    DataGrid grid;
    GridModel* model = loadAll(grid, database, QStringLiteral("big100k"));
    const int qty = model->recordset().fieldIndex(QStringLiteral("qty"));
    constexpr int kEdits = 1000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kEdits; ++i) {
        const int row = (i * 97) % model->tableRowCount();
        const QString value = QString::number((model->value(row, qty).text().toInt() + 1) % 1000);
        model->setData(model->index(row, qty), value);
        const QString failure = model->writePendingRow();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "edit %d failed: %s\n", i, qPrintable(failure));
            return 1;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    report(seconds, QStringLiteral("per_edit_ms %1").arg(seconds * 1000 / kEdits, 0, 'f', 3));
    return 0;
}

// Runs the event loop until done() holds; returns the longest single pass.
template <class Done>
double longestPassUntil(Done&& done)
{
    double longest = 0;
    QElapsedTimer pass;
    while (!done()) {
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, pass.nsecsElapsed() / 1e6);
    }
    return longest;
}

int wholeTable(const QString& database, const QString& kind)
{
    DataGrid grid;
    grid.resize(1200, 800);
    grid.show();
    GridModel* model = loadAll(grid, database, QStringLiteral("big"));
    const int name = model->recordset().fieldIndex(QStringLiteral("name"));
    const int city = model->recordset().fieldIndex(QStringLiteral("city"));
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    if (kind == QLatin1String("sort")) {
        model->setSort(SortSpec{name, SortDirection::Ascending});
        longest = longestPassUntil([&] { return !model->isOrdering(); });
    } else if (kind == QLatin1String("filter")) {
        std::vector<QString> typed(size_t(model->columnCount()));
        typed[size_t(city)] = QStringLiteral("ity 99");
        model->setFilter(typed);
        longest = longestPassUntil([&] { return !model->isOrdering(); });
    } else {
        bool done = false;
        QObject::connect(model, &GridModel::notFound, [&] { done = true; });
        QObject::connect(model, &GridModel::found, [&] { done = true; });
        model->find(FindRequest{QStringLiteral("no such text"), 0, -1, FindDirection::Forward});
        longest = longestPassUntil([&] { return done; });
    }
    report(clock.nsecsElapsed() / 1e9, QStringLiteral("rows %1 longest_pass_ms %2")
                                           .arg(model->visibleRowCount())
                                           .arg(longest, 0, 'f', 1));
    return 0;
}

// The same texts as the grid's, held as plain strings.
int baseline(const QString& database, const QString& kind)
{
    DataGrid grid;
    const RowStore& rows = loadAll(grid, database, QStringLiteral("big"))->recordset().rows();
    const int columns = kind == QLatin1String("sort") ? 1 : rows.columnCount();
    std::vector<QString> texts;
    texts.reserve(size_t(rows.rowCount()) * size_t(columns));
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            texts.push_back(rows.text(r, kind == QLatin1String("sort") ? 1 : c));
    QElapsedTimer clock;
    clock.start();
    qsizetype hits = 0;
    if (kind == QLatin1String("sort"))
        std::sort(texts.begin(), texts.end());
    else
        for (const QString& t : texts)
            hits += t.contains(QLatin1String("no such text"), Qt::CaseInsensitive) ? 1 : 0;
    report(clock.nsecsElapsed() / 1e9, QStringLiteral("texts %1 hits %2").arg(texts.size()).arg(hits));
    return 0;
}

int undos(const QString& database)
{
    DataGrid grid;
    GridModel* model = loadAll(grid, database, QStringLiteral("big"));
    const int qty = model->recordset().fieldIndex(QStringLiteral("qty"));
    model->setSort(SortSpec{model->recordset().fieldIndex(QStringLiteral("name")), SortDirection::Ascending});
    longestPassUntil([&] { return !model->isOrdering(); });
    constexpr int kUndos = 100;
    qint64 nanos = 0;
    qint64 writeNanos = 0;
    QElapsedTimer clock;
    for (int i = 0; i < kUndos; ++i) {
        const int row = (i * 9973) % model->visibleRowCount();
        model->setData(model->index(row, qty), QString::number((model->value(row, qty).text().toInt() + 1) % 1000));
        clock.start();
        if (!model->writePendingRow().isEmpty())
            return 1;
        writeNanos += clock.nsecsElapsed();
        QCoreApplication::processEvents();
        clock.start();
        const GridModel::Outcome outcome = model->undo();
        nanos += clock.nsecsElapsed();
        if (!outcome.failure.isEmpty()) {
            std::fprintf(stderr, "undo %d failed: %s\n", i, qPrintable(outcome.failure));
            return 1;
        }
    }
    // The edit's own write (one row updated and committed, the row not yet
    // moved to its sorted place) is the baseline: most of an undo is the
    // same round trip to the server.
    report(nanos / 1e9, QStringLiteral("per_undo_ms %1 per_write_ms %2")
                            .arg(nanos / 1e6 / kUndos, 0, 'f', 3)
                            .arg(writeNanos / 1e6 / kUndos, 0, 'f', 3));
    return 0;
}

// The first screen of a table whose two columns refer to other tables
// (their labels shown beside the keys), or of its twin that refers to none.
int firstScreen(const QString& database, bool linked)
{
    DataGrid grid;
    grid.resize(1200, 800);
    grid.show();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    bind(grid, database, linked ? QStringLiteral("linked") : QStringLiteral("plain"));
    waitForRows(grid, 200);
    GridModel& model = *grid.model();
    const auto* cells = static_cast<const CellDelegate*>(grid.view()->itemDelegate());
    auto labelled = [&](const char* column) {
        const int c = model.recordset().fieldIndex(QLatin1String(column));
        return cells->shownText(model.index(0, c)).contains(QChar(0xb7));
    };
    grid.grab(); // painting asks for the labels of the rows on screen
    double seconds = clock.nsecsElapsed() / 1e9;
    if (linked) {
        // Until a painting of the grid shows them.
        PaintWatch painted(grid.view()->viewport(), clock,
                           [&] { return labelled("customer") && labelled("product"); });
        while (!painted.seconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seconds = *painted.seconds;
    }
    const double cpu = cpuSeconds() - cpuStart;
    constexpr int kPaints = 20;
    clock.start();
    for (int i = 0; i < kPaints; ++i)
        grid.grab();
    report(seconds, QStringLiteral("paint_ms %1").arg(clock.nsecsElapsed() / 1e6 / kPaints, 0, 'f', 3), cpu);
    return 0;
}

// Waits, serving the event loop, until the grid's model shows a value in
// the cell (its window has arrived); the seconds it took. longest keeps the
// longest pass of the event loop meanwhile.
double secondsUntilShown(GridModel& model, int row, int column, double& longest)
{
    QElapsedTimer clock;
    clock.start();
    longest = std::max(longest, longestPassUntil([&] {
        return model.index(row, column).data().isValid() && !model.isOrdering();
    }));
    return clock.nsecsElapsed() / 1e9;
}

// A table held as windows, as a user meets it: the first screen (the login
// included), Ctrl+End, a jump to the middle, the first screens sorted by
// a column without an index and filtered, a find, an export of the filtered
// view; then the peak memory of all of it. One figure each: "first_s ...".
int windows(const QString& database, const QString& table, const QString& output)
{
    DataGrid grid;
    grid.resize(1200, 800);
    grid.show();
    QStringList figures;
    auto figure = [&](const char* name, double seconds) {
        figures << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(seconds, 0, 'f', 4);
    };
    double longest = 0;
    QElapsedTimer clock;
    clock.start();
    PaintWatch painted = rowsPainted(grid, clock); // the first screen as the user sees it
    bind(grid, database, table);
    GridModel& model = *grid.model();
    secondsUntilShown(model, 0, 0, longest);
    grid.grab();
    const double bound = clock.nsecsElapsed() / 1e9;
    figure("first_s", painted.seconds.value_or(bound));
    figure("bound_s", bound);
    clock.start();
    while (!model.isRowCountExact())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figure("count_s", clock.nsecsElapsed() / 1e9);
    QTableView* view = grid.findChild<QTableView*>();
    clock.start();
    QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &ctrlEnd);
    secondsUntilShown(model, int(model.shownRowCount() - 1 - model.firstLineRow()), 0, longest);
    figure("end_s", clock.nsecsElapsed() / 1e9);
    // A drag of the scroll bar to the middle of the table.
    clock.start();
    const qint64 middle = model.shownRowCount() / 2;
    grid.showRowAtTop(middle);
    secondsUntilShown(model, int(middle - model.firstLineRow()), 0, longest);
    figure("middle_s", clock.nsecsElapsed() / 1e9);
    const int city = model.recordset().fieldIndex(QStringLiteral("city"));
    clock.start();
    model.setSort(SortSpec{city, SortDirection::Ascending});
    grid.showRowAtTop(0);
    secondsUntilShown(model, 0, 0, longest);
    figure("sorted_s", clock.nsecsElapsed() / 1e9);
    model.setSort(SortSpec{});
    std::vector<QString> typed(size_t(model.columnCount()));
    typed[size_t(city)] = QStringLiteral("ity 99");
    clock.start();
    model.setFilter(typed);
    secondsUntilShown(model, 0, 0, longest);
    figure("filtered_s", clock.nsecsElapsed() / 1e9);
    while (!model.isRowCountExact())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bool done = false;
    QObject::connect(&model, &GridModel::found, [&] { done = true; });
    QObject::connect(&model, &GridModel::notFound, [&] { done = true; });
    clock.start();
    model.find(FindRequest{QStringLiteral("Customer 4999"), 0, 0, FindDirection::Forward});
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figure("find_s", clock.nsecsElapsed() / 1e9);
    clock.start();
    SaveGridAsText(grid, output);
    figure("export_s", clock.nsecsElapsed() / 1e9);
    const qint64 exported = model.shownRowCount();
    // Once the rows at every 65,536 places are walked (in the background,
    // after the count: given a second for three million rows here), a jump far into
    // the table reads on from the nearest of them.
    model.setFilter(std::vector<QString>(size_t(model.columnCount())));
    while (!model.isRowCountExact())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longestPassUntil([&, walked = QDeadlineTimer(model.shownRowCount() / 3000)] { return walked.hasExpired(); });
    clock.start();
    const qint64 place = model.shownRowCount() * 3 / 8;
    grid.showRowAtTop(place);
    secondsUntilShown(model, int(place - model.firstLineRow()), 0, longest);
    figure("walked_jump_s", clock.nsecsElapsed() / 1e9);
    std::printf("%s export_rows %lld longest_pass_ms %.1f peak_kb %ld\n", qPrintable(figures.join(QLatin1Char(' '))),
                exported, longest, peakKilobytes());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tabloom_bench MEASURE DATABASE [OUTPUT]\n");
        return 2;
    }
    const QString measure = QString::fromLocal8Bit(argv[1]);
    const QString database = QString::fromLocal8Bit(argv[2]);
    const QString output = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    try {
        if (measure == QLatin1String("first-rows"))
            return fetch(database, false);
        if (measure == QLatin1String("all-rows"))
            return fetch(database, true);
        if (measure == QLatin1String("phases"))
            return phases(database);
        if (measure.startsWith(QLatin1String("export-")))
            return exportGrid(database, measure.mid(7), output);
        if (measure == QLatin1String("tables"))
            return tables(database);
        if (measure == QLatin1String("find-table"))
            return findTable(database);
        if (measure == QLatin1String("edits"))
            return edits(database);
        if (measure == QLatin1String("sort") || measure == QLatin1String("filter") || measure == QLatin1String("find"))
            return wholeTable(database, measure);
        if (measure.startsWith(QLatin1String("baseline-")))
            return baseline(database, measure.mid(9));
        if (measure == QLatin1String("paste"))
            return paste(database);
        if (measure == QLatin1String("undo"))
            return undos(database);
        if (measure == QLatin1String("import"))
            return importFile(database, output);
        if (measure == QLatin1String("changes-window"))
            return changesWindow(database, output);
        if (measure.startsWith(QLatin1String("first-screen-")))
            return firstScreen(database, measure.endsWith(QLatin1String("linked")));
        if (measure == QLatin1String("windows"))
            return windows(database, argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("big10m"), output);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    std::fprintf(stderr, "unknown measure %s\n", argv[1]);
    return 2;
}

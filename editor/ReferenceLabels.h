#pragma once
// What the grid shows beside a key of another table, and what its drop-down
// finds: the referenced rows' labels, read on a connection of its own so
// that painting never waits. Keys asked for while the grid paints a screen
// are gathered until the event loop next turns and read in one statement;
// labelsArrived then asks for the screen again. Labels are kept for the
// screens shown lately, never the whole referenced table.
//
// The references themselves are read from the catalogue on that connection
// too, while the first screen is read: the catalogue can cost a server more
// than the rows (referencesArrived). A check of a row written before then
// reads them first, on the writer's connection.
//
// A referenced table the user may not read gives no label and no message:
// its keys show alone; so does a table whose catalogue the user may not read.

#include "References.h"
#include "RowWriter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class BackgroundReads;
class Connection;

class ReferenceLabels : public QObject {
    Q_OBJECT
public:
    // The connection is copied for the labels' own, which starts reading
    // the table's references at once.
    ReferenceLabels(std::shared_ptr<Connection> connection, const TableName& table,
                    const std::vector<ColumnInfo>& columns, QObject* parent = nullptr);
    bool referencesKnown() const { return referencesKnown_; }
    ~ReferenceLabels() override;

    // The reference whose label a column shows (its first column), or null.
    const Reference* startingAt(int column) const;
    // The reference a column is part of, or null.
    const Reference* referenceOf(int column) const;
    // The open table's columns of a reference, in its order.
    const std::vector<int>& columnsOf(const Reference& reference) const;

    // The label of a referenced row, empty when it has none; nullopt while
    // it is being read (it is asked for).
    std::optional<QString> label(const Reference& reference, const QStringList& key);

    struct Entry {
        // Every part of the key, in the order of the reference's columns.
        QStringList key;
        QString label;
    };
    // One page of the rows whose label begins with the text or whose key it
    // is; `found` runs here once they arrive, unless the receiver is gone or
    // a newer search was asked for meanwhile. With a key `around` and no
    // typing: every row, that key's first and then those near it.
    void search(const Reference& reference, const QString& typed, qint64 offset, int rows, QObject* receiver,
                std::function<void(const std::vector<Entry>&)> found, const QStringList& around = {});

    // Throws AppError naming the column when a reference of the row was
    // changed to a key its table does not have (`line`: the row's grid
    // line). Runs on the caller's connection, which must be free.
    void checkRow(Connection& connection, const std::vector<CellValue>& original, const std::vector<CellValue>& values,
                  int line);
    // The same for the rows of a paste or an import: the keys are asked in
    // batches, and every row whose key is not there is refused.
    std::vector<RefusedBeforeSending> checkRows(Connection& connection, const std::vector<RowWrite>& rows);

    // Sends the reads of the labels asked for so far; a painting of the
    // grid calls it as it ends, so that the answer is on its way while the
    // window goes on with other work. Otherwise they leave on the next pass.
    void readWanted();

signals:
    void labelsArrived();
    // Once: the table's references are known (possibly none).
    void referencesArrived();

private:
    struct Known {
        Reference reference;
        std::vector<int> columns;
        QHash<QString, QString> labels;
        QSet<QString> asked;
        std::vector<QStringList> wanted;
        bool unreadable = false;
    };
    void adopt(std::vector<Reference> references);
    // The references read on the connection given, unless they are known.
    void knowReferences(Connection& connection);
    bool checksKeys(const Known& known) const;
    // Of the keys, those the referenced table has (compared as checkRows
    // does), asked in batches.
    QSet<QString> keysThere(Connection& connection, const Reference& reference,
                            const std::vector<QStringList>& keys) const;
    // Of keys a batch did not find, those the server says are not there
    // (compared as checkRows does); nullopt when some are after all.
    std::optional<QSet<QString>> askedAlone(Connection& connection, const Reference& reference,
                                            const std::vector<QStringList>& keys) const;
    Known& knownOf(const Reference& reference);
    void arrived(size_t index, std::vector<QStringList> keys, QHash<QString, QString> found);
    // The labels' own connection, opened on the first read: a table that
    // refers to nothing costs no second login.
    BackgroundReads& reads();

    std::vector<ColumnInfo> columns_;
    TableName table_;
    std::vector<Known> known_;
    bool readArmed_ = false;
    bool referencesKnown_ = false;
    quint64 searches_ = 0;
    QPointer<QObject> searchReceiver_;
    std::function<void(const std::vector<Entry>&)> searchFound_;
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<BackgroundReads> reads_;
};

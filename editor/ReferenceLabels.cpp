#include "ReferenceLabels.h"

#include "BackgroundReads.h"
#include "ColumnRules.h"
#include "Connection.h"

#include <QLocale>
#include <algorithm>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <QTimer>

namespace {

// Keys of one statement: well below the parameters a server takes (2,100 on
// SQL Server), however many columns a key has.
size_t KeysPerRead(const Reference& reference)
{
    return std::clamp<size_t>(2000 / size_t(std::max<qsizetype>(reference.keyColumns.size(), 1)), 1, 500);
}
// Keys a batch did not find that are asked again alone, as the server
// compares them, before any is refused (see checkRows).
constexpr size_t kKeysAskedAlone = 200;
// Labels kept per reference; past it they are read again as screens ask.
constexpr qsizetype kLabelsKept = 20000;

QString joined(const QStringList& key)
{
    return key.join(QChar(0x1f));
}

QStringList keyOfRow(Statement& s, int parts)
{
    QStringList key;
    for (int i = 1; i <= parts; ++i)
        key << s.text(i).text();
    return key;
}

// A key as the server compares it, near enough to tell a key that is there
// from one that is not: numbers by value ("007" is 7), text without case or
// trailing spaces. Near enough errs towards "there", and the server's own
// check refuses what is not.
QString comparedKey(const Reference& reference, const QStringList& key)
{
    QStringList parts;
    for (int part = 0; part < key.size(); ++part) {
        const QString text = key[part].trimmed();
        if (size_t(part) < reference.numericKey.size() && reference.numericKey[size_t(part)]) {
            bool whole = false;
            const qlonglong integer = text.toLongLong(&whole);
            parts << (whole ? QString::number(integer) : QString::number(text.toDouble(), 'g', 17));
        } else {
            static const QRegularExpression trailingSpace(QStringLiteral("\\s+$"));
            parts << key[part].toCaseFolded().remove(trailingSpace);
        }
    }
    return joined(parts);
}

// The keys that rows of one write give a table that refers to itself (a
// boss and the staff in one paste): the server finds each there once the
// row that brings it is in, so none of them is refused beforehand.
void AddOwnKeys(const Reference& reference, const TableName& table, const std::vector<ColumnInfo>& columns,
                const std::vector<RowWrite>& rows, QSet<QString>& there)
{
    if (reference.table.schema.compare(table.schema, Qt::CaseInsensitive) != 0
        || reference.table.name.compare(table.name, Qt::CaseInsensitive) != 0)
        return;
    std::vector<size_t> at;
    for (const QString& name : reference.keyColumns)
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
                at.push_back(c);
    if (at.size() != size_t(reference.keyColumns.size()))
        return;
    for (const RowWrite& row : rows) {
        QStringList key;
        bool given = true;
        for (const size_t c : at) {
            given = given && !row.values[c].isNull() && (!row.isNew() || row.given[c]);
            key << row.values[c].text();
        }
        if (given)
            there.insert(comparedKey(reference, key));
    }
}

QString notAKey(const Reference& reference, const QStringList& key)
{
    return QStringLiteral("\"%1\" is not a key of the table \"%2\".")
        .arg(key.join(QStringLiteral(", ")), reference.table.shown());
}

// Whether every part of the key can be compared with its key column.
bool FitsKey(const Reference& reference, const QStringList& key)
{
    for (int part = 0; part < key.size(); ++part)
        if (!FitsKeyColumn(reference, part, key[part]))
            return false;
    return true;
}

// The key a row gives the reference's columns, when it gives them one to
// check: changed from the row as read (a new row: given, where `given`
// says), and no part NULL.
std::optional<QStringList> ChangedKey(const std::vector<int>& columns, const std::vector<CellValue>& original,
                                      const std::vector<CellValue>& values, const std::vector<bool>* given)
{
    bool changed = false;
    QStringList key;
    for (const int c : columns) {
        const size_t at = size_t(c);
        if (values[at].isNull())
            return std::nullopt;
        changed = changed || (at >= original.size() ? !given || (*given)[at] : original[at] != values[at]);
        key << values[at].text();
    }
    return changed ? std::optional<QStringList>(key) : std::nullopt;
}

} // namespace

namespace {
// None where the user may not read the catalogue: keys alone.
std::vector<Reference> ReferencesOrNone(Connection& connection, const TableName& table)
{
    try {
        return ReadReferences(connection, table);
    } catch (const AppError&) {
        if (connection.isDead())
            throw;
        return {};
    }
}
} // namespace

ReferenceLabels::ReferenceLabels(std::shared_ptr<Connection> connection, const TableName& table,
                                 const std::vector<ColumnInfo>& columns, QObject* parent)
    : QObject(parent), columns_(columns), table_(table), connection_(std::move(connection))
{
    const auto take = [this](std::vector<Reference> references) {
        if (referencesKnown_)
            return; // a check read them meanwhile
        adopt(std::move(references));
        emit referencesArrived();
    };
    reads().post(
        [=, this](Connection& own, BackgroundReads&) {
            std::vector<Reference> references = ReferencesOrNone(own, table);
            QMetaObject::invokeMethod(this, [=] { take(references); }, Qt::QueuedConnection);
        },
        [](const QString&) {
            // A server gone: the check of the first write asks again.
        });
}

void ReferenceLabels::knowReferences(Connection& connection)
{
    if (referencesKnown_)
        return;
    std::vector<Reference> references;
    try {
        references = ReferencesOrNone(connection, table_);
    } catch (const AppError&) {
        return; // a server gone: the write itself says so, and the next one asks again
    }
    adopt(std::move(references));
    emit referencesArrived();
}

BackgroundReads& ReferenceLabels::reads()
{
    if (!reads_)
        reads_ = std::make_unique<BackgroundReads>(connection_);
    return *reads_;
}

ReferenceLabels::~ReferenceLabels()
{
    reads_.reset(); // its jobs end before what they hand back to goes
}

void ReferenceLabels::adopt(std::vector<Reference> references)
{
    referencesKnown_ = true;
    for (Reference& reference : references) {
        Known known;
        for (const QString& name : reference.columns)
            for (size_t c = 0; c < columns_.size(); ++c)
                if (columns_[c].name.compare(name, Qt::CaseInsensitive) == 0)
                    known.columns.push_back(int(c));
        if (known.columns.size() != size_t(reference.columns.size()))
            continue;
        known.unreadable = reference.labelColumn.isEmpty();
        known.reference = std::move(reference);
        known_.push_back(std::move(known));
    }
}

const Reference* ReferenceLabels::startingAt(int column) const
{
    for (const Known& known : known_)
        if (known.columns.front() == column)
            return &known.reference;
    return nullptr;
}

const Reference* ReferenceLabels::referenceOf(int column) const
{
    for (const Known& known : known_)
        if (std::find(known.columns.begin(), known.columns.end(), column) != known.columns.end())
            return &known.reference;
    return nullptr;
}

const std::vector<int>& ReferenceLabels::columnsOf(const Reference& reference) const
{
    return const_cast<ReferenceLabels*>(this)->knownOf(reference).columns;
}

ReferenceLabels::Known& ReferenceLabels::knownOf(const Reference& reference)
{
    for (Known& known : known_)
        if (&known.reference == &reference)
            return known;
    throw AppError(QStringLiteral("No such reference."));
}

std::optional<QString> ReferenceLabels::label(const Reference& reference, const QStringList& key)
{
    Known& known = knownOf(reference);
    if (known.unreadable)
        return QString();
    const QString k = joined(key);
    const auto found = known.labels.constFind(k);
    if (found != known.labels.constEnd())
        return *found;
    if (!known.asked.contains(k)) {
        known.asked.insert(k);
        if (!FitsKey(reference, key)) {
            known.labels.insert(k, QString());
            return QString();
        }
        known.wanted.push_back(key);
        if (!readArmed_) {
            readArmed_ = true;
            QMetaObject::invokeMethod(this, &ReferenceLabels::readWanted, Qt::QueuedConnection);
        }
    }
    return std::nullopt;
}

void ReferenceLabels::readWanted()
{
    readArmed_ = false;
    for (size_t index = 0; index < known_.size(); ++index) {
        std::vector<QStringList> wanted = std::move(known_[index].wanted);
        known_[index].wanted.clear();
        const size_t perRead = KeysPerRead(known_[index].reference);
        for (size_t start = 0; start < wanted.size(); start += perRead) {
            std::vector<QStringList> keys(wanted.begin() + qsizetype(start),
                                          wanted.begin() + qsizetype(std::min(wanted.size(), start + perRead)));
            const Reference reference = known_[index].reference;
            reads().post(
                [this, index, reference, keys](Connection& own, BackgroundReads& reads) {
                    const ReferenceQuery query = LabelsQuery(own.dialect(), reference, keys);
                    Statement s(own);
                    BackgroundReads::Running running(reads, s.handle());
                    s.execute(query.sql, query.parameters);
                    QHash<QString, QString> found;
                    const int parts = int(reference.keyColumns.size());
                    while (s.fetch())
                        found.insert(joined(keyOfRow(s, parts)), s.text(parts + 1).text());
                    QMetaObject::invokeMethod(this, [=, this] { arrived(index, keys, found); }, Qt::QueuedConnection);
                },
                [this, index](const QString&) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, index] {
                            known_[index].unreadable = true;
                            emit labelsArrived();
                        },
                        Qt::QueuedConnection);
                });
        }
    }
}

void ReferenceLabels::arrived(size_t index, std::vector<QStringList> keys, QHash<QString, QString> found)
{
    Known& known = known_[index];
    if (known.labels.size() > kLabelsKept) {
        known.labels.clear();
        known.asked.clear();
    }
    for (const QStringList& key : keys)
        known.labels.insert(joined(key), found.value(joined(key)));
    emit labelsArrived();
}

void ReferenceLabels::search(const Reference& reference, const QString& typed, qint64 offset, int rows,
                             QObject* receiver, std::function<void(const std::vector<Entry>&)> found,
                             const QStringList& around)
{
    const quint64 number = ++searches_;
    searchReceiver_ = receiver;
    searchFound_ = std::move(found);
    reads().post(
        [this, reference, typed, offset, rows, number, around](Connection& own, BackgroundReads& reads) {
            const ReferenceQuery query = SearchQuery(own.dialect(), reference, typed, offset, rows, around);
            Statement s(own);
            BackgroundReads::Running running(reads, s.handle());
            s.execute(query.sql, query.parameters);
            std::vector<Entry> entries;
            const bool labelled = !reference.labelColumn.isEmpty();
            const int parts = int(reference.keyColumns.size());
            while (s.fetch())
                entries.push_back({keyOfRow(s, parts), labelled ? s.text(parts + 1).text() : QString()});
            QMetaObject::invokeMethod(
                this,
                [this, number, entries] {
                    if (number == searches_ && searchReceiver_)
                        searchFound_(entries);
                },
                Qt::QueuedConnection);
        },
        [](const QString&) {});
}

void ReferenceLabels::checkRow(Connection& connection, const std::vector<CellValue>& original,
                               const std::vector<CellValue>& values, int line)
{
    knowReferences(connection);
    for (const Known& known : known_) {
        if (!checksKeys(known))
            continue;
        const std::optional<QStringList> changed = ChangedKey(known.columns, original, values, nullptr);
        if (!changed)
            continue;
        const QStringList& key = *changed;
        bool there = FitsKey(known.reference, key);
        try {
            if (there) {
                const ReferenceQuery query = KeyCountQuery(connection.dialect(), known.reference, key);
                Statement s(connection);
                s.execute(query.sql, query.parameters);
                there = s.fetch() && s.text(1).text().toLongLong() > 0;
            }
        } catch (const AppError&) {
            continue; // a table the user may not read: the server decides
        }
        if (!there)
            throw AppError(QStringLiteral("Row %1, column \"%2\": ")
                               .arg(QLocale().toString(line + 1), known.reference.columns.front())
                           + notAKey(known.reference, key)
                           + QStringLiteral(" Choose one from the column's list, or type a key that table has."));
    }
}

std::vector<RefusedBeforeSending> ReferenceLabels::checkRows(Connection& connection,
                                                             const std::vector<RowWrite>& rows)
{
    knowReferences(connection);
    std::vector<RefusedBeforeSending> refused;
    for (const Known& known : known_) {
        if (!checksKeys(known))
            continue;
        // Each key given, with the rows that give it.
        std::map<QStringList, std::vector<size_t>> givers;
        for (size_t i = 0; i < rows.size(); ++i)
            if (const auto key = ChangedKey(known.columns, rows[i].original, rows[i].values, &rows[i].given))
                givers[*key].push_back(i);
        std::vector<QStringList> asked;
        for (const auto& [key, unused] : givers)
            if (FitsKey(known.reference, key))
                asked.push_back(key);
        QSet<QString> there;
        try {
            there = keysThere(connection, known.reference, asked);
        } catch (const AppError&) {
            continue; // a table the user may not read: the server decides
        }
        AddOwnKeys(known.reference, table_, columns_, rows, there);
        std::vector<QStringList> missing;
        for (const QStringList& key : asked)
            if (!there.contains(comparedKey(known.reference, key)))
                missing.push_back(key);
        std::optional<QSet<QString>> reallyMissing;
        try {
            reallyMissing = askedAlone(connection, known.reference, missing);
        } catch (const AppError&) {
        }
        for (const auto& [key, given] : givers) {
            const QString compared = comparedKey(known.reference, key);
            const bool fits = std::find(asked.begin(), asked.end(), key) != asked.end();
            if (fits && (there.contains(compared) || !reallyMissing || !reallyMissing->contains(compared)))
                continue;
            for (const size_t row : given)
                refused.push_back({row, known.columns.front(), notAKey(known.reference, key)});
        }
    }
    return refused;
}

QSet<QString> ReferenceLabels::keysThere(Connection& connection, const Reference& reference,
                                        const std::vector<QStringList>& keys) const
{
    QSet<QString> there;
    const int parts = int(reference.keyColumns.size());
    const size_t perRead = KeysPerRead(reference);
    for (size_t start = 0; start < keys.size(); start += perRead) {
        const std::vector<QStringList> batch(keys.begin() + qsizetype(start),
                                             keys.begin() + qsizetype(std::min(keys.size(), start + perRead)));
        const ReferenceQuery query = LabelsQuery(connection.dialect(), reference, batch);
        Statement s(connection);
        s.execute(query.sql, query.parameters);
        while (s.fetch())
            there.insert(comparedKey(reference, keyOfRow(s, parts)));
    }
    return there;
}

bool ReferenceLabels::checksKeys(const Known& known) const
{
    // Bytes typed as hex text are no key a statement can bind as text: the
    // server decides.
    return std::none_of(known.columns.begin(), known.columns.end(),
                        [this](int c) { return IsBinary(columns_[size_t(c)]); });
}

std::optional<QSet<QString>> ReferenceLabels::askedAlone(Connection& connection, const Reference& reference,
                                                         const std::vector<QStringList>& keys) const
{
    // The batch compares the keys the server gives back as text, near
    // enough for numbers and text; a date or a GUID comes back in another
    // form than typed. So keys not found are asked again alone, where the
    // server compares them itself. When one of the first of them is there
    // after all, the text is no guide for this reference: the rest are left
    // to the server.
    QSet<QString> missing;
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString compared = comparedKey(reference, keys[i]);
        if (i >= kKeysAskedAlone) {
            missing.insert(compared);
            continue;
        }
        const ReferenceQuery query = KeyCountQuery(connection.dialect(), reference, keys[i]);
        Statement s(connection);
        s.execute(query.sql, query.parameters);
        if (s.fetch() && s.text(1).text().toLongLong() > 0)
            return std::nullopt;
        missing.insert(compared);
    }
    return missing;
}

// Rows kept in a private file read back as they went in: NULL apart from
// the empty text, any UTF-8, blocks by the place each was given, whatever
// the order they are read in.

#include "RowFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class RowFileTest : public QObject {
    Q_OBJECT
private slots:
    void blocksReadBackAsWritten()
    {
        const std::vector<std::vector<CellValue>> rows = {
            {CellValue(u"plain"_s), CellValue::Null(), CellValue(QString())},
            {CellValue(u"Zoë · 東京 · 🙂"_s), CellValue(u"line\r\nnext"_s), CellValue(u"x"_s.repeated(70000))},
            {CellValue::Null(), CellValue(QString()), CellValue::Null()},
        };
        RowStore store(3);
        for (int copy = 0; copy < 100; ++copy)
            for (const auto& row : rows)
                store.appendRow(row);
        RowFile file(3);
        // Blocks of uneven sizes, read back last first.
        const std::vector<std::pair<qsizetype, qsizetype>> blocks = {{0, 1}, {1, 256}, {257, 43}};
        std::vector<qint64> places;
        for (const auto& [first, count] : blocks)
            places.push_back(file.append(store, first, count));
        for (size_t b = blocks.size(); b-- > 0;) {
            const RowStore back = file.read(places[b]);
            QCOMPARE(back.rowCount(), blocks[b].second);
            for (qsizetype r = 0; r < back.rowCount(); ++r) {
                QCOMPARE(back.row(r), store.row(blocks[b].first + r));
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(back.isNull(r, c), store.isNull(blocks[b].first + r, c));
            }
        }
    }

    // The folder the rows go in is the user's own and closed: a link in its
    // place is neither followed nor changed, and the temp folder serves.
    void theFolderIsNeverALink_data()
    {
        QTest::addColumn<QString>("inPlace");
        QTest::addColumn<bool>("used");
        QTest::newRow("nothing yet") << u"none"_s << true;
        QTest::newRow("a folder open to others") << u"open"_s << true;
        QTest::newRow("a link to a folder") << u"link"_s << false;
        QTest::newRow("a link to a missing name") << u"dangling"_s << false;
    }

    void theFolderIsNeverALink()
    {
        QFETCH(QString, inPlace);
        QFETCH(bool, used);
        QTemporaryDir scratch;
        const QString cache = scratch.path() + u"/cache"_s;
        const QString own = cache + u"/tabloom"_s;
        const QString target = scratch.path() + u"/target"_s;
        QDir().mkpath(cache);
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (inPlace == u"open"_s) {
            QDir().mkpath(own);
            QFile::setPermissions(own, open);
        } else if (inPlace == u"link"_s) {
            QDir().mkpath(target);
            QFile::setPermissions(target, open);
            QVERIFY(QFile::link(target, own));
        } else if (inPlace == u"dangling"_s) {
            QVERIFY(QFile::link(target, own));
        }
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        const auto restore = qScopeGuard([] { qunsetenv("XDG_CACHE_HOME"); });
        const QString folder = RowFile::folder();
        QCOMPARE(folder == own, used);
        if (used) {
            QCOMPARE(QFileInfo(own).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            QCOMPARE(folder, QDir::tempPath());
            // The link's target is left as it was, or not made at all.
            QCOMPARE(QFileInfo::exists(target), inPlace == u"link"_s);
            if (inPlace == u"link"_s)
                QCOMPARE(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), open);
        }
        RowFile file(1); // still made, wherever it goes
    }
};

QTEST_GUILESS_MAIN(RowFileTest)
#include "tst_rowfile.moc"

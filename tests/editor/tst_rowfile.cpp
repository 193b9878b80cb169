// Rows kept in a private file read back as they went in: NULL apart from
// the empty text, any UTF-8, blocks by the place each was given, whatever
// the order they are read in.

#include "RowFile.h"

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
};

QTEST_GUILESS_MAIN(RowFileTest)
#include "tst_rowfile.moc"

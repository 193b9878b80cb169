// The shortcuts the grid takes on big tables against the slow, plain ways
// they stand in for: sort keys against the collation, the byte search of the
// find walk against case-folded QStrings.

#include "RowOrder.h"
#include "ViewOrder.h"

#include <QCollator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Texts where case, accents, folding beyond ASCII, surrogates, shared starts
// and prefixes tell orderings apart.
const QStringList kTricky = {
    QString(), "a", "A", "ab", "aB", "Ab", "a b", "a-b", "ab ", "b", "z", "Z", "ä", "Ä", "å", "Åsa", "e", "é", "É",
    "ß", "ss", "SS", "i", "I", "ı", "İ", "\u212A", "k", "K", "\u01C5", "\u01C6", "Ω", "ω", "\U00010400",
    "\U00010428", "\uE000", "\uFFFD", "9", "10", "Customer 1", "customer 10", "Customer 2", "CUSTOMER 100",
    QString("x") + QChar(0) + "y", "x"};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

int keyOrder(const TextCollation& collation, const QString& a, const QString& b)
{
    std::string x, y;
    collation.appendKey(a.toUtf8(), x);
    collation.appendKey(b.toUtf8(), y);
    return sign(x.compare(y));
}

ColumnInfo textColumn()
{
    ColumnInfo column;
    column.typeName = QStringLiteral("varchar");
    column.sqlType = SQL_VARCHAR;
    return column;
}

} // namespace

class TextOrderTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void keysOrderAsQtsCollatorCompares_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("collatedAs"); // the locale whose collator Qt is asked for
        // The C locale takes ICU's root order, which English leaves as it is.
        QTest::newRow("C") << "C" << "en";
        QTest::newRow("sv_SE") << "sv_SE" << "sv_SE";
        QTest::newRow("de_DE") << "de_DE" << "de_DE";
        QTest::newRow("tr_TR") << "tr_TR" << "tr_TR";
    }

    void keysOrderAsQtsCollatorCompares()
    {
        QFETCH(QString, locale);
        QFETCH(QString, collatedAs);
        const TextCollation collation{QLocale(locale)};
        QCollator qt{QLocale(collatedAs)};
        qt.setCaseSensitivity(Qt::CaseInsensitive);
        for (const QString& a : kTricky) {
            for (const QString& b : kTricky) {
                const int expected = sign(qt.compare(a, b));
                QVERIFY2(sign(collation.compare(a.toUtf8(), b.toUtf8())) == expected, qPrintable(a + " / " + b));
                QVERIFY2(keyOrder(collation, a, b) == expected, qPrintable(a + " / " + b));
            }
        }
    }

    void sortsByKeysAsTheCellsCompareNullFirst()
    {
        for (const char* locale : {"C", "sv_SE"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            RowStore store(1);
            for (int copy = 0; copy < 3; ++copy) // ties, and enough rows for both halves
                for (const QString& text : kTricky)
                    store.appendRow({copy == 1 && text.isEmpty() ? CellValue::Null() : CellValue(text)});
            for (const SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
                OrderRequest request;
                request.sort = SortSpec{0, direction};
                request.columns = {textColumn()};
                const std::vector<int> rows = ComputeOrder(store, request, std::stop_token());
                QCOMPARE(rows.size(), size_t(store.rowCount()));
                const CellOrder order(ValueKind::Text);
                const int sign = direction == SortDirection::Ascending ? 1 : -1;
                QCOMPARE(store.isNull(rows[sign > 0 ? 0 : rows.size() - 1], 0), true);
                for (size_t i = 1; i < rows.size(); ++i) {
                    const auto cell = [&](int row) {
                        return store.isNull(row, 0) ? std::nullopt : std::optional(store.utf8(row, 0));
                    };
                    const int c = sign * order.compare(cell(rows[i - 1]), cell(rows[i]));
                    QVERIFY2(c < 0 || (c == 0 && rows[i - 1] < rows[i]),
                             qPrintable(QStringLiteral("%1: %2 / %3").arg(locale, store.text(rows[i - 1], 0),
                                                                           store.text(rows[i], 0))));
                }
            }
        }
    }

    void asciiSearchFindsWhatFoldedTextsContain()
    {
        const QStringList needles = {"a", "A", "k", "KEL", "ss", "b c", "1", "-", "å", "ω", "\u212A"};
        const QStringList cells = {"", "abc", "ABC", "\u212Aelvin", "kelvin", "straße", "b c", "B-C", "x1", "Åsa",
                                   "ΩMEGA", "bc", "a"};
        for (const QString& n : needles) {
            const FoldedNeedle needle(n);
            for (const QString& cell : cells) {
                const bool expected = cell.toCaseFolded().contains(n.toCaseFolded());
                QVERIFY2(needle.foundIn(cell.toUtf8()) == expected, qPrintable(n + " in " + cell));
                QVERIFY2(!(expected && needle.ruledOutIn(cell.toUtf8())), qPrintable(n + " in " + cell));
            }
        }
        // Long runs are searched many bytes at a time: a match at any offset,
        // the block edges and the very end included, and none that runs off the end.
        const FoldedNeedle kel(QStringLiteral("kEl"));
        for (int at = 0; at <= 37; ++at) {
            QByteArray run(40, '@');
            run.replace(at, 3, "KeL");
            QVERIFY2(kel.foundIn(run) && !kel.ruledOutIn(run), qPrintable(QString::number(at)));
            QVERIFY(!kel.foundIn(run.left(at + 2)));
        }
        QVERIFY(kel.ruledOutIn(QByteArray(40, 'k') + "e"));
    }

    void findWalkSeesEachCellApartAndWrapsBothWays()
    {
        RowStore store(3);
        store.appendRow({CellValue("ab"), CellValue("cd"), CellValue::Null()});
        store.appendRow({CellValue("x"), CellValue("ABC"), CellValue("\u212Aelvin")});
        store.appendRow({CellValue("bc"), CellValue("y"), CellValue("z")});
        ViewOrder view(store, {textColumn(), textColumn(), textColumn()});
        QSignalSpy found(&view, &ViewOrder::found);
        QSignalSpy notFound(&view, &ViewOrder::notFound);
        auto find = [&](const QString& text, int row, int column, FindDirection direction) {
            found.clear();
            notFound.clear();
            view.find(FindRequest{text, row, column, direction});
            if (!QTest::qWaitFor([&] { return !found.isEmpty() || !notFound.isEmpty(); }))
                return QPoint(-2, -2); // no answer at all
            return found.isEmpty() ? QPoint(-1, -1) : QPoint(found[0][1].toInt(), found[0][0].toInt());
        };
        // "bc" across the cells "ab" and "cd" is no match.
        QCOMPARE(find("bc", 0, -1, FindDirection::Forward), QPoint(1, 1));
        QCOMPARE(find("bc", 1, 1, FindDirection::Forward), QPoint(0, 2));
        QCOMPARE(find("bc", 2, 0, FindDirection::Forward), QPoint(1, 1)); // wraps to the top
        QCOMPARE(find("bc", 1, 1, FindDirection::Backward), QPoint(0, 2)); // wraps to the bottom
        QCOMPARE(find("KEL", 0, 0, FindDirection::Backward), QPoint(2, 1)); // the Kelvin sign folds to k
        QCOMPARE(find("ab", 0, 0, FindDirection::Forward), QPoint(1, 1));
        QCOMPARE(find("ab", 1, 1, FindDirection::Forward), QPoint(0, 0));
        QCOMPARE(find("ab", 0, 0, FindDirection::Forward), QPoint(1, 1));
        QCOMPARE(find("ab", 1, 1, FindDirection::Backward), QPoint(0, 0));
        QCOMPARE(find("ab", 0, 0, FindDirection::Backward), QPoint(1, 1));
        QCOMPARE(find("cd", 0, 1, FindDirection::Forward), QPoint(1, 0)); // the start cell itself comes last
        QCOMPARE(find("cd", 0, 1, FindDirection::Backward), QPoint(1, 0));
        QCOMPARE(find("abcd", 0, -1, FindDirection::Forward), QPoint(-1, -1));
        QCOMPARE(notFound.size(), 1);
    }

    void workAskedForDuringAPauseWaitsForTheOutermostAndAnswersOnce()
    {
        RowStore store(1);
        for (const char* text : {"b", "c", "a"})
            store.appendRow({CellValue(text)});
        ViewOrder view(store, {textColumn()});
        QSignalSpy ordered(&view, &ViewOrder::orderReady);
        QSignalSpy found(&view, &ViewOrder::found);
        {
            ViewOrder::Pause outer(view);
            view.setRequest(SortSpec{0, SortDirection::Ascending}, RowFilter());
            view.find(FindRequest{QStringLiteral("c"), 0, -1, FindDirection::Forward});
            {
                ViewOrder::Pause inner(view);
                store.appendRow({CellValue("0")});
            }
            // An export's progress lets events through; nothing may land yet.
            QTest::qWait(50);
            QVERIFY(ordered.isEmpty() && found.isEmpty());
            QVERIFY(view.isOrdering());
        }
        QVERIFY(QTest::qWaitFor([&] { return !found.isEmpty(); }));
        QCOMPARE(ordered.size(), 1);
        QCOMPARE(view.order().storeRow(0), 3); // the row added in the pause is sorted too
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toInt(), 3); // "c", after 0, a, b

        // A question asked again before the first is answered is answered once.
        found.clear();
        view.find(FindRequest{QStringLiteral("a"), 0, -1, FindDirection::Forward});
        view.find(FindRequest{QStringLiteral("b"), 0, -1, FindDirection::Forward});
        QVERIFY(QTest::qWaitFor([&] { return !found.isEmpty(); }));
        QTest::qWait(20);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TextOrderTest)
#include "tst_textorder.moc"

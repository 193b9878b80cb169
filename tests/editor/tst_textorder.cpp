// The shortcuts the grid takes on big tables against the slow, plain ways
// they stand in for: sort keys against the collation.

#include "RowOrder.h"

#include <QCollator>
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
        QTest::newRow("C") << "C";
        QTest::newRow("sv_SE") << "sv_SE";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("tr_TR") << "tr_TR";
    }

    void keysOrderAsQtsCollatorCompares()
    {
        QFETCH(QString, locale);
        const TextCollation collation{QLocale(locale)};
        QCollator qt{QLocale(locale)};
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
};

QTEST_GUILESS_MAIN(TextOrderTest)
#include "tst_textorder.moc"

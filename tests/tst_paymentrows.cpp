// The store of payment rows on its own: names in the arena, the exact
// sum of VALOR through every change, the memory it holds.

#include "core/exceptions.h"
#include "core/win1252.h"
#include "payments/paymentrows.h"
#include "payments/paymentsort.h"

#include <QCollator>
#include <QLocale>
#include <QTest>

#include <algorithm>

#include <limits>
#include <optional>
#include <random>
#include <vector>

using namespace sorvanti;
using namespace sorvanti::payments;

namespace {

// A set bit c makes column c null, so zero gives a row with every cell filled.
constexpr PaymentRows::NullMask kNoNulls = 0;
// The shift works on an unsigned int, hence the cast back to the mask's own type. Bits for several
// columns are combined with |, as cellsAsLoaded does for four of them.
constexpr PaymentRows::NullMask nullBit(PaymentColumn column)
{
    return PaymentRows::NullMask(1u << column);
}

// Only the name varies; the other cells get fixed, non-null values. The bytes must already be
// WIN1252, and their length is passed along, so no terminating zero decides where the name ends.
void appendName(PaymentRows& rows, const QByteArray& win1252)
{
    rows.appendRow(kNoNulls, 1, 1, 0, 0, std::string_view(win1252.constData(), std::size_t(win1252.size())));
}

// Without a value the VALOR bit is set and the 0 passed is a mere filler, so a null amount and a
// real amount of zero remain two different cases.
void appendValor(PaymentRows& rows, std::optional<std::int64_t> valor)
{
    rows.appendRow(valor ? kNoNulls : nullBit(Valor), 1, 1, 0, valor.value_or(0), "X");
}

// Only for names that are not null: std::get throws std::bad_variant_access on a null cell, so
// tests that expect one ask isNull instead.
QString nameAt(const PaymentRows& rows, int row)
{
    return std::get<QString>(rows.value(row, Nome));
}

Int128 int128(std::int64_t v)
{
    return Int128(v);
}

// A printable form for failure messages.
QByteArray text(Int128 v)
{
    // Zero is answered here because the loop below would produce no digits for it.
    if (v == 0)
        return "0";
    const bool negative = v < 0;
    QByteArray digits;
    // The remainder has the sign of v, so each digit is negated rather than v itself, whose
    // smallest value has no positive counterpart. With -25 the digits come as 5, then 2, each put
    // in front, and the sign is added last: "-25".
    while (v != 0) {
        const int digit = int(v % 10);
        digits.prepend(char('0' + (negative ? -digit : digit)));
        v /= 10;
    }
    return negative ? "-" + digits : digits;
}

} // namespace

// Each test builds its own PaymentRows, so no state passes from one slot to the next and they can
// be run singly. A slot ending in _data supplies the rows that the slot of the same name fetches.
class TestPaymentRows : public QObject
{
    Q_OBJECT

private slots:
    // Three rows cover the ordinary case, a row null in all but IdCliente, and a row at the limits
    // of the types.
    void cellsAsLoaded()
    {
        PaymentRows rows(2);
        rows.appendRow(kNoNulls, 10, 1, 0, -25, "ANA");
        rows.appendRow(nullBit(IdPagamentos) | nullBit(Data) | nullBit(Valor) | nullBit(Nome), 99, 2, 12345, 777,
                       "ignored");
        // Day -678575, counted from 17 November 1858, is 1 January of the year 1.
        rows.appendRow(kNoNulls, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                       -678575, 999999999999999LL, "");
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(rows.value(0, IdPagamentos), Cell(std::int32_t(10)));
        QCOMPARE(rows.value(0, IdCliente), Cell(std::int32_t(1)));
        // Day 0 is the client library's origin.
        QCOMPARE(rows.value(0, Data), Cell(QDate(1858, 11, 17)));
        QCOMPARE(rows.value(0, Valor), Cell(Decimal{-25, 2}));
        QCOMPARE(rows.value(0, Nome), Cell(QStringLiteral("ANA")));
        // Values given for null cells are not kept.
        for (int c : {int(IdPagamentos), int(Data), int(Valor), int(Nome)}) {
            QVERIFY(rows.isNull(1, c));
            QCOMPARE(rows.value(1, c), Cell());
        }
        QCOMPARE(rows.value(1, IdCliente), Cell(std::int32_t(2)));
        QCOMPARE(rows.value(2, IdPagamentos), Cell(std::numeric_limits<std::int32_t>::min()));
        QCOMPARE(rows.value(2, Data), Cell(QDate(1, 1, 1)));
        // An empty name is a value of its own: it comes back as an empty string and isNull stays
        // false.
        QCOMPARE(rows.value(2, Nome), Cell(QString()));
        QVERIFY(!rows.isNull(2, Nome));
        // Out of range is null, not a fault.
        QCOMPARE(rows.value(3, IdPagamentos), Cell());
        QCOMPARE(rows.value(-1, IdPagamentos), Cell());
        // PaymentColumnCount is one past the last column, the nearest index that is out of range.
        QCOMPARE(rows.value(0, PaymentColumnCount), Cell());
        // The null VALOR is not counted.
        QCOMPARE(rows.valorCount(), 2);
        // The sum is -25 plus 999999999999999; had the 777 given with the null VALOR been added,
        // it would show here.
        QCOMPARE(text(rows.valorSum()), text(int128(999999999999999LL - 25)));
    }

    void namesOfAnyLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        // 253 and 254 are neighbours on purpose: they test both sides of the length at which an
        // entry goes from short to long.
        QTest::newRow("longest short entry") << 253;
        QTest::newRow("first long entry") << 254;
        QTest::newRow("255") << 255;
        QTest::newRow("300") << 300;
        QTest::newRow("a message's worth") << 32765;
        // This length no longer fits in 16 bits.
        QTest::newRow("100000") << 100000;
    }

    void namesOfAnyLength()
    {
        QFETCH(int, length);
        QByteArray name(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            name[i] = char(0x80 + i % 0x80); // the upper half, where WIN1252 differs from Latin-1
        PaymentRows rows;
        // The short names before and after would come back damaged if the long entry were stored
        // with a wrong length or overran its place.
        appendName(rows, "BEFORE");
        appendName(rows, name);
        appendName(rows, name); // the same again
        appendName(rows, "AFTER");
        rows.finishLoading();
        QCOMPARE(nameAt(rows, 0), QStringLiteral("BEFORE"));
        // The expected text comes from the same decoder the program has, so this checks that the
        // bytes are stored unharmed, not how WIN1252 is decoded.
        const QString expected = win1252::decode(name);
        QCOMPARE(nameAt(rows, 1).size(), qsizetype(length));
        QCOMPARE(nameAt(rows, 1), expected);
        QCOMPARE(nameAt(rows, 2), expected);
        QCOMPARE(nameAt(rows, 3), QStringLiteral("AFTER"));
    }

    void manyDistinctNames()
    {
        PaymentRows rows;
        const int count = 50000;
        for (int i = 0; i < count; ++i) {
            // Two names in three end in the WIN1252 bytes of ÇÃO. The letter O is no hexadecimal
            // digit, so the escape before it ends where it should.
            const QByteArray name =
                "CLIENTE " + QByteArray::number(i) + (i % 3 ? QByteArray("\xc7\xc3O") : QByteArray());
            // Every name twice in a row, then the next: the repeat is kept once.
            appendName(rows, name);
            appendName(rows, name);
        }
        rows.finishLoading();
        QCOMPARE(rows.rowCount(), 2 * count);
        // Name i sits in rows 2i and 2i + 1: rows 8 and 9 both hold "CLIENTE 4ÇÃO".
        for (int i = 0; i < count; ++i) {
            const QString expected =
                QStringLiteral("CLIENTE ") + QString::number(i) + (i % 3 ? QStringLiteral("ÇÃO") : QString());
            if (nameAt(rows, 2 * i) != expected || nameAt(rows, 2 * i + 1) != expected)
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(2 * i).arg(nameAt(rows, 2 * i))));
        }
    }

    void repeatedNameIsStoredOnce()
    {
        const QByteArray name(30, 'N');
        PaymentRows same;
        // No row here has the name of the row just before it, so the saving for an immediate
        // repeat never applies.
        PaymentRows alternating;
        const int count = 100000;
        for (int i = 0; i < count; ++i) {
            appendName(same, name);
            appendName(alternating, i % 2 ? name : QByteArray(30, 'M'));
        }
        same.finishLoading();
        alternating.finishLoading();
        // Five numbers and a null byte per row, the one name once.
        QVERIFY2(same.memoryBytes() <= std::size_t(count) * 25 + 64, qPrintable(QString::number(same.memoryBytes())));
        // The lower bound is 100000 * 56 = 5600000 bytes: 25 per row, and 31 for an entry of 30
        // letters and one byte more. The store of equal names must stay within 2500064.
        QVERIFY(alternating.memoryBytes() >= std::size_t(count) * (25 + 31));
        QCOMPARE(nameAt(same, count - 1), QString(name));
        QCOMPARE(nameAt(alternating, 0), QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
    }

    void memoryFollowsTheRows()
    {
        PaymentRows rows;
        // A store that has had no rows holds no memory at all.
        QCOMPARE(rows.memoryBytes(), std::size_t(0));
        for (int i = 0; i < 1000; ++i)
            rows.appendRow(kNoNulls, i, i / 10, i, i, "CLIENTE");
        const std::size_t growing = rows.memoryBytes();
        QVERIFY(growing >= 1000 * 25);
        rows.finishLoading();
        // What growing held beyond the rows is given back.
        QVERIFY(rows.memoryBytes() <= growing);
        // The 8 bytes beyond the rows are for "CLIENTE", seven letters and one byte more, stored
        // once for all 1000 rows.
        QVERIFY(rows.memoryBytes() <= std::size_t(1000 * 25 + 8));
        PaymentRows moved = std::move(rows);
        QCOMPARE(moved.rowCount(), 1000);
        // The source is read after the move on purpose: it must be a proper empty store, with its
        // row count, its memory and its count of amounts all at zero.
        QCOMPARE(rows.rowCount(), 0);
        QCOMPARE(rows.memoryBytes(), std::size_t(0));
        QCOMPARE(rows.valorCount(), 0);
        QCOMPARE(moved.valorCount(), 1000);
    }

    void sumBeyond64Bits()
    {
        PaymentRows rows(2);
        const std::int64_t most = 999999999999999LL; // NUMERIC(15,2)'s largest
        const int count = 20000;
        for (int i = 0; i < count; ++i)
            appendValor(rows, most);
        // 20000 amounts of almost 10^15 come to about 2 * 10^19, while a signed 64-bit integer
        // ends near 9.2 * 10^18.
        QVERIFY(rows.valorSum() > Int128(std::numeric_limits<std::int64_t>::max()));
        QCOMPARE(text(rows.valorSum()), text(Int128(most) * count));
        // The store takes any 64-bit value the server sends.
        for (int i = 0; i < 4; ++i)
            appendValor(rows, std::numeric_limits<std::int64_t>::max());
        for (int i = 0; i < 6; ++i)
            appendValor(rows, std::numeric_limits<std::int64_t>::min());
        // The products are formed in 128 bits as well. The six smallest values outweigh the four
        // largest, so the sum climbs far beyond 64 bits and then falls back to
        // 1553255926290428380.
        const Int128 expected = Int128(most) * count + Int128(std::numeric_limits<std::int64_t>::max()) * 4
                                + Int128(std::numeric_limits<std::int64_t>::min()) * 6;
        QCOMPARE(text(rows.valorSum()), text(expected));
        QCOMPARE(rows.valorCount(), count + 10);
        // Taking rows out brings it back exactly.
        while (rows.rowCount() > 1)
            rows.removeRow(0);
        // Rows are removed from the front, so the one left is the last appended, which holds the
        // smallest 64-bit value.
        QCOMPARE(text(rows.valorSum()), text(int128(std::numeric_limits<std::int64_t>::min())));
        QCOMPARE(rows.valorCount(), 1);
        rows.removeRow(0);
        QCOMPARE(text(rows.valorSum()), QByteArray("0"));
        QCOMPARE(rows.valorCount(), 0);
    }

    void sumAndCountStayExact()
    {
        // Random inserts, removes and changes, checked against a plain model
        // after every step.
        std::mt19937_64 random(20240101);
        // The generator above has a fixed seed, so a failing step number can be reproduced by
        // running the test again.
        PaymentRows rows(2);
        std::vector<std::optional<std::int64_t>> model;
        auto randomValue = [&random]() -> std::optional<std::int64_t> {
            // One value in five is null, one is any 64-bit pattern, one is zero or a small
            // negative amount, and two are amounts within the column's range.
            switch (random() % 5) {
            case 0: return std::nullopt;
            case 1: return std::int64_t(random()); // anything, up to the limits
            case 2: return -std::int64_t(random() % 1000000);
            default: return std::int64_t(random() % 999999999999999ULL);
            }
        };
        for (int i = 0; i < 200; ++i) {
            const auto v = randomValue();
            appendValor(rows, v);
            model.push_back(v);
        }
        for (int step = 0; step < 20000; ++step) {
            const int size = int(model.size());
            const int action = int(random() % 4);
            // An empty store can only take an insert; this also keeps size from being zero in the
            // remainders below. Otherwise one step in four inserts, one removes and two change a
            // value.
            if (action == 0 || size == 0) {
                // The remainder is taken by size + 1 so that a row may also be added after the
                // last one.
                const int at = int(random() % std::uint64_t(size + 1));
                rows.insertRow(at);
                // An inserted row starts with a null VALOR, so it raises the row count but neither
                // the sum nor the count of amounts.
                model.insert(model.begin() + at, std::nullopt);
            } else if (action == 1) {
                const int at = int(random() % std::uint64_t(size));
                rows.removeRow(at);
                model.erase(model.begin() + at);
            } else {
                const int at = int(random() % std::uint64_t(size));
                const auto v = randomValue();
                rows.setValue(at, Valor, v ? Cell(Decimal{*v, 2}) : Cell());
                model[std::size_t(at)] = v;
            }
            // The model is added up afresh at every step, so an error in the store's running sum
            // is reported at the step that caused it.
            Int128 sum = 0;
            std::int64_t count = 0;
            for (const auto& v : model) {
                if (v) {
                    sum += *v;
                    ++count;
                }
            }
            if (rows.valorSum() != sum || rows.valorCount() != count || rows.rowCount() != int(model.size()))
                QFAIL(qPrintable(QStringLiteral("step %1: sum %2, expected %3; count %4, expected %5")
                                     .arg(step)
                                     .arg(QString::fromLatin1(text(rows.valorSum())), QString::fromLatin1(text(sum)))
                                     .arg(rows.valorCount())
                                     .arg(count)));
        }
        // Sum and count cannot show amounts that ended up in the wrong rows, so the cells are
        // compared one by one at the end.
        for (std::size_t i = 0; i < model.size(); ++i)
            QCOMPARE(rows.value(int(i), Valor), model[i] ? Cell(Decimal{*model[i], 2}) : Cell());
    }

    void setValueBringsAmountsToTheScale_data()
    {
        QTest::addColumn<Cell>("given");
        QTest::addColumn<Cell>("stored");
        QTest::newRow("same scale") << Cell(Decimal{12345, 2}) << Cell(Decimal{12345, 2});
        // 1.5 becomes 1.50: one decimal short, so the scaled number is multiplied by ten.
        QTest::newRow("fewer decimals") << Cell(Decimal{15, 1}) << Cell(Decimal{150, 2});
        QTest::newRow("an integer") << Cell(std::int32_t(-7)) << Cell(Decimal{-700, 2});
        // 12.345 becomes 12.35 and, in the next row, -12.345 becomes -12.35: halves go away from
        // zero.
        QTest::newRow("half rounds up") << Cell(Decimal{12345, 3}) << Cell(Decimal{1235, 2});
        QTest::newRow("negative half rounds down") << Cell(Decimal{-12345, 3}) << Cell(Decimal{-1235, 2});
        QTest::newRow("below half") << Cell(Decimal{12344, 3}) << Cell(Decimal{1234, 2});
        QTest::newRow("null") << Cell() << Cell();
    }

    void setValueBringsAmountsToTheScale()
    {
        QFETCH(Cell, given);
        QFETCH(Cell, stored);
        PaymentRows rows(2);
        // The row starts with an amount so that the change must take the old one out of the sum:
        // storing 12345 has to leave 12345, not 12445.
        appendValor(rows, 100);
        rows.setValue(0, Valor, given);
        QCOMPARE(rows.value(0, Valor), stored);
        const auto* d = std::get_if<Decimal>(&stored);
        // For a null there is no Decimal to point to, and both the sum and the count must return
        // to zero.
        QCOMPARE(text(rows.valorSum()), text(d ? d->scaled : 0));
        QCOMPARE(rows.valorCount(), d ? 1 : 0);
    }

    void valuesTheColumnsRefuse_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<Cell>("value");
        QTest::newRow("text for an integer") << int(IdCliente) << Cell(QStringLiteral("1"));
        QTest::newRow("date for an integer") << int(IdPagamentos) << Cell(QDate(2024, 1, 1));
        QTest::newRow("integer for a date") << int(Data) << Cell(std::int32_t(1));
        // An invalid QDate is refused, unlike an empty Cell, which stands for null.
        QTest::newRow("invalid date") << int(Data) << Cell(QDate());
        QTest::newRow("text for VALOR") << int(Valor) << Cell(QStringLiteral("1,00"));
        // Bringing this to two decimals would multiply the largest 64-bit value by 100, so it must
        // be refused rather than wrap round.
        QTest::newRow("VALOR too large for its scale")
            << int(Valor) << Cell(Decimal{std::numeric_limits<std::int64_t>::max(), 0});
        QTest::newRow("integer for NOME") << int(Nome) << Cell(std::int32_t(1));
    }

    void valuesTheColumnsRefuse()
    {
        QFETCH(int, column);
        QFETCH(Cell, value);
        PaymentRows rows(2);
        rows.appendRow(kNoNulls, 1, 2, 3, 400, "ANA");
        const Cell before = rows.value(0, column);
        // checkValue refuses the same values as setValue, without a row being involved.
        QVERIFY_THROWS_EXCEPTION(ConversionError, rows.checkValue(column, value));
        QVERIFY_THROWS_EXCEPTION(ConversionError, rows.setValue(0, column, value));
        // A refused value must leave no trace: the cell, the sum and the count are as they were
        // before the call.
        QCOMPARE(rows.value(0, column), before);
        QCOMPARE(text(rows.valorSum()), QByteArray("400"));
        QCOMPARE(rows.valorCount(), 1);
    }

    void rowPositionsOutOfRange()
    {
        PaymentRows rows;
        appendValor(rows, 1);
        // With one row, 0 and 1 are the places for an insert, but only 0 can be removed or
        // changed. Unlike value(), which answers null outside the range, the calls that change
        // rows throw.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.insertRow(2));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.insertRow(-1));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.removeRow(1));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.setValue(1, Valor, Cell()));
        QCOMPARE(rows.rowCount(), 1);
        // Inserting at rowCount appends, and the new row is null in every column.
        rows.insertRow(1);
        for (int c = 0; c < PaymentColumnCount; ++c)
            QVERIFY(rows.isNull(1, c));
    }

    void changedNamesKeepToTheirRows()
    {
        // Loaded rows of one client share one stored name.
        PaymentRows rows;
        for (int i = 0; i < 3; ++i)
            appendName(rows, "ANA PAULA");
        // Giving row 1 a new name must not write over the stored name that rows 0 and 2 still use.
        rows.setValue(1, Nome, QStringLiteral("JOÃO"));
        rows.setValue(2, Nome, QStringLiteral("ANA ☃ 😀")); // more than WIN1252 holds
        // The insert moves every row down by one, changed names included: JOÃO goes from row 1 to
        // row 2, and the removal below brings it back to 1.
        rows.insertRow(0);
        // These characters are in WIN1252 but not in Latin-1, so treating the two as the same
        // would lose them.
        rows.setValue(0, Nome, QStringLiteral("€ ŠšŽž"));
        QCOMPARE(nameAt(rows, 0), QStringLiteral("€ ŠšŽž"));
        QCOMPARE(nameAt(rows, 1), QStringLiteral("ANA PAULA"));
        QCOMPARE(nameAt(rows, 2), QStringLiteral("JOÃO"));
        QCOMPARE(nameAt(rows, 3), QStringLiteral("ANA ☃ 😀"));
        rows.removeRow(1);
        QCOMPARE(nameAt(rows, 1), QStringLiteral("JOÃO"));
        rows.setValue(1, Nome, Cell());
        QVERIFY(rows.isNull(1, Nome));
        QCOMPARE(nameAt(rows, 2), QStringLiteral("ANA ☃ 😀"));
    }

    void namesGivenAsText()
    {
        // Names given as text, WIN1252 or beyond it, as the grid gives them.
        PaymentRows rows;
        for (int i = 0; i < 3; ++i)
            appendValor(rows, 5);
        rows.setValue(0, Nome, QStringLiteral("JOÃO"));
        // Greek and Cyrillic letters have no place in WIN1252, so this name has to be kept some
        // other way than as its bytes.
        rows.setValue(1, Nome, QStringLiteral("Ω ДАНА"));
        rows.setValue(2, Nome, Cell());
        QCOMPARE(nameAt(rows, 0), QStringLiteral("JOÃO"));
        QCOMPARE(nameAt(rows, 1), QStringLiteral("Ω ДАНА"));
        QVERIFY(rows.isNull(2, Nome));
        // Changing the names, even to null, leaves the three amounts of 5 alone.
        QCOMPARE(text(rows.valorSum()), QByteArray("15"));
    }

    void sortedOrderKeepsTies_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<qint64>("step"); // between VALOR's values
        QTest::newRow("ID_PAGAMENTOS") << int(IdPagamentos) << qint64(1);
        QTest::newRow("DATA") << int(Data) << qint64(1);
        QTest::newRow("NOME") << int(Nome) << qint64(1);
        QTest::newRow("VALOR") << int(Valor) << qint64(1);
        // The amounts run from -4 to 4 times 2^40, so their differences do not fit in 32 bits. For
        // the other columns the step has no bearing on the order.
        QTest::newRow("VALOR, values further apart than 32 bits") << int(Valor) << (qint64(1) << 40);
    }

    // Many rows and few keys: every row ties with many others, and keeps its
    // place among them whichever way the keys are compared; one row stays put.
    void sortedOrderKeepsTies()
    {
        QFETCH(int, field);
        QFETCH(qint64, step);
        // Names go in as WIN1252 bytes; the plain ASCII ones are the same in both encodings.
        const QList<QByteArray> names = {*win1252::encode(QStringLiteral("ÁLVARO")), "alvaro", "BRUNO", "",
                                         *win1252::encode(QStringLiteral("ÉDER")),   "EDUARDO"};
        std::mt19937 random(7);
        PaymentRows rows;
        for (int i = 0; i < 3000; ++i) {
            PaymentRows::NullMask nulls = 0;
            for (const PaymentColumn c : {IdPagamentos, Data, Valor, Nome})
                if (random() % 10 == 0)
                    nulls = PaymentRows::NullMask(nulls | nullBit(c));
            const QByteArray& name = names[int(random() % std::uint32_t(names.size()))];
            // The keys are few for 3000 rows: 20 ids, 15 days, 9 amounts and 6 names, so ties are
            // plentiful in every column.
            rows.appendRow(nulls, std::int32_t(random() % 20) - 10, 1, std::int32_t(random() % 15),
                           (std::int64_t(random() % 9) - 4) * step,
                           std::string_view(name.constData(), std::size_t(name.size())));
        }
        const QCollator collator(QLocale(QStringLiteral("pt_BR")));
        // A null name and an empty one count as the same key. isNull is asked first because
        // std::get would throw on a null cell.
        const auto empty = [&](int row) {
            return rows.isNull(row, field) || (field == Nome && std::get<QString>(rows.value(row, Nome)).isEmpty());
        };
        // Only rows that are not empty get here, since the sort below settles the empty ones
        // first. Names are compared as decoded text by the collator that sortedOrder is also
        // given.
        const auto less = [&](int a, int b) {
            if (field == Nome)
                return collator.compare(std::get<QString>(rows.value(a, Nome)), std::get<QString>(rows.value(b, Nome)))
                       < 0;
            return rows.orderKey(a, field) < rows.orderKey(b, field);
        };
        // This row is left out of the sort and put back at index 5, so it keeps its position while
        // the others are arranged around it.
        const int fixed = 5;
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            std::vector<int> expected;
            for (int row = 0; row < rows.rowCount(); ++row) {
                if (row != fixed)
                    expected.push_back(row);
            }
            // Empty keys come first ascending and last descending; two empty ones tie. Descending
            // swaps the arguments instead of reversing the result, because a reversal would also
            // turn round the rows that tie.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                if (empty(a) || empty(b))
                    return order == Qt::AscendingOrder ? empty(a) && !empty(b) : !empty(a) && empty(b);
                return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
            });
            expected.insert(expected.begin() + fixed, fixed);
            QCOMPARE(sortedOrder(rows, field, order, collator, fixed), expected);
        }
    }
};

// Nothing here needs an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestPaymentRows)
#include "tst_paymentrows.moc"

/*
 * Times a real click on a grid's title and, for comparison, a bare stable sort of the same keys.
 * The keys are copied from the model before the click, because the click reorders the rows they
 * come from. The click is then timed through the event loop, the copy is sorted in the same
 * direction, and the grid's rows are compared with it one by one. A missing model, a click that
 * did not sort as expected or a row out of order ends in an exception, so a returned time belongs
 * to a correct sort.
 */
#include "sorting.h"

#include "payments/paymentmodel.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using namespace sorvanti;
using Clock = std::chrono::steady_clock;
using payments::PaymentRows;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Value
{
    bool empty;
    std::int64_t key;
    int row;
};

struct Text
{
    bool empty;
    QCollatorSortKey key;
    int row;
};

// Reduces a cell to one integer that orders like its value: a date becomes its Julian day, a
// decimal its scaled integer. The latter holds only among values of one scale. A null gives 0,
// which does not matter, as the empty flag is compared first.
std::int64_t valueOf(const PaymentRows& rows, int row, int field)
{
    const payments::Cell cell = rows.value(row, field);
    if (const auto* n = std::get_if<std::int32_t>(&cell))
        return *n;
    if (const auto* d = std::get_if<QDate>(&cell))
        return d->toJulianDay();
    if (const auto* v = std::get_if<Decimal>(&cell))
        return v->scaled;
    return 0;
}

// Empty entries come first when ascending and last when descending, and two of them are equal.
// Descending swaps the arguments instead of reversing the result, so equal keys keep their earlier
// order in both directions.
template <class T, class Less>
double timedStableSort(std::vector<T>& keys, Qt::SortOrder order, Less less)
{
    const auto start = Clock::now();
    if (order == Qt::AscendingOrder) {
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const T& a, const T& b) { return a.empty != b.empty ? a.empty : !a.empty && less(a, b); });
    } else {
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const T& a, const T& b) { return a.empty != b.empty ? b.empty : !a.empty && less(b, a); });
    }
    return since(start);
}

} // namespace

SortClick clickTitle(QTableView& grid, int column)
{
    auto* model = qobject_cast<payments::PaymentModel*>(grid.model());
    if (!model)
        throw std::runtime_error("the grid shows no payments");
    const int field = payments::PaymentModel::fieldAt(column);
    SortClick out;
    // Worked out before the click, which changes the state it reads: a title already sorted
    // ascending turns descending, any other starts ascending.
    out.order = model->sortColumn() == column && model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                          : Qt::AscendingOrder;
    const PaymentRows& rows = model->rows();
    const QCollator collator(QLocale(model->formatSettings().collationLocale));

    // The same keys, in the order of the rows before the click, made before any timing.
    std::vector<Value> values;
    std::vector<Text> texts;
    // One collation key for each distinct name id, so repeated names cost one key; the check at
    // the end looks them up again.
    QHash<std::uint32_t, QCollatorSortKey> known;
    if (field == payments::Nome) {
        texts.reserve(std::size_t(rows.rowCount()));
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.isNull(row, field)) {
                texts.push_back({true, collator.sortKey(QString()), row});
                continue;
            }
            const std::uint32_t id = rows.nameId(row);
            auto it = known.find(id);
            if (it == known.end())
                it = known.insert(id, collator.sortKey(rows.nameText(id)));
            texts.push_back({rows.nameText(id).isEmpty(), *it, row});
        }
    } else {
        values.reserve(std::size_t(rows.rowCount()));
        for (int row = 0; row < rows.rowCount(); ++row)
            values.push_back({rows.isNull(row, field), valueOf(rows, row, field), row});
    }

    QHeaderView* titles = grid.horizontalHeader();
    // The middle of the title, because a press near its edge would begin a resize instead of a
    // sort.
    const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2);
    // Clears events already waiting, so that they are not counted in the click's time.
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    // A second pass takes events posted while the first was handled, so that the repaint falls
    // within the time.
    QCoreApplication::processEvents();
    out.click = since(start);
    if (model->sortColumn() != column || model->sortOrder() != out.order)
        throw std::runtime_error("the click on a title did not sort by it");

    if (field == payments::Nome) {
        out.plain =
            timedStableSort(texts, out.order, [](const Text& a, const Text& b) { return a.key.compare(b.key) < 0; });
    } else {
        out.plain = timedStableSort(values, out.order, [](const Value& a, const Value& b) { return a.key < b.key; });
    }
    // The grid's rows hold the keys the plain sort put in order, row for row.
    for (int row = 0; row < rows.rowCount(); ++row) {
        const std::size_t i = std::size_t(row);
        const bool nome = field == payments::Nome;
        const bool empty = rows.isNull(row, field) || (nome && rows.nameText(rows.nameId(row)).isEmpty());
        // Compares keys, not row numbers, so the order among equal keys is not checked. The lookup
        // in known finds an entry for each row that gets there: empty rows stop before it, and the
        // ids of the others were added above.
        const bool same = empty == (nome ? texts[i].empty : values[i].empty)
                          && (empty
                              || (nome ? known.find(rows.nameId(row))->compare(texts[i].key) == 0
                                       : valueOf(rows, row, field) == values[i].key));
        if (!same)
            throw std::runtime_error("the grid's rows are not in the order of a plain sort");
    }
    return out;
}

} // namespace bench

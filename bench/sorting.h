#pragma once

#include <QtCore/qnamespace.h>

class QTableView;

namespace bench {

/// One click on a column's title, measured beside a plain std::stable_sort.
struct SortClick
{
    /// From the click to the rows sorted and painted, on the GUI thread.
    double click = 0;
    /// std::stable_sort of the same keys, in the order the rows had before
    /// the click, in the same direction: the value of each row (null first),
    /// for NOME each row's collation key (QCollatorSortKey).
    double plain = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
};

/// Clicks the title of the grid's column (over a payments::PaymentModel)
/// and checks that the rows came out in order; throws when not.
SortClick clickTitle(QTableView& grid, int column);

} // namespace bench

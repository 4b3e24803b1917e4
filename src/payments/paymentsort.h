#pragma once

#include "payments/paymentrows.h"

#include <QtGlobal>

#include <vector>

class QCollator;

namespace sorvanti::payments {

/// The rows' order sorted by one field (a PaymentColumn): element i is the
/// row that goes to position i. Numbers and VALOR by exact value, DATA by
/// date, NOME by the collator. Empty values (null, and an empty NOME) come
/// first in ascending order and last in descending order; rows that tie keep
/// the order they had (a stable sort). fixedRow, when not -1, keeps its
/// position and the other rows are sorted around it.
std::vector<int> sortedOrder(const PaymentRows& rows, int field, Qt::SortOrder order, const QCollator& collator,
                             int fixedRow = -1);

} // namespace sorvanti::payments

#pragma once

#include "payments/paymentrows.h"

#include <array>

namespace sorvanti::firebird {
class Cursor;
}

namespace sorvanti::payments {

/// Where the five fields of a payment row lie among a cursor's columns,
/// matched by name; other columns are left alone.
struct PaymentColumns
{
    std::array<int, PaymentColumnCount> index{};
    /// Decimals of VALOR as the server declares them.
    int valorScale = 0;
};

/// Matches the five fields to the cursor's columns. Throws DatabaseError
/// "SQLQuery1: Field 'X' not found" or "SQLQuery1: Type mismatch for field
/// 'X', expecting: A actual: B", the types named as the field types were.
PaymentColumns bindPaymentColumns(const firebird::Cursor& cursor);

} // namespace sorvanti::payments

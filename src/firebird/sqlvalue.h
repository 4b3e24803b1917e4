#pragma once

#include "core/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <variant>

namespace sorvanti::firebird {

/// A value handed to a statement (Cursor::open(); execute() and query() of
/// tools/statements.h) or read from one (query()): QString travels in the
/// connection's character set, QByteArray as it is; monostate is NULL.
using SqlValue = std::variant<std::monostate, std::int32_t, std::int64_t, Decimal, QDate, QString, QByteArray, double>;

} // namespace sorvanti::firebird

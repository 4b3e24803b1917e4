#pragma once

#include "regional/displayformats.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <variant>

namespace sorvanti {

/// Kinds of field and column, named as the type-mismatch message names them.
enum class FieldType : std::uint8_t {
    Unknown,
    String,
    FixedChar,
    SmallInt,
    Integer,
    LargeInt,
    Boolean,
    Float,
    FMTBcd,
    Date,
    Time,
    TimeStamp,
    Bytes,
    VarBytes,
    Blob,
    Memo,
};

QString fieldTypeName(FieldType type);

/// One field's value; monostate is null. double only carries a sum too
/// large for a fixed-point value.
using Value = std::variant<std::monostate, std::int32_t, QDate, regional::Decimal, QString, double>;

inline bool isNull(const Value& value) noexcept
{
    return std::holds_alternative<std::monostate>(value);
}

bool sameValue(const Value& a, const Value& b);

} // namespace sorvanti

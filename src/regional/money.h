#pragma once

#include "core/decimal.h"
#include "regional/formatsettings.h"

#include <QString>

#include <optional>

namespace sorvanti::regional {

/// Largest number of significant digits a money value may have before its
/// display form gives up ("BCD overflow").
inline constexpr int kMoneyPrecision = 15;

/// Display form of money: currency decimals, thousands separators, currency
/// symbol placed by the locale's positive or negative format; rounded half away
/// from zero, and a value that rounds to zero shows no sign. "BCD overflow"
/// when the value has more than kMoneyPrecision digits or a scale outside 0..18.
QString currencyText(Decimal value, const FormatSettings& fs);

/// Edit form of money: "-" for a negative value, currency decimals, the decimal
/// separator, no grouping, no symbol, no digit limit. "BCD
/// overflow" for a scale outside 0..18.
QString fixedText(Decimal value, const FormatSettings& fs);

/// Reads an amount typed by the user: optional sign ("+" or "-"), ASCII digits,
/// optionally the decimal separator and more digits, blanks around it allowed;
/// rounded half away from zero to `scale` decimals. Only the number decimal
/// separator is accepted: no thousands separators, currency symbol or exponent.
/// Nothing when the text is not a number, `scale` is outside 0..18, or the
/// value does not fit kMoneyPrecision digits at that scale.
std::optional<Decimal> parseDecimal(const QString& text, int scale, const FormatSettings& fs);

} // namespace sorvanti::regional

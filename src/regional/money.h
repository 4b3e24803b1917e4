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

/// Room enough for writeFixed() at a scale and decimals of at most 18.
inline constexpr int kFixedTextRoom = 80;

/// The one exact form of an amount, scaled / 10^scale, for the edit text,
/// copies and the total: `decimals` decimals, rounded half away from zero
/// where the value has more, zeros added where it has fewer; "-" first for a
/// value that does not round to zero, the separator, no grouping or symbol.
/// scale and decimals in 0..18; writes at most kFixedTextRoom characters and
/// returns their end.
char16_t* writeFixed(char16_t* out, Int128 scaled, int scale, int decimals, char16_t separator) noexcept;

/// Reads an amount typed by the user: optional sign ("+" or "-"), ASCII digits,
/// optionally the decimal separator and more digits, blanks around it allowed;
/// rounded half away from zero to `scale` decimals. Only the number decimal
/// separator is accepted: no thousands separators, currency symbol or exponent.
/// Nothing when the text is not a number, `scale` is outside 0..18, or the
/// value does not fit kMoneyPrecision digits at that scale.
std::optional<Decimal> parseDecimal(const QString& text, int scale, const FormatSettings& fs);

} // namespace sorvanti::regional

#pragma once

#include "core/decimal.h"

#include <QChar>
#include <QString>

#include <optional>

namespace sorvanti::regional {

/// The text of the total box for a sum v: fixed form with d decimals and
/// separator s, at most 15 significant digits rounded half away from zero from
/// the double's 18-digit expansion, exponent form from 10^15 on; empty for no value.
/// d is clamped to 0..9; NaN and infinities give "NAN", "INF" and "-INF".
QString totalText(std::optional<double> v, int d, QChar s);

/// The same text for an exact sum, scaled / 10^scale (scale in 0..18): written
/// from the exact digits where keeping d decimals and 15 significant digits
/// rounds nothing away and the value is below 10^15, where the double's
/// digits give that same text; elsewhere from the double nearest to the sum.
QString totalText(std::optional<Int128> scaled, int scale, int d, QChar s);

} // namespace sorvanti::regional

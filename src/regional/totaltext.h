#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace sorvanti::regional {

/// The text of the total box for a sum v: fixed form with d decimals and
/// separator s, at most 15 significant digits rounded half away from zero from
/// the double's 18-digit expansion, exponent form from 10^15 on; empty for no value.
/// d is clamped to 0..9; NaN and infinities give "NAN", "INF" and "-INF".
QString totalText(std::optional<double> v, int d, QChar s);

} // namespace sorvanti::regional

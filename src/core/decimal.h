#pragma once

#include <cstdint>

namespace sorvanti {

/// A fixed-point amount: scaled / 10^scale.
struct Decimal
{
    std::int64_t scaled = 0;
    int scale = 2;

    /// The same representation (1.0 and 1.00 differ).
    bool operator==(const Decimal&) const = default;
};

/// Wide enough for any sum of 64-bit values over as many rows as fit in memory.
__extension__ typedef __int128 Int128;
/// Its magnitude, which also holds the most negative value's.
__extension__ typedef unsigned __int128 UInt128;

/// 10^n, for n in 0..38.
constexpr UInt128 powerOfTen(int n) noexcept
{
    UInt128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace sorvanti

#include "totaltext.h"

#include "regional/money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace sorvanti::regional {

namespace {

constexpr int kSignificant = 15;
constexpr int kExpansion = 18;

// Whether the sum's text keeps every digit of it: the value below 10^15, its
// digits past d decimals zeros, and at most 15 significant digits.
bool keepsEveryDigit(UInt128 magnitude, int scale, int d)
{
    if (magnitude >= powerOfTen(kSignificant + scale))
        return false;
    if (d < scale && magnitude % powerOfTen(scale - d) != 0)
        return false;
    while (magnitude != 0 && magnitude % 10 == 0)
        magnitude /= 10;
    return magnitude < powerOfTen(kSignificant);
}

} // namespace

QString totalText(std::optional<double> v, int d, QChar s)
{
    if (!v)
        return {};
    const double x = *v;
    // A sum of fixed-point values is always finite; say plainly what arrived
    // rather than invent digits.
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Currency decimals come from the locale as 0..9; anything else is clamped
    // so that a bad value cannot blow up the text.
    d = std::clamp(d, 0, 9);

    // Exact, locale-independent expansion: "d.ddddddddddddddddde+XX".
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::scientific, kExpansion - 1);
    if (res.ec != std::errc())
        return {};
    std::array<char, kExpansion> digits{};
    digits[0] = buf[0];
    std::copy_n(buf.data() + 2, kExpansion - 1, digits.data() + 1);
    const char* expBegin = buf.data() + 2 + (kExpansion - 1) + 1; // past the 'e'
    // from_chars accepts a minus sign but rejects a plus.
    if (*expBegin == '+')
        ++expBegin;
    int exponent = 0;
    std::from_chars(expBegin, res.ptr, exponent);

    // E: digits before the decimal point.
    int e = exponent + 1;
    std::string kept;
    // At d = 2, 0.125 has e = 0 and n = 2, so its third digit, 5, rounds it to 0.13. A negative n
    // means less than a tenth of the last decimal's unit, which stays zero.
    const int n = std::min(e + d, kSignificant);
    if (x != 0 && n >= 0) {
        kept.assign(digits.data(), std::size_t(n));
        if (digits[std::size_t(n)] >= '5') {
            int i = n - 1;
            while (i >= 0 && kept[std::size_t(i)] == '9')
                kept[std::size_t(i--)] = '0';
            if (i >= 0) {
                ++kept[std::size_t(i)];
            } else {
                // The carry ran past the first digit: 9.996 at d = 2 goes from 999 to 1000, shown
                // as 10.00. With n = 0, 0.007 becomes 0.01 here.
                kept.insert(kept.begin(), '1');
                ++e;
            }
        }
        while (!kept.empty() && kept.back() == '0')
            kept.pop_back();
    }
    const bool negative = std::signbit(x) && !kept.empty();
    const int k = int(kept.size());

    QString out;
    if (negative)
        out += QLatin1Char('-');

    if (!kept.empty() && e > kSignificant) {
        out += QLatin1Char(kept[0]);
        if (k > 1) {
            out += s;
            out += QLatin1String(kept.data() + 1, k - 1);
        }
        out += QLatin1Char('E');
        const QString power = QString::number(e - 1);
        // d is also the exponent's minimum width up to 4: 1e15 gives 1E0015 at d = 4, 1E15 at d =
        // 5.
        out += d <= 4 ? power.rightJustified(d, QLatin1Char('0')) : power;
        return out;
    }

    auto digitAt = [&](int i) { return i >= 0 && i < k ? QLatin1Char(kept[std::size_t(i)]) : QLatin1Char('0'); };
    if (kept.empty() || e <= 0) {
        out += QLatin1Char('0');
    } else {
        for (int i = 0; i < e; ++i)
            out += digitAt(i);
    }
    if (d > 0) {
        out += s;
        for (int j = 0; j < d; ++j)
            out += digitAt(e + j);
    }
    return out;
}

QString totalText(std::optional<Int128> scaled, int scale, int d, QChar s)
{
    if (!scaled)
        return {};
    d = std::clamp(d, 0, 9);
    const UInt128 magnitude = *scaled < 0 ? UInt128(0) - UInt128(*scaled) : UInt128(*scaled);
    if (scale >= 0 && scale <= 18 && keepsEveryDigit(magnitude, scale, d)) {
        char16_t text[kFixedTextRoom];
        return QString::fromUtf16(text, writeFixed(text, *scaled, scale, d, s.unicode()) - text);
    }
    return totalText(double(*scaled) / std::pow(10.0, scale), d, s);
}

} // namespace sorvanti::regional

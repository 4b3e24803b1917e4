/*
 * Rewrites SQL text with named markers into text with positional ones, listing the names in the
 * order of their places. The text is scanned once from left to right, and each branch copies or
 * replaces one stretch and moves on to its end. Quoted text and comments are copied whole, so a
 * colon inside them is not taken for a marker.
 */
#include "dataaccess/sqltext.h"

#include "dataaccess/fbinternal.h"

namespace sorvanti {

namespace {

// The first character of a name passes the same test, so a digit may start one: ":1" is a marker.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

QString textParameterMarker(const QString& charset)
{
    // The longest text a message can carry, in characters of the set.
    const int characters = fb::isMultiByteCharset(charset) ? 32765 / 4 : 32765;
    const QString set = charset.isEmpty() ? QStringLiteral("NONE") : charset;
    // With UTF8 the length is 32765 / 4, rounded down to 8191; that many characters of up to four
    // bytes fill 32764.
    return QStringLiteral("CAST(? AS VARCHAR(%1) CHARACTER SET %2)").arg(characters).arg(set);
}

PreparedText replaceParameterMarkers(const QString& sql, const std::function<QString(const QString& name)>& markerFor)
{
    PreparedText out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text goes through untouched; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves j at n, and min() keeps the copy inside the text.
            const qsizetype end = std::min(j + 1, n);
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = j < 0 ? n : j;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out.text += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                // Skipping both colons keeps the next word plain: "::x" becomes ":x".
                out.text += QLatin1Char(':');
                i += 2;
            } else if (i + 1 < n && isNameChar(sql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(sql[j]))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                // Repeats are kept: ":a + :a" lists a twice, once per marker.
                out.parameterNames.append(name);
                if (markerFor)
                    out.text += markerFor(name);
                else
                    out.text += QLatin1Char('?');
                i = j;
            } else {
                out.text += c;
                ++i;
            }
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

} // namespace sorvanti

/*
 * Builds the one-line start-up messages and writes them to a stream. Both message builders put the
 * settings path, and the failure line its cause too, through one escaping step, so outside text
 * cannot break the line. writeLine() escapes nothing itself: its callers pass text already made
 * fit.
 */
#include "ui/shell/startupreport.h"

#include "core/exceptions.h"
#include "settings/connectionsettings.h"

#include <QDir>
#include <QRegularExpression>

#include <cstdio>

namespace sorvanti::shell {

namespace {

bool needsEscape(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Line and paragraph separators, and the marks that reorder what a
    // terminal shows.
    return c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

// A client message comes as lines ("-" starts each that follows); one line
// of them, in order.
QString joinedLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    // Blank lines turn empty only after trimming, too late for SkipEmptyParts; left in, they would
    // double the spaces. "a\r\n \r\n-b" gives "a -b".
    lines.removeAll(QString());
    return lines.join(QLatin1Char(' '));
}

QString quotedPath(const QString& path)
{
    return QLatin1Char('"') + terminalSafe(QDir::toNativeSeparators(path)) + QLatin1Char('"');
}

} // namespace

QString terminalSafe(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Surrogates are not escaped, so characters beyond U+FFFF keep both halves.
        if (!needsEscape(u)) {
            out += c;
        } else if (u < 0x100) {
            // Padded to two digits: a tab becomes \x09, an escape \x1b.
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString startupFailureLine(const QString& settingsPath, const std::exception_ptr& error,
                           const settings::ConnectionSettings* settings)
{
    QString line = QStringLiteral("sorvanti: start-up failed: settings file ") + quotedPath(settingsPath);
    // What the file leaves out says more than what the client makes of it.
    QStringList missing;
    // Null settings skip both checks; a value of blanks counts as empty.
    if (settings && settings->location.trimmed().isEmpty())
        missing << QStringLiteral("\"local\"");
    if (settings && settings->user.trimmed().isEmpty())
        missing << QStringLiteral("\"Usuario\"");
    if (!missing.isEmpty()) {
        line += QStringLiteral(" (%1 in [Configuracao] missing or empty)").arg(missing.join(QStringLiteral(" and ")));
    }
    // Joined before escaping, or the line breaks would show as \x0d and \x0a instead of spaces.
    const QString cause = joinedLines(errorBoxText(error));
    return line + QStringLiteral(": ") + terminalSafe(cause.isEmpty() ? QStringLiteral("unknown error") : cause);
}

QString missingSettingsLine(const QString& settingsPath)
{
    return QStringLiteral("sorvanti: no settings file ") + quotedPath(settingsPath)
           + QStringLiteral(": the window opens without a connection");
}

void writeLine(std::FILE* stream, const QString& line)
{
    // Passed as an argument, so a percent sign in the line is printed as it stands.
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

} // namespace sorvanti::shell

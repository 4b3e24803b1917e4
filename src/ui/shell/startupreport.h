#pragma once

#include <QString>
#include <QStringView>

#include <cstdio>
#include <exception>

namespace sorvanti::settings {
struct ConnectionSettings;
}

namespace sorvanti::shell {

/// Text for a terminal or a journal: control characters (escape sequences,
/// line breaks, bidirectional overrides) written as \xNN or \uNNNN, so that
/// whatever a file name or a server says can neither make more lines nor
/// drive the terminal.
QString terminalSafe(QStringView text);

/// The cause of a failed start in one line, naming the settings file: the
/// error's message (a client message's lines joined) and, when the file
/// leaves out the database or the user, which key. settings is what was
/// read, null when reading failed. Never holds the password.
QString startupFailureLine(const QString& settingsPath, const std::exception_ptr& error,
                           const settings::ConnectionSettings* settings);

/// The line for a start without a settings file, which opens the window
/// unconnected.
QString missingSettingsLine(const QString& settingsPath);

/// Writes a line to stream at once, in UTF-8; standard error is where a
/// desktop session keeps it.
void writeLine(std::FILE* stream, const QString& line);

} // namespace sorvanti::shell

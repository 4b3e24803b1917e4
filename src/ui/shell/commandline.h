#pragma once

#include <QString>
#include <QStringList>

namespace sorvanti::shell {

/// What the command line asks for. Qt's own options (-platform, -display,
/// -style and the like) are left to the application object, which takes
/// them out of argv itself.
struct CommandLine
{
    enum class Action { Run, Help, Version, Check, Error };
    Action action = Action::Run;
    /// For Error: what was wrong, one line.
    QString error;
};

/// Reads the arguments (the program's name first) without the window system
/// or an application object, so that --help works where there is no display.
CommandLine parseCommandLine(const QStringList& arguments);
CommandLine parseCommandLine(int argc, char** argv);

QString usageText();
/// "sorvanti <version>".
QString versionText();

/// Does what the command line asks for when it is not the window: prints
/// help or version (status 0), an error and the usage on stderr (status 2),
/// or runs the settings check.
int runCommand(const CommandLine& commandLine, int argc, char** argv);

} // namespace sorvanti::shell

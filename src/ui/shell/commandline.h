#pragma once

#include <QString>

#include <optional>

namespace sorvanti::shell {

/// Does what the command line asks for when it is not the window, without
/// the window system or an application object, so that --help works where
/// there is no display: prints help or version (status 0), an error and the
/// usage on stderr (status 2), or runs the settings check. Nothing for the
/// window. Qt's own options (-platform, -display, -style and the like) are
/// left to the application object, which takes them out of argv itself.
std::optional<int> runCommandLine(int argc, char** argv);

/// The value of Qt's -display option (the last one given); empty without.
QString displayOption(int argc, char** argv);

} // namespace sorvanti::shell

#pragma once

#include <QString>

#include <functional>

// The pieces of start-up that differ between Windows and the rest. On Linux
// they do what the platform offers and nothing more.
namespace sorvanti::platform {

enum class ShowRequest { Normal, Maximized, Minimized };

/// First thing in main, before any thread exists: on Linux, keeps the
/// session's end signals from interrupting whichever thread they happen to
/// hit (the database engine's threads do not survive that); they are read
/// on the GUI thread instead.
void prepareProcess();

/// Right after the application object is made, which takes the whole locale
/// from the environment, and before the first database call: the database
/// client reads its configuration with the process's character classes, and
/// under some locales (Turkish: "i" is not the small "I") it cannot. The
/// program's own formats are read from the environment by name.
void neutralCharacterClasses();

/// A folder of this user's alone (made if needed) for the program's local
/// sockets; empty when there is none.
QString privateRuntimeFolder();

/// Why Qt found no window system to open the window on, and what to do,
/// for the one line the program then writes on standard error;
/// displayOption is the value of Qt's -display option, if given.
QString noDisplayText(const QString& displayOption);

/// Whether path is a local socket itself (a link to one is not).
bool isLocalSocket(const QString& path);

/// Tells this user from others on the machine.
QString userKey();

/// The show request the launcher handed to this process.
ShowRequest launcherShowRequest();

/// Calls onEnd when the session asks the program to end (log-off, shut-down;
/// SIGTERM, SIGHUP or SIGINT on Linux); the program agrees by closing its window.
void onSessionEnd(std::function<void()> onEnd);

} // namespace sorvanti::platform

#pragma once

#include <functional>

// The pieces of start-up that differ between Windows and the rest. On Linux
// they do what the platform offers and nothing more.
namespace sorvanti::platform {

enum class ShowRequest { Normal, Maximized, Minimized };

/// Prepares the GUI thread (single-threaded COM apartment on Windows).
void initialiseGuiThread();

/// Lets the main window carry the program's taskbar button.
void prepareTaskbar();

/// The show request the launcher handed to this process.
ShowRequest launcherShowRequest();

/// Calls onEnd when the session asks the program to end (log-off, shut-down,
/// SIGTERM or SIGHUP on Unix); the program agrees by closing its window.
void onSessionEnd(std::function<void()> onEnd);

} // namespace sorvanti::platform

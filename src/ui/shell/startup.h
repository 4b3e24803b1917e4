#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace sorvanti::shell {

class Application;

/// Makes the main window; an error it raises is a failure to start.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

/// The program's start-up sequence and message loop. Returns the exit status:
/// 0 after the main window has closed, 1 when it could not be made.
int run(Application& app, const MainWindowFactory& makeMainWindow);

/// After the application object has gone: shuts the database client down
/// and returns status; when a thread was left inside the client library,
/// flushes the output and ends the process with status at once instead.
int finishProcess(int status);

} // namespace sorvanti::shell

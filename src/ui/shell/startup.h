#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace sorvanti::payments {
class PaymentRows;
class SearchWorker;
} // namespace sorvanti::payments

namespace sorvanti::shell {

class Application;

/// Makes the main window; an error it raises is a failure to start.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

/// The program's start-up sequence and message loop. Returns the exit status:
/// 0 after the main window has closed, 1 when it could not be made.
int run(Application& app, const MainWindowFactory& makeMainWindow);

/// How a worker's job that runJob() waited for came out.
struct JobOutcome
{
    bool ended = false; ///< false: given up (the session's end, or silence)
    std::exception_ptr error;
    std::shared_ptr<payments::PaymentRows> rows;
};

/// Starts a job on the worker (start calls startStartup() or startSearch())
/// and runs an event loop of its own until the job's outcome arrives. The
/// job is cancelled and given up when the session ends, and, when silence is
/// set, once the worker has said nothing that long (counted again whenever
/// rows arrive).
JobOutcome runJob(payments::SearchWorker& worker, const std::function<void()>& start,
                  std::chrono::milliseconds silence = {});

/// After the application object has gone: shuts the database client down
/// and returns status; when a thread was left inside the client library,
/// flushes the output and ends the process with status at once instead.
int finishProcess(int status);

} // namespace sorvanti::shell

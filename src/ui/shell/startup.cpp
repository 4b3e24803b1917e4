#include "ui/shell/startup.h"

#include "core/exceptions.h"
#include "core/secret.h"
#include "firebird/attachment.h"
#include "payments/searchworker.h"
#include "settings/settingslocation.h"
#include "ui/shell/application.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/platform.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace sorvanti::shell {

namespace {

const void* errorAddress(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.address();
    } catch (...) {
        return nullptr;
    }
}

// Text of the start-up failure box for an error raised while the main
// window was being made.
QString startupFailureText(const std::exception_ptr& error, const QString& moduleName)
{
    QString message = exceptionMessage(error);
    // Not withFullStop(): this box adds one after any other last character,
    // a closing parenthesis or an exclamation mark too.
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    const QString address = QString::number(reinterpret_cast<quintptr>(errorAddress(error)), 16)
                                .rightJustified(int(sizeof(void*) * 2), u'0')
                                .toUpper();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4\n")
        .arg(exceptionClassName(error), moduleName, address, message);
}

} // namespace

int run(Application& app, const MainWindowFactory& makeMainWindow)
{
    // The thread and the taskbar need nothing of the program: Qt's Windows
    // plugin has made this thread a single-threaded COM apartment (it
    // initialises OLE), and every top-level window has a taskbar button of
    // its own.

    // From here on, so that a window still connecting at start-up can be
    // told to give up.
    platform::onSessionEnd([&app] { app.endSession(); });

    std::unique_ptr<QWidget> mainWindow;
    try {
        mainWindow = makeMainWindow();
    } catch (...) {
        const QString path = QCoreApplication::applicationFilePath();
        const QString module = path.mid(fileNameStart(path));
        showMessageBox(nullptr, QStringLiteral("StartupFailureBox"), QMessageBox::Critical,
                       QStringLiteral("Application Error"), startupFailureText(std::current_exception(), module),
                       QMessageBox::Ok);
        return 1;
    }
    // Ended while the window was still being made, or a running copy took
    // over: it is not shown.
    QWidget* window = mainWindow.get();
    if (app.hasHandedOver() || !Application::untilSessionEnds(window, [window] { window->close(); }))
        return 0;

    switch (platform::launcherShowRequest()) {
    case platform::ShowRequest::Maximized: mainWindow->showMaximized(); break;
    case platform::ShowRequest::Minimized: mainWindow->showMinimized(); break;
    case platform::ShowRequest::Normal: mainWindow->show(); break;
    }

    const int status = app.exec();
    // The window owns the connection; destroying it detaches before the
    // client library is shut down.
    mainWindow.reset();
    return status;
}

JobOutcome runJob(payments::SearchWorker& worker, const std::function<void()>& start, std::chrono::milliseconds silence)
{
    using payments::SearchWorker;
    JobOutcome outcome;
    QEventLoop loop;
    const auto end = [&](std::exception_ptr error, std::shared_ptr<payments::PaymentRows> rows) {
        outcome = {true, std::move(error), std::move(rows)};
        loop.quit();
    };
    const auto giveUp = [&] {
        worker.cancel();
        loop.quit();
    };
    QObject::connect(&worker, &SearchWorker::startupFinished, &loop, [&](std::exception_ptr e) { end(e, {}); });
    QObject::connect(&worker, &SearchWorker::searchFailed, &loop, [&](std::exception_ptr e) { end(e, {}); });
    QObject::connect(&worker, &SearchWorker::searchFinished, &loop,
                     [&](std::shared_ptr<payments::PaymentRows> rows) { end({}, std::move(rows)); });
    QObject::connect(&worker, &SearchWorker::searchCancelled, &loop, &QEventLoop::quit);
    // Not started at all once the session has ended.
    if (!Application::untilSessionEnds(&loop, giveUp))
        return outcome;
    QTimer quiet;
    if (silence.count() > 0) {
        quiet.setSingleShot(true);
        quiet.setInterval(silence);
        QObject::connect(&quiet, &QTimer::timeout, &loop, giveUp);
        QObject::connect(&worker, &SearchWorker::progress, &quiet, qOverload<>(&QTimer::start));
        quiet.start();
    }
    start();
    loop.exec();
    return outcome;
}

int finishProcess(int status)
{
    // The client library's exit handling waits for every thread inside it,
    // and a login that never ended would keep it waiting for good.
    if (payments::SearchWorker::hasAbandonedThreads()) {
        // _exit skips the handlers that would wipe them.
        wipeAllSecrets();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    firebird::shutdownClient();
    return status;
}

} // namespace sorvanti::shell

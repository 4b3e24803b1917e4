#include "ui/shell/check.h"

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "payments/paymentsearch.h"
#include "payments/searchworker.h"
#include "settings/connectionsettings.h"
#include "settings/settingslocation.h"
#include "ui/shell/handover.h"
#include "ui/shell/platform.h"
#include "ui/shell/startup.h"
#include "ui/shell/startupreport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace sorvanti::shell {

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A step waits for the worker, but never longer than the client waits for a
// server to answer a connection, counted again whenever rows arrive.
class Step final
{
public:
    explicit Step(payments::SearchWorker& worker)
        : m_worker(worker)
    {
        m_silence.setSingleShot(true);
        m_silence.setInterval(int(firebird::connectDeadline(firebird::kConnectTimeoutSeconds).count()) + 1000);
        QObject::connect(&m_silence, &QTimer::timeout, &m_loop, [this] {
            m_timedOut = true;
            m_worker.cancel();
            m_loop.quit();
        });
        QObject::connect(&worker, &payments::SearchWorker::progress, &m_loop, [this] { m_silence.start(); });
    }

    /// Runs the loop until done() or the silence ends it; false for the latter.
    bool wait()
    {
        m_silence.start();
        m_loop.exec();
        return !m_timedOut;
    }
    void done() { m_loop.quit(); }
    /// Lives as long as the step: what the step's connections go with.
    QObject* context() { return &m_loop; }

    QString timeoutText() const
    {
        return QStringLiteral("the database did not answer within %1 seconds").arg(m_silence.interval() / 1000);
    }

private:
    payments::SearchWorker& m_worker;
    QEventLoop m_loop;
    QTimer m_silence;
    bool m_timedOut = false;
};

int check()
{
    const QString path = settingsFilePath(executableFilePath());
    print(QStringLiteral("settings file: ") + terminalSafe(path));
    std::optional<settings::ConnectionSettings> read;
    try {
        read = settings::readConnectionSettings(path);
    } catch (...) {
        print(startupFailureLine(path, std::current_exception(), nullptr));
        return 1;
    }
    if (!read) {
        print(missingSettingsLine(path));
        return 0;
    }
    // What the failure line may name; the password stays with the worker.
    settings::ConnectionSettings shown{read->host, read->location, read->user, {}};
    print(QStringLiteral("host: ")
          + (shown.host.isEmpty() ? QStringLiteral("(none: the embedded engine opens the file on this machine)")
                                  : terminalSafe(shown.host)));
    print(QStringLiteral("database: ") + terminalSafe(shown.location));
    print(QStringLiteral("user: ") + terminalSafe(shown.user));

    if (const qint64 pid = Handover::holder(shown.databaseString())) {
        print(QStringLiteral("ok: the program has the file open (process %1); a new start brings its window to the "
                             "front")
                  .arg(pid));
        return 0;
    }

    payments::SearchWorker worker;
    worker.configure(std::move(*read));
    std::exception_ptr failure;
    {
        Step step(worker);
        QObject::connect(&worker, &payments::SearchWorker::startupFinished, step.context(),
                         [&](std::exception_ptr error) {
                             failure = std::move(error);
                             step.done();
                         });
        worker.startStartup();
        if (!step.wait()) {
            print(startupFailureLine(path, std::make_exception_ptr(DatabaseError(step.timeoutText())), &shown));
            return 1;
        }
    }
    if (failure) {
        print(startupFailureLine(path, failure, &shown));
        return 1;
    }

    // The start-up query's rows are never read; a search for everything
    // reads them as the window would list them.
    std::optional<int> count;
    QString countFailure;
    {
        Step step(worker);
        QObject::connect(&worker, &payments::SearchWorker::searchFinished, step.context(),
                         [&](std::shared_ptr<payments::PaymentRows> rows) {
                             count = rows ? rows->rowCount() : 0;
                             step.done();
                         });
        QObject::connect(&worker, &payments::SearchWorker::searchFailed, step.context(), [&](std::exception_ptr error) {
            countFailure = errorBoxText(error);
            step.done();
        });
        worker.startSearch(payments::searchPattern(QString()));
        if (!step.wait())
            countFailure = step.timeoutText();
    }
    if (count)
        print(QStringLiteral("ok: %1 payments").arg(*count));
    else
        print(QStringLiteral("ok, but the payments could not be counted: ") + terminalSafe(countFailure));
    return 0;
}

} // namespace

int runCheck(int argc, char** argv)
{
    int status = 1;
    {
        QCoreApplication app(argc, argv);
        platform::neutralCharacterClasses();
        status = check();
    }
    return finishProcess(status);
}

} // namespace sorvanti::shell

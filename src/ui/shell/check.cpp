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

// How long the worker may say nothing: a little longer than it waits for a
// server to answer a connection.
int silenceMs(const payments::SearchWorker& worker)
{
    return int(firebird::connectDeadline(worker.waits().connectTimeoutSeconds).count()) + 1000;
}

QString timeoutText(const payments::SearchWorker& worker)
{
    return QStringLiteral("the database did not answer within %1 seconds").arg(silenceMs(worker) / 1000);
}

// Runs loop until what waits on the worker quits it, or the worker has been
// silent too long (counted again whenever rows arrive): false for the
// latter, which cancels the job.
bool runWhileAnswering(QEventLoop& loop, payments::SearchWorker& worker)
{
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(silenceMs(worker));
    bool timedOut = false;
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        worker.cancel();
        loop.quit();
    });
    QObject::connect(&worker, &payments::SearchWorker::progress, &silence, [&silence] { silence.start(); });
    silence.start();
    loop.exec();
    return !timedOut;
}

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
    const bool local = firebird::isLocalDatabase(shown.databaseString());
    print(QStringLiteral("host: ")
          + (!shown.host.isEmpty() ? terminalSafe(shown.host)
             : local               ? QStringLiteral("(none: the embedded engine opens the file on this machine)")
                                   : QStringLiteral("(none)")));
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
        QEventLoop loop;
        QObject::connect(&worker, &payments::SearchWorker::startupFinished, &loop, [&](std::exception_ptr error) {
            failure = std::move(error);
            loop.quit();
        });
        worker.startStartup();
        if (!runWhileAnswering(loop, worker)) {
            print(startupFailureLine(path, std::make_exception_ptr(DatabaseError(timeoutText(worker))), &shown));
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
        QEventLoop loop;
        QObject::connect(&worker, &payments::SearchWorker::searchFinished, &loop,
                         [&](std::shared_ptr<payments::PaymentRows> rows) {
                             count = rows ? rows->rowCount() : 0;
                             loop.quit();
                         });
        QObject::connect(&worker, &payments::SearchWorker::searchFailed, &loop, [&](std::exception_ptr error) {
            countFailure = errorBoxText(error);
            loop.quit();
        });
        worker.startSearch(payments::searchPattern(QString()));
        if (!runWhileAnswering(loop, worker))
            countFailure = timeoutText(worker);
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

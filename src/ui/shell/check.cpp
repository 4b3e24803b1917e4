/*
 * Walks through what a start of the program would do and prints what it finds at each step. The
 * settings are read first, then the claim on a local database file is looked up, and only when no
 * running copy holds it does a worker run the start-up query and a counting search. The first step
 * that settles the outcome returns the process status, so later steps may rely on the earlier ones
 * having succeeded.
 */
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

#include <chrono>
#include <cstdio>
#include <optional>

namespace sorvanti::shell {

namespace {

// How long the worker may say nothing: a little longer than it waits for a
// server to answer a connection.
std::chrono::milliseconds silence(const payments::SearchWorker& worker)
{
    // The extra second lets the worker's own connection error arrive first, with its real cause,
    // before the wait here is given up.
    return firebird::connectDeadline(worker.waits().connectTimeoutSeconds) + std::chrono::seconds(1);
}

QString timeoutText(const payments::SearchWorker& worker)
{
    // The cast drops fractions: a wait of 10500 ms is reported as 10 seconds.
    return QStringLiteral("the database did not answer within %1 seconds")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(silence(worker)).count());
}

int check()
{
    const QString path = settingsFilePath(executableFilePath());
    writeLine(stdout, QStringLiteral("settings file: ") + terminalSafe(path));
    std::optional<settings::ConnectionSettings> read;
    try {
        read = settings::readConnectionSettings(path);
    } catch (...) {
        writeLine(stdout, startupFailureLine(path, std::current_exception(), nullptr));
        return 1;
    }
    // An absent result is not an error as a throw is: the line says so and the status stays 0.
    if (!read) {
        writeLine(stdout, missingSettingsLine(path));
        return 0;
    }
    // The password stays with the worker.
    const settings::ConnectionSettings shown = read->withoutPassword();
    const bool local = firebird::isLocalDatabase(shown.databaseString());
    writeLine(stdout, QStringLiteral("host: ")
                          + (!shown.host.isEmpty() ? terminalSafe(shown.host)
                             : local ? QStringLiteral("(none: the embedded engine opens the file on this machine)")
                                     : QStringLiteral("(none)")));
    writeLine(stdout, QStringLiteral("database: ") + terminalSafe(shown.location));
    writeLine(stdout, QStringLiteral("user: ") + terminalSafe(shown.user));

    // Asked before connecting, because the embedded engine lets only one process have the file
    // open. For a server's database the answer is 0 and the check goes on.
    if (const qint64 pid = Handover::holder(shown.databaseString())) {
        writeLine(stdout,
                  QStringLiteral("ok: the program has the file open (process %1); a new start brings its window to the "
                                 "front")
                      .arg(pid));
        return 0;
    }

    payments::SearchWorker worker;
    // The settings are moved out here, so code below must use shown instead of read.
    worker.configure(std::move(*read));
    const JobOutcome started = runJob(
        worker, [&] { worker.startStartup(); }, silence(worker));
    // Silence has no exception of its own, so one is made for it and both kinds of failure share
    // one report.
    if (!started.ended || started.error) {
        const std::exception_ptr failure =
            started.ended ? started.error : std::make_exception_ptr(DatabaseError(timeoutText(worker)));
        writeLine(stdout, startupFailureLine(path, failure, &shown));
        return 1;
    }

    // The start-up query's rows are never read; a search for everything
    // reads them as the window would list them.
    const JobOutcome counted = runJob(
        worker, [&] { worker.startSearch(payments::searchPattern(QString())); }, silence(worker));
    // The start-up query has already succeeded, so a failed count changes the text but not the
    // status.
    if (counted.ended && !counted.error)
        writeLine(stdout, QStringLiteral("ok: %1 payments").arg(counted.rows ? counted.rows->rowCount() : 0));
    else
        writeLine(stdout, QStringLiteral("ok, but the payments could not be counted: ")
                              + terminalSafe(counted.ended ? errorBoxText(counted.error) : timeoutText(worker)));
    return 0;
}

} // namespace

int runCheck(int argc, char** argv)
{
    // The inner block destroys the application object before finishProcess runs.
    int status = 1;
    {
        QCoreApplication app(argc, argv);
        platform::neutralCharacterClasses();
        status = check();
    }
    return finishProcess(status);
}

} // namespace sorvanti::shell

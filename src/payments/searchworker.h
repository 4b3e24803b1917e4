#pragma once

#include "payments/paymentrows.h"
#include "payments/waits.h"
#include "settings/connectionsettings.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace sorvanti::firebird {
class Attachment;
}

namespace sorvanti::payments {

/// The window's database work on a thread of its own: connecting, the
/// start-up query and searches run there, one job at a time, on the one
/// attachment (used by that thread only). Every call returns at once; the
/// outcome arrives as a signal, queued to the thread that made the worker.
class SearchWorker final : public QObject
{
    Q_OBJECT

public:
    /// With the waits the environment sets (see Waits).
    explicit SearchWorker(QObject* parent = nullptr);
    explicit SearchWorker(const Waits& waits, QObject* parent = nullptr);
    /// Cancels what runs (abort form), and ends the thread without waiting
    /// on the network: a thread stuck inside the client library is left
    /// behind (see hasAbandonedThreads()).
    ~SearchWorker() override;

    /// Takes the settings (the password's one copy moves here).
    void configure(settings::ConnectionSettings settings);

    /// Connect and run the start-up query; startupFinished() follows.
    void startStartup();
    /// Search for a pattern ("%text%"); searchFinished(), searchFailed() or
    /// searchCancelled() follows. Refused (returns false) while a job runs.
    bool startSearch(const QString& pattern);
    bool isBusy() const noexcept;
    const Waits& waits() const noexcept;

    /// Stops the running job: the server is asked to cancel it; when it has
    /// not answered within the cancel grace period, the client side of the connection is
    /// closed (the attachment is then let go and the next job reconnects).
    /// A login to a server is given up at once; one to a local file (the
    /// engine in this process) is let end first.
    void cancel();

    /// Whether some thread was left inside the client library (a login that
    /// never ended): the program must then end with _exit() after its own
    /// clean-up, since the library's exit handling would wait for it.
    static bool hasAbandonedThreads() noexcept;

    /// For tests only: fn runs on the worker's thread as each job has ended,
    /// on the attachment the job used (when connected), before the next job.
    void setAfterEachJobForTesting(std::function<void(firebird::Attachment&)> fn);

signals:
    /// Rows read so far, a few times a second while a search runs.
    void progress(qint64 rows);
    /// error is null on success.
    void startupFinished(std::exception_ptr error);
    void searchFinished(std::shared_ptr<sorvanti::payments::PaymentRows> rows);
    void searchFailed(std::exception_ptr error);
    void searchCancelled();

private:
    struct State;

    quint64 beginJob();
    /// The running job has ended. Each job ends once, in the order they
    /// ran, and the next begins only after: the outcome is always the
    /// running job's own.
    void endJob();
    void abortIfRunning(quint64 job);
    void enqueue(std::function<void()> job);

    std::shared_ptr<State> m_state;
    bool m_busy = false;
    quint64 m_job = 0;
};

} // namespace sorvanti::payments

#include "payments/searchworker.h"

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "payments/paymentdatabase.h"
#include "payments/paymentsearch.h"

#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvanti::payments {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_abandonedWorkers{0};

} // namespace

// Everything the worker thread uses. Shared with it, so that a thread left
// behind by the destructor never touches freed memory; the worker object is
// reached only through `owner`, under the mutex, while it exists.
struct SearchWorker::State
{
    explicit State(const Waits& w)
        : waits(w)
    {
        database.setConnectTimeout(waits.connectTimeoutSeconds);
    }

    const Waits waits;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    bool threadEnded = false;
    // The destructor stopped waiting for the thread.
    bool leftBehind = false;
    SearchWorker* owner = nullptr;

    PaymentDatabase database;
    // The running job's cancel request; reset only between jobs.
    std::atomic<bool> stop{false};
    std::atomic<bool> fetching{false};
    // The running job's link was closed on the client side.
    std::atomic<bool> aborted{false};
    // Whether the settings name a file for the embedded engine: no network.
    std::atomic<bool> local{false};
    std::function<void(firebird::Attachment&)> afterEachJob; // tests only

    // Queues fn to run on the owner's thread, unless the owner is gone. Its
    // pending calls go with it (a deleted object's posted events are dropped).
    template <class Fn>
    void post(Fn fn)
    {
        std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(
                owner, [owner = owner, fn = std::move(fn)] { fn(owner); }, Qt::QueuedConnection);
    }

    void abort() noexcept
    {
        aborted = true;
        database.cancel(firebird::CancelMode::Abort);
    }

    // Also at the start of a job: an abort may come after the job it was
    // meant for has ended, before its outcome reached the owner.
    void dropIfAborted() noexcept
    {
        if (aborted.exchange(false))
            database.disconnect();
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            std::function<void(firebird::Attachment&)> afterJob;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quit || !jobs.empty(); });
                if (quit)
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
                afterJob = afterEachJob;
            }
            dropIfAborted();
            // A cancel meant for the job before may have reached the engine as
            // that job's last call was ending; it would fail this one.
            database.resetCancel();
            job();
            if (afterJob && database.isConnected())
                afterJob(database.attachment());
        }
        // The destructor aborted a remote link before it let the thread end,
        // so this does not wait on a server that stopped answering.
        database.disconnect();
        std::lock_guard lock(mutex);
        threadEnded = true;
        if (leftBehind)
            g_abandonedWorkers.fetch_sub(1);
        ended.notify_all();
    }
};

SearchWorker::SearchWorker(QObject* parent)
    : SearchWorker(Waits::fromEnvironment(), parent)
{
}

SearchWorker::SearchWorker(const Waits& waits, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>(waits))
{
    m_state->owner = this;
    std::thread([state = m_state] { state->run(); }).detach();
}

SearchWorker::~SearchWorker()
{
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.owner = nullptr;
        s.quit = true;
        s.jobs.clear();
    }
    s.stop = true;
    s.wake.notify_all();
    // Nothing here may wait on the network: a running job and any remote link
    // are cut on the client side first.
    if (m_busy || !s.local)
        s.abort();
    std::unique_lock lock(s.mutex);
    // Inside a call the embedded engine holds locks that other processes
    // share, and past a thread left behind the process ends with _exit(): a
    // local thread, which waits on no network, is always waited for.
    if (s.local)
        s.ended.wait(lock, [&s] { return s.threadEnded; });
    else if (!s.ended.wait_for(lock, s.waits.endGrace, [&s] { return s.threadEnded; })) {
        s.leftBehind = true;
        g_abandonedWorkers.fetch_add(1);
    }
}

void SearchWorker::configure(settings::ConnectionSettings settings)
{
    auto shared = std::make_shared<settings::ConnectionSettings>(std::move(settings));
    enqueue([state = m_state.get(), shared] {
        // Letting a link go detaches it, which a server that stopped
        // answering would hold for good.
        if (state->database.isConnected() && !state->local)
            state->database.cancel(firebird::CancelMode::Abort);
        state->database.configure(std::move(*shared));
        state->local = state->database.isLocal();
    });
}

void SearchWorker::startStartup()
{
    if (m_busy)
        return;
    beginJob();
    enqueue([state = m_state.get()] {
        std::exception_ptr error;
        try {
            if (state->stop)
                throw SilentAbort(QStringLiteral("operation was cancelled"));
            state->database.runStartupQuery(&state->stop);
        } catch (...) {
            error = std::current_exception();
        }
        state->dropIfAborted();
        state->post([error](SearchWorker* owner) {
            owner->endJob();
            emit owner->startupFinished(error);
        });
    });
}

bool SearchWorker::startSearch(const QString& pattern)
{
    if (m_busy)
        return false;
    const quint64 job = beginJob();
    enqueue([state = m_state.get(), job, pattern] {
        std::shared_ptr<PaymentRows> rows;
        std::exception_ptr error;
        Clock::time_point lastProgress = Clock::now();
        FetchControl control;
        control.stop = &state->stop;
        control.fetching = &state->fetching;
        control.progress = [state, job, &lastProgress](qint64 count) {
            const Clock::time_point now = Clock::now();
            if (now - lastProgress < state->waits.progressInterval)
                return;
            lastProgress = now;
            state->post([job, count](SearchWorker* owner) {
                if (owner->m_busy && owner->m_job == job)
                    emit owner->progress(count);
            });
        };
        try {
            rows = std::make_shared<PaymentRows>(fetchPayments(state->database, pattern, control));
        } catch (...) {
            error = std::current_exception();
        }
        // A closed link may not say so in the error the job ended with (or
        // the job may have ended on rows held before the abort).
        state->dropIfAborted();
        // Asked for by the user: whatever the job ended with, it was cancelled.
        const bool cancelled = state->stop.load();
        if (cancelled)
            rows.reset();
        state->post([rows = std::move(rows), error, cancelled](SearchWorker* owner) {
            owner->endJob();
            if (cancelled)
                emit owner->searchCancelled();
            else if (error)
                emit owner->searchFailed(error);
            else
                emit owner->searchFinished(rows);
        });
    });
    return true;
}

bool SearchWorker::isBusy() const noexcept
{
    return m_busy;
}

const Waits& SearchWorker::waits() const noexcept
{
    return m_state->waits;
}

void SearchWorker::cancel()
{
    if (!m_busy)
        return;
    State& s = *m_state;
    if (s.stop.exchange(true))
        return;
    const quint64 job = m_job;
    if (s.fetching && !s.local) {
        // Rows are arriving: the loop stops between two of them, unless it is
        // waiting on the network for the next ones, which only abort ends.
        QTimer::singleShot(s.waits.fetchCancelGrace, this, [this, job] { abortIfRunning(job); });
    } else {
        s.database.cancel(firebird::CancelMode::Raise);
    }
    QTimer::singleShot(s.waits.cancelGrace, this, [this, job] { abortIfRunning(job); });
}

bool SearchWorker::hasAbandonedThreads() noexcept
{
    return g_abandonedWorkers.load() > 0 || firebird::abandonedAttachThreads() > 0;
}

void SearchWorker::setAfterEachJobForTesting(std::function<void(firebird::Attachment&)> fn)
{
    std::lock_guard lock(m_state->mutex);
    m_state->afterEachJob = std::move(fn);
}

quint64 SearchWorker::beginJob()
{
    m_busy = true;
    m_state->stop = false;
    m_state->fetching = false;
    return ++m_job;
}

void SearchWorker::endJob()
{
    m_busy = false;
}

void SearchWorker::abortIfRunning(quint64 job)
{
    if (m_busy && m_job == job)
        m_state->abort();
}

void SearchWorker::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_one();
}

} // namespace sorvanti::payments

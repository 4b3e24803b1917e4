#include "firebird/login.h"

#include "firebird/attachment.h"
#include "firebird/error.h"
#include "firebird/loginthread.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvanti::firebird {

namespace {

using Clock = std::chrono::steady_clock;

// How long a new login to a server waits for a thread given up on that
// server to end (once its socket is shut down it ends at once).
constexpr auto kPreviousAttemptWait = std::chrono::milliseconds(500);
// How long giving up a login tries to free its thread.
constexpr auto kReleaseTries = std::chrono::milliseconds(200);

std::atomic<bool> g_release{true};

// One login, shared by the caller and the thread that makes the client's
// call; the one that finishes last frees it (and with it the parameters).
struct Attempt
{
    explicit Attempt(LoginRequest r)
        : request(std::move(r))
    {
    }

    const LoginRequest request;

    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    bool givenUp = false;
    // While the thread is inside the client's calls.
    std::atomic<LoginThreadId> thread{0};
    // Where the client connects, set before thread: the only peer whose
    // socket the release shuts down.
    ServerAddresses peers;
    // During the closing round trip: what the caller aborts when it gives up.
    api::IAttachment* live = nullptr;
    Ref<api::IAttachment> result;
    std::exception_ptr error;
};

// The attempts given up whose thread is still inside the client.
struct Abandoned
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<const Attempt*> attempts;

    bool holds(const QString& server) const
    {
        return std::any_of(attempts.begin(), attempts.end(),
                           [&](const Attempt* a) { return a->request.server == server; });
    }
};

Abandoned& abandoned()
{
    static Abandoned* const instance = new Abandoned; // threads left behind outlive static destruction
    return *instance;
}

SqlError clientError(long code)
{
    Owned<api::IStatus> status(master()->getStatus());
    const intptr_t vector[] = {isc_arg_gds, intptr_t(code), isc_arg_end};
    status->setErrors(vector);
    return translate(status.get());
}

// The client's codes and state for a failure it would have named itself,
// with the program's own words.
SqlError programError(long code, const QString& message)
{
    const SqlError client = clientError(code);
    return SqlError(message, client.codes(), client.sqlState(), client.isConnectionLoss());
}

SqlError noAnswer(const LoginRequest& request)
{
    return programError(isc_connect_reject, QStringLiteral("O servidor %1 não respondeu a tempo").arg(request.server));
}

void run(Attempt& attempt)
{
    Ref<api::IAttachment> handle;
    std::exception_ptr error;
    if (!attempt.request.server.isEmpty())
        attempt.peers = resolveServer(attempt.request.server);
    attempt.thread = currentLoginThread();
    try {
        Status st;
        Ref<api::IProvider> provider(master()->getDispatcher());
        const LoginRequest& r = attempt.request;
        const auto length = unsigned(r.parameters.size());
        const auto* buffer = reinterpret_cast<const unsigned char*>(r.parameters.utf8().data());
        bool givenUp;
        {
            std::lock_guard lock(attempt.mutex);
            givenUp = attempt.givenUp;
        }
        if (!givenUp)
            handle.reset(r.create ? provider->createDatabase(&st, r.path.constData(), length, buffer)
                                  : provider->attachDatabase(&st, r.path.constData(), length, buffer));
        {
            std::lock_guard lock(attempt.mutex);
            if (!attempt.givenUp)
                attempt.live = handle.get();
        }
        // A peer that stalls after the login would otherwise hold the first
        // request instead; here the caller can still abort it.
        if (attempt.live)
            handle->ping(&st);
    } catch (const api::FbException& e) {
        error = std::make_exception_ptr(translate(e));
    } catch (...) {
        error = std::current_exception();
    }
    std::unique_lock lock(attempt.mutex);
    attempt.live = nullptr;
    attempt.thread = 0;
    if (attempt.givenUp) {
        lock.unlock();
        endQuietly(handle, [](auto* a, auto* st) { a->detach(st); });
        Abandoned& a = abandoned();
        std::lock_guard registry(a.mutex);
        std::erase(a.attempts, &attempt);
        a.changed.notify_all();
        return;
    }
    attempt.result = std::move(handle);
    attempt.error = error;
    attempt.finished = true;
    attempt.finishedSignal.notify_all();
}

// Shuts down the socket a given-up login waits on. The thread may be between
// two calls (working out its answer to the server), so this tries for a
// little while.
void release(const Attempt& attempt)
{
    const auto until = Clock::now() + kReleaseTries;
    while (g_release) {
        const LoginThreadId thread = attempt.thread;
        if (!thread || releaseLoginThread(thread, attempt.peers) || Clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Called with the attempt's lock held; the thread is then on its own.
void giveUp(Attempt& attempt, std::unique_lock<std::mutex>& lock)
{
    attempt.givenUp = true;
    {
        Abandoned& a = abandoned();
        std::lock_guard registry(a.mutex);
        a.attempts.push_back(&attempt);
    }
    Ref<api::IAttachment> live;
    if (attempt.live) {
        attempt.live->addRef();
        live.reset(attempt.live);
    }
    lock.unlock();
    if (live) {
        // Logged in, waiting on the closing round trip: aborting frees it.
        try {
            Status st;
            live->cancelOperation(&st, fb_cancel_abort);
        } catch (...) {
        }
    } else {
        release(attempt);
    }
}

// A server that left a login of ours stuck is not sent another one until
// that one has ended: at most one per server stays behind.
void waitForPrevious(const LoginRequest& request, Clock::time_point end, const std::atomic<bool>* cancelled)
{
    Abandoned& a = abandoned();
    std::unique_lock lock(a.mutex);
    const Clock::time_point until = std::min(end, Clock::now() + kPreviousAttemptWait);
    while (a.holds(request.server)) {
        // Tried again: one that was between two calls when given up may be
        // waiting on its socket by now.
        for (const Attempt* stuck : a.attempts) {
            if (stuck->request.server == request.server && g_release)
                releaseLoginThread(stuck->thread, stuck->peers);
        }
        if (cancelled && cancelled->load())
            throw clientError(isc_cancelled);
        if (Clock::now() >= until)
            throw programError(
                isc_connect_reject,
                QStringLiteral("O servidor %1 não respondeu à tentativa de conexão anterior").arg(request.server));
        a.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

} // namespace

int abandonedAttachThreads() noexcept
{
    Abandoned& a = abandoned();
    std::lock_guard lock(a.mutex);
    return int(a.attempts.size());
}

void setReleaseGivenUpLogins(bool release) noexcept
{
    g_release = release;
}

Ref<api::IAttachment> login(LoginRequest request, std::chrono::milliseconds limit, const std::atomic<bool>* cancelled)
{
    const Clock::time_point start = Clock::now();
    const bool limited = limit != kNoLimit;
    const Clock::time_point end = limited ? start + limit : Clock::time_point::max();
    waitForPrevious(request, end, cancelled);
    auto attempt = std::make_shared<Attempt>(std::move(request));
    startLoginThread([attempt] { run(*attempt); });

    std::unique_lock lock(attempt->mutex);
    if (attempt->request.server.isEmpty()) {
        // Inside the call the embedded engine holds locks it shares with every
        // process that has the file open, and ending this process with a
        // thread still there leaves them held for good. A local call waits on
        // no network (the engine refuses a file on a network file system), so
        // it is always waited for.
        attempt->finishedSignal.wait(lock, [&] { return attempt->finished; });
        if (cancelled && cancelled->load()) {
            Ref<api::IAttachment> unwanted = std::move(attempt->result);
            lock.unlock();
            endQuietly(unwanted, [](auto* a, auto* st) { a->detach(st); });
            throw clientError(isc_cancelled);
        }
    }
    while (!attempt->finished) {
        if (cancelled && cancelled->load()) {
            giveUp(*attempt, lock);
            throw clientError(isc_cancelled);
        }
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            giveUp(*attempt, lock);
            throw noAnswer(attempt->request);
        }
        if (!cancelled && !limited) {
            attempt->finishedSignal.wait(lock);
            continue;
        }
        // Polled: the flag belongs to the caller and signals nothing.
        attempt->finishedSignal.wait_for(lock, std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
    if (attempt->error) {
        // The client's own connect timeout calls a server that never answered
        // a refusal; one that came that late is the timeout.
        const LoginRequest& r = attempt->request;
        const auto waited = Clock::now() - start;
        try {
            std::rethrow_exception(attempt->error);
        } catch (const SqlError& e) {
            if (!r.server.isEmpty() && r.connectTimeoutSeconds > 0 && e.primaryCode() == isc_connect_reject
                && waited >= std::chrono::milliseconds(r.connectTimeoutSeconds * 900))
                throw noAnswer(r);
            throw;
        }
    }
    return std::move(attempt->result);
}

} // namespace sorvanti::firebird

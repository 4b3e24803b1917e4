#include "firebird/login.h"

#include "firebird/attachment.h"
#include "firebird/error.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace sorvanti::firebird {

namespace {

std::atomic<int> g_abandonedAttachThreads{0};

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
    // During the closing round trip: what the caller aborts when it gives up.
    api::IAttachment* live = nullptr;
    Ref<api::IAttachment> result;
    std::exception_ptr error;
};

ESQLError clientError(long code)
{
    Owned<api::IStatus> status(master()->getStatus());
    const intptr_t vector[] = {isc_arg_gds, intptr_t(code), isc_arg_end};
    status->setErrors(vector);
    return translate(status.get());
}

// The client's login works on copies of the password in its own stack
// frames; a thread's stack outlives the thread in the C library's cache, so
// what the login left below this frame is overwritten before it ends.
__attribute__((noinline)) void scrubStack() noexcept
{
    unsigned char area[1024 * 1024];
    wipe(area, sizeof area);
}

void run(Attempt& attempt)
{
    Ref<api::IAttachment> handle;
    std::exception_ptr error;
    try {
        Status st;
        Ref<api::IProvider> provider(master()->getDispatcher());
        const LoginRequest& r = attempt.request;
        const auto length = unsigned(r.parameters.size());
        const auto* buffer = reinterpret_cast<const unsigned char*>(r.parameters.utf8().data());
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
    if (attempt.givenUp) {
        lock.unlock();
        if (handle) {
            try {
                Status st;
                handle->detach(&st);
                handle.forget();
            } catch (...) {
            }
        }
        g_abandonedAttachThreads.fetch_sub(1);
        return;
    }
    attempt.result = std::move(handle);
    attempt.error = error;
    attempt.finished = true;
    attempt.finishedSignal.notify_all();
}

// Called with the attempt's lock held; the thread is then on its own.
void giveUp(Attempt& attempt, std::unique_lock<std::mutex>& lock)
{
    attempt.givenUp = true;
    g_abandonedAttachThreads.fetch_add(1);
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
    }
}

} // namespace

int abandonedAttachThreads() noexcept
{
    return g_abandonedAttachThreads.load();
}

Ref<api::IAttachment> login(LoginRequest request, std::chrono::milliseconds limit, const std::atomic<bool>* cancelled)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const bool limited = limit != kNoLimit;
    const Clock::time_point end = limited ? start + limit : Clock::time_point::max();
    auto attempt = std::make_shared<Attempt>(std::move(request));
    std::thread([attempt] {
        run(*attempt);
        scrubStack();
    }).detach();

    std::unique_lock lock(attempt->mutex);
    while (!attempt->finished) {
        if (cancelled && cancelled->load()) {
            giveUp(*attempt, lock);
            throw clientError(isc_cancelled);
        }
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            giveUp(*attempt, lock);
            throw clientError(isc_connect_reject);
        }
        if (!cancelled && !limited) {
            attempt->finishedSignal.wait(lock);
            continue;
        }
        // Polled: the flag belongs to the caller and signals nothing.
        attempt->finishedSignal.wait_for(lock, std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    return std::move(attempt->result);
}

} // namespace sorvanti::firebird

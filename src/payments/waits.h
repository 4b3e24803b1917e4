#pragma once

#include <chrono>

namespace sorvanti::payments {

/// How long the program waits on the database before it gives up or shows
/// more. Users always get the defaults. A test run may shorten them with the
/// environment variable SORVANTI_TEST_TIMING, for tests only: a list such as
/// "connect=1,cancel=300,fetch-cancel=50,progress-delay=100,progress-interval=20"
/// (connect in whole seconds, the others in milliseconds); names it does not
/// give keep their defaults, and a value that is not a number is ignored.
struct Waits
{
    /// A login that has not ended by then is given up.
    int connectTimeoutSeconds = 10;
    /// How long the server has to answer a cancel before the link is closed.
    std::chrono::milliseconds cancelGrace{1000};
    /// A fetch that has not stopped by then is waiting on the network for
    /// rows, which only closing the link ends.
    std::chrono::milliseconds fetchCancelGrace{100};
    /// A search shorter than this shows no progress window.
    std::chrono::milliseconds progressDelay{500};
    /// At most one progress report in this time.
    std::chrono::milliseconds progressInterval{200};
    /// What a worker being destroyed gives its thread to end once everything
    /// was aborted; a thread on a server's link is left behind after that.
    std::chrono::milliseconds endGrace{500};

    /// The defaults, with what SORVANTI_TEST_TIMING sets.
    static Waits fromEnvironment();
};

} // namespace sorvanti::payments

// A peer that answers the first part of a login and then nothing, for the
// memory-dump test: relays the client's first packets to a server on
// 127.0.0.1 and what the server answers to them, then relays nothing more.
//   stallrelay <server port> <packets>
// Prints "port <n>" once it listens, then "stalled <count>" each time a
// connection stalls; ends when its standard input closes.

#include "support/stallproxy.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <server port> <packets>\n", argv[0]);
        return 2;
    }
    sorvanti::test::StallProxy proxy(static_cast<std::uint16_t>(std::atoi(argv[1])));
    if (!proxy.listening()) {
        std::fprintf(stderr, "stallrelay: cannot listen\n");
        return 1;
    }
    proxy.stallAfter(std::atoi(argv[2]));
    std::printf("port %u\n", unsigned(proxy.port()));
    std::fflush(stdout);
    std::atomic<bool> done{false};
    std::thread reporter([&] {
        std::size_t reported = 0;
        while (!done) {
            if (proxy.waitForStalled(reported + 1, std::chrono::milliseconds(100))) {
                std::printf("stalled %zu\n", ++reported);
                std::fflush(stdout);
            }
        }
    });
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    done = true;
    reporter.join();
    return 0;
}

#pragma once
// Waiting for a condition with a deadline instead of sleeping a fixed time: the test goes on
// as soon as it holds and fails (false) when it never does.
#include <chrono>
#include <thread>

namespace ptest {

using namespace std::chrono_literals;

// Looks at done() every few milliseconds until it holds or the time is up; done()'s last
// answer.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds timeout = 10s,
               std::chrono::milliseconds every = 2ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace ptest

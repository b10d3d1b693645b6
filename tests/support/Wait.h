#pragma once
// Waiting for a condition with a deadline instead of sleeping a fixed time: the test goes on
// as soon as it holds and fails (false) when it never does.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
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

// Ends the test program with a failure when it is not destroyed in time: for steps that may
// deadlock the thread running them, where no check could report it and the test would
// otherwise hang until the test runner's limit, minutes later.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, std::string what)
        : m_thread([this, limit, what = std::move(what)] {
              std::unique_lock lock(m_lock);
              if (m_done.wait_for(lock, limit, [this] { return m_bDone; }))
                  return;
              std::fprintf(stderr, "\nFAILED: %s (still not done after %lld ms)\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::fflush(stdout);
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_lock);
            m_bDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::thread m_thread; // last: started once the rest exists
};

} // namespace ptest

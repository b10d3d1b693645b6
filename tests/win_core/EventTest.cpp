/*
 * Checks the event and its waits: a timed wait fails once its time is up, a signal set before or
 * during a wait lets it through, and the reset mode decides what is left afterwards. An event
 * built without arguments starts clear and is used up by the wait it satisfies, while a manual one
 * stays set until it is reset. The tests read the state back with Lock(0), which answers at once
 * but itself uses up an automatic event.
 */
#include "platform/win/Event.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace win;

namespace {

TEST(Event, TimesOutWhenNotSignalled) {
    CEvent event;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Lock(50));
    // Five milliseconds of slack allow for a timer that wakes a little early. There is no upper
    // bound, so a busy machine cannot fail this.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_FALSE(event.Lock(0));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    CEvent event(false, true);
    event.SetEvent();
    EXPECT_TRUE(event.Lock(0));
    EXPECT_TRUE(event.Lock(0));
    EXPECT_TRUE(event.Lock(INFINITE));
    event.ResetEvent();
    EXPECT_FALSE(event.Lock(0));
    // The first argument is the starting state, the second the manual reset.
    CEvent initially(true, true);
    EXPECT_TRUE(initially.Lock(0));
}

TEST(Event, AutomaticResetReleasesExactlyOneWaiter) {
    CEvent event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // The limit lets a waiter that is never released give up, so the joins below still end
            // and the count falls short of 3.
            if (event.Lock(2000))
                ++released;
        });
    // Nothing tells when the waiters block; what a release lets through can be waited for,
    // and a short pause after it shows that no second waiter follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event.SetEvent();
    ASSERT_TRUE(ptest::WaitUntil([&] { return released.load() >= 1; }, std::chrono::seconds(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), 1);
    // Set only after the first release was seen: setting an automatic event that is still set
    // would merge two signals into one release.
    event.SetEvent();
    ASSERT_TRUE(ptest::WaitUntil([&] { return released.load() >= 2; }, std::chrono::seconds(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), 2);
    event.SetEvent();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_FALSE(event.Lock(0));
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    CEvent event;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.SetEvent();
    });
    EXPECT_TRUE(event.Lock(INFINITE));
    setter.join();
    EXPECT_FALSE(event.Lock(0)); // consumed by the wait
}

TEST(Event, WaitOnSeveral) {
    CEvent a, b(false, true);
    CEvent* both[] = {&a, &b};
    EXPECT_EQ(WaitForMultipleEvents(both, 2, false, 10), WAIT_TIMEOUT);
    b.SetEvent();
    EXPECT_EQ(WaitForMultipleEvents(both, 2, false, 10), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleEvents(both, 2, true, 10), WAIT_TIMEOUT); // a is clear
    EXPECT_FALSE(a.Lock(0)) << "a wait for all that timed out consumed an event";
    a.SetEvent();
    EXPECT_EQ(WaitForMultipleEvents(both, 2, true, 10), WAIT_OBJECT_0);
    // The wait for all used up the automatic a, while the manual b stays set.
    EXPECT_FALSE(a.Lock(0));
    EXPECT_TRUE(b.Lock(0));
    EXPECT_EQ(WaitForMultipleEvents(both, 0, false, 0), WAIT_FAILED);
}

} // namespace

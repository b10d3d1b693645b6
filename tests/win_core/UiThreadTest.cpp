// Handing work to the UI thread when that thread's loop may end.
#include "platform/win/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A UI thread that never gets round to its queue until told.
struct HeldQueue {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<std::function<void()>> queue;

    HeldQueue() {
        win::MarkUiThread();
        win::SetUiDispatcher([this](std::function<void()> fn) {
            std::lock_guard guard(lock);
            queue.push_back(std::move(fn));
            posted.notify_all();
        });
    }
    ~HeldQueue() { win::SetUiDispatcher(nullptr); }
    bool WaitForPost(std::size_t n) {
        std::unique_lock guard(lock);
        return posted.wait_for(guard, std::chrono::seconds(10), [&] { return queue.size() >= n; });
    }
    void RunAll() {
        std::deque<std::function<void()>> taken;
        {
            std::lock_guard guard(lock);
            taken.swap(queue);
        }
        for (auto& fn : taken)
            fn();
    }
};

} // namespace

TEST(RunOnUiThread, GivesUpWhenTheLoopEndsAndLeftWorkNeverRuns) {
    HeldQueue ui;
    std::atomic<int> ran{0};
    auto waiting = std::async(std::launch::async, [&] { return win::RunOnUiThread([&] { ++ran; }); });
    ASSERT_TRUE(ui.WaitForPost(1));
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "it waits while the loop runs";
    win::EndUiLoop();
    if (waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ui.RunAll(); // lets it go, so that the test ends
        FAIL() << "still waiting after the loop's end";
    }
    EXPECT_FALSE(waiting.get());
    ui.RunAll(); // the work left in the queue, after its caller has gone
    EXPECT_EQ(ran, 0);

    // Later calls and posts give up at once; posts queued before the end do not run either.
    auto later = std::async(std::launch::async, [&] { return win::RunOnUiThread([&] { ++ran; }); });
    if (later.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ui.RunAll();
        FAIL() << "a call after the loop's end waits";
    }
    EXPECT_FALSE(later.get());
    EXPECT_FALSE(win::PostToUiThread([&] { ++ran; }));
    ui.RunAll();
    EXPECT_EQ(ran, 0);
    // On the UI thread itself work still runs inline.
    EXPECT_TRUE(win::RunOnUiThread([&] { ++ran; }));
    EXPECT_EQ(ran, 1);

    // A new loop takes work again.
    win::SetUiDispatcher([&](std::function<void()> fn) { fn(); });
    auto again = std::async(std::launch::async, [&] { return win::RunOnUiThread([&] { ++ran; }); });
    EXPECT_TRUE(again.get());
    EXPECT_EQ(ran, 2);
}

TEST(RunOnUiThread, WorkAlreadyRunningWhenTheLoopEndsIsWaitedFor) {
    HeldQueue ui;
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    bool bFinished = false;
    auto waiting = std::async(std::launch::async, [&] {
        return win::RunOnUiThread([&] {
            started.set_value();
            released.wait();
            bFinished = true;
        });
    });
    ASSERT_TRUE(ui.WaitForPost(1));
    // Another thread plays the UI thread's last piece of work.
    std::thread last([&] { ui.RunAll(); });
    started.get_future().wait();
    win::EndUiLoop();
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "gave up on work that is running";
    release.set_value();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(bFinished);
    last.join();
}

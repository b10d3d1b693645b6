#include "platform/win/UiThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace win {
namespace {
std::mutex g_mutex;
UiDispatcher g_post;
std::thread::id g_uiThread = std::this_thread::get_id();
} // namespace

void SetUiDispatcher(UiDispatcher post) {
    std::lock_guard lock(g_mutex);
    g_post = std::move(post);
}

void MarkUiThread() {
    std::lock_guard lock(g_mutex);
    g_uiThread = std::this_thread::get_id();
}

bool IsUiThread() {
    std::lock_guard lock(g_mutex);
    return g_uiThread == std::this_thread::get_id();
}

void RunOnUiThread(const std::function<void()>& fn) {
    UiDispatcher post;
    {
        std::lock_guard lock(g_mutex);
        post = g_post;
    }
    if (!post || IsUiThread()) {
        fn();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        fn();
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

void PostToUiThread(std::function<void()> fn) {
    UiDispatcher post;
    {
        std::lock_guard lock(g_mutex);
        post = g_post;
    }
    if (!post) {
        fn();
        return;
    }
    post(std::move(fn));
}

} // namespace win

#include "platform/win/UiThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace win {
namespace {
std::mutex g_mutex;
UiDispatcher g_post;
std::thread::id g_uiThread = std::this_thread::get_id();

// The state of the calls waiting in RunOnUiThread, under one lock: the loop's end wakes them
// all.
std::mutex g_callLock;
std::condition_variable g_callChanged;
bool g_bEnded = false;

enum class CallState { Queued, Running, Done, Abandoned };
} // namespace

void SetUiDispatcher(UiDispatcher post) {
    const bool bNewLoop = static_cast<bool>(post);
    {
        std::lock_guard lock(g_mutex);
        g_post = std::move(post);
    }
    if (bNewLoop) {
        std::lock_guard lock(g_callLock);
        g_bEnded = false;
    }
}

void MarkUiThread() {
    std::lock_guard lock(g_mutex);
    g_uiThread = std::this_thread::get_id();
}

bool IsUiThread() {
    std::lock_guard lock(g_mutex);
    return g_uiThread == std::this_thread::get_id();
}

void EndUiLoop() {
    std::lock_guard lock(g_callLock);
    g_bEnded = true;
    g_callChanged.notify_all();
}

bool HasUiLoopEnded() {
    std::lock_guard lock(g_callLock);
    return g_bEnded;
}

bool RunOnUiThread(const std::function<void()>& fn) {
    UiDispatcher post;
    {
        std::lock_guard lock(g_mutex);
        post = g_post;
    }
    if (!post || IsUiThread()) {
        fn();
        return true;
    }
    // Shared with the queued work: a caller that gave up leaves it behind, and the work must
    // then neither run fn (gone with the caller's frame) nor report to it.
    auto state = std::make_shared<CallState>(CallState::Queued);
    {
        std::lock_guard lock(g_callLock);
        if (g_bEnded)
            return false;
    }
    post([state, &fn] {
        {
            std::lock_guard lock(g_callLock);
            if (*state != CallState::Queued)
                return;
            *state = CallState::Running;
        }
        fn();
        std::lock_guard lock(g_callLock);
        *state = CallState::Done;
        g_callChanged.notify_all();
    });
    std::unique_lock lock(g_callLock);
    g_callChanged.wait(lock, [&] {
        return *state == CallState::Done || (g_bEnded && *state == CallState::Queued);
    });
    if (*state == CallState::Done)
        return true;
    *state = CallState::Abandoned;
    return false;
}

bool PostToUiThread(std::function<void()> fn) {
    UiDispatcher post;
    {
        std::lock_guard lock(g_mutex);
        post = g_post;
    }
    if (!post) {
        fn();
        return true;
    }
    if (HasUiLoopEnded())
        return false;
    post([fn = std::move(fn)] {
        // The loop's end may come between the post and its turn.
        if (!HasUiLoopEnded())
            fn();
    });
    return true;
}

} // namespace win

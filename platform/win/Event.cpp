#include "platform/win/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace win {

namespace {
// One lock and one condition for all events, so that a wait on several events sees every
// change of any of them. Events are few and rarely set; the shared wake-ups cost nothing.
std::mutex s_lock;
std::condition_variable s_changed;

bool WaitUntil(std::unique_lock<std::mutex>& lock, DWORD ms, const auto& ready) {
    if (ms == INFINITE) {
        s_changed.wait(lock, ready);
        return true;
    }
    return s_changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
}
} // namespace

CEvent::CEvent(bool bInitiallyOwn, bool bManualReset)
    : m_bManualReset(bManualReset), m_bSignalled(bInitiallyOwn) {}

CEvent::~CEvent() = default;

bool CEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> guard(s_lock);
        m_bSignalled = true;
    }
    s_changed.notify_all();
    return true;
}

bool CEvent::ResetEvent() {
    std::lock_guard<std::mutex> guard(s_lock);
    m_bSignalled = false;
    return true;
}

bool CEvent::Lock(DWORD ms) {
    CEvent* self = this;
    return WaitForMultipleEvents(&self, 1, false, ms) == WAIT_OBJECT_0;
}

DWORD WaitForSingleObject(CEvent& event, DWORD ms) {
    return event.Lock(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD WaitForMultipleEvents(CEvent* const* events, size_t count, bool bWaitAll, DWORD ms) {
    if (!events || count == 0)
        return WAIT_FAILED;
    for (size_t i = 0; i < count; ++i)
        if (!events[i])
            return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(s_lock);
    size_t hit = count;
    auto ready = [&] {
        if (bWaitAll) {
            for (size_t i = 0; i < count; ++i)
                if (!events[i]->m_bSignalled)
                    return false;
            hit = 0;
            return true;
        }
        for (size_t i = 0; i < count; ++i)
            if (events[i]->m_bSignalled) {
                hit = i;
                return true;
            }
        return false;
    };
    if (!WaitUntil(lock, ms, ready))
        return WAIT_TIMEOUT;
    // Automatic events are consumed by the wait that they released.
    if (bWaitAll) {
        for (size_t i = 0; i < count; ++i)
            if (!events[i]->m_bManualReset)
                events[i]->m_bSignalled = false;
    } else if (!events[hit]->m_bManualReset) {
        events[hit]->m_bSignalled = false;
    }
    return WAIT_OBJECT_0 + static_cast<DWORD>(hit);
}

} // namespace win

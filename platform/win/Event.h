#pragma once
// Event objects with manual or automatic reset, as the loader and start-up use them.
#include "platform/win/Types.h"

#include <cstddef>

namespace win {

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

class CEvent {
public:
    // A manual-reset event stays signalled until reset; an automatic one releases exactly one
    // waiter and clears itself.
    explicit CEvent(bool bInitiallyOwn = false, bool bManualReset = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    bool SetEvent();
    bool ResetEvent();
    // Waits up to ms milliseconds (INFINITE: no limit); true when signalled.
    bool Lock(DWORD ms = INFINITE);

private:
    friend DWORD WaitForMultipleEvents(CEvent* const* events, size_t count, bool bWaitAll,
                                       DWORD ms);
    bool m_bManualReset;
    bool m_bSignalled;
};

// WAIT_OBJECT_0 when signalled in time, WAIT_TIMEOUT otherwise.
DWORD WaitForSingleObject(CEvent& event, DWORD ms);
// WAIT_OBJECT_0 + index of the first signalled event (any), or WAIT_OBJECT_0 when all are
// signalled together (all); WAIT_TIMEOUT after ms; WAIT_FAILED for no events.
DWORD WaitForMultipleEvents(CEvent* const* events, size_t count, bool bWaitAll, DWORD ms);

} // namespace win

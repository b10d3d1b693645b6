/*
 * Serves wx events by hand from a test until a condition holds or the time runs out.
 */
#include "tests/support/WxTest.h"

#include <wx/app.h>
#include <wx/utils.h>

namespace ptest {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds time) {
    // The condition never holds, so the pump runs until its deadline.
    PumpUntil([] { return false; }, time);
}

} // namespace ptest

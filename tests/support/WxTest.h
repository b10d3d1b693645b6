#pragma once
// For tests with wx windows (linked with pt_test_wx_main, whose main starts wx on the X
// server and turns a wx assertion into a test failure).
#include <chrono>
#include <functional>

#include <wx/object.h>

namespace ptest {

// Serves the window events until done() holds; false when the time is up first.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Serves the window events for a while, where there is nothing to wait for but the events
// themselves (a repaint, a layout).
void PumpFor(std::chrono::milliseconds time);

// The object as a T, or null when it is none: the class check first, then the cast (wxDynamicCast
// casts before it checks, which the sanitizer's type check reports for every other object).
template <class T>
T* WxCast(wxObject* object) {
    return object && object->IsKindOf(wxCLASSINFO(T)) ? static_cast<T*>(object) : nullptr;
}

} // namespace ptest

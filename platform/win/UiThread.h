#pragma once
// Hands work to the thread that owns the windows (the wx main thread).
// The host program installs the dispatcher; until one is installed, work runs inline.
#include <functional>

namespace win {

using UiDispatcher = std::function<void(std::function<void()>)>;

// Installs how work reaches the UI thread (asynchronously) and which thread that is. A
// dispatcher installed starts a new interface loop: EndUiLoop's mark is cleared.
void SetUiDispatcher(UiDispatcher post);
void MarkUiThread();
bool IsUiThread();

// Runs fn on the UI thread and waits until it has run; inline when already there (or when no
// dispatcher is installed). False, with fn not run, when the interface loop has ended before
// fn began: a caller then gives up rather than wait for ever.
[[nodiscard]] bool RunOnUiThread(const std::function<void()>& fn);
// Queues fn for the UI thread without waiting. False (fn dropped) once the loop has ended.
bool PostToUiThread(std::function<void()> fn);

// Called by the host when its interface loop has ended: callers waiting in RunOnUiThread
// whose work has not begun return false, later ones at once, and work still queued is not run.
void EndUiLoop();
bool HasUiLoopEnded();

} // namespace win

#pragma once
// Hands work to the thread that owns the windows (the wx main thread).
// The host program installs the dispatcher; until one is installed, work runs inline.
#include <functional>

namespace win {

using UiDispatcher = std::function<void(std::function<void()>)>;

// Installs how work reaches the UI thread (asynchronously) and which thread that is.
void SetUiDispatcher(UiDispatcher post);
void MarkUiThread();
bool IsUiThread();

// Runs fn on the UI thread and waits until it has run; inline when already there.
void RunOnUiThread(const std::function<void()>& fn);
// Queues fn for the UI thread without waiting.
void PostToUiThread(std::function<void()> fn);

} // namespace win

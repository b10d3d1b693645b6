/*
 * Keeps a table of windows under generated handle numbers and passes calls on them to the handlers
 * given at registration. Find hands out shared ownership, so a window unregistered during a call
 * lives until that call is done with it. One lock guards the table, the active handle, the enabled
 * flags and the message box handler. It is released before a handler runs through RunOnUiThread,
 * so handlers may call back into these functions.
 */
#include "platform/win/Window.h"

#include "platform/win/UiThread.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace win {

struct WindowHandle {
    WindowHandlers handlers;
    bool enabled = true;
};

namespace {
// Handles stay valid keys after unregistering (they are never reused while the process runs),
// so a stale handle finds nothing instead of freed memory.
std::mutex s_windowsLock;
// Created on first use and never deleted, so windows can be registered during static
// initialisation and looked up during exit.
std::map<HWND, std::shared_ptr<WindowHandle>>* s_windows = nullptr;
HWND s_active = nullptr;
uintptr_t s_nextHandle = 0x1000;
MessageBoxHandler* s_messageBox = nullptr;

// The caller must hold s_windowsLock: neither the creation nor the returned reference is protected
// here.
std::map<HWND, std::shared_ptr<WindowHandle>>& Windows() {
    if (!s_windows)
        s_windows = new std::map<HWND, std::shared_ptr<WindowHandle>>;
    return *s_windows;
}

std::shared_ptr<WindowHandle> Find(HWND hWnd) {
    std::lock_guard<std::mutex> guard(s_windowsLock);
    auto& windows = Windows();
    auto it = windows.find(hWnd);
    return it == windows.end() ? nullptr : it->second;
}
} // namespace

HWND RegisterWindow(WindowHandlers handlers) {
    auto window = std::make_shared<WindowHandle>();
    window->handlers = std::move(handlers);
    std::lock_guard<std::mutex> guard(s_windowsLock);
    HWND handle = reinterpret_cast<HWND>(s_nextHandle);
    // Handles run 0x1000, 0x1004 and so on; starting above zero keeps a null handle from matching
    // a window.
    s_nextHandle += 4;
    Windows()[handle] = std::move(window);
    return handle;
}

void UnregisterWindow(HWND hWnd) {
    std::shared_ptr<WindowHandle> keep; // released outside the lock
    std::lock_guard<std::mutex> guard(s_windowsLock);
    auto& windows = Windows();
    auto it = windows.find(hWnd);
    if (it == windows.end())
        return;
    // Locals are destroyed in reverse order, so the guard unlocks before keep lets go of the
    // record. Destroying the handlers under this non-recursive lock would deadlock if their
    // captures called back here.
    keep = std::move(it->second);
    windows.erase(it);
    if (s_active == hWnd)
        s_active = nullptr;
}

bool IsWindow(HWND hWnd) {
    return Find(hWnd) != nullptr;
}

LRESULT SendCopyData(HWND to, HWND from, const COPYDATASTRUCT* data) {
    auto window = Find(to);
    if (!window || !data || !window->handlers.onCopyData)
        return 0;
    // Capturing locals by reference works because RunOnUiThread does not return while the lambda
    // is running, and a lambda it gave up on is not run later.
    LRESULT result = 0;
    // With the interface loop gone the message is not delivered: 0, as for no handler.
    if (!RunOnUiThread([&] {
            result = window->handlers.onCopyData(data->dwData, data->lpData, data->cbData, from);
        }))
        return 0;
    return result;
}

// Returns whether the window was disabled before: disabling a new window gives false, disabling it
// again gives true. An unknown handle also gives false. The handler is called even when the state
// does not change, and the flag stays changed if the interface loop has ended.
bool EnableWindow(HWND hWnd, bool bEnable) {
    auto window = Find(hWnd);
    if (!window)
        return false;
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> guard(s_windowsLock);
        wasDisabled = !window->enabled;
        window->enabled = bEnable;
    }
    if (window->handlers.onEnable)
        (void)RunOnUiThread([&] { window->handlers.onEnable(bEnable); });
    return wasDisabled;
}

// Null can mean an unknown handle or that no window was active before. Passing null does not clear
// the active window, since Find rejects it first.
HWND SetActiveWindow(HWND hWnd) {
    auto window = Find(hWnd);
    if (!window)
        return nullptr;
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(s_windowsLock);
        previous = s_active;
        s_active = hWnd;
    }
    if (window->handlers.onActivate)
        (void)RunOnUiThread([&] { window->handlers.onActivate(); });
    return previous;
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> guard(s_windowsLock);
    return s_active;
}

void* GetNativeWindow(HWND hWnd) {
    auto window = Find(hWnd);
    return window ? window->handlers.native : nullptr;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> guard(s_windowsLock);
    delete s_messageBox;
    // An empty handler is stored as null, which sends MessageBox to standard error.
    s_messageBox = handler ? new MessageBoxHandler(std::move(handler)) : nullptr;
}

int MessageBox(HWND hWndOwner, const char* lpText, const char* lpCaption, UINT uType) {
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error";
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(s_windowsLock);
        // Copied so that it can run without the lock, and so that replacing the handler meanwhile
        // does not destroy the one in use.
        if (s_messageBox)
            handler = *s_messageBox;
    }
    if (handler) {
        int answer = IDOK;
        // With the interface loop gone nobody can answer: the text goes to standard error
        // and the default answer below is given.
        if (RunOnUiThread([&] { answer = handler(hWndOwner, text, caption, uType); }))
            return answer;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // With nobody to ask, the two yes/no types get the answer that declines; other types get IDOK,
    // even one that offers Cancel.
    switch (uType & MB_TYPEMASK) {
    case MB_YESNO:
        return IDNO;
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

} // namespace win

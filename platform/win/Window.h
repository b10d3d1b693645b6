#pragma once
// Window handles that the host and the modules share: the host registers its main window with
// the handlers that carry the messages the modules send it; message boxes go through a handler
// that the host installs.
#include "platform/win/Types.h"

#include <functional>
#include <string>

namespace win {

struct WindowHandle;
using HWND = WindowHandle*;

struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};

struct WindowHandlers {
    // A WM_COPYDATA message: kind, bytes, sender. Returns the message's result.
    std::function<LRESULT(ULONG_PTR dwData, const void* data, DWORD size, HWND from)> onCopyData;
    std::function<void(bool enable)> onEnable;
    std::function<void()> onActivate;
    // The toolkit window behind the handle (the host's wxWindow*), for parenting dialogs.
    void* native = nullptr;
};

HWND RegisterWindow(WindowHandlers handlers);
// The handle is invalid afterwards; calls on it do nothing and fail.
void UnregisterWindow(HWND hWnd);
bool IsWindow(HWND hWnd);

// Delivers the message on the UI thread and waits for its result; 0 for an invalid window.
LRESULT SendCopyData(HWND to, HWND from, const COPYDATASTRUCT* data);
// Returns whether the window was disabled before.
bool EnableWindow(HWND hWnd, bool bEnable);
// Returns the window that was active before (null if none or invalid).
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
void* GetNativeWindow(HWND hWnd);

inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_YESNOCANCEL = 0x03;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_TYPEMASK = 0x0F;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

// Installs the handler that shows message boxes (null: none). It runs on the UI thread.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows the box through the handler and returns the button chosen. Without a handler it
// prints "caption: text" to standard error and answers IDOK, or IDNO to a question
// (IDCANCEL for Yes/No/Cancel).
int MessageBox(HWND hWndOwner, const char* lpText, const char* lpCaption, UINT uType);

} // namespace win

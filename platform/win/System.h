#pragma once
// Small facts of the running system: its version, the current folder, thread priorities.
#include "platform/win/Types.h"

namespace win {

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char szCSDVersion[128] = {};
};

// Fills the record from uname: the kernel's major and minor release numbers, its patch level
// as the build, platform VER_PLATFORM_WIN32_NT and the system name with its version text.
bool GetVersionEx(OSVERSIONINFO* info);

// Copies the current folder into buffer; returns its length without NUL, or the size needed
// (NUL included) when the buffer is too small, or 0 on failure.
DWORD GetCurrentDirectory(DWORD nBufferLength, char* lpBuffer);

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;

// For the calling thread: below normal runs idle (SCHED_IDLE), normal and above run normally
// (SCHED_OTHER). Where the system would not let the thread come back to normal afterwards
// (an unprivileged process may not leave SCHED_IDLE), lowering changes nothing.
// True when the thread now runs at the asked class.
bool SetThreadPriority(int nPriority);
// THREAD_PRIORITY_LOWEST while the calling thread runs idle, else THREAD_PRIORITY_NORMAL.
int GetThreadPriority();

void Sleep(DWORD ms);

} // namespace win

/*
 * Answers questions about the running system through POSIX calls: uname for the version, getcwd
 * for the folder and the pthread scheduling policy for thread priority. Priority has two levels
 * here, so GetThreadPriority reports the current policy, not the number last given to
 * SetThreadPriority. SetThreadPriority asks CanLeaveIdle before it lowers a thread. Nothing is
 * remembered between calls.
 */
#include "platform/win/System.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace win {

bool GetVersionEx(OSVERSIONINFO* info) {
    if (!info)
        return false;
    struct utsname name;
    if (::uname(&name) != 0)
        return false;
    unsigned major = 0, minor = 0, patch = 0;
    // Parsing stops at the first mismatch and leaves the remaining numbers at 0:
    // "6.8.0-45-generic" gives 6, 8, 0, and "6.8-rc1" gives 6, 8 with patch still 0.
    std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = patch;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::string text = std::string(name.sysname) + " " + name.release;
    // strncpy writes no terminator when the text fills the space, so the last byte is set
    // separately; longer text is cut.
    std::strncpy(info->szCSDVersion, text.c_str(), sizeof info->szCSDVersion - 1);
    info->szCSDVersion[sizeof info->szCSDVersion - 1] = '\0';
    return true;
}

DWORD GetCurrentDirectory(DWORD nBufferLength, char* lpBuffer) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return 0;
    size_t length = std::strlen(cwd);
    // length leaves out the NUL, so an equal buffer size is still too small. For "/tmp" a size of
    // 4 returns 5 and copies nothing; a size of 5 copies and returns 4.
    if (!lpBuffer || nBufferLength <= length)
        return static_cast<DWORD>(length + 1);
    std::memcpy(lpBuffer, cwd, length + 1);
    return static_cast<DWORD>(length);
}

namespace {
// An unprivileged thread may enter SCHED_IDLE but not leave it (the kernel treats leaving like
// lowering the nice value). Lowering is only worth doing when the way back is open.
bool CanLeaveIdle() {
    struct rlimit limit;
    // The limit is stored as 20 minus the lowest nice value allowed, so a thread at nice 0 needs
    // at least 20 and one at nice 5 needs 15.
    if (::getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY ||
         limit.rlim_cur >= static_cast<rlim_t>(20 - ::getpriority(PRIO_PROCESS, 0))))
        return true;
    // CAP_SYS_NICE (bit 23) in the effective set.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (caps >> 23) & 1;
        }
    }
    return false;
}
} // namespace

bool SetThreadPriority(int nPriority) {
    // Both policies used here require a static priority of 0, which the zeroed struct supplies.
    sched_param param{};
    const int wanted = nPriority < THREAD_PRIORITY_NORMAL ? SCHED_IDLE : SCHED_OTHER;
    int current = SCHED_OTHER;
    sched_param now{};
    if (::pthread_getschedparam(::pthread_self(), &current, &now) != 0)
        return false;
    // Tested before CanLeaveIdle, so lowering an already idle thread succeeds even where the way
    // back is closed.
    if (current == wanted)
        return true;
    if (wanted == SCHED_IDLE && !CanLeaveIdle())
        return false;
    return ::pthread_setschedparam(::pthread_self(), wanted, &param) == 0;
}

int GetThreadPriority() {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) == 0 && policy == SCHED_IDLE)
        return THREAD_PRIORITY_LOWEST;
    return THREAD_PRIORITY_NORMAL;
}

void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace win

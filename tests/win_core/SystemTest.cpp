/*
 * Checks the Win32-style module, system and window calls against what the host reports by itself,
 * through realpath, /proc/self/exe, uname and getcwd. The module tests take one library through
 * load, lookup, naming and release, and then go through the failure paths. The window and message
 * box tests work on state that outlives a single call, namely the active window and the installed
 * handler, so each of them undoes its changes before it returns. Thread priority is tried on a
 * worker thread to keep the main thread as the reference.
 */
#include "platform/win/System.h"
#include "platform/win/Module.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

using namespace win;

namespace {

TEST(Module, LoadsLooksUpAndFrees) {
    HMODULE module = LoadLibrary(PT_PROBE_LIBRARY);
    ASSERT_NE(module, nullptr) << GetModuleError();
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    char path[PATH_MAX];
    char real[PATH_MAX];
    ASSERT_NE(::realpath(PT_PROBE_LIBRARY, real), nullptr);
    EXPECT_GT(GetModuleFileName(module, path, sizeof path), 0u);
    EXPECT_STREQ(path, real);
    EXPECT_EQ(ModuleFileNameOf(reinterpret_cast<const void*>(answer)), real);
    EXPECT_EQ(GetModuleFileName(module, path, 5), 4u); // cut, and NUL-terminated
    EXPECT_EQ(std::strlen(path), 4u);

    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // The failed lookup leaves both an error code and a text, and the text has to name the entry
    // that was asked for.
    EXPECT_NE(GetModuleError().find("NoSuchEntry"), std::string::npos) << GetModuleError();
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Module, MissingLibraryIsAFailureWithItsReason) {
    EXPECT_EQ(LoadLibrary("/nonexistent/libvorndll.so"), nullptr);
    EXPECT_NE(GetModuleError().find("/nonexistent/libvorndll.so"), std::string::npos);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    // The test program itself: a main-program address names the program.
    char self[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the NUL stored below.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // Static storage puts the marker inside the program's image; the address of a stack variable
    // would belong to no module.
    static int marker;
    EXPECT_EQ(ModuleFileNameOf(&marker), self);
}

TEST(System, VersionAndCurrentFolder) {
    OSVERSIONINFO info;
    ASSERT_TRUE(GetVersionEx(&info));
    struct utsname name;
    ::uname(&name);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // The search for the second dot starts at index 2, past the dot after a one-digit major
    // number, so a release of "6.8.0-45" is cut to "6.8".
    EXPECT_EQ(std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion),
              std::string(name.release).substr(0, std::string(name.release).find('.', 2)));

    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    char buffer[MAX_PATH];
    // On success the result leaves out the NUL, while a buffer that is too small gets the size
    // including it: for "/tmp" that is 4 here and 5 in the last check.
    EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), std::strlen(cwd));
    EXPECT_STREQ(buffer, cwd);
    EXPECT_EQ(GetCurrentDirectory(2, buffer), std::strlen(cwd) + 1) << "size needed";
}

TEST(System, ThreadPriorityChangesOnlyTheCallingThreadAndComesBack) {
    std::thread worker([] {
        // The system may refuse the change, so both outcomes are accepted as long as
        // GetThreadPriority agrees with the result.
        bool lowered = SetThreadPriority(THREAD_PRIORITY_LOWEST);
        if (lowered)
            EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_LOWEST);
        else
            EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL) << "refused, yet changed";
        EXPECT_TRUE(SetThreadPriority(THREAD_PRIORITY_NORMAL)) << "stuck at the lowest";
        EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);
        // The worker ends at the lowest priority on purpose, so the check after join would notice
        // a change that reached the main thread.
        if (lowered)
            SetThreadPriority(THREAD_PRIORITY_LOWEST);
    });
    worker.join();
    EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);
}

TEST(Window, CopyDataEnableAndActivateReachTheHandlers) {
    std::string typed;
    HWND sender = nullptr;
    int enables = 0, activations = 0;
    int native = 0;
    WindowHandlers handlers;
    // The handlers hold references to the locals above, so the window must be unregistered before
    // this test returns.
    handlers.onCopyData = [&](ULONG_PTR kind, const void* data, DWORD size, HWND from) {
        typed = std::to_string(kind) + ":" + std::string(static_cast<const char*>(data), size);
        sender = from;
        return LRESULT{1};
    };
    handlers.onEnable = [&](bool) { ++enables; };
    handlers.onActivate = [&] { ++activations; };
    handlers.native = &native;
    HWND main = RegisterWindow(handlers);
    ASSERT_TRUE(IsWindow(main));

    // The result tells whether the window was disabled before. The handler still runs although
    // nothing changes, which is why enables is 1 below.
    EXPECT_FALSE(EnableWindow(main, true)); // was not disabled
    EXPECT_EQ(SetActiveWindow(main), nullptr);
    EXPECT_EQ(GetActiveWindow(), main);
    const char text[] = "partorium\n";
    // sizeof counts the terminating NUL, so 11 bytes are sent and the expected text ends in '\0'.
    COPYDATASTRUCT data{1, sizeof text, text};
    EXPECT_EQ(SendCopyData(main, main, &data), 1);
    EXPECT_EQ(typed, std::string("1:partorium\n") + '\0');
    EXPECT_EQ(sender, main);
    EXPECT_EQ(enables, 1);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(GetNativeWindow(main), &native);

    UnregisterWindow(main);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(SendCopyData(main, main, &data), 0);
    EXPECT_EQ(GetNativeWindow(main), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    HWND next = RegisterWindow({});
    EXPECT_NE(next, main) << "a stale handle must not name a new window";
    UnregisterWindow(next);
}

TEST(Window, MessageBoxGoesThroughTheInstalledHandler) {
    testing::internal::CaptureStderr();
    // With no handler installed the box is written to stderr as caption and text, and a yes/no
    // question is answered with no.
    EXPECT_EQ(MessageBox(nullptr, "Cache written", "Partorium", MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Partorium", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Partorium: Cache written\nPartorium: Overwrite?\n");

    std::string seen;
    SetMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT t) {
        seen = caption + "|" + text + "|" + std::to_string(t);
        return IDYES;
    });
    EXPECT_EQ(MessageBox(nullptr, "Overwrite?", "Partorium", MB_YESNO), IDYES);
    EXPECT_EQ(seen, "Partorium|Overwrite?|4");
    // The handler refers to the local string, so it is taken out before that string goes away.
    SetMessageBoxHandler(nullptr);
}

} // namespace

// The module in cadhost with its window: PTIns names a part of a cached library, the user
// clicks in the drawing view, and the part is drawn there. Keys and clicks are the X server's
// own test events, as a user's would be, on a server of the test's own; the picture is taken
// from its screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/cad/Host.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "tests/e2e_insert/LibraryCache.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The test-event extension, found at run time (only its shared library is installed).
struct XTest {
    using KeyFn = int (*)(Display*, unsigned int, Bool, unsigned long);
    using ButtonFn = int (*)(Display*, unsigned int, Bool, unsigned long);
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    KeyFn key = nullptr;
    ButtonFn button = nullptr;
    MotionFn motion = nullptr;
    bool Load() {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (lib == nullptr)
            return false;
        key = reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent"));
        button = reinterpret_cast<ButtonFn>(dlsym(lib, "XTestFakeButtonEvent"));
        motion = reinterpret_cast<MotionFn>(dlsym(lib, "XTestFakeMotionEvent"));
        return key && button && motion;
    }
};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Window FindNamed(Display* dpy, Window w, const std::string& name) {
    char* title = nullptr;
    if (XFetchName(dpy, w, &title) && title) {
        const bool match = name == title;
        XFree(title);
        if (match)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i)
            found = FindNamed(dpy, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

// Pixels of the screen square around (x, y) that are not the black background.
int LitPixels(Display* dpy, int x, int y, int half) {
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x - half, y - half, 2 * half, 2 * half,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int lit = 0;
    for (int j = 0; j < 2 * half; ++j)
        for (int i = 0; i < 2 * half; ++i)
            if ((XGetPixel(image, i, j) & 0xFFFFFF) != 0)
                ++lit;
    XDestroyImage(image);
    return lit;
}

class ClickInsertGui : public ::testing::Test {
protected:
    void SetUp() override {
        PT_NEED_REAL_DRAWINGS();
        m_root = m_dir.path();
        const fs::path lib = m_root / "lib", support = m_root / "profile" / "support";
        fs::create_directories(lib);
        fs::create_directories(support);
        ptest::CopyDrawing(ptest::RealDrawingsDir() / "ldwg-r14-v.dwg", lib / "Door Frame.dwg");
        std::ofstream(support / "partorium.ini")
            << "[Paths]\nNumPaths=1\nPath1=" << lib.string() << "\n";
    }

    // The cache the module reads at start: the folder, asking for the scale so that the part
    // fits the empty drawing's view, with its one block selected.
    void WriteLibraryCache(bool bRepeat) {
        ASSERT_TRUE(e2einsert::WriteLibraryCache(m_root / "profile" / "support" / "partorium.cache",
                                                 m_root / "lib", [&](Directory& d) {
                                                     d.m_nScaleMode = 2;
                                                     d.m_bRepeat = bRepeat;
                                                     d.m_nSelected = 0;
                                                 }));
    }

    // The host's main window once it is up, with the pointer over the view point (vx, vy)
    // and the keyboard focus; 0 when it did not come.
    Window StartAndFocus(int vx, int vy, int& cx, int& cy) {
        if (!m_xtest.Load() || !StartPrivateServer() ||
            (m_dpy = XOpenDisplay(m_display.c_str())) == nullptr)
            return 0;
        // Errors of a window that is not ready yet (focus before it is mapped) are harmless.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        StartHost();
        const Window frame = WaitForWindow("cadhost - [Drawing.dwg]");
        if (!frame || !WaitForOutput("Command: "))
            return 0;
        int fx = 0, fy = 0;
        Window child = 0;
        XTranslateCoordinates(m_dpy, frame, DefaultRootWindow(m_dpy), 0, 0, &fx, &fy, &child);
        cx = fx + vx;
        cy = fy + vy;
        m_xtest.motion(m_dpy, -1, cx, cy, 0);
        XSetInputFocus(m_dpy, frame, RevertToParent, CurrentTime);
        XFlush(m_dpy);
        Sleep(300);
        return frame;
    }

    // Test events go to whoever has the focus on their server, so this test has a server of
    // its own: other windows of a parallel run never get its keys, nor it theirs.
    bool StartPrivateServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_server = fork();
        if (m_server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        return true;
    }

    void Click() {
        m_xtest.button(m_dpy, 1, True, 0);
        m_xtest.button(m_dpy, 1, False, 0);
        XFlush(m_dpy);
    }

    void TearDown() override {
        if (m_host > 0) {
            kill(m_host, SIGTERM);
            waitpid(m_host, nullptr, 0);
        }
        if (m_dpy)
            XCloseDisplay(m_dpy);
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }

    void StartHost() {
        m_host = fork();
        if (m_host == 0) {
            const std::string out = (m_root / "host.out").string();
            freopen(out.c_str(), "w", stdout);
            chdir(m_root.c_str());
            setenv("DISPLAY", m_display.c_str(), 1);
            execl(PT_CADHOST, PT_CADHOST, "--profile", (m_root / "profile").c_str(), "--load",
                  PT_MODULE, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void Type(const std::string& text) {
        for (char c : text) {
            KeySym sym = c == '\n'  ? XK_Return
                         : c == ' ' ? XK_space
                         : c == '.' ? XK_period
                                    : static_cast<KeySym>(c);
            const KeyCode code = XKeysymToKeycode(m_dpy, sym);
            m_xtest.key(m_dpy, code, True, 0);
            m_xtest.key(m_dpy, code, False, 0);
            XFlush(m_dpy);
            Sleep(15);
        }
    }

    // The host has printed text (it flushes every line); false after ten seconds.
    bool WaitForOutput(const std::string& text) const {
        return ptest::WaitUntil([&] { return HostOutput().find(text) != std::string::npos; }, 10s,
                                50ms);
    }

    // The top-level window of that title once it is there; 0 after ten seconds.
    Window WaitForWindow(const std::string& title) const {
        Window found = 0;
        ptest::WaitUntil(
            [&] { return (found = FindNamed(m_dpy, DefaultRootWindow(m_dpy), title)) != 0; }, 10s,
            100ms);
        return found;
    }

    std::string HostOutput() const {
        std::ifstream in(m_root / "host.out");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ptest::TempDir m_dir{"pt_gui_insert"};
    fs::path m_root;
    pid_t m_host = -1;
    pid_t m_server = -1;
    std::string m_display;
    Display* m_dpy = nullptr;
    XTest m_xtest;
};

TEST_F(ClickInsertGui, ThePartIsDrawnWhereTheUserClicked) {
    WriteLibraryCache(false);
    int cx = 0, cy = 0;
    const Window frame = StartAndFocus(640, 200, cx, cy);
    ASSERT_NE(frame, 0u) << HostOutput();
    int fx = cx - 640, fy = cy - 200;
    ASSERT_EQ(LitPixels(m_dpy, cx, cy, 60), 0) << "the empty drawing shows something";

    Type("ptins\ndoor frame\n");
    ASSERT_TRUE(WaitForOutput("Insertion point: ")) << HostOutput();
    Click();
    ASSERT_TRUE(WaitForOutput("X scale factor")) << HostOutput();
    Type("0.05\n\n");
    ASSERT_TRUE(WaitForOutput("Y scale factor (default=X): \n")) << HostOutput();
    // The view polls the drawing; give it time to draw.
    int lit = 0;
    ptest::WaitUntil([&] { return (lit = LitPixels(m_dpy, cx, cy, 60)) != 0; }, 3s, 100ms);
    const std::string shot = std::string(PT_BINARY_DIR) + "/e2e_insert_click.png";
    std::system(
        ("import -display " + m_display + " -window root '" + shot + "' 2>/dev/null").c_str());
    EXPECT_GT(lit, 100) << HostOutput();
    // Far from the click the view stays empty.
    EXPECT_EQ(LitPixels(m_dpy, fx + 150, fy + 150, 60), 0) << HostOutput();
    const std::string out = HostOutput();
    EXPECT_NE(out.find("Door_Frame="), std::string::npos) << out;
    EXPECT_NE(out.find("Rotation angle: 0"), std::string::npos) << out;
}

TEST_F(ClickInsertGui, InsertFromTheBrowserWithRepeatReopensItAfterThePlacement) {
    WriteLibraryCache(true);
    int cx = 0, cy = 0;
    ASSERT_NE(StartAndFocus(640, 200, cx, cy), 0u) << HostOutput();
    Type("partorium\n");
    const Window browser = WaitForWindow("Partorium 3.17");
    ASSERT_NE(browser, 0u) << HostOutput();
    // Return is the default button, Insert, once the browser has selected the cached block;
    // a Return that reaches the host after it is an empty input there, which asks again.
    bool bInserting = false;
    for (int i = 0; i < 10 && !bInserting; ++i) {
        XSetInputFocus(m_dpy, browser, RevertToParent, CurrentTime);
        XFlush(m_dpy);
        Sleep(300);
        Type("\n");
        bInserting = ptest::WaitUntil(
            [&] { return HostOutput().find("Insertion point: ") != std::string::npos; }, 700ms,
            50ms);
    }
    ASSERT_TRUE(WaitForOutput("Insertion point: ")) << HostOutput();
    m_xtest.motion(m_dpy, -1, cx, cy, 0);
    Click();
    ASSERT_TRUE(WaitForOutput("X scale factor")) << HostOutput();
    Type("0.05\n\n");
    // Placed: the browser comes back by itself.
    ASSERT_TRUE(WaitForOutput("Command: partorium")) << HostOutput();
    EXPECT_NE(WaitForWindow("Partorium 3.17"), 0u) << HostOutput();
    const std::string shot = std::string(PT_BINARY_DIR) + "/e2e_insert_browser.png";
    std::system(
        ("import -display " + m_display + " -window root '" + shot + "' 2>/dev/null").c_str());
    const std::string out = HostOutput();
    EXPECT_NE(out.find("Door_Frame=" + (m_root / "lib" / "Door Frame.dwg").string()),
              std::string::npos)
        << out;
    // The browser came once the insert had ended, not before.
    EXPECT_NE(out.find("Y scale factor (default=X): \nCommand: partorium"), std::string::npos)
        << out;
}

} // namespace

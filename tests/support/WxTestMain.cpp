// The main of the test programs with wx windows: wx on the X server, a wx assertion failing
// the test that caused it, and the exit status ctest reads.
#include "tests/support/Drawings.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        std::fprintf(stderr, "wx assertion failed: %s %s (%s:%d %s)\n", cond.utf8_str().data(),
                     msg.utf8_str().data(), file.utf8_str().data(), line, func.utf8_str().data());
        ADD_FAILURE() << "wx assertion: " << cond.utf8_string();
    });
    wxApp::SetInstance(new wxApp);
    // wx sees only the program's name: gtest has taken its own options, and no other is wx's.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no X display (run the test under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return ptest::FinishTests(result);
}

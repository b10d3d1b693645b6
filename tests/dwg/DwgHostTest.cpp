// The reader inside the host: the DWGINFO command.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cad/Host.h"
#include "platform/cad/ads.h"
#include "tests/dwg/DwgTestUtil.h"
#include "tests/support/Drawings.h"

namespace {

// Sends DWGINFO through the host's ads_cmd and searches what the host prints for the expected
// text. Set-up points the output sink at the fixture's string, Cmd passes the command and a path,
// and each test then looks in that string. Output is appended, so a test that sends several
// commands clears the string between them; otherwise an earlier message could satisfy a later
// check.
class DwgInHost : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local is initialized once, so the first test starts the host and later tests in
        // the same process share it.
        static bool init = (cad::InitHost(cad::HostOptions{}), true);
        (void)init;
        cad::SetOutputSink([this](const std::string& t) { output += t; });
    }
    void TearDown() override {
        ads_cancel();
        // The sink captures this fixture, which gtest destroys after each test, so it has to be
        // detached here.
        cad::SetOutputSink(nullptr);
    }
    int Cmd(const char* command, const std::string& arg) {
        resbuf* head = ads_newrb(RTSTR);
        head->resval.rstring = newString(command);
        head->rbnext = ads_newrb(RTSTR);
        head->rbnext->resval.rstring = newString(arg.c_str());
        int rc = ads_cmd(head);
        ads_relrb(head);
        return rc;
    }
    std::string output;
};

TEST_F(DwgInHost, DwgInfoPrintsHeaderTablesAndEntityCounts) {
    PT_NEED_REAL_DRAWINGS();
    ASSERT_EQ(Cmd("DWGINFO", dwgtest::DrawingPath("ldwg-r14-v.dwg")), RTNORM);
    for (const char* expected :
         {"Version: AC1014", "TDCREATE = (2448274,59265980)", "TILEMODE = 1",
          "INSBASE = (0.626539534,3.312322463,0)",
          "Layers (5): 0 R-DOOR-ANNO R-DOOR-DETL R-DOOR-OTLN R-DOOR-PATT",
          "Linetypes (3): BYBLOCK BYLAYER CONTINUOUS", "Viewports (1): *ACTIVE",
          "Entities (21): BLOCK:2 ENDBLK:2 LINE:16 TEXT:1",
          "Entities of *MODEL_SPACE (17): LINE:16 TEXT:1", "Errors (0):"})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
}

TEST_F(DwgInHost, DwgInfoSaysWhyAFileCannotBeRead) {
    PT_NEED_REAL_DRAWINGS();
    Cmd("DWGINFO", dwgtest::DrawingPath("acs-sample_2004.dwg"));
    EXPECT_NE(output.find("Cannot read the drawing: drawing of a release this reader does not "
                          "read (AC1018)"),
              std::string::npos)
        << output;
    output.clear();
    Cmd("DWGINFO", dwgtest::DrawingPath("missing.dwg"));
    EXPECT_NE(output.find("Cannot read the drawing: cannot open the file"), std::string::npos)
        << output;

    // A damaged version string reaches the command line escaped, not as control characters.
    ptest::TempDir dir;
    // The explicit length 6 counts A, C, 0x07, 0x1B, one backslash and 1. The backslash is
    // expected back as \x5C, so that printed escapes cannot be confused with the file's own text.
    const std::string junk = dir.Write("junk.dwg", std::string("AC\x07\x1b\\1", 6) +
                                                       std::string(200, '\0'));
    output.clear();
    Cmd("DWGINFO", junk);
    EXPECT_NE(output.find("(AC\\x07\\x1B\\x5C1)"), std::string::npos) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
}

} // namespace

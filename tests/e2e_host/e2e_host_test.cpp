// cadhost run without its window on scripts, with the probe module loaded: what the command
// line shows is the order of the application messages, registrations and command outcomes.
#include "tests/support/CommaLocale.h"
#include "tests/support/Drawings.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using HostOutput = ptest::ProcessResult;

// Fixture shared by the tests below: profile, script and output files all lie under one temporary
// directory. googletest builds a new fixture object per test, so state passes between two Host
// calls of one test but not between tests.
class HostRun : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test starts a host without a
    // display or with an empty m_dir.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the host needs an X server (xvfb-run)";
        m_dir = m_temp.path();
    }

    // Runs the host to its end on the script and returns its output and exit status. args is
    // handed on raw, so callers quote paths themselves; env holds assignments such as
    // PROBE_REFUSE_INIT=1.
    HostOutput Host(const std::vector<std::string>& script, const std::string& args,
                    const std::string& env = "") {
        ptest::CadhostRun run;
        run.profile = m_dir / "profile";
        run.cwd = m_dir;
        run.scriptFile = m_dir / "test.scr";
        // An empty entry becomes a blank line, which is how the scripts below press Enter at a
        // prompt.
        for (const auto& line : script)
            run.script += line + "\n";
        run.rawArgs = args;
        run.env = env;
        return ptest::RunCadhost(run);
    }

    ptest::TempDir m_temp{"e2e_host"};
    fs::path m_dir;
};

// The quotes keep a path with spaces in one piece. The window test pastes this same text into a
// shell command.
const std::string kProbe = std::string("--load '") + PROBE_MODULE + "'";

// Each expected text appears after the one before it.
::testing::AssertionResult InOrder(const std::string& out, const std::vector<std::string>& want) {
    // The search resumes behind the previous match, so a text listed twice must occur twice: a
    // 4-character match at offset 10 moves pos to 14. Other output in between is allowed, which is
    // why tests that forbid a message check for it separately.
    size_t pos = 0;
    for (const std::string& w : want) {
        size_t at = out.find(w, pos);
        if (at == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << w << "\" missing after offset " << pos << " in:\n"
                   << out;
        pos = at + w.size();
    }
    return ::testing::AssertionSuccess();
}

// The probe's functions get the codes 1 to 6 at every drawing and are withdrawn last first.
const char* const kFunctions[] = {"c:probe",    "probeval",    "c:probeask",
                                  "c:probecmd", "c:probetype", "c:probehost"};

// Runs from "probe: defun c:probe 1 ok" to "probe: defun c:probehost 6 ok"; the code is the array
// index plus one.
std::vector<std::string> Registered() {
    std::vector<std::string> v = {"probe: kLoadDwgMsg"};
    for (int i = 0; i < 6; ++i)
        v.push_back("probe: defun " + std::string(kFunctions[i]) + " " + std::to_string(i + 1) +
                    " ok");
    return v;
}

std::vector<std::string> Withdrawn() {
    std::vector<std::string> v = {"probe: kUnloadDwgMsg"};
    // The decrement happens in the condition, so the body sees 5 down to 0: first "undef
    // c:probehost 6", last "undef c:probe 1".
    for (int i = 6; i-- > 0;)
        v.push_back("probe: undef " + std::string(kFunctions[i]) + " " + std::to_string(i + 1));
    return v;
}

TEST_F(HostRun, ApplicationMessagesFollowTheHostsOrderAcrossDrawingsAndQuit) {
    HostOutput r = Host({"probe", "(probeval)", "new", "new", "quit"}, kProbe);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> want = {"probe: _SetacrxPtp", "probe: kInitAppMsg"};
    // Appends to want by reference, so the calls below must stay in the order the host is expected
    // to print.
    auto add = [&](std::vector<std::string> more) {
        want.insert(want.end(), more.begin(), more.end());
    };
    add(Registered());
    add({"Command: probe\n", "probe: PROBE runs", "Command: (probeval)\n", "probe: (probeval) runs",
         "Command: new\n", "probe: willStart NEW"});
    // The old drawing's functions go and the new drawing's come between willStart and ended of the
    // same NEW, so both steps belong to the command itself.
    add(Withdrawn());
    add(Registered());
    add({"probe: ended NEW", "Command: new\n", "probe: willStart NEW"});
    add(Withdrawn());
    add(Registered());
    add({"probe: ended NEW", "Command: quit\n", "probe: willStart QUIT", "probe: kQuitMsg"});
    add(Withdrawn());
    add({"probe: kUnloadAppMsg"});
    // InOrder would not notice a repeated message, so the uniqueness of kInitAppMsg is compared on
    // its own afterwards.
    EXPECT_TRUE(InOrder(r.output, want));
    // kInitAppMsg comes once, before any drawing
    EXPECT_EQ(r.output.find("probe: kInitAppMsg"), r.output.rfind("probe: kInitAppMsg"));
}

// The host takes the user's locale from the environment; its command line must not.
TEST_F(HostRun, ACommaLocaleChangesNoNumberOfTheCommandLine) {
    // Must exist before the host starts, since its environment is passed to that run. Without an
    // active comma locale the test would pass without testing anything, hence the ASSERT.
    ptest::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "localedef is needed to make a comma locale";
    // The refused 1,5 leaves the prompt open, so the next line, 2.5, answers it. The last DIMSCALE
    // is run just to show the stored value in its prompt.
    HostOutput r =
        Host({"dimscale", "1,5", "2.5", "(getvar \"DIMSCALE\")", "dimscale", ""}, "", comma.Env());
    EXPECT_EQ(r.status, 0) << r.output;
    // The two equal texts are different output: the first is the echoed answer, the second the
    // result of getvar.
    EXPECT_TRUE(InOrder(r.output, {"New value for DIMSCALE <1.0000>: 1,5\n", "Requires a number.",
                                   "2.5\n", "2.5\n", "New value for DIMSCALE <2.5000>"}));
}

// QUIT on a changed drawing asks first, as OPEN does; the script's next line answers.
TEST_F(HostRun, QuitAsksToSaveAChangedDrawingAndSavesWhenTold) {
    PT_NEED_REAL_DRAWINGS();
    // Inserts a block c taken from the drawing file at 0,0; the three empty lines accept the
    // remaining prompts. This is what makes the drawing changed.
    const std::vector<std::string> change = {
        "insert", "c=" + ptest::RealDrawing("ngis-circle_R14.dwg"), "0,0", "", "", ""};
    const std::string saved = (m_dir / "saved.dwg").string();
    // The file name follows the answer in the script, so it is given just where saving is
    // expected. Enter counts as yes because the prompt's default is <Y>; when the script ends at
    // the question, nothing is saved and the host still exits with 0.
    const struct {
        const char* what;
        bool bChange;
        std::vector<std::string> answers;
        bool bAsked, bSaved;
    } cases[] = {
        {"unchanged", false, {}, false, false},
        {"answered no", true, {"n"}, true, false},
        {"answered yes", true, {"y", saved}, true, true},
        {"answered by Enter", true, {"", saved}, true, true},
        {"left unanswered", true, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one directory. Without this the file saved by "answered by Enter" would
        // still be there for "left unanswered" and fail its check.
        fs::remove(saved);
        std::vector<std::string> script = c.bChange ? change : std::vector<std::string>{};
        script.push_back("quit");
        script.insert(script.end(), c.answers.begin(), c.answers.end());
        HostOutput r = Host(script, "");
        EXPECT_EQ(r.status, 0) << r.output;
        // Compares presence with the expectation, so an unwanted question on an unchanged drawing
        // fails just as a missing one does.
        EXPECT_EQ(r.output.find("Save changes to Drawing.dwg? <Y>: ") != std::string::npos,
                  c.bAsked)
            << r.output;
        EXPECT_EQ(fs::exists(saved), c.bSaved) << r.output;
    }
}

TEST_F(HostRun, CommandsTakeInputFromAdsCmdThenTheScriptAndReactorsHearEachOutcome) {
    // The first probeask is answered with a name containing a space, the second with Escape
    // (\x1b), which gives an empty name and -5002 instead of 5100. The two arx entries end
    // normally and by Escape, so together with the failed load the reactor reports all three
    // outcomes.
    HostOutput r = Host({"probecmd", NO_ENTRY_MODULE, "probeask", "John Smith", "probeask", "\x1b",
                         "arx", "?", "arx", "\x1b", "frobnicate", "probetype", "quit"},
                        kProbe);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {
                                      // ads_cmd returns while ARX still waits for its file
                                      "probe: willStart ARX",
                                      "probe: ads_cmd 5100",
                                      "Runtime extension file: " NO_ENTRY_MODULE "\n",
                                      "missing acrxEntryPoint, acrxGetApiVersion, _SetacrxPtp",
                                      "probe: failed ARX",
                                      "Name: John Smith\n",
                                      "probe: got [John Smith] 5100",
                                      "probe: got [] -5002",
                                      "Command: arx\n",
                                      "probe: ended ARX",
                                      "Command: arx\n",
                                      "*Cancel*",
                                      "probe: cancelled ARX",
                                      "Unknown command \"FROBNICATE\".",
                                      // typed through the main window, run after the function
                                      "Command: probetype\n",
                                      "probe: typed 1",
                                      "Command: probe\n",
                                      "probe: PROBE runs",
                                      "Command: quit\n",
                                      "probe: kQuitMsg",
                                  }));
}

TEST_F(HostRun, OptionsSetWhatModulesAskTheHost) {
    HostOutput plain = Host({"probehost", "quit"}, kProbe);
    EXPECT_TRUE(InOrder(plain.output, {"probe: ACADVER 14.01", "probe: background 000000",
                                       "probe: main window valid"}));
    // RRGGBB becomes the colour value 0x00BBGGRR
    HostOutput r = Host({"probehost", "quit"}, kProbe + " --acadver 13.0 --background 112233");
    // For 112233 red is 11, green 22 and blue 33; with blue in the highest of the three bytes the
    // value prints as 332211.
    EXPECT_TRUE(InOrder(r.output, {"probe: ACADVER 13.0", "probe: background 332211"}));
    // Five digits are one short of RRGGBB. The host must exit with an error status and name the
    // option instead of starting with a guessed colour.
    HostOutput bad = Host({"quit"}, "--background 12345");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("--background takes RRGGBB"), std::string::npos) << bad.output;
}

TEST_F(HostRun, ModulesThatCannotLoadAreReportedAndChangeNothing) {
    // The two failing modules stand before the probe, so the probe's messages show that loading
    // goes on after a failure.
    HostOutput r = Host({"quit"}, std::string("--load /nonexistent/missing.so --load '") +
                                      NO_ENTRY_MODULE + "' " + kProbe);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"Cannot load \"/nonexistent/missing.so\"",
                                   "missing acrxEntryPoint, acrxGetApiVersion, _SetacrxPtp",
                                   "probe: kInitAppMsg", "probe: kLoadDwgMsg", "probe: kQuitMsg"}));
}

TEST_F(HostRun, AModuleThatRefusesToStartIsUnloadedAtOnce) {
    // The module still gets kUnloadAppMsg after refusing, but it never sees a drawing or the quit
    // message, and its command is unknown afterwards.
    HostOutput r = Host({"probe", "quit"}, kProbe, "PROBE_REFUSE_INIT=1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"probe: kInitAppMsg", "refused to start; it was unloaded",
                                   "probe: kUnloadAppMsg", "Unknown command \"PROBE\"."}));
    EXPECT_EQ(r.output.find("probe: kLoadDwgMsg"), std::string::npos);
    EXPECT_EQ(r.output.find("probe: kQuitMsg"), std::string::npos);
}

TEST_F(HostRun, OnlyAnUnlockedModuleCanBeUnloaded) {
    // ARX _unload is given the bare file name, while --load took the full path.
    std::string name = fs::path(PROBE_MODULE).filename().string();
    HostOutput locked = Host({"arx", "_unload", name, "quit"}, kProbe, "PROBE_STAY_LOCKED=1");
    EXPECT_TRUE(InOrder(locked.output, {"is locked and cannot be unloaded", "probe: failed ARX",
                                        "probe: kQuitMsg"}));
    // The refused unload must not send kUnloadAppMsg in addition to the one at shut-down; equal
    // first and last positions rule out a second one.
    EXPECT_EQ(locked.output.find("probe: kUnloadAppMsg"),
              locked.output.rfind("probe: kUnloadAppMsg"));

    HostOutput unlocked = Host({"arx", "_unload", name, "probe", "quit"}, kProbe);
    EXPECT_TRUE(InOrder(unlocked.output, {"probe: kUnloadDwgMsg", "probe: kUnloadAppMsg",
                                          "unloaded.", "Unknown command \"PROBE\"."}));
    // gone before QUIT: no second shut-down
    EXPECT_EQ(unlocked.output.find("probe: kQuitMsg"), std::string::npos);
}

} // namespace

namespace {

// A file that does not exist reads as empty. The polling below relies on this, as it starts before
// the files are written.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls the file until it holds text (at most ten seconds).
bool WaitFor(const fs::path& file, const std::string& text) {
    // The whole file is searched from its start on each poll, so a text that an earlier step
    // already printed matches at once. Wait for text that is new to the step.
    return ptest::WaitUntil([&] { return ReadAll(file).find(text) != std::string::npos; }, 10s,
                            50ms);
}

TEST_F(HostRun, TheWindowsCommandLineTakesTypingWhileAPromptWaitsInANestedLoop) {
    // A private X server: keystrokes must not reach the windows of tests running beside it.
    fs::path displayFile = m_dir / "display";
    // The inner shell writes its display settings and its process id, then exec turns it into
    // sleep under the same id, so killing that id ends the command xvfb-run waits for. The sleep
    // also limits the server to 120 seconds if nothing kills it. Because of the final &, system
    // returns before the server is up.
    std::string server =
        "xvfb-run -a -s '-screen 0 1024x768x24 -noreset' sh -c 'echo DISPLAY=$DISPLAY "
        "XAUTHORITY=$XAUTHORITY > \"" +
        displayFile.string() + "\"; echo $$ > \"" + (m_dir / "xpid").string() +
        "\"; exec sleep 120' > /dev/null 2>&1 &";
    ASSERT_EQ(std::system(server.c_str()), 0);
    // echo writes the newline last, so its presence means the line is complete.
    ASSERT_TRUE(WaitFor(displayFile, "\n")) << "xvfb-run starts a server";
    std::string display = ReadAll(displayFile);
    display.erase(display.find_last_not_of("\n") + 1);
    ASSERT_NE(display.find("DISPLAY=:"), std::string::npos) << display;
    // Being a destructor, this also runs when a later ASSERT leaves the test early.
    struct StopServer {
        fs::path pidFile;
        ~StopServer() {
            std::string pid = ReadAll(pidFile);
            pid.erase(pid.find_last_not_of("\n") + 1);
            if (!pid.empty())
                std::system(("kill " + pid + " 2>/dev/null").c_str());
        }
    } stop{m_dir / "xpid"};
    // Holds the DISPLAY and XAUTHORITY assignments; put before a command, they point just that
    // command at the private server.
    std::string env = display + " ";

    fs::path out = m_dir / "gui.out";
    std::string start = "cd '" + m_dir.string() + "' && " + env + "'" CADHOST_EXE "' --profile '" +
                        (m_dir / "profile").string() + "' " + kProbe + " > '" + out.string() +
                        "' 2>&1 & echo $! > '" + (m_dir / "pid").string() + "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
    ASSERT_TRUE(WaitFor(out, "probe: kLoadDwgMsg")) << ReadAll(out);
    // The --sync searches wait until a window appears, so timeout turns a window that never comes
    // into a failure after 10 seconds.
    auto xdotool = [&](const std::string& args) {
        return std::system((env + "timeout 10 xdotool " + args + " > /dev/null 2>&1").c_str());
    };
    ASSERT_EQ(xdotool("search --sync --onlyvisible --name cadhost"), 0)
        << "the main window is shown (xdotool is one of the test packages)";
    xdotool("search --onlyvisible --name cadhost windowactivate --sync");
    // a space ends the command name; the name prompt takes spaces, only Enter ends it
    xdotool("type --delay 10 'probeask John Smith'");
    xdotool("key Return");
    EXPECT_TRUE(WaitFor(out, "probe: got [John Smith] 5100")) << ReadAll(out);
    xdotool("type --delay 10 'probeask'");
    xdotool("key Return");
    EXPECT_TRUE(WaitFor(out, "Name: "));
    xdotool("key Escape");
    EXPECT_TRUE(WaitFor(out, "probe: got [] -5002")) << ReadAll(out);
    // the colour dialog: Enter takes the colour it opened with, Escape cancels
    xdotool("type --delay 10 '(acad_colordlg 3)'");
    xdotool("key Return");
    EXPECT_TRUE(WaitFor(out, "Command: (acad_colordlg 3)\n"));
    EXPECT_EQ(xdotool("search --sync --onlyvisible --name 'Select Color'"), 0);
    xdotool("key Return");
    // The result must directly follow the echoed expression: 3 is the colour the dialog opened
    // with, while the cancelled dialog further down gives nil.
    EXPECT_TRUE(WaitFor(out, "Command: (acad_colordlg 3)\n3\n")) << ReadAll(out);
    xdotool("type --delay 10 '(acad_colordlg 12 nil)'");
    xdotool("key Return");
    EXPECT_TRUE(WaitFor(out, "Command: (acad_colordlg 12 nil)\n"));
    EXPECT_EQ(xdotool("search --sync --onlyvisible --name 'Select Color'"), 0);
    xdotool("key Escape");
    EXPECT_TRUE(WaitFor(out, "Command: (acad_colordlg 12 nil)\nnil\n")) << ReadAll(out);
    // The trailing space ends the command name, so no Return key is needed.
    xdotool("type --delay 10 'quit '");
    EXPECT_TRUE(WaitFor(out, "probe: kUnloadAppMsg")) << ReadAll(out);
    std::string pid = ReadAll(m_dir / "pid");
    pid.erase(pid.find_last_not_of("\n") + 1);
    // gone, or a zombie nobody reaps (the shell that started it has ended)
    auto ended = [&] {
        // The line looks like "123 (name) Z 1 ...". The name may itself contain parentheses or
        // spaces, so the state letter is found two characters behind the last closing one. An
        // empty read means the process is gone.
        std::string stat = ReadAll("/proc/" + pid + "/stat");
        size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
    };
    const bool exited = ptest::WaitUntil(ended, 5s, 50ms);
    // On failure the process is killed below, so that it does not outlive the test.
    EXPECT_TRUE(exited) << "QUIT ends the host";
    if (!exited)
        std::system(("kill " + pid).c_str());
}

} // namespace

namespace {

TEST_F(HostRun, ADamagedRegistryStoreIsReportedAndLeftAsItIs) {
    // The host would otherwise create its own profile; the damaged store has to be in place before
    // it starts.
    fs::create_directories(m_dir / "profile");
    static const char kDamaged[] = "not a registry\0\x01\n[HKEY_LOCAL_MACHINE\\";
    // The text contains a zero byte, so the length is passed explicitly; the -1 drops just the
    // terminator added by the compiler.
    const std::string damaged(kDamaged, sizeof kDamaged - 1);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the host runs.
    std::ofstream(m_dir / "profile" / "registry.reg", std::ios::binary) << damaged;
    HostOutput r = Host({"quit"}, kProbe);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"The registry store cannot be read and is left as it is: ",
                                   "registry.reg", "probe: kInitAppMsg"}));
    // Read back in binary and compared byte for byte, because the report alone would not show that
    // the host left the file untouched on exit.
    std::ifstream in(m_dir / "profile" / "registry.reg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

} // namespace

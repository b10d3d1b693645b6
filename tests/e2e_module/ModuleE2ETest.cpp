// The module as the host program loads it: exports, banner, functions per drawing, the
// maker's library and the once-only shut-down.
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using HostRun = ptest::ProcessResult;
using ptest::CountOf;

// A profile folder of its own, with the sample library registered as the start script does
// it (section [Paths] of its settings file).
class Profile {
public:
    // Passing false writes no settings file, so the host starts on a profile with no library
    // registered. PT_BINARY_DIR is joined into the literal at compile time, so it has to be a
    // string literal macro.
    explicit Profile(bool bRegisterLibrary = true) : m_dir("pt_e2e_module") {
        if (bRegisterLibrary)
            m_dir.Write("support/partorium.ini",
                        "[Paths]\nNumPaths=1\nPath1=" PT_BINARY_DIR "/samples\n");
    }
    const fs::path& path() const { return m_dir.path(); }

private:
    ptest::TempDir m_dir;
};

// Runs the host without its window on a script, started in the profile's own scratch folder
// so that nothing can land in the build tree; env is put before the command.
HostRun RunHost(const Profile& profile, const std::string& module, const std::string& script,
                const std::string& env = "") {
    ptest::CadhostRun run;
    run.profile = profile.path();
    run.cwd = profile.path() / "cwd";
    run.scriptFile = profile.path() / "script.scr";
    run.script = script;
    run.load = {module};
    run.args = {"--trace"};
    // Handed on as it is: a caller whose value is a path quotes it first, as the LD_LIBRARY_PATH
    // test does with ShellQuote.
    run.env = env;
    return ptest::RunCadhost(run);
}

// Returns whole lines in output order, without their newlines. A line that holds part twice is
// returned once, unlike an occurrence count, and the kept order lets tests compare complete call
// sequences.
std::vector<std::string> LinesWith(const std::string& output, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Reads the module's dynamic symbol table with nm. Comparing whole sets makes the test fail on an
// extra export as well as on a missing one.
TEST(ModuleExports, OnlyTheThreeEntryPoints) {
    const ptest::ProcessResult nm = ptest::RunProgram("nm", {"-D", "--defined-only", PT_MODULE});
    ASSERT_EQ(nm.status, 0) << nm.output;
    std::set<std::string> names;
    std::istringstream lines(nm.output);
    for (std::string line; std::getline(lines, line);) {
        // A defined symbol prints as address, type letter and name, so the name is the third
        // field. A line with fewer fields leaves name empty and is skipped.
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"acrxEntryPoint", "acrxGetApiVersion", "_SetacrxPtp"}));
}

TEST(ModuleInHost, BannerAndFunctionsRegisteredForEveryDrawingAndWithdrawnLastFirst) {
    Profile profile;
    // Three drawings in all: the one open at the start and one for each NEW.
    const HostRun run = RunHost(profile, PT_MODULE, "NEW\nNEW\nQUIT\n");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    // Once for the whole run, although the functions are registered again for each of the three
    // drawings.
    EXPECT_EQ(
        CountOf(run.output, "VORN Partorium 3.17 Loaded!  Cmds: PARTORIUM,(PARTORIUM),PTIns\n"), 1u)
        << run.output;

    std::vector<std::string> calls;
    // Cuts the "[host] " prefix. The find cannot miss, because LinesWith kept only lines holding
    // "[host] ads_".
    for (const std::string& line : LinesWith(run.output, "[host] ads_"))
        calls.push_back(line.substr(line.find("ads_")));
    const std::vector<std::string> registerAll = {"ads_defun c:partorium 1",
                                                  "ads_defun partorium 2", "ads_defun c:PTIns 3"};
    const std::vector<std::string> withdrawAll = {"ads_undef c:PTIns 3", "ads_undef partorium 2",
                                                  "ads_undef c:partorium 1"};
    std::vector<std::string> expected;
    // The first drawing only registers; each later one comes after the withdrawal for the drawing
    // before it. With the final withdrawal that makes 9 ads_defun and 9 ads_undef calls, 18 lines
    // whose order counts too.
    for (int drawing = 0; drawing < 3; ++drawing) {
        if (drawing > 0)
            expected.insert(expected.end(), withdrawAll.begin(), withdrawAll.end());
        expected.insert(expected.end(), registerAll.begin(), registerAll.end());
    }
    // QUIT closes the last drawing too.
    expected.insert(expected.end(), withdrawAll.begin(), withdrawAll.end());
    EXPECT_EQ(calls, expected) << run.output;
}

TEST(ModuleInHost, CommandsAnswerFromTheCommandLine) {
    Profile profile;
    // The script line "nothing" is the answer to the block name prompt of PTIns, not a command.
    const HostRun run =
        RunHost(profile, PT_MODULE, "PARTORIUM\n(PARTORIUM)\nPTIns\nnothing\nQUIT\n",
                "CADHOST_DIALOG_ANSWER=close");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    // Each opens the browser, which the host closes like its close box.
    EXPECT_EQ(CountOf(run.output, "[host] closing dialog \"Partorium 3.17\""), 3u) << run.output;
    // Only PTIns asks for a name; the two forms of PARTORIUM go straight to the browser.
    EXPECT_EQ(CountOf(run.output, "Enter a block name: "), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "Unknown command"), 0u) << run.output;
}

TEST(ModuleInHost, UnloadThenQuitShutsDownOnceAndLeavesNoReactorBehind) {
    Profile profile;
    // After the unload, NEW notifies the editor's reactors: one left behind by the module
    // would run code that is gone.
    const HostRun run =
        RunHost(profile, PT_MODULE, "ARX\nUnload\nlibpartorium.so\nNEW\nPTIns\nQUIT\n");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(CountOf(run.output, "\"libpartorium.so\" unloaded."), 1u) << run.output;
    // The module is gone by the time QUIT runs, so it gets the unload message and no quit message.
    EXPECT_EQ(CountOf(run.output, "kUnloadAppMsg libpartorium.so"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "kQuitMsg libpartorium.so"), 0u) << run.output;
    // The shut-down saved the library.
    EXPECT_TRUE(fs::exists(profile.path() / "support" / "partorium.cache")) << run.output;
    // Its functions went with it.
    EXPECT_EQ(CountOf(run.output, "Enter a block name: "), 0u) << run.output;
}

// Here the module is still loaded at QUIT and receives both messages, where an earlier unload
// leaves only kUnloadAppMsg.
TEST(ModuleInHost, QuitThenUnloadMessageRunsTheShutDownOnce) {
    Profile profile;
    const HostRun run = RunHost(profile, PT_MODULE, "QUIT\n");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(CountOf(run.output, "kQuitMsg libpartorium.so"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "kUnloadAppMsg libpartorium.so"), 1u) << run.output;
    EXPECT_TRUE(fs::exists(profile.path() / "support" / "partorium.cache")) << run.output;
}

TEST(ModuleInHost, AFirstStartKeepsSettingsAndCacheInTheProfile) {
    Profile profile(false);
    const HostRun run = RunHost(profile, PT_MODULE, "QUIT\n");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    // With no registered library both files land in the profile folder itself, not in its support
    // folder as in the tests above.
    EXPECT_TRUE(fs::exists(profile.path() / "partorium.ini")) << run.output;
    EXPECT_TRUE(fs::exists(profile.path() / "partorium.cache")) << run.output;
    // Nothing was written to the working folder. is_empty throws if the folder does not exist, so
    // the run must have created it.
    EXPECT_TRUE(fs::is_empty(profile.path() / "cwd"));
}

// --- The maker's library ------------------------------------------------------------------

TEST(MakerLibrary, BesideTheModuleItHearsTheTitleTheMainWindowAndEveryDrawing) {
    Profile profile;
    const fs::path folder = profile.path() / "app";
    fs::create_directories(folder);
    // The copy is loaded instead of PT_MODULE, so that the maker's library lies in the module's
    // own folder and no search path has to be set.
    fs::copy_file(PT_MODULE, folder / "libpartorium.so");
    fs::copy_file(PT_VORNDLL, folder / "libvorndll.so");
    const HostRun run = RunHost(profile, (folder / "libpartorium.so").string(), "NEW\nQUIT\n");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    // Comparing the full list fixes order and number: AddProgram once, then InitDone for the first
    // drawing and for the NEW one. "main-window" is printed only for a non-null handle equal to
    // the host's main window.
    EXPECT_EQ(LinesWith(run.output, "vorndll:"),
              (std::vector<std::string>{"vorndll: AddProgram \"Partorium 3.17\" main-window",
                                        "vorndll: InitDone \"Partorium 3.17\"",
                                        "vorndll: InitDone \"Partorium 3.17\""}))
        << run.output;
    // AddProgram comes before the banner.
    EXPECT_LT(run.output.find("vorndll: AddProgram"), run.output.find("VORN Partorium 3.17"));
}

TEST(MakerLibrary, FoundOnTheLibraryPathAndNeverToldToDeleteTheProgram) {
    Profile profile;
    const fs::path folder = profile.path() / "lib";
    fs::create_directories(folder);
    // Named without the "lib" prefix here and kept apart from the module, so only the search path
    // leads to it.
    fs::copy_file(PT_VORNDLL, folder / "vorndll.so");
    const HostRun run = RunHost(profile, PT_MODULE, "ARX\nUnload\nlibpartorium.so\nQUIT\n",
                                "LD_LIBRARY_PATH=" + ptest::ShellQuote(folder.string()));
    ASSERT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(CountOf(run.output, "vorndll: AddProgram \"Partorium 3.17\" main-window"), 1u)
        << run.output;
    // One drawing, so one InitDone.
    EXPECT_EQ(CountOf(run.output, "vorndll: InitDone"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "DeleteProgram"), 0u) << run.output;
}

TEST(MakerLibrary, AbsentNothingIsReported) {
    Profile profile;
    // Clears any inherited search path, which could otherwise supply a vorndll from the machine
    // running the test.
    const HostRun run = RunHost(profile, PT_MODULE, "NEW\nQUIT\n", "LD_LIBRARY_PATH=");
    ASSERT_TRUE(run.Succeeded()) << run.output;
    // Searched without the colon, so that a load error naming the library would be counted as well
    // as the library's own lines.
    EXPECT_EQ(CountOf(run.output, "vorndll"), 0u) << run.output;
    EXPECT_EQ(CountOf(run.output, "VORN Partorium 3.17 Loaded!"), 1u) << run.output;
}

} // namespace

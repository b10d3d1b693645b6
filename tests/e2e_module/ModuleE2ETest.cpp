// The module as the host program loads it: exports, banner, functions per drawing, the
// maker's library and the once-only shut-down.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct HostRun {
    int status = -1;
    std::string output;
};

// A temporary profile folder that removes itself.
class TempDir {
public:
    explicit TempDir(bool bRegisterLibrary = true) {
        std::string pattern = (fs::temp_directory_path() / "pt_e2e_module_XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        if (!bRegisterLibrary)
            return;
        // A registered library's settings file, as the start script writes it.
        fs::create_directories(m_path / "support");
        std::ofstream(m_path / "support" / "partorium.ini")
            << "[Paths]\nNumPaths=1\nPath1=" << PT_BINARY_DIR << "/samples\n";
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the host without its window on a script; env is prepended to the command.
HostRun RunHost(const TempDir& profile, const std::string& module, const std::string& script,
                const std::string& env = "") {
    const fs::path scriptPath = profile.path() / "script.scr";
    std::ofstream(scriptPath) << script;
    // Started in the profile's own scratch folder, so that nothing can land in the build tree.
    const fs::path cwd = profile.path() / "cwd";
    fs::create_directories(cwd);
    const std::string command = "cd " + Quote(cwd.string()) + " && " + env + " " +
                                Quote(PT_CADHOST) + " --no-window --trace --profile " +
                                Quote(profile.path().string()) + " --load " + Quote(module) +
                                " --script " + Quote(scriptPath.string()) + " 2>&1";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    run.status = pclose(pipe);
    return run;
}

std::vector<std::string> LinesWith(const std::string& output, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

size_t Count(const std::string& output, const std::string& part) {
    size_t n = 0;
    for (size_t at = output.find(part); at != std::string::npos; at = output.find(part, at + 1))
        ++n;
    return n;
}

bool ExitedCleanly(const HostRun& run) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

TEST(ModuleExports, OnlyTheThreeEntryPoints) {
    FILE* pipe = popen(("nm -D --defined-only " + Quote(PT_MODULE)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (fgets(line.data(), int(line.size()), pipe) != nullptr) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"acrxEntryPoint", "acrxGetApiVersion", "_SetacrxPtp"}));
}

TEST(ModuleInHost, BannerAndFunctionsRegisteredForEveryDrawingAndWithdrawnLastFirst) {
    TempDir profile;
    const HostRun run = RunHost(profile, PT_MODULE, "NEW\nNEW\nQUIT\n");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_EQ(Count(run.output, "VORN Partorium 3.17 Loaded!  Cmds: PARTORIUM,(PARTORIUM),PTIns\n"),
              1u)
        << run.output;

    std::vector<std::string> calls;
    for (const std::string& line : LinesWith(run.output, "[host] ads_"))
        calls.push_back(line.substr(line.find("ads_")));
    const std::vector<std::string> registerAll = {"ads_defun c:partorium 1",
                                                  "ads_defun partorium 2", "ads_defun c:PTIns 3"};
    const std::vector<std::string> withdrawAll = {"ads_undef c:PTIns 3", "ads_undef partorium 2",
                                                  "ads_undef c:partorium 1"};
    std::vector<std::string> expected;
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
    TempDir profile;
    const HostRun run =
        RunHost(profile, PT_MODULE, "PARTORIUM\n(PARTORIUM)\nPTIns\nnothing\nQUIT\n",
                "CADHOST_DIALOG_ANSWER=close");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    // Each opens the browser, which the host closes like its close box.
    EXPECT_EQ(Count(run.output, "[host] closing dialog \"Partorium 3.17\""), 3u) << run.output;
    EXPECT_EQ(Count(run.output, "Enter a block name: "), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Unknown command"), 0u) << run.output;
}

TEST(ModuleInHost, UnloadThenQuitShutsDownOnceAndLeavesNoReactorBehind) {
    TempDir profile;
    // After the unload, NEW notifies the editor's reactors: one left behind by the module
    // would run code that is gone.
    const HostRun run =
        RunHost(profile, PT_MODULE, "ARX\nUnload\nlibpartorium.so\nNEW\nPTIns\nQUIT\n");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_EQ(Count(run.output, "\"libpartorium.so\" unloaded."), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "kUnloadAppMsg libpartorium.so"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "kQuitMsg libpartorium.so"), 0u) << run.output;
    // The shut-down saved the library.
    EXPECT_TRUE(fs::exists(profile.path() / "support" / "partorium.cache")) << run.output;
    // Its functions went with it.
    EXPECT_EQ(Count(run.output, "Enter a block name: "), 0u) << run.output;
}

TEST(ModuleInHost, QuitThenUnloadMessageRunsTheShutDownOnce) {
    TempDir profile;
    const HostRun run = RunHost(profile, PT_MODULE, "QUIT\n");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_EQ(Count(run.output, "kQuitMsg libpartorium.so"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "kUnloadAppMsg libpartorium.so"), 1u) << run.output;
    EXPECT_TRUE(fs::exists(profile.path() / "support" / "partorium.cache")) << run.output;
}

TEST(ModuleInHost, AFirstStartKeepsSettingsAndCacheInTheProfile) {
    TempDir profile(false);
    const HostRun run = RunHost(profile, PT_MODULE, "QUIT\n");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_TRUE(fs::exists(profile.path() / "partorium.ini")) << run.output;
    EXPECT_TRUE(fs::exists(profile.path() / "partorium.cache")) << run.output;
    EXPECT_TRUE(fs::is_empty(profile.path() / "cwd"));
}

// --- The maker's library ------------------------------------------------------------------

TEST(MakerLibrary, BesideTheModuleItHearsTheTitleTheMainWindowAndEveryDrawing) {
    TempDir profile;
    const fs::path folder = profile.path() / "app";
    fs::create_directories(folder);
    fs::copy_file(PT_MODULE, folder / "libpartorium.so");
    fs::copy_file(PT_VORNDLL, folder / "libvorndll.so");
    const HostRun run = RunHost(profile, (folder / "libpartorium.so").string(), "NEW\nQUIT\n");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_EQ(LinesWith(run.output, "vorndll:"),
              (std::vector<std::string>{"vorndll: AddProgram \"Partorium 3.17\" main-window",
                                        "vorndll: InitDone \"Partorium 3.17\"",
                                        "vorndll: InitDone \"Partorium 3.17\""}))
        << run.output;
    // AddProgram comes before the banner.
    EXPECT_LT(run.output.find("vorndll: AddProgram"), run.output.find("VORN Partorium 3.17"));
}

TEST(MakerLibrary, FoundOnTheLibraryPathAndNeverToldToDeleteTheProgram) {
    TempDir profile;
    const fs::path folder = profile.path() / "lib";
    fs::create_directories(folder);
    fs::copy_file(PT_VORNDLL, folder / "vorndll.so");
    const HostRun run = RunHost(profile, PT_MODULE, "ARX\nUnload\nlibpartorium.so\nQUIT\n",
                                "LD_LIBRARY_PATH=" + Quote(folder.string()));
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_EQ(Count(run.output, "vorndll: AddProgram \"Partorium 3.17\" main-window"), 1u)
        << run.output;
    EXPECT_EQ(Count(run.output, "vorndll: InitDone"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "DeleteProgram"), 0u) << run.output;
}

TEST(MakerLibrary, AbsentNothingIsReported) {
    TempDir profile;
    const HostRun run = RunHost(profile, PT_MODULE, "NEW\nQUIT\n", "LD_LIBRARY_PATH=");
    ASSERT_TRUE(ExitedCleanly(run)) << run.output;
    EXPECT_EQ(Count(run.output, "vorndll"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "VORN Partorium 3.17 Loaded!"), 1u) << run.output;
}

} // namespace

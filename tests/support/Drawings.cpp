/*
 * Finds the folder of real drawings and decides how a test program ends without it. The folder is
 * looked up on first use and kept for the life of the process, so later changes to the environment
 * do not move it. Skips add to one atomic counter, which FinishTests reads once the tests have
 * run.
 */
#include "tests/support/Drawings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ptest {

namespace fs = std::filesystem;

namespace {

std::string Configured() {
    // A variable set to an empty string still beats the built-in default, so it turns the drawings
    // off.
    if (const char* env = std::getenv("PT_TEST_DRAWINGS"))
        return env;
    return PT_TEST_DRAWINGS_DEFAULT;
}

std::atomic<int> g_skipped{0};

} // namespace

const fs::path& RealDrawingsDir() {
    static const fs::path dir = [] {
        const std::string configured = Configured();
        std::error_code ec;
        if (configured.empty() || !fs::is_regular_file(fs::path(configured) / "MANIFEST.tsv", ec))
            return fs::path();
        // Absolute, so that the path still holds in a child started in another folder.
        return fs::absolute(configured, ec);
    }();
    return dir;
}

bool HaveRealDrawings() {
    return !RealDrawingsDir().empty();
}

std::string RealDrawing(const std::string& name) {
    return (RealDrawingsDir() / name).string();
}

void CopyDrawing(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

std::string MissingDrawingsMessage() {
    const std::string configured = Configured();
    const std::string where = configured.empty()
                                  ? "PT_TEST_DRAWINGS is not set"
                                  : "no MANIFEST.tsv in PT_TEST_DRAWINGS=" + configured;
    return "needs the real drawings (" + where +
           "): run scripts/fetch-drawings.sh, or set PT_TEST_DRAWINGS to a folder of them";
}

bool RealDrawingsRequired() {
    const char* v = std::getenv("PT_REQUIRE_TEST_DRAWINGS");
    return v && *v && std::string(v) != "0";
}

void NoteSkippedForDrawings() {
    ++g_skipped;
}

int FinishTests(int runAllTestsResult) {
    // A failure outranks skips: one failed and three skipped tests return the failure, not 77.
    if (runAllTestsResult != 0)
        return runAllTestsResult;
    if (g_skipped > 0) {
        std::printf("SKIPPED %d test(s): %s\n", g_skipped.load(), MissingDrawingsMessage().c_str());
        return kSkipExitCode;
    }
    return 0;
}

} // namespace ptest

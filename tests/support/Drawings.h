#pragma once
// The real drawings made by other CAD programs live outside the repository: the folder named
// by the PT_TEST_DRAWINGS environment variable (scripts/fetch-drawings.sh fills one). Tests
// that need them start with PT_NEED_REAL_DRAWINGS(): without the folder they are skipped with
// one line saying what is missing, or fail when PT_REQUIRE_TEST_DRAWINGS=1 (CI).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ptest {

// The folder, or an empty path when it is not set or holds no MANIFEST.tsv.
const std::filesystem::path& RealDrawingsDir();
bool HaveRealDrawings();
// A file of that folder (whether or not it exists).
std::string RealDrawing(const std::string& name);
// Copies a drawing (a real one or one the build made) where a test may change it: the copy
// is writable by its owner whatever the original's mode, and replaces what was there.
void CopyDrawing(const std::filesystem::path& from, const std::filesystem::path& to);
// The one line a skipped test prints.
std::string MissingDrawingsMessage();
bool RealDrawingsRequired();
void NoteSkippedForDrawings();
// What a test program returns: its own failure, else 77 (ctest's "skipped") when any test
// was skipped for want of the drawings, else 0.
int FinishTests(int runAllTestsResult);

// The exit status ctest reads as "skipped" (SKIP_RETURN_CODE of every test program).
inline constexpr int kSkipExitCode = 77;

} // namespace ptest

#define PT_NEED_REAL_DRAWINGS()                                                                    \
    do {                                                                                           \
        if (!::ptest::HaveRealDrawings()) {                                                        \
            if (::ptest::RealDrawingsRequired())                                                   \
                FAIL() << ::ptest::MissingDrawingsMessage();                                       \
            ::ptest::NoteSkippedForDrawings();                                                     \
            GTEST_SKIP() << ::ptest::MissingDrawingsMessage();                                     \
        }                                                                                          \
    } while (0)

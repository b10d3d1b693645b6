// The module in cadhost: PTIns inserts a block of a cached library folder, and the module's
// editor reactor carries out the folder's explode and multiple options on the host's own
// command line until the user cancels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/cad/Host.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "tests/e2e_insert/LibraryCache.h"
#include "tests/support/Drawings.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using ptest::CountOf;

class ModuleInsertE2E : public ::testing::Test {
protected:
    void SetUp() override {
        PT_NEED_REAL_DRAWINGS();
        m_root = m_dir.path();
        m_lib = m_root / "lib";
        m_support = m_root / "profile" / "support";
        fs::create_directories(m_lib);
        fs::create_directories(m_support);
        fs::create_directories(m_root / "cwd");
        ptest::CopyDrawing(ptest::RealDrawingsDir() / "ldwg-r14-v.dwg", m_lib / "Door Frame.dwg");
        std::ofstream(m_support / "partorium.ini")
            << "[Paths]\nNumPaths=1\nPath1=" << m_lib.string() << "\n";
    }

    // The cache the module reads at start: the folder with its options and one block.
    void WriteLibraryCache(bool bExplode, bool bMultiple) {
        ASSERT_TRUE(
            e2einsert::WriteLibraryCache(m_support / "partorium.cache", m_lib, [&](Directory& d) {
                d.m_bExplode = bExplode;
                d.m_bMultiple = bMultiple;
            }));
    }

    std::string Run(const std::string& script) {
        ptest::CadhostRun run;
        run.profile = m_root / "profile";
        run.cwd = m_root / "cwd";
        run.scriptFile = m_root / "script.scr";
        run.script = script;
        run.load = {PT_MODULE};
        const ptest::ProcessResult result = ptest::RunCadhost(run);
        EXPECT_TRUE(result.Succeeded()) << result.output;
        return result.output;
    }

    ptest::TempDir m_dir{"pt_e2e_module_insert"};
    fs::path m_root, m_lib, m_support;
};

TEST_F(ModuleInsertE2E, PTInsWithExplodeAndMultipleRepeatsUntilCancelled) {
    WriteLibraryCache(true, true);
    // The changed drawing is not saved at QUIT.
    const std::string out = Run("PTIns\nDoor Frame\n5,5\n20,5\n\x1b\nDBMOD\nQUIT\nN\n");
    const std::string target = "Door_Frame=" + (m_lib / "Door Frame.dwg").string();
    EXPECT_EQ(CountOf(out, "Block name (or ?) <>: " + target + "\n"), 1u) << out;
    // Each placement is exploded and the insert typed again, by name and with the same scale
    // and rotation, until the Escape.
    EXPECT_EQ(CountOf(out, "Command: ._explode\nSelect objects: (entlast)\n1 found\n"), 2u) << out;
    EXPECT_EQ(CountOf(out, "Command: ._insert\nBlock name (or ?) <Door_Frame>: Door_Frame\n"
                           "Insertion point: \nInsertion point: _scale\nScale factor: 1\n"
                           "Insertion point: _rotate\nRotation angle: 0.000000\n"),
              2u)
        << out;
    EXPECT_EQ(CountOf(out, "*Cancel*"), 1u) << out;
    EXPECT_NE(out.find("DBMOD = 3"), std::string::npos) << out;
    EXPECT_EQ(out.find("cannot be inserted"), std::string::npos) << out;
}

TEST_F(ModuleInsertE2E, ANewBlockCancelledAtThePointLeavesNoDefinition) {
    WriteLibraryCache(false, false);
    const std::string out = Run("PTIns\nDoor Frame\n\x1b\nINSERT\n?\nQUIT\n");
    EXPECT_NE(out.find("*Cancel*"), std::string::npos) << out;
    EXPECT_NE(out.find("0 user blocks."), std::string::npos) << out;
}

} // namespace

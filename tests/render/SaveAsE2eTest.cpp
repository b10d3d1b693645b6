// The host program: a real drawing opened, zoomed, saved as .dwg (replacing a file after the
// question) and as DXF; what was saved reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgReader.h"
#include "tests/support/Drawings.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string RunHost(const fs::path& dir, const std::vector<std::string>& script) {
    ptest::CadhostRun run;
    run.profile = dir / "profile";
    run.cwd = dir;
    for (const auto& line : script)
        run.script += line + "\n";
    return ptest::RunCadhost(run).output;
}

size_t ModelSpaceEntities(AcDbDatabase& db) {
    auto* ms = dynamic_cast<AcDbBlockTableRecord*>(db.objectOf(db.modelSpaceId()));
    return ms ? ms->entityIds().size() : 0;
}

TEST(SaveAs, ARealDrawingLoadedAndSavedReadsBack) {
    PT_NEED_REAL_DRAWINGS();
    const ptest::TempDir temp("saveas");
    const fs::path& dir = temp.path();
    const std::string src = ptest::RealDrawing("ldwg-r14-v.dwg");
    std::ofstream(dir / "copy.dwg") << "an older file";
    const std::string out = RunHost(dir, {"OPEN", src, "ZOOM", "E", "SAVEAS copy", "Y",
                                          "SAVEAS copy.dxf", "SAVEAS missing/x.dwg"});
    EXPECT_NE(out.find("A drawing with this name already exists"), std::string::npos) << out;
    EXPECT_NE(out.find("could not be saved"), std::string::npos) << out;
    AcDbDatabase orig(false), copy(false);
    ASSERT_EQ(dwg::ReadDwgFile(src, orig), Acad::eOk);
    ASSERT_EQ(dwg::ReadDwgFile((dir / "copy.dwg").string(), copy), Acad::eOk) << out;
    EXPECT_EQ(ModelSpaceEntities(copy), ModelSpaceEntities(orig));
    EXPECT_EQ(ModelSpaceEntities(copy), 17u);
    std::ifstream dxf(dir / "copy.dxf");
    std::string first;
    std::getline(dxf, first);
    EXPECT_EQ(first, "  0");
}

// A release 2000 drawing saved as release 14 names on the command line what the file cannot
// hold; a release 14 one saves without such a line.
TEST(SaveAs, WhatARelease14FileCannotHoldIsListed) {
    PT_NEED_REAL_DRAWINGS();
    const fs::path dir = fs::temp_directory_path() / ("saveas2k" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string out =
        RunHost(dir, {"OPEN", ptest::RealDrawing("ldwg-example_2000.dwg"), "SAVEAS r14.dwg",
                      "OPEN", ptest::RealDrawing("ldwg-example_r14.dwg"), "SAVEAS again.dwg"});
    const size_t at = out.find("Not saved, a release 14 file cannot hold them: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("HATCH 1", at), std::string::npos) << out;
    EXPECT_EQ(out.find("Not saved", at + 1), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "again.dwg"));
    fs::remove_all(dir);
}

} // namespace

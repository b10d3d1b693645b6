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

} // namespace

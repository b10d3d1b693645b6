// The module in cadhost: a folder whose Layer->Layer scheme was chosen in the browser (kept in
// the cache the browser writes), a drawing of it inserted by name, the drawing saved as DXF
// and read back by an independent reader (Debian's python3-ezdxf).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/cad/Host.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(SchemeE2E, InsertedDrawingIsSavedWithItsObjectsOnTheMappedLayers) {
    const ptest::TempDir temp("pt_e2e_schemes");
    // The ini and cache files go into the support folder of the profile that the host is started
    // with below, so the two paths have to agree.
    const fs::path root = temp.path(), lib = root / "lib", support = root / "profile" / "support";
    fs::create_directories(lib);
    fs::create_directories(support);

    // The library drawing: layers 0, WALLS, DEFPOINTS and one unused, OLD.
    {
        dwg::DrawingBuilder b;
        b.Layer("WALLS", 3);
        b.Layer("DEFPOINTS", 7);
        // Nothing is drawn on OLD, so it must be missing from the saved drawing.
        b.Layer("OLD", 5);
        b.SetLayer("WALLS");
        b.Line(0, 0, 10, 0);
        // The vertices of a 2D polyline have layers of their own, which have to be mapped along
        // with the polyline's.
        b.Polyline2d({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}, false);
        b.SetLayer("0");
        b.Circle(5, 5, 2);
        b.SetLayer("DEFPOINTS");
        b.Point(1, 1);
        std::string error;
        ASSERT_TRUE(dwg::WriteDwgFile(b.Database(), (lib / "walls.dwg").string(), {}, &error))
            << error;
    }
    // WALLS is the one mapped key; Ignore leaves 0 and DEFPOINTS as they are. The unnamed stream
    // closes at the end of the statement, so the file is complete before the host starts.
    std::ofstream(support / "partorium.ini")
        << "[Paths]\nNumPaths=1\nPath1=" << lib.string() << "\n"
        << "[Schemes]\nNumSchemes=1\nScheme1=Arch\n"
        << "[Arch]\nType=Layer\nDefaultToByLayer=No\nUnknownType=Ignore\nNumMaps=1\n"
        << "Map1=WALLS,A-WALL\n";
    {
        cad::HostOptions options;
        options.gui = false;
        cad::InitHost(options);
        ConstructModuleGlobals();
        g_settings->CachePath = (support / "partorium.cache").string();
        auto pDirectory = std::make_unique<Directory>();
        pDirectory->m_strPath = lib.string();
        pDirectory->m_strScheme = "Arch";
        auto pBlock = std::make_unique<Block>();
        // The drawing's file name without its extension, which is also what the script types.
        pBlock->m_strName = "walls";
        pDirectory->m_blocks.push_back(std::move(pBlock));
        g_directories->push_back(std::move(pDirectory));
        ASSERT_TRUE(WriteCacheFile(g_settings->CachePath, g_settings->IniPath,
                                   g_settings->BlockColumnWidths, *g_directories));
        // The globals of this process are finished with once the cache is written; the host is a
        // separate process and gets the scheme choice from the files.
        DestroyModuleGlobals();
    }

    const fs::path dxf = root / "out.dxf";
    ptest::CadhostRun run;
    run.profile = root / "profile";
    run.cwd = root;
    run.scriptFile = root / "script.scr";
    // One input per line: the command, the block's name and the insertion point, then the save
    // with its path and the exit.
    run.script = "PTIns\nwalls\n0,0\nSAVEAS\n" + dxf.string() + "\nQUIT\n";
    run.load = {PT_MODULE};
    const ptest::ProcessResult host = ptest::RunCadhost(run);
    const std::string& out = host.output;
    ASSERT_TRUE(host.Succeeded()) << out;
    ASSERT_TRUE(fs::exists(dxf)) << out;
    EXPECT_EQ(out.find("cannot be inserted"), std::string::npos) << out;

    // What the reader finds: the block's objects by layer, and the drawing's layers.
    std::ofstream(root / "check.py")
        << "import sys, ezdxf\n"
           "doc = ezdxf.readfile(sys.argv[1])\n"
           "block = [b for b in doc.blocks if b.name.upper() == 'WALLS'][0]\n"
           "for e in block:\n"
           "    print('entity', e.dxftype(), e.dxf.layer)\n"
           "    if e.dxftype() == 'POLYLINE':\n"
           "        for v in e.vertices: print('vertex', v.dxf.layer)\n"
           "for l in doc.layers: print('layer', l.dxf.name, l.dxf.color, l.dxf.linetype)\n"
           "for e in doc.modelspace(): print('model', e.dxftype(), e.dxf.layer)\n";
    // The script takes the first block named WALLS. With none, the index raises an error, the
    // program fails and the test stops at the check below.
    const ptest::ProcessResult check =
        ptest::RunProgram("/usr/bin/python3", {(root / "check.py").string(), dxf.string()});
    const std::string& seen = check.output;
    ASSERT_TRUE(check.Succeeded()) << seen;
    // The library drawing has no A-WALL; the layer appears with colour 7, not the 3 of WALLS. The
    // newline at the end keeps a longer name from matching.
    for (const char* line : {"entity LINE A-WALL\n", "entity POLYLINE A-WALL\n", "vertex A-WALL\n",
                             "entity CIRCLE 0\n", "entity POINT DEFPOINTS\n",
                             "layer A-WALL 7 CONTINUOUS\n", "model INSERT 0\n"})
        EXPECT_NE(seen.find(line), std::string::npos) << line << seen;
    // Searching the whole output works because the script doesn't print the block's name, and
    // A-WALL lacks the final S.
    EXPECT_EQ(seen.find("WALLS"), std::string::npos) << "the erased layer is gone\n" << seen;
    EXPECT_EQ(seen.find("layer OLD"), std::string::npos) << seen;
}

} // namespace

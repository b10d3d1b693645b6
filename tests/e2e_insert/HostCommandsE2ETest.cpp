// cadhost without its window on scripts: INSERT by name, path and name=path with the presets
// before the point, XREF attach, EXPLODE with and without its closing Enter, OPEN with the
// question about changes, AMCATALOG only where the host has it, and DBMOD counting changes.
#include "tests/support/Drawings.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class HostCommandsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        PT_NEED_REAL_DRAWINGS();
        m_root = m_dir.path();
        m_lib = m_root / "lib";
        fs::create_directories(m_lib);
        fs::create_directories(m_root / "cwd");
        Copy("ldwg-r14-v.dwg", "Door Frame.dwg");
        Copy("ngis-circle_R14.dwg", "circle.dwg");
        // The block name prompt ends at a space, as the host's does: typed names have none.
        Copy("ldwg-r14-v.dwg", "door.dwg");
    }

    void Copy(const char* source, const char* name) {
        ptest::CopyDrawing(ptest::RealDrawingsDir() / source, m_lib / name);
    }

    // Runs the host on the script; the output of the whole run, or "" when it did not exit
    // cleanly (then the test fails).
    std::string Run(const std::string& script, const std::vector<std::string>& options = {}) {
        ptest::CadhostRun run;
        run.profile = m_root / "profile";
        run.cwd = m_root / "cwd";
        run.scriptFile = m_root / "script.scr";
        run.script = script;
        run.args = options;
        const ptest::ProcessResult result = ptest::RunCadhost(run);
        EXPECT_TRUE(result.Succeeded()) << result.output;
        return result.output;
    }

    std::string Lib(const std::string& name) const { return (m_lib / name).string(); }

    static bool Has(const std::string& output, const std::string& text) {
        return output.find(text) != std::string::npos;
    }
    static size_t Count(const std::string& output, const std::string& text) {
        size_t n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++n;
        return n;
    }

    ptest::TempDir m_dir{"pt_e2e_insert"};
    fs::path m_root, m_lib;
};

TEST_F(HostCommandsE2E, InsertDefinesFromFilesAndPlacesReferencesWithPresetsOrPrompts) {
    std::ofstream(m_lib / "notes.dwg") << "not a drawing\n";
    const std::string out = Run("DBMOD\n"
                                "INSERT\n" +
                                Lib("circle") +
                                "\n"
                                "_scale\n2\n_rotate\n30\n5,5\n"
                                "DBMOD\n"
                                // a plain name: the definition now in the drawing
                                "-INSERT\ncircle\n1,1\n\n1.5\n45\n"
                                // name=path; the scale prompt refuses zero
                                "._insert\nring=" +
                                Lib("circle.dwg") +
                                "\n0,0\n0\n2\n\n\n"
                                "INSERT\n?\n"
                                "INSERT\nnowhere\n\x1b\n"
                                // found, but no drawing: the message says why
                                "INSERT\n" +
                                Lib("notes.dwg") +
                                "\n\x1b\n"
                                "QUIT\n");
    EXPECT_TRUE(Has(out, "DBMOD = 0 (read only)")) << out;
    EXPECT_TRUE(Has(out, "DBMOD = 3 (read only)")) << out; // objects and the block table
    EXPECT_TRUE(Has(out, "Scale factor: 2\nInsertion point: _rotate\nRotation angle: 30\n"
                         "Insertion point: 5,5\nCommand: "))
        << out;
    EXPECT_TRUE(Has(out, "Block name (or ?) <circle>: circle\nInsertion point: 1,1\n"
                         "X scale factor <1> / Corner / XYZ: \nY scale factor (default=X): "
                         "1.5\nRotation angle <0>: 45\n"))
        << out;
    EXPECT_TRUE(Has(out, "Requires a nonzero number.")) << out;
    EXPECT_TRUE(Has(out, "  circle\n  ring\n2 user blocks.")) << out;
    EXPECT_TRUE(Has(out, "\"nowhere\": Can't find file in search path.")) << out;
    EXPECT_TRUE(Has(out, "Invalid drawing file \"" + Lib("notes.dwg") +
                             "\": not a drawing file.\n*Invalid*"))
        << out;
    EXPECT_TRUE(Has(out, "*Cancel*")) << out;
}

TEST_F(HostCommandsE2E, ExplodeTakesTypedSelectionsUntilEnterAndOneObjectFromAProgram) {
    // Typed as the module types it: the closing Enter ends the selection, so nothing repeats.
    const std::string out = Run("INSERT\n" + Lib("door") +
                                "\n0,0\n\n\n\n"
                                "._explode (entlast)\n\n"
                                "EXPLODE\n(entlast)\n\n"
                                "INSERT\nDoor_Frame\n\x1b\n"
                                "QUIT\n");
    EXPECT_EQ(Count(out, "Select objects: "), 4u) << out;
    EXPECT_EQ(Count(out, "1 found"), 2u) << out;
    // The second explode picked a line of the parts: no block reference, nothing exploded.
    EXPECT_TRUE(Has(out, "1 was not able to be exploded.")) << out;
    // The name is not a block: a plain name that matches no file.
    EXPECT_TRUE(Has(out, "\"Door_Frame\": Can't find file in search path.")) << out;
}

TEST_F(HostCommandsE2E, XrefAttachesAFileAsAReferenceThatExplodeRefuses) {
    const std::string out = Run("XREF\n_attach\n" + Lib("Door Frame.dwg") +
                                "\n2,2\n\n\n\n"
                                "XREF\n?\n"
                                "EXPLODE\n(entlast)\n\n"
                                "XREF\nBind\n\x1b\n"
                                "QUIT\n");
    EXPECT_TRUE(Has(out, "Attach Xref Door Frame: " + Lib("Door Frame.dwg"))) << out;
    EXPECT_TRUE(Has(out, "Door Frame  " + Lib("Door Frame.dwg") + "  Attach")) << out;
    EXPECT_TRUE(Has(out, "An external reference cannot be exploded.")) << out;
    EXPECT_TRUE(Has(out, "XREF Bind is not available in this host.")) << out;
}

TEST_F(HostCommandsE2E, OpenAsksAboutChangesAndReplacesTheDrawing) {
    const std::string out = Run("OPEN\n" + Lib("circle") +
                                "\n"
                                "DWGNAME\n"
                                "INSERT\n" +
                                Lib("door") +
                                "\n0,0\n\n\n\n"
                                "OPEN\nN\n" +
                                Lib("Door Frame.dwg") +
                                "\n"
                                "DWGNAME\nDBMOD\n"
                                "OPEN\n" +
                                Lib("nothing") + "\nDWGNAME\nQUIT\n");
    // Unchanged: straight to the file name.
    EXPECT_TRUE(Has(out, "Command: OPEN\nEnter name of drawing to open: " + Lib("circle"))) << out;
    EXPECT_TRUE(Has(out, "DWGNAME = \"circle.dwg\"")) << out;
    EXPECT_TRUE(Has(out, "Save changes to circle.dwg? <Y>: N\n")) << out;
    EXPECT_TRUE(Has(out, "DWGNAME = \"Door Frame.dwg\"")) << out;
    EXPECT_TRUE(Has(out, "DBMOD = 0")) << out;
    // A file that cannot be read leaves the drawing open.
    EXPECT_TRUE(Has(out, "Cannot open the drawing \"" + Lib("nothing") +
                             ".dwg\": the file does not exist."))
        << out;
    EXPECT_EQ(Count(out, "DWGNAME = \"Door Frame.dwg\""), 2u) << out;
}

TEST_F(HostCommandsE2E, OpenSavesAChangedDrawingWhenAnsweredYes) {
    const std::string out = Run("OPEN\n" + Lib("circle") + "\nINSERT\n" + Lib("door") +
                                "\n0,0\n\n\n\nOPEN\nY\n" + Lib("Door Frame") + "\nQUIT\n");
    EXPECT_TRUE(Has(out, "Saved \"" + Lib("circle.dwg") + "\".")) << out;
    // What was saved holds the inserted block.
    const std::string again = Run("OPEN\n" + Lib("circle") + "\nINSERT\n?\nQUIT\n");
    EXPECT_TRUE(Has(again, "  door\n1 user blocks.")) << again;
}

TEST_F(HostCommandsE2E, CatalogExistsOnlyWhenTheHostIsStartedWithIt) {
    const std::string script = "._amcatalog \"" + Lib("Door Frame") + "\"\nQUIT\n";
    EXPECT_TRUE(Has(Run(script), "Unknown command \"._AMCATALOG\""));
    const std::string out = Run(script, {"--catalog"});
    EXPECT_TRUE(Has(out, "AMCATALOG: would catalog \"" + Lib("Door Frame.dwg") + "\".")) << out;
}

} // namespace

// The ptdwg tool as a librarian uses it: its output, its PNG files and its exit status.
#include "tests/drawing/Fixtures.h"
#include "tests/drawing/PngFixtures.h"
#include "tests/support/Drawings.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

using Result = ptest::ProcessResult;

// Runs the built tool as a separate process and hands back its exit status and output. Each call
// starts afresh, so anything one call leaves for the next has to have reached the disk.
Result Ptdwg(const std::vector<std::string>& args) {
    return ptest::RunProgram(std::string(PT_BINARY_DIR) + "/apps/ptdwg/ptdwg", args);
}

// Width and height from a PNG's IHDR chunk.
std::pair<int, int> PngSize(const std::string& path) {
    const Bytes b = ReadFile(path);
    // Width and height end at byte 24: 8 bytes of signature, 8 of chunk length and type, then two
    // numbers of four bytes. A shorter file or one without the letters PNG gives 0 x 0, which no
    // test expects, so it fails the comparison instead of being read past its end.
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return {0, 0};
    // PNG numbers are big-endian: the bytes 0, 0, 1, 3 give 259.
    auto be32 = [&](int at) {
        return int(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    };
    return {be32(16), be32(20)};
}

} // namespace

TEST(Ptdwg, InfoPreviewAndDescribe) {
    PT_NEED_REAL_DRAWINGS();
    TempDir dir;
    const std::string r14 = dir.file("door.dwg");
    // The tests work on copies in the temporary folder, because describe writes into the drawing
    // it is given.
    CopyDrawing(ptest::RealDrawing("ldwg-r14-v.dwg"), r14);
    const std::string r11 = dir.file("old.dwg");
    CopyDrawing(ptest::RealDrawing("ldwg-r11-entities-2d.dwg"), r11);

    Result r = Ptdwg({"info", r14, r11});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("door.dwg: R14, preview 180 x 116, description \"\""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("old.dwg: R11/12, no preview"), std::string::npos) << r.output;

    // The description is read back by a second run of the tool, which shows that it was saved in
    // the file and that the drawing can still be read afterwards.
    r = Ptdwg({"describe", r14, "Door 900, left hinge"});
    EXPECT_EQ(r.status, 0) << r.output;
    r = Ptdwg({"info", r14});
    EXPECT_NE(r.output.find("description \"Door 900, left hinge\""), std::string::npos) << r.output;

    EXPECT_EQ(Ptdwg({"preview", r14, dir.file("t.png")}).status, 0);
    // The plain preview has the size of a framed thumbnail, not the 180 x 116 of the stored
    // bitmap. The enlarged one is 256 x 188 plus three pixels each way for its frame, hence 259 x
    // 191.
    EXPECT_EQ(PngSize(dir.file("t.png")), (std::pair{130, 96}));
    EXPECT_EQ(
        Ptdwg({"preview", r14, dir.file("e.png"), "--enlarged", "--background", "FFFFFF"}).status,
        0);
    EXPECT_EQ(PngSize(dir.file("e.png")), (std::pair{259, 191}));
}

TEST(Ptdwg, ErrorsAreMessagesWithFailureStatus) {
    PT_NEED_REAL_DRAWINGS();
    TempDir dir;
    const std::string r14 = dir.file("door.dwg");
    CopyDrawing(ptest::RealDrawing("ldwg-r14-v.dwg"), r14);
    // Kept to show at the end that refused commands changed nothing. It serves for the protected
    // drawing too, which is a copy of the same sample.
    const Bytes before = ReadFile(r14);
    const std::string r11 = dir.file("old.dwg");
    CopyDrawing(ptest::RealDrawing("ldwg-r11-entities-2d.dwg"), r11);
    // A release 2013 drawing whose PNG preview lost its last bytes.
    const Bytes png = PalettePng(8, 4, 8, PreviewPalette(), [](int x, int y) { return x == y; });
    const std::string cut = dir.file("cut.dwg");
    // The last 20 bytes are the 12 of IEND and the end of the IDAT chunk, its CRC included. The
    // entry is as long as the bytes that remain, so the image section itself is sound and only the
    // picture is damaged; the messages tell these two apart.
    WriteFile(cut,
              MakeDrawing("AC1027", {{1, DescEntry("")}, {6, Bytes(png.begin(), png.end() - 20)}}));
    // Shared by the failing preview and thumbnail commands, so that one check after the loop shows
    // that none of them created it.
    const std::string out = dir.file("t.png");
    // A drawing whose image section lies past its end.
    const std::string lost = dir.file("lost.dwg");
    {
        Bytes b = before;
        // The offset of the image section is a little-endian number at 0x0D. With its three low
        // bytes set to 0xF0 it is at least 0xF0F0F0, some 15.8 million, whatever the fourth byte
        // holds.
        b[0x0D] = b[0x0E] = b[0x0F] = 0xF0;
        WriteFile(lost, b);
    }
    // Protected: refused even when the tool runs as root.
    const std::string ro = dir.file("ro.dwg");
    CopyDrawing(ptest::RealDrawing("ldwg-r14-v.dwg"), ro);
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"describe", r14, std::string(71, 'x')}, 1, "at most 70 bytes (71 given)"},
        // 36 characters of two bytes each: the entry holds bytes.
        {{"describe", r14, [] {
              std::string s;
              for (int i = 0; i < 36; ++i)
                  s += "\xC3\xA4";
              return s;
          }()},
         1, "at most 70 bytes (72 given)"},
        {{"describe", ro, "x"}, 1, "ro.dwg: the drawing is read-only, description not saved"},
        {{"describe", r11, "x"}, 1, "keeps no description"},
        {{"describe", dir.file("none.dwg"), "x"}, 1, "cannot open"},
        {{"info", dir.file("none.dwg")}, 1, "cannot open"},
        {{"preview", r11, dir.file("x.png")}, 1, "has no preview"},
        {{"preview", r14, dir.file("no/such/folder/x.png")}, 1, "x.png"},
        {{"preview", r14, dir.file("x.png"), "--background", "red"}, 1, "not a colour"},
        {{"preview", cut, out}, 1, "cut.dwg: the drawing's PNG preview is damaged"},
        {{"info", cut}, 0, "cut.dwg: R2013, damaged preview (PNG)"},
        {{"preview", lost, out}, 1, "lost.dwg: the drawing's preview section is damaged"},
        {{"thumbnail", lost, out, "128"}, 1, "lost.dwg: the drawing's preview section is damaged"},
        {{"thumbnail", cut, out, "128"}, 1, "cut.dwg: the drawing's preview is damaged"},
        {{"thumbnail", r11, out, "128"}, 1, "old.dwg: the drawing has no preview"},
        {{"thumbnail", "http://example.com/door.dwg", out, "128"}, 1, "not a local file"},
        {{"thumbnail", "file://otherhost" + r14, out, "128"}, 1, "not a local file"},
        {{"thumbnail", "file://" + r14 + "%2", out, "128"}, 1, "not a local file"},
        {{"thumbnail", "file://" + r14 + "%00", out, "128"}, 1, "not a local file"},
        {{"thumbnail", "file://" + dir.file("none.dwg"), out, "128"}, 1, "cannot open"},
        {{"thumbnail", r14, out, "0"}, 1, "not a thumbnail size"},
        {{"thumbnail", r14, out, "12,5"}, 1, "not a thumbnail size"},
        {{"thumbnail", r14, out, "4097"}, 1, "not a thumbnail size"},
        {{"thumbnail", r14, out}, 2, "usage"},
        {{"frobnicate", r14}, 2, "usage"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        const Result r = Ptdwg(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        // Only a part of the output is compared, so the temporary folder's path in front of a file
        // name doesn't matter.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    EXPECT_EQ(ReadFile(r14), before);
    EXPECT_EQ(ReadFile(ro), before);
    EXPECT_FALSE(fs::exists(out)) << "a failed thumbnail leaves no picture";

    // Another program holds the drawing open exclusively.
    const int fd = ::open(r14.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The lock belongs to this open of the file, so the tool, opening the drawing for itself, runs
    // into it. An exclusive lock shuts out shared ones as well, which is why info has to fail just
    // as describe does.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    for (const char* command : {"info", "describe"}) {
        // The comparison goes through std::string because two const char pointers would compare
        // addresses, not text.
        const Result r = command == std::string("info") ? Ptdwg({command, r14})
                                                         : Ptdwg({command, r14, "x"});
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("door.dwg: the drawing is in use by another program"),
                  std::string::npos)
            << r.output;
    }
    ::close(fd);
}

TEST(Ptdwg, ThumbnailOfAPathOrAFileUri) {
    PT_NEED_REAL_DRAWINGS();
    TempDir dir;
    // A space and a number sign are legal in a file name but not as they stand in a URI, where the
    // second would begin a fragment. The plain path is taken literally; the URI form has them as
    // %20 and %23.
    const std::string path = dir.file("lib part #1.dwg");
    CopyDrawing(ptest::RealDrawing("acs-sample_2013.dwg"), path);
    const std::string escaped = dir.file("lib%20part%20%231.dwg");
    // The expected heights follow from a picture of 256 x 116: at 128 wide it is 58 high, at 64
    // wide 29. The scheme in capitals and the host localhost still mean a local file.
    const struct {
        std::string input;
        const char* size;
        std::pair<int, int> expected;
    } cases[] = {
        {path, "128", {128, 58}},
        {"file://" + escaped, "256", {256, 116}},
        {"FILE://localhost" + escaped, "64", {64, 29}},
        {path, "1000", {256, 116}}, // never enlarged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string out = dir.file("t.png");
        const Result r = Ptdwg({"thumbnail", c.input, out, c.size});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(PngSize(out), c.expected);
        // Without this a run that wrote nothing could pass on the picture of the case before.
        fs::remove(out);
    }
}

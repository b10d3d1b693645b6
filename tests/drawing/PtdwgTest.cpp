// The ptdwg tool as a librarian uses it: its output, its PNG files and its exit status.
#include "tests/drawing/Fixtures.h"
#include "tests/support/Drawings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result Ptdwg(const std::vector<std::string>& args) {
    std::string cmd = Quote(std::string(PT_BINARY_DIR) + "/apps/ptdwg/ptdwg");
    for (const std::string& a : args)
        cmd += " " + Quote(a);
    cmd += " 2>&1";
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), int(buf.size()), p))
        r.out += buf.data();
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Width and height from a PNG's IHDR chunk.
std::pair<int, int> PngSize(const std::string& path) {
    const Bytes b = ReadFile(path);
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return {0, 0};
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
    CopyDrawing(ptest::RealDrawing("ldwg-r14-v.dwg"), r14);
    const std::string r11 = dir.file("old.dwg");
    CopyDrawing(ptest::RealDrawing("ldwg-r11-entities-2d.dwg"), r11);

    Result r = Ptdwg({"info", r14, r11});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("door.dwg: R14, preview 180 x 116, description \"\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("old.dwg: R11/12, no preview"), std::string::npos) << r.out;

    r = Ptdwg({"describe", r14, "Door 900, left hinge"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = Ptdwg({"info", r14});
    EXPECT_NE(r.out.find("description \"Door 900, left hinge\""), std::string::npos) << r.out;

    EXPECT_EQ(Ptdwg({"preview", r14, dir.file("t.png")}).status, 0);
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
    const Bytes before = ReadFile(r14);
    const std::string r11 = dir.file("old.dwg");
    CopyDrawing(ptest::RealDrawing("ldwg-r11-entities-2d.dwg"), r11);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"describe", r14, std::string(71, 'x')}, 1, "at most 70 characters"},
        {{"describe", r11, "x"}, 1, "keeps no description"},
        {{"describe", dir.file("none.dwg"), "x"}, 1, "cannot open"},
        {{"info", dir.file("none.dwg")}, 1, "cannot open"},
        {{"preview", r11, dir.file("x.png")}, 1, "has no preview"},
        {{"preview", r14, dir.file("no/such/folder/x.png")}, 1, "x.png"},
        {{"preview", r14, dir.file("x.png"), "--background", "red"}, 1, "not a colour"},
        {{"frobnicate", r14}, 2, "usage"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        const Result r = Ptdwg(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadFile(r14), before);
}

// Memory follows what is decoded, not the file's size: huge files that are no drawing, or far
// larger than the drawing in them, are refused after a few small reads. Each read runs in a
// child process whose peak resident size is measured (sparse files: no disk is used).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cad/dbmain.h"
#include "platform/dwg/DwgInfo.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

long ResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct Outcome {
    int status = -1;          // readDwgFile's
    std::string readErrors;   // joined by newlines
    std::string info;         // DWGINFO's text
    long extraKiB = 0;        // the child's peak above what it started with
};

// Reads `path` through the host's reader and DWGINFO in a child process.
Outcome ReadInChild(const std::string& path) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const long before = ResidentKiB();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        {
            AcDbDatabase db(false);
            out += std::to_string(static_cast<int>(db.readDwgFile(path.c_str()))) + "\x1f";
            for (const auto& e : db.readErrors())
                out += e + "\n";
        }
        out += "\x1f" + dwg::DwgInfoText(path);
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(3);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int wstatus = 0;
    rusage usage{};
    EXPECT_EQ(wait4(pid, &wstatus, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "child status " << wstatus;
    Outcome o;
    o.extraKiB = usage.ru_maxrss - before;
    const size_t a = text.find('\x1f');
    const size_t b = text.find('\x1f', a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return o;
    o.status = std::stoi(text.substr(0, a));
    o.readErrors = text.substr(a + 1, b - a - 1);
    o.info = text.substr(b + 1);
    return o;
}

void Extend(const fs::path& p, uintmax_t size) {
    fs::resize_file(p, size); // sparse: the blocks are never written
}

fs::path SampleDrawing() {
    return fs::path(PT_BINARY_DIR) / "samples" / "bolt-m10.dwg";
}

constexpr uintmax_t k2GiB = uintmax_t{2} << 30;
constexpr long kBoundKiB = 64 * 1024; // far below the 2 GiB a whole read would take

TEST(DwgMemory, HugeFilesAreRefusedWithoutBeingReadWhole) {
    ASSERT_TRUE(fs::exists(SampleDrawing())) << SampleDrawing();
    ptest::TempDir dir;
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
        Acad::ErrorStatus status;
        const char* infoHas;   // in DWGINFO's text
        const char* errorsHas; // in readErrors(), or nullptr
    };
    const Case cases[] = {
        {"2 GiB of zeros", [](const fs::path& p) { std::ofstream(p).close(); Extend(p, k2GiB); },
         Acad::eDwgNotRecognized, "not a drawing file", nullptr},
        {"a version string, then zeros",
         [](const fs::path& p) { std::ofstream(p) << "AC1015"; Extend(p, k2GiB); },
         Acad::eBadDwgHeader, "damaged drawing file (AC1015)", nullptr},
        {"a whole drawing, then 2 GiB of zeros",
         [](const fs::path& p) { ptest::CopyDrawing(SampleDrawing(), p); Extend(p, k2GiB); },
         Acad::eBadDwgHeader, "bytes, far more than the", "far more than the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir.path() / "x.dwg";
        fs::remove(p);
        c.make(p);
        const Outcome o = ReadInChild(p.string());
        EXPECT_EQ(o.status, static_cast<int>(c.status));
        EXPECT_NE(o.info.find(c.infoHas), std::string::npos) << o.info;
        if (c.errorsHas) {
            EXPECT_NE(o.readErrors.find(c.errorsHas), std::string::npos) << o.readErrors;
        }
        EXPECT_LT(o.extraKiB, kBoundKiB) << "peak resident size grew by " << o.extraKiB << " KiB";
    }
}

TEST(DwgMemory, SlackAfterADrawingWithinBoundsStillReads) {
    ASSERT_TRUE(fs::exists(SampleDrawing())) << SampleDrawing();
    ptest::TempDir dir;
    const fs::path p = dir.path() / "slack.dwg";
    ptest::CopyDrawing(SampleDrawing(), p);
    Extend(p, fs::file_size(p) + 512 * 1024);
    const Outcome o = ReadInChild(p.string());
    EXPECT_EQ(o.status, static_cast<int>(Acad::eOk)) << o.readErrors;
    EXPECT_NE(o.info.find("Version: AC1014"), std::string::npos) << o.info;
}

} // namespace

// The host program: a real drawing opened, zoomed, saved as .dwg (replacing a file after the
// question) and as DXF; what was saved reads back.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwg/DwgFile.h"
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
    const size_t at = out.find("Not saved, this program writes no release 14 form of them: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("HATCH 1", at), std::string::npos) << out;
    // and a field of a record: the style's comma as decimal separator
    EXPECT_NE(out.find("DIMSTYLE DIMDSEP 1", at), std::string::npos) << out;
    EXPECT_EQ(out.find("Not saved", at + 1), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "again.dwg"));
    fs::remove_all(dir);
}

// The host program started on a script, its standard output and error read as they come.
struct Host {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    Host(const fs::path& dir, const fs::path& script) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const std::string program = ptest::CadhostProgram();
        const std::string profile = (dir / "profile").string();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            if (::chdir(dir.c_str()) == 0)
                ::execl(program.c_str(), program.c_str(), "--no-window", "--profile",
                        profile.c_str(), "--script", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out = fds[0];
    }
    ~Host() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
        if (out >= 0)
            ::close(out);
    }
    // Reads until the text has come after `from`; false when the output ends or 30 s pass
    // first.
    bool WaitFor(const std::string& text, size_t from = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen.find(text, from) == std::string::npos) {
            pollfd p{out, POLLIN, 0};
            if (std::chrono::steady_clock::now() > end || ::poll(&p, 1, 100) < 0)
                return false;
            if (!p.revents)
                continue;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void Wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
};

// SAVEAS of the host program over an existing drawing, killed 200 times at random points
// from the moment the replacement is confirmed to a little past the save's usual end: the file
// is each time the old drawing or the new one, whole (read back by our reader, as sound as
// the save that was not killed), and killed saves' temporary files never pile up.
TEST(SaveAs, TheHostKilledWhileSavingOverADrawingLeavesTheOldOrTheNewWhole) {
    PT_NEED_REAL_DRAWINGS();
    const ptest::TempDir temp("saveaskill");
    const fs::path& dir = temp.path();
    const fs::path drawing = dir / "plan.dwg";
    std::ifstream in(ptest::RealDrawing("acs-sample_R14.dwg"), std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), {});
    auto restoreOld = [&] {
        fs::remove(drawing);
        std::ofstream(drawing, std::ios::binary) << old;
    };
    // The drawing opened is a copy of the test's own: other tests read the shared drawings
    // with an exclusive share at the same time, and an OPEN refused for that would save the
    // empty drawing instead.
    const fs::path source = dir / "source.dwg";
    fs::copy_file(ptest::RealDrawing("ldwg-example_r14.dwg"), source);
    const fs::path script = dir / "save.scr";
    std::ofstream(script) << "OPEN\n" << source.string() << "\nSAVEAS plan.dwg\nY\n";
    const std::string confirm = "Replace it?";
    const std::string opened = "Save drawing as <source.dwg>";
    // Saves not killed: how long from the confirmation to the next prompt (the save done),
    // and what they write.
    std::chrono::microseconds full{0};
    size_t newSize = 0, newObjects = 0;
    for (int i = 0; i < 3; ++i) {
        restoreOld();
        Host host(dir, script);
        ASSERT_TRUE(host.WaitFor(confirm)) << host.seen;
        ASSERT_NE(host.seen.find(opened), std::string::npos) << host.seen;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(host.WaitFor("Command:", host.seen.find(confirm))) << host.seen;
        full = std::max(full, std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start));
        host.Wait();
        dwg::DwgFile saved;
        ASSERT_EQ(saved.Open(drawing.string()), dwg::Status::ok);
        ASSERT_TRUE(saved.Errors().empty()) << saved.Errors().front();
        newSize = fs::file_size(drawing);
        newObjects = saved.ObjectCount();
    }
    ASSERT_NE(newSize, old.size());

    auto tempFilesBeside = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().rfind(".plan.dwg.", 0) == 0;
        return n;
    };
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<long> when(0, full.count() * 5 / 4);
    int nOld = 0, nNew = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        restoreOld();
        {
            Host host(dir, script);
            ASSERT_TRUE(host.WaitFor(confirm)) << host.seen;
            // The drawing saved is the one opened (its name is SAVEAS's default).
            ASSERT_NE(host.seen.find(opened), std::string::npos) << host.seen;
            const long us = when(rng);
            timespec ts{static_cast<time_t>(us / 1000000), (us % 1000000) * 1000};
            ::nanosleep(&ts, nullptr);
        } // killed here, if it has not ended
        std::ifstream f(drawing, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(f)), {});
        if (after == old) {
            ++nOld;
        } else {
            dwg::DwgFile saved;
            const bool whole = saved.Open(drawing.string()) == dwg::Status::ok &&
                               saved.Errors().empty() && after.size() == newSize &&
                               saved.ObjectCount() == newObjects;
            ASSERT_TRUE(whole) << "drawing half written: " << after.size() << " bytes";
            ++nNew;
        }
        // A save removes what the killed one before it left.
        ASSERT_LE(tempFilesBeside(), 1);
    }
    EXPECT_GT(nOld, 0);
    EXPECT_GT(nNew, 0);
}

} // namespace

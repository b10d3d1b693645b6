// Memory follows what is decoded, not the file's size: huge files that are no drawing, or far
// larger than the drawing in them, are refused after a few small reads. Each read runs in a
// child process whose peak resident size is measured (sparse files: no disk is used).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cad/dbmain.h"
#include "platform/dwg/BitReader.h"
#include "platform/dwg/DwgInfo.h"
#include "platform/dwg/DwgSentinels.h"
#include "tests/support/Process.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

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
    const long before = ptest::ResidentKiB();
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

// A sound drawing in which one part the structure points at is moved to `far` (the rest stays
// where it was), in a sparse file of `size` bytes.
using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Crafted {
    Bytes head;                          // the drawing as stored at offset 0
    std::vector<std::pair<uint64_t, Bytes>> placed; // further bytes and their offsets
};

size_t LocatorAt(const Bytes& b, uint8_t number) {
    const uint32_t count = Le32(b, 0x15);
    for (uint32_t i = 0; i < count; ++i)
        if (b[0x19 + 9 * i] == number)
            return 0x19 + 9 * i;
    ADD_FAILURE() << "no locator " << int(number);
    return 0x19;
}

void FixFileHeaderCrc(Bytes& b) {
    const size_t crcAt = 0x19 + 9 * size_t{Le32(b, 0x15)};
    const uint16_t crc = dwg::Crc16(dwg::kCrcSeed, b.data(), crcAt);
    b[crcAt] = static_cast<uint8_t>(crc);
    b[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
}

// A section the locator `number` points at (header variables 0, classes 1: sentinel, size,
// data, checksum, sentinel), moved to `far`.
Crafted MoveSection(Bytes b, uint8_t number, uint64_t far) {
    const size_t loc = LocatorAt(b, number);
    const uint32_t at = Le32(b, loc + 1);
    const Bytes section(b.begin() + at, b.begin() + at + 38 + Le32(b, at + 16));
    PutLe32(b, loc + 1, static_cast<uint32_t>(far));
    FixFileHeaderCrc(b);
    return {std::move(b), {{far, section}}};
}

// The object map moved to `far`.
Crafted MoveMap(Bytes b, uint64_t far) {
    const size_t loc = LocatorAt(b, 2);
    const uint32_t at = Le32(b, loc + 1);
    const Bytes map(b.begin() + at, b.begin() + at + Le32(b, loc + 5));
    PutLe32(b, loc + 1, static_cast<uint32_t>(far));
    FixFileHeaderCrc(b);
    return {std::move(b), {{far, map}}};
}

// The preview (sentinel, size, entries and data, sentinel) moved to `far`, its entries with it.
Crafted MovePreview(Bytes b, uint64_t far) {
    const uint32_t at = Le32(b, 0x0D);
    Bytes image(b.begin() + at, b.begin() + at + 20 + Le32(b, at + 16) + 16);
    for (unsigned i = 0; i < image[20]; ++i) {
        const size_t entry = 21 + 9 * i;
        PutLe32(image, entry + 1, static_cast<uint32_t>(Le32(image, entry + 1) - at + far));
    }
    PutLe32(b, 0x0D, static_cast<uint32_t>(far));
    FixFileHeaderCrc(b);
    return {std::move(b), {{far, image}}};
}

void PutMapPage(Bytes& out, const Bytes& data) {
    const size_t s = 2 + data.size();
    const size_t pos = out.size();
    out.push_back(static_cast<uint8_t>(s >> 8));
    out.push_back(static_cast<uint8_t>(s));
    out.insert(out.end(), data.begin(), data.end());
    const uint16_t crc = dwg::Crc16(dwg::kCrcSeed, out.data() + pos, s);
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
}

// One more object, of a new handle, at `far`: the map gets a page for it (the new map after
// the drawing's bytes) and the object is a small one of its own.
Crafted AddFarObject(Bytes b, uint64_t far) {
    const size_t loc = LocatorAt(b, 2);
    const uint32_t at = Le32(b, loc + 1);
    Bytes map;
    for (size_t pos = at;;) {
        const size_t s = size_t{b[pos]} << 8 | b[pos + 1];
        if (s <= 2)
            break;
        map.insert(map.end(), b.begin() + pos, b.begin() + pos + s + 2);
        pos += s + 2;
    }
    Bytes page;
    auto modular = [&page](uint64_t v, bool isSigned) {
        const int lastBits = isSigned ? 6 : 7;
        while (v >> lastBits) {
            page.push_back(static_cast<uint8_t>(0x80 | (v & 0x7F)));
            v >>= 7;
        }
        page.push_back(static_cast<uint8_t>(v));
    };
    modular(0x7FFF0, false);
    modular(far, true);
    PutMapPage(map, page);
    PutMapPage(map, {});
    const uint64_t mapAt = b.size();
    PutLe32(b, loc + 1, static_cast<uint32_t>(mapAt));
    PutLe32(b, loc + 5, static_cast<uint32_t>(map.size()));
    FixFileHeaderCrc(b);
    b.insert(b.end(), map.begin(), map.end());
    Bytes object{0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
    const uint16_t crc = dwg::Crc16(dwg::kCrcSeed, object.data(), object.size());
    object.push_back(static_cast<uint8_t>(crc));
    object.push_back(static_cast<uint8_t>(crc >> 8));
    return {std::move(b), {{far, object}}};
}

void WriteCrafted(const fs::path& p, const Crafted& c, uintmax_t size) {
    ASSERT_GE(size, c.head.size());
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(c.head.data()),
                  static_cast<std::streamsize>(c.head.size()));
    }
    Extend(p, size);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const auto& [at, bytes] : c.placed)
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(bytes.size()));
    close(fd);
}

TEST(DwgMemory, APartPlacedFarOutCountsOnlyItsOwnBytes) {
    ASSERT_TRUE(fs::exists(SampleDrawing())) << SampleDrawing();
    std::ifstream in(SampleDrawing(), std::ios::binary);
    const Bytes drawing{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(drawing.size(), 0x100u);
    ptest::TempDir dir;
    struct Case {
        const char* what;
        Crafted (*craft)(Bytes, uint64_t);
    };
    const Case cases[] = {
        {"header variables", [](Bytes b, uint64_t far) { return MoveSection(std::move(b), 0, far); }},
        {"classes", [](Bytes b, uint64_t far) { return MoveSection(std::move(b), 1, far); }},
        {"object map", &MoveMap},
        {"preview", &MovePreview},
        {"one object", &AddFarObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir.path() / "far.dwg";
        // Near: the crafted drawing is sound, so what refuses the far one is its size alone.
        const uintmax_t nearSize = drawing.size() + 256 * 1024;
        const Crafted nearOne = c.craft(drawing, nearSize - 64 * 1024);
        fs::remove(p);
        WriteCrafted(p, nearOne, nearSize);
        const Outcome near = ReadInChild(p.string());
        EXPECT_EQ(near.status, static_cast<int>(Acad::eOk)) << near.readErrors;

        const Crafted farOne = c.craft(drawing, k2GiB - 64 * 1024);
        fs::remove(p);
        WriteCrafted(p, farOne, k2GiB);
        const Outcome far = ReadInChild(p.string());
        EXPECT_EQ(far.status, static_cast<int>(Acad::eBadDwgHeader)) << far.readErrors;
        EXPECT_NE(far.readErrors.find("far more than the"), std::string::npos) << far.readErrors;
        EXPECT_LT(far.extraKiB, kBoundKiB) << "peak resident size grew by " << far.extraKiB
                                           << " KiB";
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

// The drawing reader and writer on real drawings and on small files built here.
#include "src/drawing/BlockFile.h"
#include "tests/drawing/Fixtures.h"
#include "tests/support/Process.h"
#include "tests/support/Drawings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Checks the drawing reader and the description writer in three ways: against real drawings listed
// in a manifest, against small files assembled byte by byte, and against hostile shapes such as
// pipes and sparse files. Manifest rows are turned into expected values by small helpers and
// compared with what the reader returns. Tests that touch the disk work in a temporary folder of
// their own, on copies or on files they build. The memory test reads in a forked child, which
// sends its result back through a pipe so that its peak memory can be measured apart.
struct ManifestRow {
    std::string file;
    std::string version;
    int typeCode = 0;
    std::string entries;
    std::string preview;
};

// Returns no rows when the manifest cannot be opened, so callers must check how many they got. A
// code column that is not a number makes std::stoi throw.
std::vector<ManifestRow> ReadManifest() {
    std::ifstream in(ptest::RealDrawing("MANIFEST.tsv"));
    std::vector<ManifestRow> rows;
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        // Splitting on tabs yields no column after a final tab, so a row whose eighth column is
        // empty counts seven here and is skipped too.
        if (cols.size() < 8)
            continue;
        rows.push_back({cols[0], cols[2], std::stoi(cols[3]), cols[6], cols[7]});
    }
    return rows;
}

// Reads header fields without checking the length, so a bitmap passed here must hold at least the
// first 36 bytes of its header.
std::string PreviewText(const DrawingFileInfo& info) {
    if (!info.bitmap)
        return "none";
    const Bytes& b = *info.bitmap;
    // The top byte is made unsigned before the shift; as an int, a value of 0x80 or more would be
    // shifted into the sign bit.
    auto le32 = [&](int at) {
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | uint32_t(b[at + 3]) << 24;
    };
    // Width is at 4, height at 8, bits per pixel at 14 and the colour count at 32. A 180x100
    // preview gives "DIB 180x100/8bpp/clrused=256".
    return "DIB " + std::to_string(le32(4)) + "x" + std::to_string(le32(8)) + "/" +
           std::to_string(b[14] | b[15] << 8) + "bpp/clrused=" + std::to_string(le32(32));
}

// The manifest was written by a reader that knew the releases up to 14 only, and lists the
// later ones as code 0; their codes are these.
int ExpectedCode(const ManifestRow& row) {
    static const std::map<std::string, int> later = {{"AC1015", 16}, {"AC1018", 17},
                                                     {"AC1021", 18}, {"AC1024", 19},
                                                     {"AC1027", 20}, {"AC1032", 21}};
    const auto it = later.find(row.version);
    return it != later.end() ? it->second : row.typeCode;
}

// The manifest's preview column as the reader gives it: a PNG ("PNG WxH, N bytes") is
// decoded into an 8-bit bitmap with its 256-colour palette.
std::string ExpectedPreview(const ManifestRow& row) {
    if (row.preview.rfind("PNG ", 0) != 0)
        return row.preview;
    // Takes what lies between "PNG " and the comma: in "PNG 180x100, 900 bytes" the comma is at
    // 11, so 7 characters from position 4 give "180x100".
    return "DIB " + row.preview.substr(4, row.preview.find(',') - 4) + "/8bpp/clrused=256";
}

} // namespace

TEST(RealDrawings, ReadWithTheFormatPreviewAndDescriptionOfTheManifest) {
    PT_NEED_REAL_DRAWINGS();
    const std::vector<ManifestRow> rows = ReadManifest();
    // Without this the loop below would pass on an empty manifest, having compared nothing.
    ASSERT_GE(rows.size(), 20u) << "too few drawings listed in "
                                << ptest::RealDrawing("MANIFEST.tsv");
    // Copies: the reader opens exclusively, and other tests may be reading the shared files.
    TempDir dir;
    int withPreview = 0;
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        CopyDrawing(ptest::RealDrawing(row.file), dir.file(row.file));
        const DrawingFileInfo info = ReadDrawingFile(dir.file(row.file));
        ASSERT_TRUE(info.bOpened);
        EXPECT_FALSE(info.bFileError);
        EXPECT_EQ(info.nType, ExpectedCode(row));
        // The code found by reading the file must also be the one the version table gives for the
        // manifest's version string.
        EXPECT_EQ(info.nType, FormatCodeFromVersion(row.version));
        if (info.nType >= 14) {
            // The manifest gives the DIB as "DIB WxH/8bpp/clrused=N".
            EXPECT_EQ(PreviewText(info), ExpectedPreview(row));
            // In the entries column "1:@" marks a code 1 entry. These drawings may have that
            // entry, but its text is expected to be empty, so the flag and the text are checked
            // apart.
            EXPECT_EQ(info.bHasDescEntry, row.entries.find("1:@") != std::string::npos);
            EXPECT_EQ(info.strDescEntry, "");
            withPreview += info.bitmap.has_value();
        } else {
            // Formats without an image section (code 0 included) take no picture from the file.
            EXPECT_FALSE(info.bitmap);
            EXPECT_FALSE(info.bHasDescEntry);
        }
    }
    // Keeps the comparison above from passing merely because both sides say "none".
    EXPECT_GE(withPreview, 18);
}

TEST(RealDrawings, OlderFormatsTakeTheBitmapBesideThem) {
    PT_NEED_REAL_DRAWINGS();
    TempDir dir;
    const Bytes dib = MakeDib8(40, 30, 3);
    int checked = 0;
    for (const ManifestRow& row : ReadManifest()) {
        // From code 14 on the picture comes from the image section, so those rows have no use for
        // a side file.
        if (ExpectedCode(row) >= 14)
            continue;
        SCOPED_TRACE(row.file);
        const std::string copy = dir.file(row.file);
        CopyDrawing(ptest::RealDrawing(row.file), copy);
        // Read once before the side file exists, to show that the picture found afterwards comes
        // from it and not from the drawing.
        EXPECT_FALSE(ReadDrawingFile(copy).bitmap);
        // The side file is found whatever the letter case of its name.
        const std::string stem = copy.substr(0, copy.size() - 4);
        // The parity of the counter alternates the extension: the first drawing gets ".BMP", the
        // second ".bmp". The result must equal the DIB alone, without the 14-byte file header put
        // before it here.
        WriteFile(checked % 2 ? stem + ".bmp" : stem + ".BMP", MakeBmpFile(dib));
        const DrawingFileInfo info = ReadDrawingFile(copy);
        EXPECT_EQ(info.nType, row.typeCode);
        ASSERT_TRUE(info.bitmap);
        EXPECT_EQ(*info.bitmap, dib);
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

// The description is written twice, 24 characters and then 70, so the second write has to replace
// text that the first one left. The file may neither grow nor shrink, since the entry is
// overwritten in place.
TEST(RealDrawings, DescriptionWriteChangesOnlyTheHeaderEntry) {
    PT_NEED_REAL_DRAWINGS();
    TempDir dir;
    for (const char* name : {"ldwg-example_r13.dwg", "ldwg-r14-v.dwg", "acs-sample_R14.dwg",
                             "ldwg-example_2000.dwg", "acs-sample_2004.dwg", "acs-sample_2007.dwg",
                             "acs-sample_2013.dwg", "acs-sample_2018.dwg"}) {
        SCOPED_TRACE(name);
        const std::string copy = dir.file(name);
        CopyDrawing(ptest::RealDrawing(name), copy);
        const Bytes before = ReadFile(copy);
        const std::string text(70, 'x');
        ASSERT_TRUE(WriteDrawingDescription(copy, "Door, 900 mm, left hinge"));
        ASSERT_TRUE(WriteDrawingDescription(copy, text));
        const Bytes after = ReadFile(copy);
        ASSERT_EQ(before.size(), after.size());
        // The code-1 entry's offset, from the image section's entry table.
        const std::size_t seeker = before[0x0D] | before[0x0E] << 8 | before[0x0F] << 16;
        // Stays 0 when no code 1 entry is found. Offset 0 holds the version string, so it cannot
        // be a real entry's place.
        std::size_t at = 0;
        // From the seeker come 16 sentinel bytes and a 4-byte size, then the count at 20 and the
        // table at 21. Each row takes 9 bytes: code, 4-byte offset, 4-byte size. The second row
        // therefore starts at seeker + 30.
        for (unsigned i = 0; i < before[seeker + 20]; ++i) {
            const uint8_t* e = &before[seeker + 21 + 9 * i];
            if (e[0] == 1)
                at = e[1] | e[2] << 8 | e[3] << 16;
        }
        ASSERT_NE(at, 0u);
        // Compares the whole file. Inside the 80-byte entry, bytes 0 to 69 are the text and 70 to
        // 79 are zero; outside it nothing may differ. ASSERT stops at the first difference instead
        // of reporting thousands.
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (i >= at && i < at + 80)
                ASSERT_EQ(after[i], i < at + 70 ? 'x' : 0) << "entry byte " << i - at;
            else
                ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the entry changed";
        }
        const DrawingFileInfo info = ReadDrawingFile(copy);
        EXPECT_EQ(info.strDescEntry, text);
        EXPECT_TRUE(info.bitmap);
    }
}

TEST(VersionTable, EveryStringLowerCaseAndUnknown) {
    const std::map<std::string, int> table = {
        {"MC0.00", 1},
        {"AC1.20", 2},
        {"AC1.40", 3},
        {"AC1.50", 4},
        {"AC2.10", 5},
        {"AC2.20", 6},
        {"AC2.21", 7},
        {"AC2.22", 8},
        {"AC1001", 9},
        {"AC1002", 9},
        {"AC1003", 10},
        {"AC1004", 11},
        {"AC1005", 12},
        {"AC1006", 12},
        {"AC1007", 13},
        {"AC1008", 13},
        {"AC1009", 13},
        {"AC1010", 14},
        {"AC1011", 14},
        {"AC1012", 14},
        {"AC1013", 15},
        {"AC1014", 15},
        {"AC1015", 16},
        {"AC1018", 17},
        {"AC1021", 18},
        {"AC1024", 19},
        {"AC1027", 20},
        {"AC1032", 21},
        // Not in the table: releases between and after, other case, near misses, short text.
        {"AC1016", 0},
        {"AC1019", 0},
        {"AC1033", 0},
        {"ac1032", 0},
        {"ac1014", 0},
        {"Ac1014", 0},
        {"mc0.00", 0},
        {"AC101", 0},
        {"", 0},
        {"AC1000", 0},
        {"AC2.23", 0},
        {"AC1014\0", 15}};
    for (const auto& [version, code] : table)
        EXPECT_EQ(FormatCodeFromVersion(version), code) << '"' << version << '"';
    // Only the first six bytes count.
    EXPECT_EQ(FormatCodeFromVersion("AC1014XYZ"), 15);
    // The explicit length keeps the two zero bytes in the view, so this passes eight bytes and not
    // six.
    EXPECT_EQ(FormatCodeFromVersion(std::string_view("AC1012\0\0", 8)), 14);
}

// The number before the point decides: "14" and "14.01" both give 15. Several releases can share a
// format, as 19, 20 and 21 do with code 20. The number is taken whole, so "1500.0" is not read as
// 15, and a leading space or letter leads to the fallback.
TEST(VersionTable, HostFormatFromAcadver) {
    const struct {
        const char* acadver;
        int code;
    } cases[] = {
        {"13", 14},    {"13.0", 14},   {"14.01", 15}, {"14", 15},   {"15.0", 16},
        {"16.2", 17},  {"17.0", 18},   {"18.1", 19},  {"19.1", 20}, {"20.0", 20},
        {"21.0", 20},  {"22.0", 21},   {"24.3", 21},  {"13x", 14},
        // Nothing the table knows: the fallback.
        {"", -1},      {"12.0", -1},   {"9", -1},     {"R15", -1},  {"abc", -1},
        {"1500.0", -1}, {" 15.0", -1},
    };
    // The fallback is -1 because no format code has that value, which keeps it apart from 0, the
    // code of an unknown version.
    for (const auto& c : cases)
        EXPECT_EQ(HostFormatFromAcadver(c.acadver, -1), c.code) << '"' << c.acadver << '"';
}

TEST(EntryWalk, TableOfSections) {
    const Bytes dib = MakeDib8(8, 4, 2);
    const Bytes dib2 = MakeDib8(6, 2, 5);
    // The walk stops at the first entry that reaches past the end and keeps what it had read: a
    // bad bitmap leaves the earlier description, while a bad description also costs the intact
    // bitmap after it. A bitmap one byte short lies within the file, so it gives no picture but is
    // no file error.
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool hasDesc;
        std::string desc;
        // Points at one of the bitmaps above; null means that no picture is expected.
        const Bytes* bitmap;
        bool error;
    } cases[] = {
        {"entries 1, 2 and 3",
         {{1, DescEntry("Door")}, {2, dib}, {3, Bytes(50, 7)}},
         true,
         "Door",
         &dib,
         false},
        {"last of a code counts",
         {{1, DescEntry("first")}, {2, dib}, {1, DescEntry("second")}, {2, dib2}},
         true,
         "second",
         &dib2,
         false},
        {"count 0", {}, false, "", nullptr, false},
        {"only a metafile", {{3, Bytes(20, 1)}}, false, "", nullptr, false},
        {"empty description", {{1, DescEntry("")}, {2, dib}}, true, "", &dib, false},
        {"text without terminator ends with the entry",
         {{1, Bytes(5, 'A')}},
         true,
         "AAAAA",
         nullptr,
         false},
        {"bitmap past the end",
         {{1, DescEntry("kept")}, {2, dib, -1, 1 << 20}},
         true,
         "kept",
         nullptr,
         true},
        {"description past the end",
         {{1, DescEntry("x"), 1 << 30}, {2, dib}},
         false,
         "",
         nullptr,
         true},
        {"huge size is refused before reading",
         {{2, dib, -1, 0xFFFFFFFF}},
         false,
         "",
         nullptr,
         true},
        {"bitmap whose rows do not fit",
         {{2, Bytes(dib.begin(), dib.end() - 1)}},
         false,
         "",
         nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = MakeDrawing("AC1014", c.entries);
        const DrawingFileInfo info = ParseDrawingBytes(file.data(), file.size());
        EXPECT_EQ(info.nType, 15);
        EXPECT_EQ(info.bHasDescEntry, c.hasDesc);
        EXPECT_EQ(info.strDescEntry, c.desc);
        EXPECT_EQ(info.bFileError, c.error);
        // Must be an ASSERT, because the comparison below dereferences both sides.
        ASSERT_EQ(info.bitmap.has_value(), c.bitmap != nullptr);
        if (c.bitmap) {
            EXPECT_EQ(*info.bitmap, *c.bitmap);
        }
    }
}

TEST(EntryWalk, BrokenSectionsAreFileErrors) {
    Bytes file = MakeDrawing("AC1012", {{1, DescEntry("x")}, {2, MakeDib8(4, 4)}});
    struct Case {
        const char* what;
        // The seeker fills bytes 0x0D to 0x10, so keeping 0x10 bytes loses its last one. Keeping
        // 0x58 + 21 + 9 leaves a count of 2 with only the first table row behind it.
        std::size_t cut; // bytes kept
        uint32_t seeker;
    } cases[] = {
        {"shorter than the version", 5, 0x58},
        {"no seeker", 0x10, 0x58},
        {"seeker past the end", file.size(), 0x7FFFFFF0},
        {"entry table cut", 0x58 + 21 + 9, 0x58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b(file.begin(), file.begin() + std::min(c.cut, file.size()));
        // PutLE32 enlarges a buffer that is too short, which would undo the cut; it is called only
        // when all 17 bytes up to the seeker's end are there.
        if (b.size() >= 0x11)
            PutLE32(b, 0x0D, c.seeker);
        const DrawingFileInfo info = ParseDrawingBytes(b.data(), b.size());
        EXPECT_TRUE(info.bFileError);
        EXPECT_FALSE(info.bitmap);
        EXPECT_FALSE(info.bHasDescEntry);
    }
}

TEST(DrawingFile, NamedPipesAndFoldersAreNotDrawings) {
    TempDir dir;
    const std::string pipe = dir.file("pipe.dwg");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.dwg"));
    for (const std::string& path : {pipe, dir.file("folder.dwg")}) {
        SCOPED_TRACE(path);
        // Opening a pipe for reading would wait for a writer forever.
        EXPECT_FALSE(ReadDrawingFile(path).bOpened);
        EXPECT_FALSE(WriteDrawingDescription(path, "x"));
    }
    // AC1009 is code 13, a format that looks for a bitmap beside the drawing. Here that side file
    // is a pipe, which must be passed over without waiting on it.
    WriteFile(dir.file("old.dwg"), MakeDrawing("AC1009", {}));
    ASSERT_EQ(mkfifo(dir.file("old.bmp").c_str(), 0600), 0);
    EXPECT_FALSE(ReadDrawingFile(dir.file("old.dwg")).bitmap);
}

// Entries of no bytes, read from a file as from memory: no picture, the description kept
// (a read of nothing reads nothing, into a buffer that may be none; the sanitizer run holds it
// to that).
TEST(DrawingFile, EntriesOfNoBytesReadAsNothing) {
    TempDir dir;
    const std::vector<Entry> cases[] = {
        {{1, DescEntry("Door")}, {2, Bytes{}}},
        {{1, DescEntry("Door")}, {6, Bytes{}}},
    };
    for (const std::vector<Entry>& entries : cases) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(entries[1].code));
        const std::string path = dir.file("empty.dwg");
        WriteFile(path, MakeDrawing("AC1018", entries));
        const DrawingFileInfo info = ReadDrawingFile(path);
        const Bytes bytes = MakeDrawing("AC1018", entries);
        const DrawingFileInfo inMemory = ParseDrawingBytes(bytes.data(), bytes.size());
        EXPECT_TRUE(info.bOpened);
        EXPECT_FALSE(info.bFileError);
        EXPECT_EQ(info.strDescEntry, "Door");
        EXPECT_FALSE(info.bitmap);
        EXPECT_EQ(info.bFileError, inMemory.bFileError);
        EXPECT_EQ(info.nPreviewCode, inMemory.nPreviewCode);
    }
}

// Reads the drawing in a child process: its description entry, its picture's bytes, and how
// far the child's peak resident size rose above the parent's.
struct ChildRead {
    std::string desc;
    Bytes bitmap;
    // Linux reports ru_maxrss in KiB, the unit of the parent's figure subtracted from it.
    long extraKiB = 0;
};

// A process's peak size never falls, so an earlier test could hide what this read costs. A fresh
// child avoids that, and the parent's size, taken before the fork, is subtracted because the child
// starts out sharing those pages.
ChildRead ReadInChild(const std::string& path) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const long before = ptest::ResidentKiB();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const DrawingFileInfo info = ReadDrawingFile(path);
        // The zero separates the two parts. The description ends before its first zero, so the
        // first one in the stream is the separator, even though the bitmap after it holds many
        // more.
        std::string out = info.strDescEntry + '\0';
        if (info.bitmap)
            out.append(info.bitmap->begin(), info.bitmap->end());
        // A write to a pipe may accept only part of the data, so the rest is sent again from where
        // it stopped.
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(3);
            done += size_t(n);
        }
        // Uses _exit so that the child does not run the test program's exit handlers or flush
        // output buffers copied from the parent.
        _exit(0);
    }
    // Until the parent closes its own writing end, the read loop would never see the end of the
    // stream.
    close(fds[1]);
    std::string text;
    char buf[4096];
    // The pipe is drained before waiting for the child. The other way round, a picture larger than
    // the pipe's buffer would leave the child stuck in write and the parent stuck in wait4.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ChildRead r;
    r.extraKiB = usage.ru_maxrss - before;
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        r.desc = text.substr(0, zero);
        r.bitmap.assign(text.begin() + std::ptrdiff_t(zero + 1), text.end());
    }
    return r;
}

// Entries that claim far more than their contents (in sparse files of 2 GiB) are read only
// as far as their contents go: the description up to its zero, the picture as far as its
// header says.
TEST(DrawingFile, EntriesClaimingFarMoreThanTheyHoldAreReadOnlyThatFar) {
    TempDir dir;
    const Bytes dib = MakeDib8(4, 3);
    const uint64_t big = uint64_t{2} << 30;
    // Each claim has to stay inside the file, or it would be refused as past the end and never
    // test the reading. 1.75 GiB counted from a small offset ends below the 2 GiB the file is
    // enlarged to.
    const int64_t claim = int64_t{7} << 28; // 1.75 GiB, from each entry's offset
    const std::string drawing = dir.file("big.dwg");
    WriteFile(drawing, MakeDrawing("AC1014", {{1, DescEntry("Door"), -1, claim}, {2, dib, -1, claim}}));
    fs::resize_file(drawing, big);
    const std::string old = dir.file("old.dwg");
    WriteFile(old, MakeDrawing("AC1009", {}));
    WriteFile(dir.file("old.bmp"), MakeBmpFile(dib));
    fs::resize_file(dir.file("old.bmp"), big);
    // Far above what a bitmap of 1076 bytes needs, and far below the claimed 1.75 GiB, so ordinary
    // variation does not fail the test but reading a whole entry does.
    const long boundKiB = 64 * 1024;
    for (const std::string& path : {drawing, old}) {
        SCOPED_TRACE(path);
        const ChildRead r = ReadInChild(path);
        EXPECT_EQ(r.desc, path == drawing ? "Door" : "");
        // The picture must stop where its header says: 40 header bytes, 1024 of palette and 3 rows
        // of 4, with none of the zeros that follow.
        EXPECT_EQ(r.bitmap, dib);
        EXPECT_LT(r.extraKiB, boundKiB) << "peak resident size grew by " << r.extraKiB << " KiB";
    }
}

TEST(PreviewBitmap, FitsOnlyWhenHeaderTableAndRowsAreThere) {
    const Bytes good = MakeDib8(10, 7);
    EXPECT_TRUE(PreviewBitmapFits(good.data(), good.size()));
    // A colour count of 0 means the full table: the rows start after 256 entries.
    Bytes zeroUsed = good;
    PutLE32(zeroUsed, 32, 0);
    EXPECT_TRUE(PreviewBitmapFits(zeroUsed.data(), zeroUsed.size()));
    EXPECT_FALSE(PreviewBitmapFits(zeroUsed.data(), zeroUsed.size() - 1));
    // Rows are padded to 4 bytes. Nine pixels take 4, 8 and 28 bytes at 1, 4 and 24 bits, and with
    // palettes of 2, 16 and 0 colours the bitmaps come to 60, 128 and 124 bytes. One byte less
    // must fail.
    for (int bits : {1, 4, 24}) {
        const Bytes b = MakeDib(9, 3, bits, 0, [](int x, int) { return unsigned(x); });
        EXPECT_TRUE(PreviewBitmapFits(b.data(), b.size())) << bits;
        EXPECT_FALSE(PreviewBitmapFits(b.data(), b.size() - 1)) << bits;
    }
    // The huge width guards against overflow: 0x40000000 pixels of 8 bits are 2^33 bits, which is
    // 0 in 32-bit arithmetic, so a row would seem to need no bytes and the bitmap would seem to
    // fit.
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
        int width; // 4 for a 32-bit field, 2 for 16
    } cases[] = {
        {"header size 12", 0, 12, 4},
        {"header past the end", 0, 1u << 20, 4},
        {"zero width", 4, 0, 4},
        {"negative height", 8, uint32_t(-7), 4},
        {"2 bits per pixel", 14, 2, 2},
        {"run-length compressed", 16, 1, 4},
        {"colour table too long", 32, 100000, 4},
        {"huge width", 4, 0x40000000, 4},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the one changed field alone must cause the
        // refusal.
        Bytes b = good;
        if (c.width == 4)
            PutLE32(b, c.at, c.value);
        else
            PutLE16(b, c.at, uint16_t(c.value));
        EXPECT_FALSE(PreviewBitmapFits(b.data(), b.size())) << c.what;
    }
    // One byte less than the 40-byte header, so the size has to be checked before any field is
    // read.
    EXPECT_FALSE(PreviewBitmapFits(good.data(), 39));
    EXPECT_FALSE(PreviewBitmapFits(nullptr, 0));
}

/*
 * Reads real drawings and compares what comes out with a manifest, with a second read, or with the
 * same file before it was altered. The manifest tests turn its text columns and the decoded
 * records into the same form, counts by kind or lists of numbers, before comparing. The damage
 * tests work on copies in memory: they flip bits, cut the end off or reorder pages, then check the
 * status and walk whatever still opens. Many tests also demand a minimum number of files or hits,
 * so that an empty folder or list can't pass unnoticed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "platform/dwg/DwgFile.h"
#include "tests/dwg/DwgTestUtil.h"
#include "tests/support/Drawings.h"

using namespace dwgtest;

namespace {

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : "|") + n;
    return out;
}

// Works for any record type with a name member, so layers, linetypes and blocks share it; the
// order of the records is kept and therefore compared.
template <class Rec> std::string Names(const std::vector<Rec>& recs) {
    std::vector<std::string> names;
    for (const auto& r : recs)
        names.push_back(r.name);
    return Join(names);
}

// "LINE:16 TEXT:1" becomes {LINE: 16, TEXT: 1}. Items without a colon are skipped, and std::stoi
// throws if no number follows the colon.
std::map<std::string, int> ParseCounts(const std::string& text) {
    std::map<std::string, int> out;
    for (const auto& item : Split(text, ' ')) {
        // The last colon is the separator, so a kind that contains a colon itself stays whole.
        const auto colon = item.rfind(':');
        if (colon != std::string::npos)
            out[item.substr(0, colon)] = std::stoi(item.substr(colon + 1));
    }
    return out;
}

// The manifest names entity classes that its reader did not know UNKNOWN_ENT; fold ours the
// same way, by what the manifest row itself lists.
std::map<std::string, int> FoldUnknown(const std::map<std::string, int>& ours,
                                       const std::map<std::string, int>& manifestAll) {
    std::map<std::string, int> out;
    for (const auto& [kind, n] : ours)
        out[manifestAll.count(kind) ? kind : "UNKNOWN_ENT"] += n;
    return out;
}

void ExpectNear(const std::vector<double>& want, const std::vector<double>& got,
                const std::string& what) {
    // Stops this helper before the loop could index past the shorter list. ASSERT returns from the
    // helper alone; the calling test goes on.
    ASSERT_EQ(want.size(), got.size()) << what;
    // The tolerance is relative above magnitude 1 and absolute below it: 5000 may be off by 5e-5,
    // while 0.001 may be off by 1e-8.
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-8 * std::max(1.0, std::fabs(want[i])))
            << what << " [" << i << "]";
}

TEST(DwgFile, ManifestOfTheRealDrawingsIsThere) {
    PT_NEED_REAL_DRAWINGS();
    ASSERT_GE(ReadableRows().size(), 10u) << "no manifest at " << DrawingPath("MANIFEST.tsv");
}

// Every readable drawing gives the values its manifest lists.
TEST(DwgFile, RealDrawingsGiveTheManifestValues) {
    PT_NEED_REAL_DRAWINGS();
    ASSERT_FALSE(ReadableRows().empty());
    for (const ManifestRow* row : ReadableRows()) {
        const std::string file = (*row)["file"];
        SCOPED_TRACE(file);
        dwg::DwgFile dwg;
        ASSERT_EQ(dwg.Open(DrawingPath(file)), dwg::Status::ok);
        EXPECT_EQ(dwg.VersionString(), (*row)["version"]);
        const dwg::HeaderVars& h = dwg.Header();

        // Dates are compared exactly, as a day number and milliseconds, since no rounding is
        // involved in reading them.
        const auto created = Numbers((*row)["TDCREATE_raw"]);
        const auto updated = Numbers((*row)["TDUPDATE_raw"]);
        ASSERT_EQ(created.size(), 2u);
        ASSERT_EQ(updated.size(), 2u);
        EXPECT_EQ(h.tdcreate.day, created[0]);
        EXPECT_EQ(h.tdcreate.ms, created[1]);
        EXPECT_EQ(h.tdupdate.day, updated[0]);
        EXPECT_EQ(h.tdupdate.ms, updated[1]);
        ExpectNear(Numbers((*row)["INSBASE"]), {h.insbase.x, h.insbase.y, h.insbase.z}, "INSBASE");
        EXPECT_EQ(h.tilemode ? "1" : "0", (*row)["TILEMODE"]);

        EXPECT_EQ(Names(dwg.Layers()), (*row)["layers"]);
        EXPECT_EQ(Names(dwg.Linetypes()), (*row)["ltypes"]);
        EXPECT_EQ(Names(dwg.Blocks()), (*row)["block_headers"]);
        // Both blocks are dereferenced in the loop below, so a missing one has to end the test
        // here.
        ASSERT_NE(dwg.FindBlock(h.modelSpace), nullptr);
        ASSERT_NE(dwg.FindBlock(h.paperSpace), nullptr);

        // The whole-file counts also decide which kinds are folded in the per-space comparison
        // below, so a kind is treated alike in all three columns.
        const auto all = ParseCounts((*row)["entities"]);
        EXPECT_EQ(FoldUnknown(dwg.CountEntitiesByKind(), all), all);
        for (const auto& [column, space] :
             {std::pair{"model_space", h.modelSpace}, std::pair{"paper_space", h.paperSpace}}) {
            std::map<std::string, int> counts;
            for (const auto& e : dwg.BlockEntities(*dwg.FindBlock(space))) {
                ++counts[e.kind];
                // An owner of 0 is accepted; any other value has to be the block being walked.
                EXPECT_EQ(e.owner == 0 || e.owner == space, true) << e.kind;
            }
            EXPECT_EQ(FoldUnknown(counts, all), ParseCounts((*row)[column])) << column;
        }

        std::vector<std::vector<double>> want;
        const std::string& vps = (*row)["active_viewports"];
        // Each viewport's text starts at "LL=" and runs to the next one. For the last, next is
        // npos, so the huge length is clipped by substr to the end of the string and the loop then
        // stops.
        for (size_t at = vps.find("LL="); at != std::string::npos;) {
            const size_t next = vps.find("LL=", at + 3);
            want.push_back(Numbers(vps.substr(at, next - at)));
            at = next;
        }
        // The order of these 15 values has to match the order of the numbers in the manifest text,
        // because ExpectNear compares by position. Both spellings of the name are accepted, and
        // several records may carry it.
        std::vector<std::vector<double>> got;
        for (const auto& v : dwg.Viewports())
            if (v.name == "*ACTIVE" || v.name == "*Active")
                got.push_back({v.lowerLeft.x, v.lowerLeft.y, v.upperRight.x, v.upperRight.y,
                               v.viewTarget.x, v.viewTarget.y, v.viewTarget.z, v.viewDirection.x,
                               v.viewDirection.y, v.viewDirection.z, v.viewWidth, v.viewHeight,
                               v.viewTwist, v.viewCenter.x, v.viewCenter.y});
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ExpectNear(want[i], got[i], "*ACTIVE viewport");
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(dwg.Errors().empty()) << dwg.Errors().front();
    }
}

TEST(DwgFile, FilesOfOtherFormatsFailCleanly) {
    PT_NEED_REAL_DRAWINGS();
    int seen = 0;
    for (const auto& row : Manifest()) {
        // Versions that the reader handles are left to the other tests; what remains must be
        // refused for its version, not called damaged or unknown.
        if (ReaderHandles(row["version"]))
            continue;
        SCOPED_TRACE(row["file"]);
        dwg::DwgFile dwg;
        EXPECT_EQ(dwg.Open(DrawingPath(row["file"])), dwg::Status::unsupportedVersion);
        ++seen;
    }
    EXPECT_GE(seen, 4);

    dwg::DwgFile missing;
    EXPECT_EQ(missing.Open(DrawingPath("no-such-drawing.dwg")), dwg::Status::cannotOpen);
    const std::string text = "plain text, not a drawing at all";
    dwg::DwgFile notDrawing;
    // Text without a drawing's version mark and an empty buffer give the same status, distinct
    // from that of a file that can't be opened.
    EXPECT_EQ(notDrawing.Load({text.begin(), text.end()}), dwg::Status::notDrawing);
    dwg::DwgFile empty;
    EXPECT_EQ(empty.Load({}), dwg::Status::notDrawing);
}

// Faults in the structure that locates everything else make the file unreadable.
TEST(DwgFile, BrokenStructureIsReportedAsDamaged) {
    PT_NEED_REAL_DRAWINGS();
    const auto bytes = ReadBytes(DrawingPath("ldwg-r14-v.dwg"));
    // The highest offset used below is 0x58 + 30 = 0x76, so this size keeps the writes in range.
    ASSERT_GT(bytes.size(), 0x80u);
    struct Case {
        const char* what;
        // The offsets hold for this one file. Five locator records of 9 bytes start at 0x19 and a
        // 2-byte checksum follows, so the end sentinel starts at 0x48; its 16 bytes reach to 0x58.
        // The data case skips the next 16-byte sentinel and a 4-byte size.
        size_t offset;
    };
    // The header-variables section of this file sits right after the file header (0x58).
    const Case cases[] = {
        {"file header locator bytes (checksum)", 0x1A},
        {"file header end sentinel", 0x19 + 9 * 5 + 2 + 3},
        {"header variables start sentinel", 0x58 + 2},
        {"header variables data (checksum)", 0x58 + 16 + 4 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = bytes;
        // An exclusive or with a nonzero mask is sure to change the byte, whatever it held.
        copy[c.offset] ^= 0x40;
        dwg::DwgFile dwg;
        EXPECT_EQ(dwg.Load(copy), dwg::Status::damaged);
    }
    // The untouched bytes must load, which shows that the single flipped bit caused each status
    // above.
    dwg::DwgFile ok;
    EXPECT_EQ(ok.Load(bytes), dwg::Status::ok);
}

// Whatever is read, every table and every entity of the file can be walked afterwards.
void WalkEverything(dwg::DwgFile& dwg) {
    // The results are dropped on purpose: the point is that the calls return. Callers come here
    // only after a load that reported ok.
    dwg.CountEntitiesByKind();
    for (const auto& b : dwg.Blocks())
        for (const auto& e : dwg.BlockEntities(b))
            (void)e;
}

TEST(DwgFile, TruncatedAndBitFlippedCopiesNeverCrash) {
    PT_NEED_REAL_DRAWINGS();
    // The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution open,
    // so another library may damage other bytes.
    std::mt19937 rng(1234);
    for (const char* file : {"ldwg-r14-v.dwg", "ldwg-example_r13.dwg", "ldwg-2000-TS1.dwg"}) {
        SCOPED_TRACE(file);
        const auto bytes = ReadBytes(DrawingPath(file));
        ASSERT_FALSE(bytes.empty());
        // The cuts go from nothing, through the version string alone, to one byte short. No status
        // is demanded of them, as long as loading and walking come back.
        for (size_t len : {size_t{0}, size_t{6}, size_t{0x20}, size_t{0x60}, bytes.size() / 4,
                           bytes.size() / 2, bytes.size() - 100, bytes.size() - 1}) {
            dwg::DwgFile dwg;
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(len));
            if (dwg.Load(cut) == dwg::Status::ok)
                WalkEverything(dwg);
        }
        int readable = 0;
        for (int round = 0; round < 40; ++round) {
            auto copy = bytes;
            // Damage past the file header so that most copies still open and get walked.
            std::uniform_int_distribution<size_t> at(0x80, copy.size() - 1);
            // Up to 20 bits change, fewer if two hits on the same bit cancel out. The right side
            // is evaluated first in C++17, so the bit is drawn before the position.
            for (int i = 0; i < 20; ++i)
                copy[at(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            dwg::DwgFile dwg;
            if (dwg.Load(copy) == dwg::Status::ok) {
                ++readable;
                WalkEverything(dwg);
            }
        }
        // Without a copy that opens, the rounds would never reach the walk over damaged objects.
        EXPECT_GT(readable, 0);
    }
}

TEST(DwgFile, EntitiesCarryTheirGeometry) {
    PT_NEED_REAL_DRAWINGS();
    dwg::DwgFile dwg;
    ASSERT_EQ(dwg.Open(DrawingPath("ldwg-r14-v.dwg")), dwg::Status::ok);
    const auto ents = dwg.BlockEntities(*dwg.FindBlock(dwg.Header().modelSpace));
    ASSERT_EQ(ents.size(), 17u);
    // Collects the names of layers that some entity points at by handle; an empty set would mean
    // that no layer reference resolves.
    std::set<std::string> layers;
    for (const auto& l : dwg.Layers())
        for (const auto& e : ents)
            if (e.layer == l.handle)
                layers.insert(l.name);
    EXPECT_FALSE(layers.empty());
    int lines = 0;
    for (const auto& e : ents) {
        EXPECT_TRUE(e.geometryValid) << e.kind;
        // get_if gives null for every other alternative, so each entity goes through the checks of
        // its own geometry type alone.
        if (const auto* t = std::get_if<dwg::TextGeom>(&e.geometry)) {
            EXPECT_EQ(t->text, "V");
            EXPECT_GT(t->height, 0.0);
        }
        if (const auto* l = std::get_if<dwg::LineGeom>(&e.geometry)) {
            ++lines;
            // A zero length in the plane would mean that start and end were read as the same
            // point.
            EXPECT_GT(std::hypot(l->end.x - l->start.x, l->end.y - l->start.y), 0.0);
        }
    }
    // Together with the total of 17 this leaves exactly one entity that is not a line.
    EXPECT_EQ(lines, 16);
}

// Every entity kind the reader decodes reads to exactly the end of its data in every real
// drawing, which checks the field lists against files made by CAD programs.
TEST(DwgFile, DecodedKindsReadExactlyToTheirHandleStream) {
    PT_NEED_REAL_DRAWINGS();
    std::map<std::string, int> decoded;
    for (const ManifestRow* row : ReadableRows()) {
        dwg::DwgFile dwg;
        ASSERT_EQ(dwg.Open(DrawingPath((*row)["file"])), dwg::Status::ok);
        for (const auto& b : dwg.Blocks())
            for (const auto& e : dwg.BlockEntities(b)) {
                // Adds 1 for valid geometry and 0 otherwise, so a kind that occurs but never
                // decodes stays at 0 and fails below.
                decoded[e.kind] += e.geometryValid;
                // Nested entities are counted under their own kind, since a loop over the block's
                // list alone would not visit them.
                for (const auto& c : e.children)
                    decoded[c.kind] += c.geometryValid;
            }
        EXPECT_TRUE(dwg.Errors().empty()) << (*row)["file"] << ": " << dwg.Errors().front();
    }
    // Indexing the map with a kind that was never met inserts 0, so a missing kind fails just like
    // an undecoded one.
    for (const char* kind : {"LINE",
                             "CIRCLE",
                             "ARC",
                             "POINT",
                             "TEXT",
                             "MTEXT",
                             "ATTDEF",
                             "ATTRIB",
                             "INSERT",
                             "POLYLINE_2D",
                             "POLYLINE_3D",
                             "POLYLINE_PFACE",
                             "POLYLINE_MESH",
                             "VERTEX_2D",
                             "VERTEX_3D",
                             "VERTEX_PFACE",
                             "VERTEX_PFACE_FACE",
                             "VERTEX_MESH",
                             "LWPOLYLINE",
                             "SOLID",
                             "TRACE",
                             "3DFACE",
                             "ELLIPSE",
                             "SPLINE",
                             "RAY",
                             "XLINE",
                             "DIMENSION_LINEAR",
                             "DIMENSION_ALIGNED",
                             "DIMENSION_ORDINATE",
                             "DIMENSION_ANG2LN",
                             "DIMENSION_ANG3PT",
                             "DIMENSION_RADIUS",
                             "DIMENSION_DIAMETER",
                             "VIEWPORT"})
        EXPECT_GT(decoded[kind], 0) << kind;
}

} // namespace

namespace {
// Damaged files can make many blocks share one long entity chain; the decoder bounds the
// total work instead of walking it again for every block.
TEST(DwgFile, RepeatedWalksOfOneChainAreBounded) {
    PT_NEED_REAL_DRAWINGS();
    dwg::DwgFile dwg;
    ASSERT_EQ(dwg.Open(DrawingPath("ldwg-r14-v.dwg")), dwg::Status::ok);
    // The reference points into dwg, which has to stay alive and loaded while the walks below use
    // it.
    const auto& ms = *dwg.FindBlock(dwg.Header().modelSpace);
    ASSERT_EQ(dwg.BlockEntities(ms).size(), 17u);
    // The first walk gives all 17 entities. Later walks of the same block draw on a limit that the
    // DwgFile keeps between calls, so at some point the same call returns none; 1000 rounds, or
    // 17,000 entities, must be enough to get there.
    size_t last = 17;
    for (int i = 0; i < 1000 && last > 0; ++i)
        last = dwg.BlockEntities(ms).size();
    EXPECT_EQ(last, 0u);
    ASSERT_FALSE(dwg.Errors().empty());
    // Running into the limit is recorded as an error, so a caller can tell a stopped walk from an
    // empty block. It has to be the first error, as the file had none of its own.
    EXPECT_NE(dwg.Errors().front().find("reading stopped"), std::string::npos);
}
} // namespace

namespace {
// The file-format code stays free of the window toolkit.
TEST(DwgSources, IncludeNoWindowToolkitHeader) {
    int files = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(PT_SOURCE_DIR) + "/platform/dwg")) {
        std::ifstream in(e.path());
        std::string line;
        // Counts directory entries, without going into subfolders, for the minimum checked at the
        // end.
        ++files;
        // The match is on the exact text with one space after "#include", anywhere in the line, so
        // a commented-out include counts as well.
        while (std::getline(in, line))
            EXPECT_EQ(line.find("#include <wx/"), std::string::npos) << e.path() << ": " << line;
    }
    EXPECT_GT(files, 5);
}
} // namespace

namespace {

// What a read of the header variables and viewports gives, as text to compare.
std::string HeaderAndViewports(const dwg::DwgFile& f) {
    std::string out = f.VersionString() + " measurement " + std::to_string(f.Header().measurement);
    char buf[64];
    auto num = [&](double v) {
        // 17 significant digits are enough to tell any two different finite doubles apart, so
        // equal text means equal values, not merely close ones.
        std::snprintf(buf, sizeof buf, " %.17g", v);
        out += buf;
    };
    // Visitor with one overload for each type a header variable can hold; a new alternative in the
    // variant needs one here or std::visit won't compile. It writes through references to out and
    // num, so it must not outlive this call.
    struct Text {
        std::string& out;
        decltype(num)& n;
        // The letter before the number keeps the type in the text: a 16-bit 5 gives " s5" and a
        // 32-bit 5 gives " l5", so a change of type shows up as a difference.
        void operator()(int16_t v) { out += " s" + std::to_string(v); }
        void operator()(int32_t v) { out += " l" + std::to_string(v); }
        void operator()(double v) { n(v); }
        void operator()(const dwg::Point2& p) { n(p.x), n(p.y); }
        void operator()(const dwg::Point3& p) { n(p.x), n(p.y), n(p.z); }
        void operator()(const std::string& s) { out += " '" + s + "'"; }
        void operator()(const dwg::HandleValue& h) { out += " h" + std::to_string(h.value); }
        void operator()(const dwg::JulianDate& d) {
            out += " d" + std::to_string(d.day) + "." + std::to_string(d.ms);
        }
    };
    for (const auto& v : f.Header().all) {
        // One line per variable, in the order they were read, so the order is part of the
        // comparison.
        out += std::string("\n") + v.name;
        std::visit(Text{out, num}, v.value);
    }
    for (const auto& v : f.Viewports()) {
        out += "\nVPORT " + v.name + " h" + std::to_string(v.handle);
        for (double d : {v.viewHeight, v.viewWidth, v.viewCenter.x, v.viewCenter.y, v.viewTarget.x,
                         v.viewTarget.y, v.viewTarget.z, v.viewDirection.x, v.viewDirection.y,
                         v.viewDirection.z, v.viewTwist, v.lowerLeft.x, v.lowerLeft.y,
                         v.upperRight.x, v.upperRight.y})
            num(d);
    }
    return out;
}

// Reads the bytes as a file with the given scope, counting the bytes asked for.
dwg::Status ReadCounting(dwg::DwgFile& f, const std::vector<uint8_t>& bytes, dwg::Scope scope,
                         uint64_t& asked) {
    asked = 0;
    dwg::ByteSource src;
    src.size = bytes.size();
    // The lambda refers to the caller's bytes and counter, so the source is usable only while both
    // exist.
    src.readAt = [&](uint64_t offset, uint8_t* out, size_t n) {
        // The offset is tested first so that the subtraction can't wrap. With 100 bytes, offset 90
        // and n = 20, only 10 are left and the read is refused.
        if (offset > bytes.size() || bytes.size() - offset < n)
            return false;
        std::memcpy(out, bytes.data() + offset, n);
        // Refused reads are not counted, and bytes read twice count twice.
        asked += n;
        return true;
    };
    return f.Read(src, scope);
}

} // namespace

// The header and viewports alone: the same statuses and values as the whole read gives, for
// every real drawing (of every release, readable or not) and for damaged copies, from much
// less of the file.
TEST(DwgFile, HeaderAndViewportsAloneAreWhatTheWholeReadGives) {
    PT_NEED_REAL_DRAWINGS();
    auto compare = [](const std::vector<uint8_t>& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        // Separate objects, so nothing the whole read has loaded can help the partial one.
        dwg::DwgFile whole, part;
        uint64_t wholeAsked = 0, partAsked = 0;
        const dwg::Status w = ReadCounting(whole, bytes, dwg::Scope::all, wholeAsked);
        const dwg::Status p = ReadCounting(part, bytes, dwg::Scope::headerAndViewports, partAsked);
        // Statuses must agree for failures too; values are compared only where both reads succeed.
        EXPECT_EQ(p, w);
        if (p == dwg::Status::ok && w == dwg::Status::ok) {
            EXPECT_EQ(HeaderAndViewports(part), HeaderAndViewports(whole));
            EXPECT_TRUE(part.Blocks().empty() && part.Layers().empty() && part.DimStyles().empty());
        }
        // The partial read may ask for more than the whole read only while it stays within 4096
        // bytes, which leaves room where the whole read gives up early.
        EXPECT_LE(partAsked, std::max<uint64_t>(wholeAsked, 4096));
        return std::make_pair(p, partAsked);
    };
    int readable = 0;
    for (const auto& e : std::filesystem::directory_iterator(ptest::RealDrawingsDir())) {
        if (e.path().extension() != ".dwg")
            continue;
        const auto bytes = ReadBytes(e.path().string());
        const auto [status, asked] = compare(bytes, e.path().filename().string());
        // Drawings that don't open have already had their statuses compared; they just don't count
        // as readable.
        if (status != dwg::Status::ok)
            continue;
        ++readable;
        // The sections and viewports of a large drawing are a small part of it.
        if (bytes.size() > 512 * 1024) {
            // For a drawing of 1 MiB, fewer than 256 KiB may be asked for.
            EXPECT_LT(asked, bytes.size() / 4) << e.path().filename().string();
        }
    }
    EXPECT_GE(readable, 10);

    std::mt19937 rng(4321);
    for (const char* file : {"ldwg-r14-v.dwg", "ldwg-example_r13.dwg", "ldwg-2000-TS1.dwg"}) {
        const auto bytes = ReadBytes(DrawingPath(file));
        ASSERT_FALSE(bytes.empty());
        for (size_t len : {size_t{0}, size_t{6}, size_t{0x20}, size_t{0x60}, size_t{0x200},
                           bytes.size() / 4, bytes.size() / 2, bytes.size() - 100,
                           bytes.size() - 1})
            compare(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(len)),
                    std::string(file) + " cut to " + std::to_string(len));
        // Damage anywhere past the version string, most of it where the sections and the
        // viewports lie, in the front part and the object map of the file.
        for (int round = 0; round < 60; ++round) {
            auto copy = bytes;
            // Starting at 6 leaves the version string intact, so the damage tests the decoding and
            // not the choice of version.
            std::uniform_int_distribution<size_t> at(6, copy.size() - 1);
            // One to eight flips: round 7 makes eight, round 8 starts again with one.
            for (int i = 0; i < 1 + round % 8; ++i)
                copy[at(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            // Odd rounds flip one more bit, at an offset from 6 to 0x805.
            if (round % 2)
                copy[6 + rng() % 0x800] ^= 0x10;
            compare(copy, std::string(file) + " damaged, round " + std::to_string(round));
        }
    }
}

// The object map's pages may come in any order (each counts its handles from 0): a map whose
// pages are swapped or reversed finds every object the map in file order finds.
TEST(DwgFile, MapPagesInAnyOrderFindTheSameObjects) {
    PT_NEED_REAL_DRAWINGS();
    int reordered = 0;
    // Maps of 7, 2 and 2 pages, of each release.
    for (const char* file :
         {"ldwg-example_r13.dwg", "ldwg-example_r14.dwg", "ldwg-example_2000.dwg"}) {
        SCOPED_TRACE(file);
        const auto bytes = ReadBytes(DrawingPath(file));
        ASSERT_GT(bytes.size(), 0x19u);
        // The map's locator (record 2), then its pages: a big-endian size counting itself,
        // the entries, a checksum; the last one empty.
        const uint32_t count = bytes[0x15] | bytes[0x16] << 8;
        size_t mapAt = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // A record is 9 bytes: its number, a little-endian 4-byte address, and 4 more bytes
            // not needed here. The top address byte is widened before the shift, as shifting it as
            // an int could overflow.
            const uint8_t* p = &bytes[0x19 + 9 * i];
            if (p[0] == 2)
                mapAt = p[1] | p[2] << 8 | p[3] << 16 | size_t{p[4]} << 24;
        }
        ASSERT_NE(mapAt, 0u);
        std::vector<std::vector<uint8_t>> pages;
        for (size_t pos = mapAt;;) {
            // The size covers itself and the entries but not the 2-byte checksum, so s = 100 puts
            // the next page 102 bytes on. An empty page has s = 2 and ends the loop.
            const size_t s = size_t{bytes[pos]} << 8 | bytes[pos + 1];
            if (s <= 2)
                break;
            // The copy takes the size and the checksum along, so a moved page still verifies.
            pages.emplace_back(bytes.begin() + long(pos), bytes.begin() + long(pos + s + 2));
            pos += s + 2;
        }
        ASSERT_GE(pages.size(), 2u);
        dwg::DwgFile original;
        ASSERT_EQ(original.Load(bytes), dwg::Status::ok);
        // Any order of the same pages fills the same number of bytes, so the closing empty page
        // and everything after the map keep their offsets and no address needs changing.
        auto withPages = [&](const std::vector<std::vector<uint8_t>>& order) {
            auto copy = bytes;
            size_t at = mapAt;
            for (const auto& page : order) {
                std::copy(page.begin(), page.end(), copy.begin() + long(at));
                at += page.size();
            }
            return copy;
        };
        // With two pages, swapping and reversing give the same bytes; only the longer map makes
        // them two different cases.
        auto swapped = pages;
        std::swap(swapped[0], swapped[1]);
        auto reversed = pages;
        std::reverse(reversed.begin(), reversed.end());
        for (const auto& copy : {withPages(swapped), withPages(reversed)}) {
            dwg::DwgFile whole, part;
            uint64_t asked = 0;
            ASSERT_EQ(whole.Load(copy), dwg::Status::ok);
            // The partial read has its own way of asking for bytes, so it is run on the reordered
            // map as well.
            ASSERT_EQ(ReadCounting(part, copy, dwg::Scope::headerAndViewports, asked),
                      dwg::Status::ok);
            EXPECT_EQ(whole.ObjectCount(), original.ObjectCount());
            EXPECT_EQ(Names(whole.Layers()), Names(original.Layers()));
            EXPECT_EQ(Names(whole.Blocks()), Names(original.Blocks()));
            EXPECT_EQ(whole.CountEntitiesByKind(), original.CountEntitiesByKind());
            EXPECT_EQ(HeaderAndViewports(whole), HeaderAndViewports(original));
            EXPECT_EQ(HeaderAndViewports(part), HeaderAndViewports(original));
            // Equal error lists show that the new order causes no complaint of its own.
            EXPECT_EQ(whole.Errors(), original.Errors());
            ++reordered;
        }
    }
    // Three files with two orders each.
    EXPECT_EQ(reordered, 6);
}

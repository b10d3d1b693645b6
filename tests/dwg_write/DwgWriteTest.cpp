// Drawings written as .dwg read back unchanged through our own reader; DXF is accepted by an
// independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwg/DwgFile.h"
#include "platform/dwg/BitWriter.h"
#include "platform/dwg/DwgInfo.h"
#include "platform/dwgdb/DwgOriginal.h"
#include "platform/dwgdb/DwgReader.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "platform/dwgdb/DxfWriter.h"
#include "platform/dwgdb/Release14Form.h"
#include "tests/support/Drawings.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The drawing's contents as DXF without handles (new BLOCK and SEQEND marks get handles of
// their own when written), with reals to 10 digits: what a round trip must keep. The objects
// section is left out: a new drawing gets the dictionaries every file has when it is first
// written (objects of files are compared by handle and bytes instead).
std::string Contents(AcDbDatabase& db) {
    dwg::DxfWriteOptions o;
    o.precision = 10;
    std::istringstream in(dwg::WriteDxfText(db, o));
    std::string code, value, out;
    bool skipNext = false;
    while (std::getline(in, code) && std::getline(in, value)) {
        const int c = std::stoi(code);
        if (c == 9 && value == "$HANDSEED") {
            skipNext = true;
            continue;
        }
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (c == 5 || c == 105 || c == 330 || c == 340 || c == 350 || c == 360)
            continue;
        if (c == 2 && value == "OBJECTS")
            break;
        // -0 and 0 are the same number.
        if (value == "-0")
            value = "0";
        out += std::to_string(c) + " " + value + "\n";
    }
    return out;
}

// Two long texts equal, else the first line where they differ (a whole-text diff of drawings
// this size would take more memory than the machine has).
void ExpectSameText(const std::string& got, const std::string& want) {
    if (got == want)
        return;
    std::istringstream a(got), b(want);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha || !hb || la != lb) {
            ADD_FAILURE() << "line " << line << ": \"" << (ha ? la : "<end>") << "\" instead of \""
                          << (hb ? lb : "<end>") << "\"";
            return;
        }
    }
}

std::unique_ptr<AcDbDatabase> ReadBack(const std::vector<uint8_t>& bytes) {
    auto db = std::make_unique<AcDbDatabase>(false);
    EXPECT_EQ(dwg::ReadDwgData(bytes, "written.dwg", *db), Acad::eOk);
    db->loadAllEntities();
    EXPECT_TRUE(db->readErrors().empty()) << db->readErrors().front();
    return db;
}

// Header variables of the original that the file format keeps come back equal.
void ExpectSameHeader(AcDbDatabase& a, AcDbDatabase& b) {
    for (const std::string& name : a.headerVarNames()) {
        if (name == "HANDSEED" || name == "ACADVER" || name.rfind("DICTIONARY", 0) == 0)
            continue;
        const AcDbHeaderValue* va = a.headerVar(name);
        const AcDbHeaderValue* vb = b.headerVar(name);
        ASSERT_NE(vb, nullptr) << name;
        EXPECT_TRUE(*va == *vb) << name;
    }
}

std::map<std::string, int> KindCounts(AcDbDatabase& db) {
    std::map<std::string, int> counts;
    for (size_t i = 0; i < db.objectCount(); ++i) {
        auto* e = dynamic_cast<AcDbEntity*>(db.objectAt(i));
        // Block marks are added by the writer where a new drawing has none.
        if (e && !e->isErased() && !dynamic_cast<AcDbProxyEntity*>(e) &&
            !dynamic_cast<AcDbBlockBegin*>(e) && !dynamic_cast<AcDbBlockEnd*>(e))
            ++counts[e->dxfName()];
    }
    return counts;
}

// One of every kind the writer knows, with layers, linetypes, a block with an attribute
// definition and a dimension.
std::unique_ptr<AcDbDatabase> EveryKind() {
    dwg::DrawingBuilder b;
    b.Linetype("DASHED", "__ __ __", {0.5, -0.25});
    b.Layer("WALLS", 1, "DASHED");
    b.Layer("HIDDEN", 5, "", true);
    b.Layer("FROZEN", 3, "", false, true, true);
    b.Block("BOLT", AcGePoint3d(1, 1, 0));
    b.Target(b.Block("BOLT"));
    b.Circle(1, 1, 0.5);
    b.AttributeDefinition(0, 0, 0.2, "SIZE", "Size?", "M8");
    b.Target({});
    b.SetLayer("WALLS");
    b.Line(0, 0, 10, 5);
    b.SetColor(3);
    b.Circle(5, 5, 2);
    b.Arc(5, 5, 3, 10, 200);
    b.Ellipse(1, 2, 3, 1, 0.5, 0.1, 4);
    b.SetColor(256);
    b.SetLinetype("CONTINUOUS");
    b.Polyline({{0, 0}, {4, 0}, {4, 3}}, true, {0, 0.5, 0}, 0.1);
    b.Polyline2d({{0, 0, 0}, {2, 1, 0}, {3, 3, 0}}, false, {0.3});
    b.SetLinetype("");
    b.Solid({0, 0}, {1, 0}, {0, 1}, {1, 1});
    b.Point(7, 7);
    b.Text(1, 1, 0.25, "DOOR 900", 30);
    b.Text(2, 2, 0.25, "centred", 0, 1);
    b.MText(3, 3, 0.2, 5, "two\\Plines");
    b.Insert("BOLT", 8, 8, 2, 45);
    b.LinearDimension(0, 0, 10, 0, 1.5, 0.25);
    return b.Release();
}

TEST(DwgWrite, EveryKindOfEntityComesBackUnchanged) {
    auto db = EveryKind();
    const std::vector<uint8_t> bytes = dwg::WriteDwgData(*db);
    auto back = ReadBack(bytes);
    EXPECT_EQ(back->originalFileVersion(), "AC1014");
    ExpectSameHeader(*db, *back);
    ExpectSameText(Contents(*back), Contents(*db));
    EXPECT_EQ(KindCounts(*back), KindCounts(*db));
    // Writing what was read gives the same file contents again.
    auto again = ReadBack(dwg::WriteDwgData(*back));
    EXPECT_EQ(Contents(*again), Contents(*db));
}

// The preview section: the 80-byte entry with the description, then an 8-bit picture.
TEST(DwgWrite, PreviewSectionHoldsDescriptionAndEightBitBitmap) {
    auto db = EveryKind();
    dwg::DwgWriteOptions opts;
    opts.description = std::string(75, 'x'); // more than a reader keeps
    const std::vector<uint8_t> f = dwg::WriteDwgData(*db, opts);
    auto le32 = [&](size_t at) {
        return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
               uint32_t(f[at + 3]) << 24;
    };
    const size_t image = le32(0x0D);
    ASSERT_LT(image + 21, f.size());
    ASSERT_EQ(f[image + 20], 2);
    ASSERT_EQ(f[image + 21], 1);
    const size_t descAt = le32(image + 22), descSize = le32(image + 26);
    ASSERT_EQ(descSize, 80u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[descAt])), std::string(70, 'x'));
    ASSERT_EQ(f[image + 30], 2);
    const size_t dibAt = le32(image + 31), dibSize = le32(image + 35);
    ASSERT_LE(dibAt + dibSize, f.size());
    EXPECT_EQ(le32(dibAt), 40u);
    EXPECT_EQ(le32(dibAt + 4), 180u);
    // The new drawing's view is 12 x 9: the picture has its proportions.
    EXPECT_EQ(le32(dibAt + 8), 135u);
    EXPECT_EQ(f[dibAt + 14], 8);
    EXPECT_EQ(dibSize, 40u + 1024u + 180u * 135u);
    // The drawing shows: many pixels are not background, and some are green (colour 3).
    const uint8_t* px = &f[dibAt + 40 + 1024];
    int drawn = 0, green = 0;
    for (size_t i = 0; i < 180u * 135u; ++i) {
        drawn += px[i] != 0;
        green += px[i] == 3;
    }
    EXPECT_GT(drawn, 300);
    EXPECT_GT(green, 20);
}

// Real drawings made by CAD programs, read and saved again, keep their tables and entities.
TEST(DwgWrite, RealDrawingsReadAndSavedAgainKeepTablesAndEntities) {
    PT_NEED_REAL_DRAWINGS();
    int tried = 0;
    for (const char* name :
         {"ldwg-r14-v.dwg", "ngis-arc_R14.dwg", "ngis-circle_R14.dwg", "ngis-polyline_R14.dwg",
          "ldwg-example_r14.dwg", "ldwg-example_r13.dwg", "ldwg-example_2000.dwg"}) {
        SCOPED_TRACE(name);
        const fs::path path = ptest::RealDrawingsDir() / name;
        ASSERT_TRUE(fs::exists(path));
        AcDbDatabase src(false);
        ASSERT_EQ(dwg::ReadDwgFile(path.string(), src), Acad::eOk);
        src.loadAllEntities();
        auto back = ReadBack(dwg::WriteDwgData(src));
        for (int k = 0; k < static_cast<int>(AcDbTableKind::kCount); ++k) {
            auto names = [&](AcDbDatabase& db) {
                std::vector<std::string> out;
                auto* t = dynamic_cast<AcDbSymbolTable*>(db.objectOf(db.tableId(AcDbTableKind(k))));
                if (t)
                    for (AcDbObjectId id : t->recordIds())
                        if (auto* r = dynamic_cast<AcDbSymbolTableRecord*>(db.objectOf(id)))
                            out.push_back(r->name());
                return out;
            };
            EXPECT_EQ(names(*back), names(src)) << "table " << k;
        }
        EXPECT_EQ(KindCounts(*back), KindCounts(src));
        ExpectSameText(Contents(*back), Contents(src));
        ++tried;
    }
    EXPECT_EQ(tried, 7);
}

// Random drawings: whatever the writer writes, the reader takes without complaint and gives
// back as it was.
TEST(DwgWrite, RandomDrawingsComeBackUnchanged) {
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> coord(-1e4, 1e4), small(0.01, 100), angle(0, 6.28);
    std::uniform_int_distribution<int> kind(0, 9), color(0, 256), count(0, 40);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        dwg::DrawingBuilder b;
        const int layers = count(rng) % 5;
        for (int i = 0; i < layers; ++i)
            b.Layer("L" + std::to_string(i), 1 + color(rng) % 255, "", i % 2, i % 3 == 0);
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            b.SetColor(color(rng));
            b.SetLayer(layers ? "L" + std::to_string(i % layers) : "0");
            switch (kind(rng)) {
            case 0:
                b.Line(coord(rng), coord(rng), coord(rng), coord(rng));
                break;
            case 1:
                b.Circle(coord(rng), coord(rng), small(rng));
                break;
            case 2:
                b.Arc(coord(rng), coord(rng), small(rng), angle(rng) * 57, angle(rng) * 57);
                break;
            case 3: {
                std::vector<AcGePoint2d> pts(1 + count(rng) % 7);
                std::vector<double> bulges;
                for (auto& p : pts) {
                    p = {coord(rng), coord(rng)};
                    bulges.push_back(rng() % 2 ? 0.0 : angle(rng) - 3);
                }
                b.Polyline(pts, rng() % 2, bulges, rng() % 2 ? 0.0 : small(rng));
                break;
            }
            case 4:
                b.Text(coord(rng), coord(rng), small(rng),
                       std::string(rng() % 20, 'A' + rng() % 26), angle(rng) * 57);
                break;
            case 5:
                b.Point(coord(rng), coord(rng));
                break;
            case 6:
                b.Ellipse(coord(rng), coord(rng), small(rng), small(rng), 0.1 + (rng() % 9) / 10.0,
                          angle(rng), angle(rng));
                break;
            case 7:
                b.Solid({coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                        {coord(rng), coord(rng)}, {coord(rng), coord(rng)});
                break;
            case 8: {
                std::vector<AcGePoint3d> pts(1 + count(rng) % 5);
                for (auto& p : pts)
                    p = {coord(rng), coord(rng), 0};
                b.Polyline2d(pts, rng() % 2, {angle(rng) - 3});
                break;
            }
            default:
                b.MText(coord(rng), coord(rng), small(rng), small(rng), "a\\Pb");
                break;
            }
        }
        auto db = b.Release();
        auto back = ReadBack(dwg::WriteDwgData(*db));
        ExpectSameHeader(*db, *back);
        ExpectSameText(Contents(*back), Contents(*db));
    }
}

// Every drawing of the sample library reads back, is written again and reads back the same.
TEST(SampleLibrary, EveryDrawingRoundTripsAndTheLibraryHasWhatItPromises) {
    const fs::path dir = fs::path(PT_BINARY_DIR) / "samples";
    ASSERT_TRUE(fs::is_directory(dir));
    int drawings = 0, described = 0, dimensions = 0, texts = 0;
    std::set<std::string> layers, linetypes;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".dwg")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(bytes.size(), 6u);
        if (std::string(bytes.begin(), bytes.begin() + 6) == "AC1009") {
            // The older release: its picture is the bitmap beside it.
            EXPECT_TRUE(fs::exists(fs::path(entry.path()).replace_extension(".bmp")));
            continue;
        }
        auto first = ReadBack(bytes);
        auto second = ReadBack(dwg::WriteDwgData(*first));
        ExpectSameHeader(*first, *second);
        EXPECT_EQ(Contents(*second), Contents(*first));
        ++drawings;
        for (const auto& [kind, n] : KindCounts(*first)) {
            dimensions += kind == "DIMENSION" ? n : 0;
            texts += kind == "TEXT" || kind == "MTEXT" ? n : 0;
        }
        auto names = [](AcDbDatabase& db, AcDbObjectId table, std::set<std::string>& out) {
            if (auto* t = dynamic_cast<AcDbSymbolTable*>(db.objectOf(table)))
                for (AcDbObjectId id : t->recordIds())
                    if (auto* r = dynamic_cast<AcDbSymbolTableRecord*>(db.objectOf(id)))
                        out.insert(r->name());
        };
        names(*first, first->layerTableId(), layers);
        names(*first, first->linetypeTableId(), linetypes);
        const size_t image = bytes[0x0D] | bytes[0x0E] << 8 | bytes[0x0F] << 16 | bytes[0x10] << 24;
        ASSERT_LT(image + 30, bytes.size());
        const size_t desc = bytes[image + 22] | bytes[image + 23] << 8 | bytes[image + 24] << 16;
        described += bytes[desc] != 0;
    }
    EXPECT_GE(drawings, 30);
    EXPECT_GE(described, 25);
    EXPECT_GE(dimensions, 1);
    EXPECT_GE(texts, 20);
    EXPECT_GE(layers.size(), 6u);
    EXPECT_GE(linetypes.size(), 5u);
    bool locked = false;
    for (const auto& entry : fs::directory_iterator(dir))
        locked |= entry.path().extension() == ".dwk";
    EXPECT_TRUE(locked);
    EXPECT_TRUE(fs::exists(dir / "ZELLIB" / "window-1500.lsa"));
}

TEST(DwgWrite, SaveReplacesAFileWholeAndFailsCleanlyWhereItCannot) {
    const ptest::TempDir temp("dwgwrite");
    const fs::path& dir = temp.path();
    auto db = EveryKind();
    const fs::path out = dir / "door.dwg";
    std::ofstream(out) << "old contents";
    std::string error;
    ASSERT_TRUE(dwg::WriteDwgFile(*db, out.string(), {}, &error)) << error;
    AcDbDatabase back(false);
    EXPECT_EQ(dwg::ReadDwgFile(out.string(), back), Acad::eOk);
    // Into a folder that does not exist: refused, nothing left behind.
    EXPECT_FALSE(dwg::WriteDwgFile(*db, (dir / "missing" / "x.dwg").string(), {}, &error));
    EXPECT_FALSE(error.empty());
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}

// A reference's attributes follow it in DXF as ATTRIB entities with their own tag and flags,
// then a SEQEND.
TEST(DxfWrite, AReferencesAttributesFollowItWithTheirTags) {
    dwg::DrawingBuilder b;
    b.Target(b.Block("TAG", AcGePoint3d(0, 0, 0)));
    b.Target({});
    AcDbBlockReference* ref = nullptr;
    ASSERT_EQ(acdbOpenObject(ref, b.Insert("TAG", 0, 0), AcDb::kForWrite), Acad::eOk);
    for (const char* tag : {"SIZE", "MAKER"}) {
        auto* att = new AcDbAttribute;
        att->setTag(tag);
        att->setTextString("x");
        att->setAttFlags(tag[0] == 'M' ? 1 : 0);
        AcDbObjectId id;
        ASSERT_EQ(ref->appendAttribute(id, att), Acad::eOk);
    }
    ref->close();
    std::istringstream in(dwg::WriteDxfText(b.Database()));
    std::string code, value, kind, seen;
    while (std::getline(in, code) && std::getline(in, value)) {
        const int c = std::stoi(code);
        if (c == 0)
            kind = value;
        if (c == 0 && (value == "INSERT" || value == "ATTRIB" || value == "SEQEND"))
            seen += value + " ";
        if (kind == "ATTRIB" && (c == 2 || c == 70))
            seen += std::to_string(c) + "=" + value + " ";
    }
    EXPECT_EQ(seen, "INSERT ATTRIB 2=SIZE 70=0 ATTRIB 2=MAKER 70=1 SEQEND ");
}

// DXF of every kind is read by ezdxf, which finds no errors in it.
TEST(DxfWrite, IndependentReaderAcceptsIt) {
    PT_NEED_REAL_DRAWINGS();
    const ptest::TempDir temp("dxfwrite");
    const fs::path& dir = temp.path();
    auto db = EveryKind();
    const fs::path out = dir / "every.dxf";
    ASSERT_TRUE(dwg::WriteDxfFile(*db, out.string()));
    const fs::path real = dir / "real.dxf";
    AcDbDatabase src(false);
    ASSERT_EQ(dwg::ReadDwgFile((ptest::RealDrawingsDir() / "ldwg-example_r14.dwg").string(), src),
              Acad::eOk);
    ASSERT_TRUE(dwg::WriteDxfFile(src, real.string()));
    const std::string script = "import sys, ezdxf\n"
                               "for p in sys.argv[1:]:\n"
                               "    doc = ezdxf.readfile(p)\n"
                               "    a = doc.audit()\n"
                               "    n = len(doc.modelspace())\n"
                               "    print(p, 'entities', n, 'errors', len(a.errors))\n"
                               "    for e in a.errors: print(e)\n"
                               "    if a.has_errors or n == 0: sys.exit(1)\n";
    std::ofstream(dir / "check.py") << script;
    // Debian's interpreter, which has the python3-ezdxf package.
    const std::string cmd = "/usr/bin/python3 " + (dir / "check.py").string() + " " + out.string() +
                            " " + real.string();
    const ptest::ProcessResult check = ptest::RunShell(cmd);
    EXPECT_EQ(check.status, 0) << check.output;
}

} // namespace

namespace {

// Every object of a file by handle: its type, and for objects the reader does not decode the
// bytes it holds.
struct ObjectList {
    std::map<uint64_t, std::string> kinds;
    std::map<uint64_t, std::vector<uint8_t>> undecoded;
    std::vector<std::string> errors;
};

ObjectList ObjectsOf(dwg::DwgFile& f) {
    ObjectList out;
    for (const uint64_t h : f.ObjectHandles()) {
        dwg::RawObject raw;
        if (f.ReadRaw(h, raw)) {
            out.kinds[h] = raw.kind;
            // Tables and the records the host keeps whole are written from the database; the
            // rest (views, UCSs, applications, dimension styles too) as the file held them.
            using T = dwg::ObjectType;
            const auto n = dwg::TypeNumber(raw.type);
            const bool fromDatabase =
                (n >= dwg::TypeNumber(T::BlockControl) && n <= dwg::TypeNumber(T::Dimstyle) &&
                 raw.type != T::View && raw.type != T::Ucs && raw.type != T::Appid &&
                 raw.type != T::Dimstyle);
            if (!raw.entity && !fromDatabase)
                out.undecoded[h] = raw.bytes;
        }
    }
    for (const auto& b : f.Blocks())
        for (const auto& e : f.BlockEntities(b))
            out.kinds[e.handle] = e.kind;
    out.errors = f.Errors();
    return out;
}

// Every handle of the header names an object of the file.
void ExpectHeaderHandlesInFile(const dwg::DwgFile& f, const ObjectList& objects) {
    for (const auto& v : f.Header().all) {
        const auto* hv = std::get_if<dwg::HandleValue>(&v.value);
        if (hv && hv->value && std::string(v.name) != "HANDSEED") {
            EXPECT_TRUE(objects.kinds.count(hv->value)) << v.name << " " << std::hex << hv->value;
        }
    }
}

} // namespace

// SAVEAS of a release 13 or 14 drawing keeps every object of the file: the same handles with
// the same types, the entities' fields, the objects the reader does not decode byte for byte,
// and nothing the reader of the saved file calls an error.
TEST(DwgWrite, EveryRealRelease14DrawingKeepsEveryObject) {
    PT_NEED_REAL_DRAWINGS();
    int tried = 0;
    for (const auto& entry : fs::directory_iterator(ptest::RealDrawingsDir())) {
        if (entry.path().extension() != ".dwg")
            continue;
        dwg::DwgFile original;
        if (original.Open(entry.path().string()) != dwg::Status::ok ||
            original.GetVersion() == dwg::Version::R2000)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const ObjectList before = ObjectsOf(original);
        AcDbDatabase db(false);
        ASSERT_EQ(dwg::ReadDwgFile(entry.path().string(), db), Acad::eOk);
        const std::vector<uint8_t> bytes = dwg::WriteDwgData(db);
        // The entities' fields (as DXF shows them) and the tables come back as they were.
        ExpectSameText(Contents(*ReadBack(bytes)), Contents(db));
        dwg::DwgFile saved;
        ASSERT_EQ(saved.Load(bytes), dwg::Status::ok);
        const ObjectList after = ObjectsOf(saved);
        for (const auto& [h, kind] : before.kinds) {
            const auto it = after.kinds.find(h);
            if (it == after.kinds.end())
                ADD_FAILURE() << "object " << std::hex << h << " (" << kind << ") lost";
            else
                EXPECT_EQ(it->second, kind) << std::hex << h;
        }
        for (const auto& [h, bytes] : before.undecoded) {
            const auto it = after.undecoded.find(h);
            EXPECT_TRUE(it != after.undecoded.end() && it->second == bytes)
                << "object " << std::hex << h << " (" << before.kinds.at(h) << ") changed";
        }
        EXPECT_EQ(after.errors, before.errors);
        ExpectHeaderHandlesInFile(saved, after);
        ++tried;
    }
    EXPECT_GT(tried, 10);
}

// The tables section of contents as Contents() gives them.
std::string TablesOf(const std::string& contents) {
    const size_t from = contents.find("2 TABLES\n");
    const size_t to = contents.find("0 ENDSEC\n", from);
    return from == std::string::npos ? std::string() : contents.substr(from, to - from);
}

// Every real release 2000 drawing saved as release 14: its tables come back with the same
// records and contents (viewports, views, UCSs, dimension styles with their own variables),
// the decoded release 2000 records end where their sizes say, and the command line's list
// is exact: the objects the saved file lacks, by kind, and the record fields release 14 has
// no place for. DXF (release 14 text) lists the same.
TEST(DwgWrite, Release2000DrawingsSavedAsRelease14KeepTheirTablesAndListWhatWasLeftOut) {
    PT_NEED_REAL_DRAWINGS();
    int tried = 0, carriedOverAll = 0;
    std::map<std::string, int> fieldsOverAll;
    for (const auto& entry : fs::directory_iterator(ptest::RealDrawingsDir())) {
        dwg::DwgFile original;
        if (entry.path().extension() != ".dwg" ||
            original.Open(entry.path().string()) != dwg::Status::ok ||
            original.GetVersion() != dwg::Version::R2000)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_TRUE(original.Errors().empty()) << original.Errors().front();
        const ObjectList before = ObjectsOf(original);
        AcDbDatabase db(false);
        ASSERT_EQ(dwg::ReadDwgFile(entry.path().string(), db), Acad::eOk);
        std::map<std::string, int> leftOut;
        dwg::DwgWriteOptions options;
        options.leftOut = &leftOut;
        const std::vector<uint8_t> bytes = dwg::WriteDwgData(db, options);
        ExpectSameText(TablesOf(Contents(*ReadBack(bytes))), TablesOf(Contents(db)));
        dwg::DwgFile saved;
        ASSERT_EQ(saved.Load(bytes), dwg::Status::ok);
        EXPECT_TRUE(saved.Errors().empty()) << saved.Errors().front();
        const ObjectList after = ObjectsOf(saved);
        ExpectHeaderHandlesInFile(saved, after);

        // What the list must hold: every object lost, by kind...
        std::map<std::string, int> lost;
        for (const auto& [h, kind] : before.kinds)
            if (!after.kinds.count(h))
                ++lost[kind];
        // ... and every release 2000 field with a value other than an older drawing's.
        for (const auto& v : original.Views()) {
            if (v.hasUcs)
                ++lost["VIEW UCS"];
            if (v.renderMode)
                ++lost["VIEW render mode"];
        }
        for (const auto& u : original.Ucss()) {
            if (u.elevation != 0)
                ++lost["UCS elevation"];
            if (u.orthoViewType || u.orthoType || u.baseUcs)
                ++lost["UCS orthographic"];
        }
        for (const auto& v : original.Viewports()) {
            if (v.renderMode)
                ++lost["VPORT render mode"];
            const bool world = v.ucsOrigin.x == 0 && v.ucsOrigin.y == 0 && v.ucsOrigin.z == 0 &&
                               v.ucsXAxis.x == 1 && v.ucsYAxis.y == 1 && v.ucsElevation == 0 &&
                               !v.ucsOrthoType && !v.namedUcs && !v.baseUcs;
            if (!world)
                ++lost["VPORT UCS"];
        }
        const std::map<std::string, double> older = {{"DIMAZIN", 0},  {"DIMADEC", 0},
                                                     {"DIMDSEP", '.'}, {"DIMLWD", -2},
                                                     {"DIMLWE", -2},  {"DIMALTRND", 0}};
        for (const auto& ds : original.DimStyles()) {
            if (ds.leaderArrow)
                ++lost["DIMSTYLE DIMLDRBLK"];
            for (const auto& v : ds.vars) {
                const auto it = older.find(v.name);
                if (it == older.end())
                    continue;
                const double value = std::holds_alternative<double>(v.value)
                                         ? std::get<double>(v.value)
                                         : std::get<int16_t>(v.value);
                if (value != it->second)
                    ++lost[std::string("DIMSTYLE ") + v.name];
            }
        }
        EXPECT_EQ(leftOut, lost);
        for (const auto& [kind, n] : lost)
            if (kind.find(' ') != std::string::npos)
                fieldsOverAll[kind] += n;

        // DXF carries the dictionaries, xrecords, groups, variables and placeholders under
        // the named-object dictionary.
        std::map<std::string, int> dxfLeftOut;
        const std::string dxf = dwg::WriteDxfText(db, {}, &dxfLeftOut);
        const std::string objects = dxf.substr(dxf.find("\nOBJECTS\n"));
        std::map<std::string, int> carried;
        for (const char* kind : {"DICTIONARY", "ACDBDICTIONARYWDFLT", "XRECORD", "GROUP",
                                 "DICTIONARYVAR", "ACDBPLACEHOLDER"}) {
            carried[kind] = static_cast<int>(ptest::CountOf(objects, std::string("  0\n") + kind + "\n"));
            carriedOverAll += carried[kind];
        }
        for (const auto& [kind, n] : lost)
            EXPECT_EQ(dxfLeftOut[kind] + carried[kind], n) << kind;
        ++tried;
    }
    EXPECT_EQ(tried, 4);
    EXPECT_GT(carriedOverAll, 50);
    // One real drawing has a dimension style with a comma as decimal separator.
    EXPECT_EQ(fieldsOverAll["DIMSTYLE DIMDSEP"], 1);
}

// Release 2000 dimension variables that release 14 names otherwise: the unit with its
// fraction stacking, the fit of text and arrows with the text's movement, the arrow blocks.
TEST(DwgWrite, Release2000DimensionVariablesTakeTheirRelease14Form) {
    struct Case {
        int lunit, frac, atfit, tmove;
        int unit, fit;
        std::vector<std::string> lacks;
    };
    const Case cases[] = {
        {2, 0, 3, 0, 2, 3, {}},            // decimal, best fit
        {1, 0, 0, 0, 1, 0, {}},            // scientific, text and arrows inside
        {4, 0, 3, 0, 4, 3, {}},            // architectural, stacked
        {4, 2, 3, 0, 6, 3, {}},            // architectural, not stacked
        {5, 2, 2, 0, 7, 2, {}},            // fractional, not stacked
        {5, 1, 3, 0, 5, 3, {"DIMFRAC"}},   // diagonal stacking: no release 14 form
        {6, 0, 3, 0, 8, 3, {}},            // the system's units
        {2, 1, 3, 1, 2, 4, {}},            // text moved with a leader
        {2, 0, 3, 2, 2, 5, {}},            // text moved freely
        {2, 0, 1, 2, 2, 5, {"DIMATFIT"}},  // ... with a fit release 14 cannot say with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DIMLUNIT " << c.lunit << " DIMFRAC " << c.frac
                                        << " DIMATFIT " << c.atfit << " DIMTMOVE " << c.tmove);
        std::vector<dwg::HeaderVariable> vars = {
            {"DIMLUNIT", int16_t(c.lunit)}, {"DIMFRAC", int16_t(c.frac)},
            {"DIMATFIT", int16_t(c.atfit)}, {"DIMTMOVE", int16_t(c.tmove)},
            {"DIMBLK", dwg::HandleValue{5, 0x2A}}, {"DIMBLK1", dwg::HandleValue{5, 0}},
            {"DIMDSEP", int16_t('.')}};
        const auto lacks =
            dwg::DimVarsForRelease14(vars, [](dwg::Handle h) { return "_ARROW" + std::to_string(h); });
        EXPECT_EQ(lacks, c.lacks);
        std::map<std::string, dwg::HeaderValue> got;
        for (const auto& v : vars)
            got[v.name] = v.value;
        EXPECT_EQ(std::get<int16_t>(got["DIMUNIT"]), c.unit);
        EXPECT_EQ(std::get<int16_t>(got["DIMFIT"]), c.fit);
        EXPECT_EQ(std::get<std::string>(got["DIMBLK"]), "_ARROW42");
        EXPECT_EQ(std::get<std::string>(got["DIMBLK1"]), "");
    }
}

// Views and UCSs written from the database (as those of a release 2000 drawing are) keep
// their contents.
TEST(DwgWrite, ViewsAndUcssComeBackWithTheirContents) {
    auto db = EveryKind();
    AcDbViewTable* views = nullptr;
    ASSERT_EQ(db->getViewTable(views, AcDb::kForWrite), Acad::eOk);
    auto* view = new AcDbViewTableRecord;
    view->setName("DETAIL");
    view->setCenterPoint(AcGePoint2d(12.5, -3));
    view->setHeight(40);
    view->setWidth(65);
    view->setTarget(AcGePoint3d(1, 2, 3));
    view->setViewDirection(AcGeVector3d(0.5, -0.5, 0.7));
    view->setViewTwist(0.3);
    view->setLensLength(35);
    view->setFrontClipDistance(2);
    view->setBackClipDistance(-4);
    view->setViewMode(6);
    view->setFlags(1); // of paper space
    AcDbObjectId id;
    ASSERT_EQ(views->add(id, view), Acad::eOk);
    view->close();
    views->close();
    AcDbUCSTable* ucss = nullptr;
    ASSERT_EQ(db->getUCSTable(ucss, AcDb::kForWrite), Acad::eOk);
    auto* ucs = new AcDbUCSTableRecord;
    ucs->setName("TILTED");
    ucs->origin = AcGePoint3d(10, 20, 5);
    ucs->xAxis = AcGeVector3d(0, 1, 0);
    ucs->yAxis = AcGeVector3d(-1, 0, 0);
    ASSERT_EQ(ucss->add(id, ucs), Acad::eOk);
    ucs->close();
    ucss->close();
    const std::string want = TablesOf(Contents(*db));
    ASSERT_NE(want.find("2 DETAIL\n70 1\n40 40\n"), std::string::npos) << want;
    ASSERT_NE(want.find("2 TILTED\n70 0\n10 10\n20 20\n30 5\n"), std::string::npos) << want;
    auto back = ReadBack(dwg::WriteDwgData(*db));
    ExpectSameText(TablesOf(Contents(*back)), want);
}

// The reader is as strict as independent ones: a record whose data ends before its stated
// size (a view saved with no contents, as earlier writers did) is an error of the read and of
// DWGINFO, not a silent success; whole records are not.
TEST(DwgRead, ARecordShorterThanItsSizeIsReported) {
    auto db = EveryKind();
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole view" : "view without contents");
        auto copy = ReadBack(dwg::WriteDwgData(*db)); // a database read from a file
        AcDbViewTable* views = nullptr;
        ASSERT_EQ(copy->getViewTable(views, AcDb::kForWrite), Acad::eOk);
        auto* view = new AcDbViewTableRecord;
        view->setName("PLAN");
        AcDbObjectId id;
        ASSERT_EQ(views->add(id, view), Acad::eOk);
        if (!whole) {
            // What the file "held": the record's common part and nothing of a view.
            dwg::BitWriter d, h;
            d.BS(static_cast<int16_t>(dwg::TypeNumber(dwg::ObjectType::View)));
            d.H(0, id.handle().value());
            d.BS(0);
            const size_t bitsizeAt = d.Position();
            d.RL(0);
            d.BL(0);
            d.T("PLAN");
            d.B(false);
            d.BS(0);
            d.B(false);
            d.PatchRL(bitsizeAt, static_cast<uint32_t>(d.Position()));
            h.H(dwg::kSoftPointer, views->objectId().handle().value());
            h.H(dwg::kHardOwner, 0);
            h.H(dwg::kHardPointer, 0);
            d.Append(h);
            auto original = std::make_shared<dwg::DwgOriginal>();
            original->raw.handle = id.handle().value();
            original->raw.type = dwg::ObjectType::View;
            original->raw.bytes = d.Bytes();
            original->name = "PLAN";
            view->setOriginalData(original);
        }
        view->close();
        views->close();
        const fs::path path = fs::temp_directory_path() / ("short-view" + std::to_string(getpid()) + ".dwg");
        ASSERT_TRUE(dwg::WriteDwgFile(*copy, path.string(), {}));
        AcDbDatabase back(false);
        ASSERT_EQ(dwg::ReadDwgFile(path.string(), back), Acad::eOk);
        const std::string info = dwg::DwgInfoText(path.string());
        fs::remove(path);
        if (whole) {
            EXPECT_TRUE(back.readErrors().empty()) << back.readErrors().front();
            EXPECT_NE(info.find("Errors (0)"), std::string::npos) << info;
            continue;
        }
        ASSERT_EQ(back.readErrors().size(), 1u);
        EXPECT_NE(back.readErrors()[0].find("view record"), std::string::npos);
        EXPECT_NE(back.readErrors()[0].find("runs past its stated size"), std::string::npos)
            << back.readErrors()[0];
        EXPECT_NE(info.find("Errors (1):\n  view record"), std::string::npos) << info;
    }
}

// The file's objects in DXF, read by ezdxf: the drawing properties of a release 2000 drawing
// under the root dictionary with their texts, a named group with its entities, and the
// objects of release 14 drawings, all accepted by its audit with nothing to mend but the
// paper-space blocks it finds no layout for (layouts are not carried).
TEST(DxfWrite, DictionariesXrecordsAndGroupsReachAnIndependentReader) {
    PT_NEED_REAL_DRAWINGS();
    const ptest::TempDir temp("dxfobjects");
    std::string files;
    for (const char* name : {"asp-City_skyway_map.dwg", "ldwg-2000-TS1.dwg", "ldwg-example_r14.dwg",
                             "acs-sample_R14.dwg"}) {
        AcDbDatabase src(false);
        ASSERT_EQ(dwg::ReadDwgFile(ptest::RealDrawing(name), src), Acad::eOk);
        const fs::path out = temp.path() / (std::string(name) + ".dxf");
        ASSERT_TRUE(dwg::WriteDxfFile(src, out.string()));
        files += " " + out.string();
    }
    const std::string script =
        "import sys, ezdxf\n"
        "bad = 0\n"
        "for p in sys.argv[1:]:\n"
        "    doc = ezdxf.readfile(p)\n"
        "    n = len(doc.objects.query('XRECORD'))\n"
        "    if n == 0: print(p, 'no xrecords'); bad = 1\n"
        "    a = doc.audit()\n"
        "    mended = [f.message for f in a.fixes if 'orphaned layout' not in f.message]\n"
        "    if a.has_errors or mended: print(p, 'audit', [e.message for e in a.errors], mended); bad = 1\n"
        "    if 'TS1' in p and [(n, len(g)) for n, g in doc.groups] != [('GROUPNAME', 2)]:\n"
        "        print(p, 'groups', [(n, len(g)) for n, g in doc.groups]); bad = 1\n"
        "    if 'City' in p:\n"
        "        props = doc.rootdict.get('DWGPROPS')\n"
        "        tags = [(t.code, t.value) for t in props.tags] if props else []\n"
        "        if (2, 'City Skyway Map') not in tags: print(p, 'DWGPROPS', tags); bad = 1\n"
        "sys.exit(bad)\n";
    std::ofstream(temp.path() / "check.py") << script;
    const ptest::ProcessResult check =
        ptest::RunShell("/usr/bin/python3 " + (temp.path() / "check.py").string() + files);
    EXPECT_EQ(check.status, 0) << check.output;
}

// A real release 2000 drawing whose viewport or dimension style states a size other than
// where its data ends (its checksum made right again) reads with that error, in the host's
// read and in DWGINFO.
TEST(DwgRead, Release2000RecordsOfAnotherSizeAreReported) {
    PT_NEED_REAL_DRAWINGS();
    const std::string path = ptest::RealDrawing("ldwg-example_2000.dwg");
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    dwg::DwgFile original;
    ASSERT_EQ(original.Load(file), dwg::Status::ok);
    ASSERT_TRUE(original.Errors().empty());
    const ptest::TempDir temp("r2000size");
    struct Case {
        dwg::Handle handle;
        const char* what;
        int bits; // added to the stated size
        const char* says;
    };
    const Case cases[] = {
        {original.Viewports().at(0).handle, "viewport", 8, "data ends before its stated size"},
        {original.DimStyles().at(0).handle, "dimension style", 8, "data ends before its stated size"},
        {original.DimStyles().at(0).handle, "dimension style", -8, "data runs past its stated size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.bits);
        dwg::RawObject raw;
        ASSERT_TRUE(original.ReadRaw(c.handle, raw));
        // The record: its size (a two-byte MS here), its data, its checksum.
        auto at = std::search(file.begin(), file.end(), raw.bytes.begin(), raw.bytes.end());
        ASSERT_NE(at, file.end());
        const size_t data = static_cast<size_t>(at - file.begin());
        ASSERT_EQ(file[data - 2] | (file[data - 1] << 8), static_cast<int>(raw.bytes.size()));
        std::vector<uint8_t> bytes = file;
        // Release 2000 keeps the size in bits as an RL right after the type (a BS of 10 bits
        // for types 0..255).
        auto bit = [&](size_t i) { return (bytes[data + i / 8] >> (7 - i % 8)) & 1; };
        auto setBit = [&](size_t i, int v) {
            uint8_t& b = bytes[data + i / 8];
            b = static_cast<uint8_t>(v ? b | (0x80 >> (i % 8)) : b & ~(0x80 >> (i % 8)));
        };
        uint32_t stated = 0;
        for (int byte = 0; byte < 4; ++byte)
            for (int i = 0; i < 8; ++i)
                stated |= static_cast<uint32_t>(bit(10 + byte * 8 + i)) << (byte * 8 + 7 - i);
        ASSERT_EQ(stated, raw.handlesAt);
        stated += c.bits;
        for (int byte = 0; byte < 4; ++byte)
            for (int i = 0; i < 8; ++i)
                setBit(10 + byte * 8 + i, (stated >> (byte * 8 + 7 - i)) & 1);
        const uint16_t crc = dwg::Crc16(0xC0C1, &bytes[data - 2], 2 + raw.bytes.size());
        bytes[data + raw.bytes.size()] = static_cast<uint8_t>(crc & 0xFF);
        bytes[data + raw.bytes.size() + 1] = static_cast<uint8_t>(crc >> 8);

        const fs::path damaged = temp.path() / "damaged.dwg";
        std::ofstream(damaged, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        AcDbDatabase db(false);
        ASSERT_EQ(dwg::ReadDwgFile(damaged.string(), db), Acad::eOk);
        std::ostringstream handle;
        handle << std::uppercase << std::hex << c.handle;
        const std::string error = std::string(c.what) + " record " + handle.str() + ": " + c.says;
        ASSERT_FALSE(db.readErrors().empty());
        EXPECT_EQ(db.readErrors()[0], error);
        const std::string info = dwg::DwgInfoText(damaged.string());
        EXPECT_NE(info.find("\n  " + error), std::string::npos) << info;
        EXPECT_EQ(info.find("Errors (0)"), std::string::npos) << info;
    }
}

// DXF of every real release 13/14 drawing, read by ezdxf: blocks with names of their own
// (anonymous ones numbered, references renamed with them), dimension styles with their
// variables, the header's dimension style and variables.
TEST(DxfWrite, DimensionStylesAndBlockNamesReachAnIndependentReader) {
    PT_NEED_REAL_DRAWINGS();
    const ptest::TempDir temp("dxfdims");
    std::string files;
    for (const char* name : {"acs-sample_R14.dwg", "ldwg-example_r14.dwg", "ldwg-example_r13.dwg"}) {
        AcDbDatabase src(false);
        ASSERT_EQ(dwg::ReadDwgFile(ptest::RealDrawing(name), src), Acad::eOk);
        const fs::path out = temp.path() / (std::string(name) + ".dxf");
        ASSERT_TRUE(dwg::WriteDxfFile(src, out.string()));
        files += " " + out.string();
    }
    const std::string script =
        "import sys, ezdxf\n"
        "bad = 0\n"
        "for p in sys.argv[1:]:\n"
        "    doc = ezdxf.readfile(p)\n"
        "    names = [b.name.upper() for b in doc.blocks]\n"
        "    if len(names) != len(set(names)) or any(n in ('*D', '*U', '*T', '*X') for n in names):\n"
        "        print(p, 'block names not unique', names); bad = 1\n"
        "    for e in doc.modelspace().query('INSERT DIMENSION'):\n"
        "        b = e.dxf.geometry if e.dxftype() == 'DIMENSION' else e.dxf.name\n"
        "        if b.upper() not in names: print(p, 'no block', b); bad = 1\n"
        "    text = open(p, encoding='latin-1').read()\n"
        "    # ezdxf adds a 'Standard' style where a file has none\n"
        "    for s in [s for s in doc.dimstyles if '\\n  2\\n' + s.dxf.name + '\\n' in text]:\n"
        "        if not all(s.dxf.hasattr(a) for a in ('dimtxt', 'dimasz', 'dimscale', 'dimgap')) \\\n"
        "                or s.dxf.dimtxt <= 0:\n"
        "            print(p, 'dimension style without its variables', s.dxf.name); bad = 1\n"
        "    if doc.header.get('$DIMSTYLE') is None or doc.header.get('$DIMTXT') is None:\n"
        "        print(p, 'no $DIMSTYLE or $DIMTXT'); bad = 1\n"
        "    if doc.audit().has_errors: print(p, 'audit errors'); bad = 1\n"
        "sys.exit(bad)\n";
    std::ofstream(temp.path() / "check.py") << script;
    const ptest::ProcessResult check =
        ptest::RunShell("/usr/bin/python3 " + (temp.path() / "check.py").string() + files);
    EXPECT_EQ(check.status, 0) << check.output;
}



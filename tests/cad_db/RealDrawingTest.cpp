#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/win/File.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Row {
    std::string file, version;
};

std::vector<Row> ReadableDrawings() {
    std::vector<Row> rows;
    std::ifstream in(ptest::RealDrawing("MANIFEST.tsv"));
    EXPECT_TRUE(in) << "the shared drawings are missing";
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');)
            f.push_back(cell);
        if (f.size() < 16 || (f[2] != "AC1012" && f[2] != "AC1014" && f[2] != "AC1015"))
            continue;
        rows.push_back({f[0], f[2]});
    }
    return rows;
}

size_t LiveEntities(AcDbDatabase& db, AcDbObjectId blockId) {
    auto* block = dynamic_cast<AcDbBlockTableRecord*>(db.objectOf(blockId));
    if (block == nullptr)
        return 0;
    size_t n = 0;
    for (AcDbObjectId id : block->entityIds())
        n += id.isValid() ? 1 : 0;
    return n;
}

// Every real drawing goes into a new drawing as a block whole: no entity of its model space
// is lost, its layers arrive, and the copy stays valid once the source is gone.
TEST(RealDrawings, InsertAsBlocksWithEveryModelSpaceEntity) {
    PT_NEED_REAL_DRAWINGS();
    std::vector<Row> rows = ReadableDrawings();
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        AcDbDatabase dest;
        size_t expected = 0;
        AcDbObjectId blockId;
        {
            AcDbDatabase side(Adesk::kFalse);
            ASSERT_EQ(side.readDwgFile((ptest::RealDrawing(r.file)).c_str()), Acad::eOk);
            expected = LiveEntities(side, side.modelSpaceId());
            ASSERT_EQ(dest.insert(blockId, "PART", &side), Acad::eOk);
        }
        EXPECT_EQ(LiveEntities(dest, blockId), expected);
        AcDbLayerTable* layers = nullptr;
        ASSERT_EQ(dest.getLayerTable(layers, AcDb::kForRead), Acad::eOk);
        auto* block = dynamic_cast<AcDbBlockTableRecord*>(dest.objectOf(blockId));
        for (AcDbObjectId id : block->entityIds()) {
            auto* e = dynamic_cast<AcDbEntity*>(dest.objectOf(id));
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(layers->has(e->layerId())) << e->kindName() << " lost its layer";
        }
        layers->close();
        // A reference to the block explodes (or refuses cleanly) without touching the copy.
        AcDbBlockReference ref(AcGePoint3d(1, 1, 0), blockId);
        std::vector<std::unique_ptr<AcDbEntity>> parts;
        Acad::ErrorStatus es = ref.explode(parts);
        EXPECT_TRUE(es == Acad::eOk || es == Acad::eCannotScaleNonUniformly)
            << Acad::statusName(es);
    }
}

TEST(RealDrawings, DamagedAndForeignFilesFailCleanly) {
    PT_NEED_REAL_DRAWINGS();
    const ptest::TempDir dir("cad_db_real");
    const std::filesystem::path path = dir.path() / "half.dwg";
    {
        std::ifstream in(ptest::RealDrawing("ldwg-r14-v.dwg"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 1000u);
        std::ofstream out(path, std::ios::binary);
        // The objects of this file lie in its first fifth (its preview fills the rest).
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 10));
    }
    AcDbDatabase db(Adesk::kFalse);
    EXPECT_NE(db.readDwgFile(path.c_str()), Acad::eOk);
    AcDbDatabase text(Adesk::kFalse);
    EXPECT_NE(text.readDwgFile((ptest::RealDrawing("README.md")).c_str()), Acad::eOk);
}

// A scratch folder with a copy of a real drawing under an upper-case name.
struct ScratchDrawing {
    ptest::TempDir temp{"cad_db_read"};
    std::filesystem::path dir = temp.path(), file = dir / "DOOR.DWG";
    ScratchDrawing() { ptest::CopyDrawing(ptest::RealDrawing("ldwg-r14-v.dwg"), file); }
};

TEST(ReadDwgFile, FindsNamesWithoutRegardToCase) {
    PT_NEED_REAL_DRAWINGS();
    ScratchDrawing scratch;
    AcDbDatabase db(Adesk::kFalse);
    ASSERT_EQ(db.readDwgFile((scratch.dir / "door.dwg").c_str()), Acad::eOk);
    EXPECT_EQ(db.originalFileName(), scratch.file.string());
    EXPECT_EQ(db.dbmod(), 0);
}

TEST(ReadDwgFile, FailsWhileAWriterHoldsTheDrawingExclusively) {
    PT_NEED_REAL_DRAWINGS();
    ScratchDrawing scratch;
    {
        win::CFile writer;
        ASSERT_TRUE(writer.Open(scratch.file.string(),
                                win::CFile::modeReadWrite | win::CFile::shareExclusive));
        AcDbDatabase db(Adesk::kFalse);
        EXPECT_EQ(db.readDwgFile(scratch.file.c_str()), Acad::eFileLockedByOtherProgram);
    }
    AcDbDatabase db(Adesk::kFalse);
    EXPECT_EQ(db.readDwgFile(scratch.file.c_str()), Acad::eOk);
}

TEST(ReadDwgFile, RefusesWhatIsNotAPlainFile) {
    PT_NEED_REAL_DRAWINGS();
    ScratchDrawing scratch;
    std::filesystem::create_directory(scratch.dir / "folder.dwg");
    ASSERT_EQ(::mkfifo((scratch.dir / "pipe.dwg").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", scratch.dir / "device.dwg");
    { std::ofstream(scratch.dir / "empty.dwg"); }
    const std::string drawing = scratch.file.filename().string();
    struct Case {
        std::string name;
        Acad::ErrorStatus expected;
    } cases[] = {
        {"folder.dwg", Acad::eFileAccessErr},
        {"pipe.dwg", Acad::eFileAccessErr}, // and does not wait for a writer
        {"device.dwg", Acad::eFileAccessErr},
        {"empty.dwg", Acad::eDwgNotRecognized}, // a plain file, of no length
        {"missing.dwg", Acad::eFileNotFound},
        {drawing + "/inside.dwg", Acad::eFileNotFound}, // a file on the way
        {std::string(300, 'x') + ".dwg", Acad::eFileAccessErr}, // a name too long
        {drawing, Acad::eOk},
        {"door.dwg", Acad::eOk}, // spelled otherwise
    };
    // Both reads open the file the same way.
    for (const Case& c : cases) {
        AcDbDatabase whole(Adesk::kFalse), part(Adesk::kFalse);
        EXPECT_EQ(whole.readDwgFile((scratch.dir / c.name).c_str()), c.expected) << c.name;
        EXPECT_EQ(part.readDwgHeaderAndViewports((scratch.dir / c.name).c_str()), c.expected)
            << c.name;
    }
}

} // namespace

namespace {

bool SameHeaderValue(const AcDbHeaderValue* a, const AcDbHeaderValue* b) {
    if (!a || !b)
        return a == b;
    const double* x = std::get_if<double>(a);
    const double* y = std::get_if<double>(b);
    if (x && y) // bit for bit: a drawing may hold a NaN
        return std::memcmp(x, y, sizeof *x) == 0;
    return *a == *b;
}

} // namespace

// The probe's read hands its header variables over only as they are asked for: one at a time
// in any case, all of them at once when the names are listed or one is changed, they are
// those of the whole read, in its order, and reading them changes nothing.
TEST(ReadDwgHeaderAndViewports, HeaderVariablesAsTheWholeReadHasThemAskedOneByOneOrAll) {
    PT_NEED_REAL_DRAWINGS();
    int read = 0, release2000 = 0;
    for (const Row& row : ReadableDrawings()) {
        SCOPED_TRACE(row.file);
        const std::string path = ptest::RealDrawing(row.file);
        AcDbDatabase whole(Adesk::kFalse);
        ASSERT_EQ(whole.readDwgFile(path.c_str()), Acad::eOk);
        const std::vector<std::string> names = whole.headerVarNames();
        ASSERT_GT(names.size(), 100u);
        ++read;
        release2000 += row.version == "AC1015";

        // Every name looked up first, in lower case, then as listed.
        AcDbDatabase each(Adesk::kFalse);
        ASSERT_EQ(each.readDwgHeaderAndViewports(path.c_str()), Acad::eOk);
        for (const std::string& name : names) {
            std::string lower = name;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            ASSERT_TRUE(SameHeaderValue(each.headerVar(lower), whole.headerVar(name))) << name;
            ASSERT_TRUE(SameHeaderValue(each.headerVar(name), whole.headerVar(name))) << name;
        }
        EXPECT_EQ(each.headerVar("NOSUCHVARIABLE"), nullptr);
        EXPECT_EQ(each.headerVarNames(), names);
        EXPECT_EQ(each.dbmod(), 0);

        // A few asked for (a release 2000 dimension variable takes them all in), then all.
        AcDbDatabase few(Adesk::kFalse);
        ASSERT_EQ(few.readDwgHeaderAndViewports(path.c_str()), Acad::eOk);
        EXPECT_TRUE(SameHeaderValue(few.headerVar("TDCREATE"), whole.headerVar("TDCREATE")));
        EXPECT_TRUE(SameHeaderValue(few.headerVar("Insbase"), whole.headerVar("INSBASE")));
        EXPECT_TRUE(SameHeaderValue(few.headerVar("DIMBLK"), whole.headerVar("DIMBLK")));
        EXPECT_TRUE(SameHeaderValue(few.headerVar("MEASUREMENT"), whole.headerVar("MEASUREMENT")));
        EXPECT_EQ(few.headerVarNames(), names);
        for (const std::string& name : names)
            ASSERT_TRUE(SameHeaderValue(few.headerVar(name), whole.headerVar(name))) << name;
        EXPECT_EQ(few.dbmod(), 0);

        // A change after a look-up: the file's variables first, in order, then the new one.
        AcDbDatabase changed(Adesk::kFalse);
        ASSERT_EQ(changed.readDwgHeaderAndViewports(path.c_str()), Acad::eOk);
        ASSERT_NE(changed.headerVar("TDUPDATE"), nullptr);
        changed.setHeaderVar("tdupdate", AcDbDate());
        changed.setHeaderVar("PTNEWVARIABLE", int16_t{7});
        std::vector<std::string> expected = names;
        expected.push_back("PTNEWVARIABLE");
        EXPECT_EQ(changed.headerVarNames(), expected);
        EXPECT_EQ(changed.tdupdate(), AcDbDate());
        EXPECT_EQ(changed.headerInt("PTNEWVARIABLE"), 7);
        EXPECT_TRUE(SameHeaderValue(changed.headerVar("TDCREATE"), whole.headerVar("TDCREATE")));
        EXPECT_NE(changed.dbmod() & 4, 0);
    }
    EXPECT_GE(read, 10);
    EXPECT_GE(release2000, 1);
}

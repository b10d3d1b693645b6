// Reading real drawings into the host's databases through readDwgFile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "tests/dwg/DwgTestUtil.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

using namespace dwgtest;

namespace {

using ptest::TempDir;

// Reads sample drawings through readDwgFile and compares the resulting databases with a manifest
// and with values written into the tests. The helpers turn tables, dates and manifest columns into
// strings and count maps of the same form, so that both sides compare directly. Entities are
// decoded when their block is walked or loadAllEntities is called, so checks on them, and on
// errors met while decoding them, come after that step. Objects opened for reading are closed
// again by the test, and table iterators are deleted by whoever asked for them. Further tests
// cover unreadable, unreachable and damaged files.
template <class Table, class Iter, class Rec> std::vector<std::string> RecordNames(Table* table) {
    std::vector<std::string> names;
    Iter* it = nullptr;
    table->newIterator(it);
    for (; !it->done(); it->step()) {
        Rec* rec = nullptr;
        // A record that does not open is left out of the list, which then shows up as a difference
        // from the manifest's names.
        if (it->getRecord(rec, AcDb::kForRead) != Acad::eOk)
            continue;
        names.push_back(rec->name());
        rec->close();
    }
    delete it;
    return names;
}

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : "|") + n;
    return out;
}

// The manifest's kind names as the host's DXF names of its entity classes.
std::string HostKind(const std::string& kind) {
    // The part after the family name is dropped together with the underscore: POLYLINE_2D starts
    // with the nine characters of "POLYLINE_", of which the first eight are returned. Other kinds
    // pass through unchanged.
    for (const char* family : {"POLYLINE_", "VERTEX_", "DIMENSION_"})
        if (kind.rfind(family, 0) == 0)
            return std::string(family).substr(0, std::string(family).size() - 1);
    return kind;
}

// Parses items of the form kind:count, split at the last colon; items without a colon are ignored.
// Counts are added up because several manifest kinds can share one host name: "VERTEX_2D:3
// VERTEX_3D:2" becomes VERTEX with 5.
std::map<std::string, int> ManifestCounts(const std::string& text) {
    std::map<std::string, int> out;
    for (const auto& item : Split(text, ' ')) {
        const auto colon = item.rfind(':');
        if (colon != std::string::npos)
            out[HostKind(item.substr(0, colon))] += std::stoi(item.substr(colon + 1));
    }
    return out;
}

// Zero-padded to fixed widths, since the result is compared as text with the manifest: 5
// milliseconds must come out as ".005".
std::string CalendarText(const AcDbDate& d) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(),
                  d.day(), d.hour(), d.minute(), d.second(), d.millisecond());
    return buf;
}

TEST(ReadDwgFile, RealDrawingsFillTheDatabaseAsTheManifestSays) {
    PT_NEED_REAL_DRAWINGS();
    // Without a minimum number of rows, an empty or badly parsed manifest would let the loop below
    // pass without reading a drawing.
    ASSERT_GE(ReadableRows().size(), 10u);
    for (const ManifestRow* row : ReadableRows()) {
        const std::string file = (*row)["file"];
        SCOPED_TRACE(file);
        AcDbDatabase db(Adesk::kFalse);
        ASSERT_EQ(db.readDwgFile(DrawingPath(file).c_str()), Acad::eOk);
        EXPECT_EQ(db.originalFileVersion(), (*row)["version"]);
        EXPECT_EQ(CalendarText(db.tdcreate()), (*row)["TDCREATE"]);
        EXPECT_EQ(CalendarText(db.tdupdate()), (*row)["TDUPDATE"]);
        const auto insbase = Numbers((*row)["INSBASE"]);
        ASSERT_EQ(insbase.size(), 3u);
        EXPECT_NEAR(db.insbase().x, insbase[0], 1e-9);
        EXPECT_NEAR(db.insbase().y, insbase[1], 1e-9);
        EXPECT_EQ(db.tilemode() ? "1" : "0", (*row)["TILEMODE"]);

        AcDbLayerTable* layers = nullptr;
        ASSERT_EQ(db.getLayerTable(layers, AcDb::kForRead), Acad::eOk);
        EXPECT_EQ(
            Join(RecordNames<AcDbLayerTable, AcDbLayerTableIterator, AcDbLayerTableRecord>(layers)),
            (*row)["layers"]);
        layers->close();
        AcDbLinetypeTable* ltypes = nullptr;
        ASSERT_EQ(db.getLinetypeTable(ltypes, AcDb::kForRead), Acad::eOk);
        EXPECT_EQ(
            Join(RecordNames<AcDbLinetypeTable, AcDbLinetypeTableIterator, AcDbLinetypeTableRecord>(
                ltypes)),
            (*row)["ltypes"]);
        ltypes->close();
        AcDbBlockTable* blocks = nullptr;
        ASSERT_EQ(db.getBlockTable(blocks, AcDb::kForRead), Acad::eOk);
        EXPECT_EQ(
            Join(RecordNames<AcDbBlockTable, AcDbBlockTableIterator, AcDbBlockTableRecord>(blocks)),
            (*row)["block_headers"]);
        blocks->close();

        // The *ACTIVE viewports as the probe reads them.
        AcDbViewportTable* vports = nullptr;
        ASSERT_EQ(db.getViewportTable(vports, AcDb::kForRead), Acad::eOk);
        AcDbViewportTableIterator* it = nullptr;
        vports->newIterator(it);
        std::vector<double> got;
        for (; !it->done(); it->step()) {
            AcDbViewportTableRecord* v = nullptr;
            ASSERT_EQ(it->getRecord(v, AcDb::kForRead), Acad::eOk);
            // The order of these fifteen numbers has to follow the manifest column, because the
            // two lists are compared index by index. If no record has this name the list stays
            // empty and the size check reports it, unless the column is empty too.
            if (acdbNamesEqual(v->name(), "*ACTIVE"))
                got = {v->lowerLeftCorner().x,
                       v->lowerLeftCorner().y,
                       v->upperRightCorner().x,
                       v->upperRightCorner().y,
                       v->target().x,
                       v->target().y,
                       v->target().z,
                       v->viewDirection().x,
                       v->viewDirection().y,
                       v->viewDirection().z,
                       v->width(),
                       v->height(),
                       v->viewTwist(),
                       v->centerPoint().x,
                       v->centerPoint().y};
            v->close();
        }
        delete it;
        vports->close();
        const auto want = Numbers((*row)["active_viewports"]);
        ASSERT_EQ(got.size(), want.size());
        // The tolerance is relative for large values and absolute below 1: a coordinate of 5000
        // may differ by 0.00005, one of 0.5 by 0.00000001.
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-8 * std::max(1.0, std::fabs(want[i]))) << i;

        // Entities of both spaces by kind, decoded when walked.
        const auto all = ManifestCounts((*row)["entities"]);
        // Both spaces go through the same checks; the column name selects the expected counts and
        // the id selects the block record to walk.
        for (const auto& [column, space] : {std::pair{"model_space", db.modelSpaceId()},
                                            std::pair{"paper_space", db.paperSpaceId()}}) {
            AcDbBlockTableRecord* rec = nullptr;
            ASSERT_EQ(acdbOpenObject(rec, space, AcDb::kForRead), Acad::eOk) << column;
            std::map<std::string, int> counts;
            AcDbBlockTableRecordIterator* eit = nullptr;
            ASSERT_EQ(rec->newIterator(eit), Acad::eOk);
            for (; !eit->done(); eit->step()) {
                AcDbEntity* ent = nullptr;
                ASSERT_EQ(eit->getEntity(ent, AcDb::kForRead), Acad::eOk);
                const std::string kind = ent->dxfName();
                // A kind that the whole drawing's entities column does not list is counted as
                // UNKNOWN_ENT, the name under which the space's own column must then carry it. The
                // lookup uses the whole drawing, so a kind keeps its name even if this space's
                // column lacks it, and the comparison then fails.
                counts[all.count(kind) ? kind : "UNKNOWN_ENT"]++;
                EXPECT_FALSE(ent->layerId().isNull()) << kind;
                EXPECT_EQ(ent->ownerId(), space);
                ent->close();
            }
            delete eit;
            rec->close();
            EXPECT_EQ(counts, ManifestCounts((*row)[column])) << column;
        }
        // Checked after both walks, so that errors from decoding the entities count as well. The
        // call to front() runs only when the expectation fails, and then the list has an element.
        EXPECT_TRUE(db.readErrors().empty()) << db.readErrors().front();
    }
}

TEST(ReadDwgFile, EntitiesAreDecodedOnlyWhenTheirBlockIsWalked) {
    PT_NEED_REAL_DRAWINGS();
    AcDbDatabase db(Adesk::kFalse);
    ASSERT_EQ(db.readDwgFile(DrawingPath("ldwg-example_r13.dwg").c_str()), Acad::eOk);
    // Baseline taken before a block is walked; the later counts are measured against it.
    const size_t afterHeader = db.objectCount();
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForRead), Acad::eOk);
    EXPECT_FALSE(ms->entitiesLoaded());
    // Asking for the ids is what loads the block's entities, so the flag has to be tested once
    // before this call and once after it.
    EXPECT_EQ(ms->entityIds().size(), 68u);
    EXPECT_TRUE(ms->entitiesLoaded());
    ms->close();
    EXPECT_GT(db.objectCount(), afterHeader);
    ASSERT_EQ(db.loadAllEntities(), Acad::eOk);
    // The polylines of this drawing bring their 3712 vertices.
    EXPECT_GT(db.objectCount(), afterHeader + 3712);
}

TEST(ReadDwgFile, EntityGeometryAndPropertiesComeThrough) {
    PT_NEED_REAL_DRAWINGS();
    AcDbDatabase db(Adesk::kFalse);
    ASSERT_EQ(db.readDwgFile(DrawingPath("ldwg-r14-v.dwg").c_str()), Acad::eOk);
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForRead), Acad::eOk);
    int lines = 0, texts = 0;
    for (AcDbObjectId id : ms->entityIds()) {
        AcDbEntity* ent = nullptr;
        ASSERT_EQ(acdbOpenAcDbEntity(ent, id, AcDb::kForRead), Acad::eOk);
        // Finding the prefix with rfind at position 0 tests only the start of the name, so this
        // demands that each entity's layer begins with R-DOOR-.
        EXPECT_EQ(ent->layer().rfind("R-DOOR-", 0), 0u) << ent->layer();
        EXPECT_EQ(ent->linetype(), "BYLAYER");
        if (auto* line = dynamic_cast<AcDbLine*>(ent)) {
            ++lines;
            EXPECT_GT(line->startPoint().distanceTo(line->endPoint()), 0.0);
        } else if (auto* text = dynamic_cast<AcDbText*>(ent)) {
            ++texts;
            EXPECT_EQ(text->textString(), "V");
            EXPECT_GT(text->height(), 0.0);
        }
        ent->close();
    }
    ms->close();
    EXPECT_EQ(lines, 16);
    EXPECT_EQ(texts, 1);

    // Polylines own their vertices and end with a sequence end.
    AcDbDatabase r13(Adesk::kFalse);
    ASSERT_EQ(r13.readDwgFile(DrawingPath("ldwg-example_r13.dwg").c_str()), Acad::eOk);
    ASSERT_EQ(acdbOpenObject(ms, r13.modelSpaceId(), AcDb::kForRead), Acad::eOk);
    int polylines = 0;
    for (AcDbObjectId id : ms->entityIds()) {
        AcDb2dPolyline* pl = nullptr;
        // The typed open doubles as a filter: it fails for entities that are not 2D polylines, and
        // as nothing was opened there is nothing to close.
        if (acdbOpenObject(pl, id, AcDb::kForRead) != Acad::eOk)
            continue;
        ++polylines;
        EXPECT_GE(pl->vertexIds().size(), 2u);
        EXPECT_FALSE(pl->sequenceEndId().isNull());
        AcDb2dVertex* v = nullptr;
        ASSERT_EQ(acdbOpenObject(v, pl->vertexIds().front(), AcDb::kForRead), Acad::eOk);
        EXPECT_EQ(v->ownerId(), id);
        v->close();
        pl->close();
    }
    ms->close();
    // The exact total keeps the loop from passing when the filter above rejects everything.
    EXPECT_EQ(polylines, 11);
}

// The sample drawing names each layer after the one state it has.
TEST(ReadDwgFile, LayerStatesColoursAndLinetypesComeThrough) {
    PT_NEED_REAL_DRAWINGS();
    AcDbDatabase db(Adesk::kFalse);
    ASSERT_EQ(db.readDwgFile(DrawingPath("acs-sample_R14.dwg").c_str()), Acad::eOk);
    AcDbLayerTable* layers = nullptr;
    ASSERT_EQ(db.getLayerTable(layers, AcDb::kForRead), Acad::eOk);
    // LAYER1 is the plain case that the others vary. LAYER_LT_DASH differs from it in colour as
    // well as in linetype.
    struct Case {
        const char* name;
        bool off, frozen, locked, frozenInNew;
        uint16_t color;
        const char* linetype;
    } cases[] = {
        {"LAYER1", false, false, false, false, 7, "CONTINUOUS"},
        {"LAYER_OFF", true, false, false, false, 7, "CONTINUOUS"},
        {"LAYER_FREEZE", false, true, false, false, 7, "CONTINUOUS"},
        {"LAYER_LOCK", false, false, true, false, 7, "CONTINUOUS"},
        {"LAYER_VP_FREEZE", false, false, false, true, 7, "CONTINUOUS"},
        {"LAYER_COLOR_80", false, false, false, false, 80, "CONTINUOUS"},
        {"LAYER_LT_DASH", false, false, false, false, 10, "ACAD_ISO02W100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AcDbLayerTableRecord* rec = nullptr;
        ASSERT_EQ(layers->getAt(c.name, rec, AcDb::kForRead), Acad::eOk);
        EXPECT_EQ(rec->isOff(), c.off);
        EXPECT_EQ(rec->isFrozen(), c.frozen);
        EXPECT_EQ(rec->isLocked(), c.locked);
        EXPECT_EQ(rec->VPDFLT(), c.frozenInNew);
        EXPECT_EQ(rec->color().colorIndex(), c.color);
        // The layer refers to its linetype by object id, so the name can be compared only after
        // opening that record.
        AcDbLinetypeTableRecord* lt = nullptr;
        ASSERT_EQ(acdbOpenObject(lt, rec->linetypeObjectId(), AcDb::kForRead), Acad::eOk);
        EXPECT_EQ(lt->name(), c.linetype);
        lt->close();
        rec->close();
    }
    layers->close();
}

// Attributes belong to their block reference and follow it.
TEST(ReadDwgFile, BlockReferencesOwnTheirAttributes) {
    PT_NEED_REAL_DRAWINGS();
    AcDbDatabase db(Adesk::kFalse);
    ASSERT_EQ(db.readDwgFile(DrawingPath("ldwg-example_r14.dwg").c_str()), Acad::eOk);
    // The loop below goes over objects already in the database, so block references not yet
    // decoded would be passed over without this call.
    ASSERT_EQ(db.loadAllEntities(), Acad::eOk);
    int attributes = 0;
    for (size_t i = 0; i < db.objectCount(); ++i) {
        auto* ref = dynamic_cast<AcDbBlockReference*>(db.objectAt(i));
        if (!ref)
            continue;
        EXPECT_FALSE(ref->blockTableRecord().isNull());
        for (AcDbObjectId id : ref->attributeIds()) {
            AcDbAttribute* att = nullptr;
            ASSERT_EQ(acdbOpenObject(att, id, AcDb::kForRead), Acad::eOk);
            EXPECT_FALSE(att->tag().empty());
            EXPECT_EQ(att->ownerId(), ref->objectId());
            att->close();
            ++attributes;
        }
        // A sequence end is required only of references that have attributes; one without them is
        // not checked for it.
        if (!ref->attributeIds().empty()) {
            EXPECT_FALSE(ref->sequenceEndId().isNull());
        }
    }
    EXPECT_EQ(attributes, 2);
}

TEST(ReadDwgFile, UnreadableFilesFailWithAStatus) {
    PT_NEED_REAL_DRAWINGS();
    for (const auto& row : Manifest()) {
        // Versions the reader handles are covered by the manifest test; the rows left over must be
        // refused because of their version.
        if (ReaderHandles(row["version"]))
            continue;
        AcDbDatabase db(Adesk::kFalse);
        EXPECT_EQ(db.readDwgFile(DrawingPath(row["file"]).c_str()), Acad::eInvalidDwgVersion)
            << row["file"];
    }
    TempDir dir;
    const auto good = ReadBytes(DrawingPath("ldwg-r14-v.dwg"));
    auto badCrc = good;
    // Flips one bit in the low address byte of the first section locator. The file header's
    // checksum covers this byte and is not recomputed, so it no longer matches.
    badCrc[0x1A] ^= 1;
    const std::string text = "not a drawing";
    // The cut copy keeps its first 64 bytes, version string included, so it is still recognized as
    // a drawing and fails as a damaged header, unlike the text file.
    struct Case {
        std::string path;
        Acad::ErrorStatus expected;
    } cases[] = {
        {(dir.path() / "missing.dwg").string(), Acad::eFileNotFound},
        {dir.Write("text.dwg", text), Acad::eDwgNotRecognized},
        {dir.Write("crc.dwg", badCrc), Acad::eBadDwgHeader},
        {dir.Write("cut.dwg", std::vector<uint8_t>(good.begin(), good.begin() + 0x40)),
         Acad::eBadDwgHeader},
    };
    for (const auto& c : cases) {
        AcDbDatabase db(Adesk::kFalse);
        EXPECT_EQ(db.readDwgFile(c.path.c_str()), c.expected) << c.path;
    }
}

// A drawing whose name cannot be followed (here a loop of links; for a user, also a folder on
// the way that they may not enter) is there and cannot be read: "does not exist" would lie.
TEST(ReadDwgFile, ANameThatCannotBeFollowedIsUnreadableNotMissing) {
    TempDir dir;
    const std::string a = (dir.path() / "loop-a.dwg").string();
    const std::string b = (dir.path() / "loop-b.dwg").string();
    // A link's target need not exist when the link is made, so the first can point at the second
    // before that is there.
    ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
    AcDbDatabase db(Adesk::kFalse);
    EXPECT_EQ(db.readDwgFile(a.c_str()), Acad::eFileAccessErr);
    // The contrast case: a plain absent name in the same folder must still be reported as not
    // found.
    AcDbDatabase other(Adesk::kFalse);
    EXPECT_EQ(other.readDwgFile((dir.path() / "missing.dwg").string().c_str()),
              Acad::eFileNotFound);
}

TEST(ReadDwgFile, DamagedCopiesNeverCrashTheHost) {
    PT_NEED_REAL_DRAWINGS();
    TempDir dir;
    // The fixed seed repeats the same damage from run to run, so a crash can be reproduced.
    std::mt19937 rng(99);
    for (const char* file : {"ldwg-r14-v.dwg", "ldwg-example_r14.dwg"}) {
        const auto bytes = ReadBytes(DrawingPath(file));
        ASSERT_FALSE(bytes.empty());
        int readable = 0;
        for (int round = 0; round < 30; ++round) {
            auto copy = bytes;
            // Every third round truncates instead of flipping bits, keeping (round + 1)/31 of the
            // file: of 3100 bytes, round 0 keeps 100 and round 27 keeps 2800.
            if (round % 3 == 0) {
                copy.resize(copy.size() * static_cast<size_t>(round + 1) / 31);
            } else {
                // Flips start at offset 0x80, leaving the version string and the start of the file
                // header intact, so that damage reaches the code behind the first checks.
                std::uniform_int_distribution<size_t> at(0x80, copy.size() - 1);
                for (int i = 0; i < 30; ++i)
                    copy[at(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            const std::string path = dir.Write("copy.dwg", copy);
            AcDbDatabase db(Adesk::kFalse);
            if (db.readDwgFile(path.c_str()) == Acad::eOk) {
                ++readable;
                // The status is ignored on purpose: damaged entities may fail to decode, and the
                // test asks only that the process survives.
                db.loadAllEntities();
            }
        }
        // If each damaged copy were refused at once, the entity decoding above would not run and
        // the test would prove little.
        EXPECT_GT(readable, 0) << file;
    }
}

} // namespace

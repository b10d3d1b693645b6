#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

namespace {

AcDbObjectId AddRecord(AcDbDatabase& db, AcDbTableKind kind, AcDbSymbolTableRecord* rec,
                       const char* name) {
    auto* table = dynamic_cast<AcDbSymbolTable*>(db.objectOf(db.tableId(kind)));
    AcDbObject* open = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(open, table->objectId(), AcDb::kForWrite), Acad::eOk);
    EXPECT_EQ(rec->setName(name), Acad::eOk);
    AcDbObjectId id;
    EXPECT_EQ(table->add(id, rec), Acad::eOk);
    rec->close();
    open->close();
    return id;
}

AcDbObjectId Append(AcDbObjectId blockId, AcDbEntity* ent, const char* layer = nullptr,
                    const char* linetype = nullptr) {
    AcDbBlockTableRecord* block = nullptr;
    EXPECT_EQ(acdbOpenObject(block, blockId, AcDb::kForWrite), Acad::eOk);
    AcDbObjectId id;
    EXPECT_EQ(block->appendAcDbEntity(id, ent), Acad::eOk);
    if (layer != nullptr) {
        EXPECT_EQ(ent->setLayer(layer), Acad::eOk);
    }
    if (linetype != nullptr) {
        EXPECT_EQ(ent->setLinetype(linetype), Acad::eOk);
    }
    ent->close();
    block->close();
    return id;
}

std::vector<std::string> Kinds(AcDbObjectId blockId) {
    std::vector<std::string> kinds;
    AcDbBlockTableRecord* block = nullptr;
    EXPECT_EQ(acdbOpenObject(block, blockId, AcDb::kForRead), Acad::eOk);
    AcDbBlockTableRecordIterator* it = nullptr;
    block->newIterator(it);
    for (; !it->done(); it->step()) {
        AcDbEntity* e = nullptr;
        EXPECT_EQ(it->getEntity(e, AcDb::kForRead), Acad::eOk);
        kinds.push_back(std::string(e->kindName()) + "@" + e->layer());
        e->close();
    }
    delete it;
    block->close();
    return kinds;
}

// A part drawing: a line on WALLS (linetype HIDDEN), a polyline, a reference to its own
// block BOLT, and a dimension with its anonymous block.
struct PartDrawing {
    AcDbDatabase db;
    AcDbObjectId walls, hidden, bolt, line;
    PartDrawing() {
        auto* lt = new AcDbLinetypeTableRecord;
        hidden = AddRecord(db, AcDbTableKind::kLinetype, lt, "HIDDEN");
        auto* layer = new AcDbLayerTableRecord;
        layer->setColor(AcCmColor(1));
        layer->setLinetypeObjectId(hidden);
        walls = AddRecord(db, AcDbTableKind::kLayer, layer, "WALLS");
        bolt = AddRecord(db, AcDbTableKind::kBlock, new AcDbBlockTableRecord, "BOLT");
        Append(bolt, new AcDbCircle);
        AcDbObjectId dimBlock =
            AddRecord(db, AcDbTableKind::kBlock, new AcDbBlockTableRecord, "*D");
        Append(dimBlock, new AcDbLine);
        db.setInsbase(AcGePoint3d(1, 2, 0));

        AcDbObjectId ms = db.modelSpaceId();
        line =
            Append(ms, new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(5, 0, 0)), "WALLS", "HIDDEN");
        auto* pline = new AcDb3dPolyline;
        for (int i = 0; i < 2; ++i) {
            AcDbObjectId vid;
            auto* v = new AcDb3dPolylineVertex;
            v->setPosition(AcGePoint3d(i, 0, 0));
            pline->appendVertex(vid, v);
        }
        Append(ms, pline);
        Append(ms, new AcDbBlockReference(AcGePoint3d(3, 3, 0), bolt));
        auto* dim = new AcDbRotatedDimension;
        dim->setDimBlockId(dimBlock);
        Append(ms, dim);
    }
};

TEST(InsertDatabase, BecomesABlockWithMergedLayersAndLinetypes) {
    PartDrawing part;
    AcDbDatabase dest;
    auto* ownWalls = new AcDbLayerTableRecord;
    ownWalls->setColor(AcCmColor(3));
    AcDbObjectId destWalls = AddRecord(dest, AcDbTableKind::kLayer, ownWalls, "Walls");

    AcDbObjectId blockId;
    ASSERT_EQ(dest.insert(blockId, "PART", &part.db), Acad::eOk);
    EXPECT_EQ(Kinds(blockId),
              (std::vector<std::string>{"AcDbLine@Walls", "AcDb3dPolyline@0",
                                        "AcDbBlockReference@0", "AcDbRotatedDimension@0"}));
    AcDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(acdbOpenObject(block, blockId, AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(block->name(), "PART");
    EXPECT_EQ(block->origin(), AcGePoint3d(1, 2, 0));
    std::vector<AcDbObjectId> ents = block->entityIds();
    block->close();

    // The destination's own layer wins; the linetype it lacked is copied.
    AcDbEntity* line = nullptr;
    ASSERT_EQ(acdbOpenObject(line, ents[0], AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(line->layerId(), destWalls);
    EXPECT_EQ(line->database(), &dest);
    line->close();
    AcDbLinetypeTable* lts = nullptr;
    ASSERT_EQ(dest.getLinetypeTable(lts, AcDb::kForRead), Acad::eOk);
    EXPECT_TRUE(lts->has("HIDDEN"));
    lts->close();

    // Vertices are copies owned by the copied polyline.
    AcDb3dPolyline* pline = nullptr;
    ASSERT_EQ(acdbOpenObject(pline, ents[1], AcDb::kForRead), Acad::eOk);
    ASSERT_EQ(pline->vertexIds().size(), 2u);
    for (AcDbObjectId v : pline->vertexIds()) {
        EXPECT_EQ(v.database(), &dest);
        EXPECT_EQ(dest.objectOf(v)->ownerId(), ents[1]);
    }
    pline->close();

    // Nested blocks come along; the reference and the dimension point at the copies.
    AcDbBlockReference* ref = nullptr;
    ASSERT_EQ(acdbOpenObject(ref, ents[2], AcDb::kForRead), Acad::eOk);
    AcDbBlockTableRecord* bolt = nullptr;
    ASSERT_EQ(acdbOpenObject(bolt, ref->blockTableRecord(), AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(bolt->name(), "BOLT");
    EXPECT_EQ(bolt->database(), &dest);
    EXPECT_EQ(bolt->entityIds().size(), 1u);
    bolt->close();
    ref->close();
    AcDbDimension* dim = nullptr;
    ASSERT_EQ(acdbOpenObject(dim, ents[3], AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(dim->dimBlockId().database(), &dest);
    EXPECT_FALSE(dim->dimBlockId().isNull());
    dim->close();

    // The source is untouched.
    AcDbEntity* src = nullptr;
    ASSERT_EQ(acdbOpenObject(src, part.line, AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(src->layerId(), part.walls);
    src->close();
}

TEST(InsertDatabase, RedefinesAnExistingBlockInPlace) {
    PartDrawing first;
    AcDbDatabase second;
    Append(second.modelSpaceId(), new AcDbCircle);
    AcDbDatabase dest;
    AcDbObjectId id1, id2;
    ASSERT_EQ(dest.insert(id1, "PART", &first.db), Acad::eOk);
    ASSERT_EQ(dest.insert(id2, "part", &second), Acad::eOk);
    EXPECT_EQ(id1, id2);
    EXPECT_EQ(Kinds(id2), std::vector<std::string>{"AcDbCircle@0"});
}

TEST(InsertDatabase, RefusesBadRequests) {
    PartDrawing part;
    AcDbDatabase dest;
    AcDbDatabase empty(Adesk::kFalse);
    AcDbObjectId id;
    struct Case {
        const char* what;
        Acad::ErrorStatus got, expected;
    } cases[] = {
        {"itself", dest.insert(id, "X", &dest), Acad::eSelfReference},
        {"no source", dest.insert(id, "X", nullptr), Acad::eNullObjectPointer},
        {"no name", dest.insert(id, "", &part.db), Acad::eNullBlockName},
        {"a space", dest.insert(id, "*MODEL_SPACE", &part.db), Acad::eInvalidBlockName},
        {"a bad name", dest.insert(id, "a|b", &part.db), Acad::eInvalidBlockName},
        {"source without model space", dest.insert(id, "X", &empty), Acad::eInvalidInput},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    AcDbBlockTable* bt = nullptr;
    ASSERT_EQ(dest.getBlockTable(bt, AcDb::kForRead), Acad::eOk);
    EXPECT_FALSE(bt->has("X"));
    bt->close();
}

} // namespace

namespace {

TEST(InsertDatabase, EntitiesWithDanglingRecordsLandOnLayerZero) {
    // A damaged file can name a layer handle that no object holds.
    AcDbDatabase side;
    AcDbObjectId missing;
    ASSERT_EQ(side.getAcDbObjectId(missing, true, AcDbHandle(0x7777)), Acad::eOk);
    auto* line = new AcDbLine;
    line->setPropertiesRaw(missing, missing, AcCmColor(3));
    AcDbObjectId lineId;
    ASSERT_EQ(side.addObjectAt(lineId, line, AcDbHandle(0x7778)), Acad::eOk);
    auto* ms = dynamic_cast<AcDbBlockTableRecord*>(side.objectOf(side.modelSpaceId()));
    ASSERT_EQ(ms->appendLoaded(lineId), Acad::eOk);

    AcDbDatabase dest;
    AcDbObjectId blockId;
    ASSERT_EQ(dest.insert(blockId, "DAMAGED", &side), Acad::eOk);
    EXPECT_EQ(Kinds(blockId), std::vector<std::string>{"AcDbLine@0"});
    auto* block = dynamic_cast<AcDbBlockTableRecord*>(dest.objectOf(blockId));
    auto* copy = dynamic_cast<AcDbEntity*>(dest.objectOf(block->entityIds()[0]));
    EXPECT_EQ(copy->linetype(), "BYLAYER");
    EXPECT_EQ(copy->colorIndex(), 3);
}

} // namespace

/*
 * Exercises the database insert, which copies the model space of one drawing into another as a
 * named block. The helpers fill source databases with records and entities, and read a finished
 * block back as a list of strings to compare. They close what they open before returning, so later
 * opens and inserts do not meet an object still held. The later tests put objects in by handle
 * instead, to build damaged or extreme sources that the ordinary calls would not give.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

namespace {

// The table is first reached through objectOf, just to learn its id, and then opened for write so
// that it accepts the record. The name is set before the add because the table files the record
// under it. After a successful add the database owns rec, so it is closed here and not deleted.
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

// Layer and linetype are given by name, so they are set only after the append, when the entity has
// a database in which to look them up. A null name leaves the entity's default in place. The
// database owns ent from the append on.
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

// Each string joins kind and layer, as in "AcDbLine@Walls", in the block's own order, so one
// vector comparison checks count, order, kinds and layers together. The iterator belongs to the
// caller, hence the delete.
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
    // Whatever is referred to comes first: HIDDEN before the layer that uses it, and layers and
    // blocks before the entities that name them or hold their ids.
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
        // The insertion base is what the inserted block must later show as its origin.
        db.setInsbase(AcGePoint3d(1, 2, 0));

        AcDbObjectId ms = db.modelSpaceId();
        line =
            Append(ms, new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(5, 0, 0)), "WALLS", "HIDDEN");
        auto* pline = new AcDb3dPolyline;
        // The vertices are added while the polyline is still outside the database; they join it
        // together with their owner in the Append below.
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
    // Differs from the source's "WALLS" in case only, so the merge has to match layer names
    // without regard to case.
    AcDbObjectId destWalls = AddRecord(dest, AcDbTableKind::kLayer, ownWalls, "Walls");

    AcDbObjectId blockId;
    ASSERT_EQ(dest.insert(blockId, "PART", &part.db), Acad::eOk);
    // The line shows the destination's spelling, "Walls". The other entities were given no layer
    // and stay on 0.
    EXPECT_EQ(Kinds(blockId),
              (std::vector<std::string>{"AcDbLine@Walls", "AcDb3dPolyline@0",
                                        "AcDbBlockReference@0", "AcDbRotatedDimension@0"}));
    AcDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(acdbOpenObject(block, blockId, AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(block->name(), "PART");
    EXPECT_EQ(block->origin(), AcGePoint3d(1, 2, 0));
    // This is a copy of the list, so the ids can still be used after the block is closed.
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
        // The copied vertex must name the new polyline as its owner, not the one in the source.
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
    // The one entity is the circle that the source put into BOLT.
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
    // Still the source's own layer id: mapping to the destination's layer must happen on the copy
    // alone.
    EXPECT_EQ(src->layerId(), part.walls);
    src->close();
}

// The second insert spells the name "part" and still gets the same id, so references already made
// to the block would stay good. The four entities of the first insert give way to the second
// drawing's single circle.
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
    // Built without the default contents, so it has no model space to copy.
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
    // Three of the refused calls used the name X, so this shows that a refusal leaves no half-made
    // block record behind.
    EXPECT_FALSE(bt->has("X"));
    bt->close();
}

} // namespace

namespace {

TEST(InsertDatabase, EntitiesWithDanglingRecordsLandOnLayerZero) {
    // A damaged file can name a layer handle that no object holds.
    AcDbDatabase side;
    AcDbObjectId missing;
    // Yields an id for handle 0x7777 although no object is ever stored there, which makes the id
    // dangling.
    ASSERT_EQ(side.getAcDbObjectId(missing, true, AcDbHandle(0x7777)), Acad::eOk);
    auto* line = new AcDbLine;
    // The same dangling id serves as both layer and linetype, while colour 3 is a good value that
    // has to survive.
    line->setPropertiesRaw(missing, missing, AcCmColor(3));
    AcDbObjectId lineId;
    ASSERT_EQ(side.addObjectAt(lineId, line, AcDbHandle(0x7778)), Acad::eOk);
    auto* ms = dynamic_cast<AcDbBlockTableRecord*>(side.objectOf(side.modelSpaceId()));
    // The entity was stored by handle, so it still has to be listed in model space; without this
    // the insert would find nothing to copy.
    ASSERT_EQ(ms->appendLoaded(lineId), Acad::eOk);

    AcDbDatabase dest;
    AcDbObjectId blockId;
    ASSERT_EQ(dest.insert(blockId, "DAMAGED", &side), Acad::eOk);
    EXPECT_EQ(Kinds(blockId), std::vector<std::string>{"AcDbLine@0"});
    auto* block = dynamic_cast<AcDbBlockTableRecord*>(dest.objectOf(blockId));
    auto* copy = dynamic_cast<AcDbEntity*>(dest.objectOf(block->entityIds()[0]));
    // The lost linetype falls back to BYLAYER, just as the lost layer falls back to 0.
    EXPECT_EQ(copy->linetype(), "BYLAYER");
    EXPECT_EQ(copy->colorIndex(), 3);
}

} // namespace

namespace {

TEST(InsertDatabase, DeeplyNestedBlocksCopyWithoutDeepRecursion) {
    // Each block holds a reference to the next: a chain far deeper than the stack would take
    // if every level were a nested call.
    constexpr int kDepth = 20000;
    AcDbDatabase side;
    auto* table = dynamic_cast<AcDbSymbolTable*>(side.objectOf(side.blockTableId()));
    std::vector<AcDbObjectId> blocks;
    for (int i = 0; i < kDepth; ++i) {
        auto* rec = new AcDbBlockTableRecord;
        // All 20000 records share this name, so the insert must tell them apart by identity.
        // Merging them by name would break the chain that is counted at the end.
        rec->setNameRaw("*U");
        rec->setFlags(1);
        AcDbObjectId id;
        // Block handles run from 0x10000 to 0x14E1F, well below the references, which start at
        // 0x100000, so the two ranges cannot collide.
        ASSERT_EQ(side.addObjectAt(id, rec, AcDbHandle(0x10000 + i)), Acad::eOk);
        ASSERT_EQ(table->appendLoaded(id), Acad::eOk);
        blocks.push_back(id);
    }
    // ASSERT returns from the function it stands in, so this lambda has to return void.
    auto addRef = [&](AcDbObjectId owner, AcDbObjectId target, uint64_t handle) {
        auto* ref = new AcDbBlockReference(AcGePoint3d(), target);
        ref->setPropertiesRaw(side.clayer(), side.byLayerLinetype(), AcCmColor());
        AcDbObjectId id;
        ASSERT_EQ(side.addObjectAt(id, ref, AcDbHandle(handle)), Acad::eOk);
        auto* block = dynamic_cast<AcDbBlockTableRecord*>(side.objectOf(owner));
        ASSERT_EQ(block->appendLoaded(id), Acad::eOk);
    };
    addRef(side.modelSpaceId(), blocks[0], 0x100000);
    // Makes 19999 references, which with the one from model space gives 20000. The last block
    // stays empty and so marks the end of the chain.
    for (int i = 0; i + 1 < kDepth; ++i)
        addRef(blocks[i], blocks[i + 1], 0x100001 + i);

    // On a thread with a small stack, as deep recursion would need a large one.
    AcDbDatabase dest;
    AcDbObjectId part;
    // pthread_create passes a single pointer, so the arguments and the result travel in one
    // struct. The status starts as something other than eOk, so a call that never ran cannot look
    // like a success.
    struct Job {
        AcDbDatabase *dest, *side;
        AcDbObjectId* part;
        Acad::ErrorStatus es;
    } job{&dest, &side, &part, Acad::eNotApplicable};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB shared among 20000 levels is about 13 bytes for each, far less than a call frame
    // needs.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      // The lambda captures nothing, because pthread_create takes a plain function
                      // pointer; all it needs comes through p.
                      auto* j = static_cast<Job*>(p);
                      j->es = j->dest->insert(*j->part, "CHAIN", j->side);
                      return nullptr;
                  },
                  &job),
              0);
    // The thread works on locals of this test, so it must have ended before job.es is read or
    // those locals go away.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(job.es, Acad::eOk);
    // Follow the copied chain to its end.
    int depth = 0;
    // The walk starts at CHAIN itself, whose reference leads to the copy of blocks[0] at depth 1.
    // The copy of blocks[19999] is thus reached at depth 20000, and its empty list ends the loop.
    AcDbObjectId at = part;
    while (true) {
        auto* block = dynamic_cast<AcDbBlockTableRecord*>(dest.objectOf(at));
        ASSERT_NE(block, nullptr);
        if (block->entityIds().empty())
            break;
        auto* ref = dynamic_cast<AcDbBlockReference*>(dest.objectOf(block->entityIds()[0]));
        ASSERT_NE(ref, nullptr);
        at = ref->blockTableRecord();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
}

} // namespace

/*
 * Runs gtest cases against an in-memory drawing database, from what a new drawing contains to
 * entity ownership, deferred loading, header variables and dates. Objects are reached by id,
 * opened for read or write, used and closed, and the cases check the status code that comes back
 * at each stage. AddLayer, LayerNames and EraseById wrap that sequence and close what they opened,
 * so a test can call them between its own steps as long as it holds no conflicting open itself.
 * Databases are local to a case, except in the two cases that swap the current drawing and put the
 * previous one back at the end.
 */
#include <gtest/gtest.h>
#include <cctype>

#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

namespace {

// Adds a layer and closes it; returns its id.
AcDbObjectId AddLayer(AcDbDatabase& db, const char* name, uint16_t color = 7) {
    // The helper returns a value, so it has to use EXPECT: gtest's ASSERT macros return without a
    // value and compile only in void functions.
    AcDbLayerTable* table = nullptr;
    EXPECT_EQ(db.getLayerTable(table, AcDb::kForWrite), Acad::eOk);
    auto* rec = new AcDbLayerTableRecord;
    EXPECT_EQ(rec->setName(name), Acad::eOk);
    EXPECT_EQ(rec->setColor(AcCmColor(color)), Acad::eOk);
    EXPECT_EQ(rec->setLinetypeObjectId(db.continuousLinetype()), Acad::eOk);
    AcDbObjectId id;
    EXPECT_EQ(table->add(id, rec), Acad::eOk);
    rec->close();
    table->close();
    return id;
}

// Lists names in the order the iterator yields them, so callers compare against an ordered vector.
// It opens the layer table for read, so a caller must not be holding that table for write.
std::vector<std::string> LayerNames(AcDbDatabase& db, bool skipDeleted = true) {
    std::vector<std::string> names;
    AcDbLayerTable* table = nullptr;
    EXPECT_EQ(db.getLayerTable(table, AcDb::kForRead), Acad::eOk);
    AcDbLayerTableIterator* it = nullptr;
    table->newIterator(it, true, skipDeleted);
    // skipDeleted goes to both newIterator and step: the first call places the iterator, the
    // second moves it, and both must agree on whether erased records count.
    for (; !it->done(); it->step(true, skipDeleted)) {
        AcDbLayerTableRecord* rec = nullptr;
        // The last argument lets an erased record be opened. Without it the walk with skipDeleted
        // false would fail on the erased layers it is meant to list.
        EXPECT_EQ(it->getRecord(rec, AcDb::kForRead, true), Acad::eOk);
        names.push_back(rec->name());
        rec->close();
    }
    // The iterator belongs to the caller and is deleted while its table is still open.
    delete it;
    table->close();
    return names;
}

// Returns the status of the open if that fails, otherwise that of the erase, so tests can check
// either refusal through one call.
Acad::ErrorStatus EraseById(AcDbObjectId id) {
    AcDbObject* obj = nullptr;
    Acad::ErrorStatus es = acdbOpenAcDbObject(obj, id, AcDb::kForWrite);
    if (es != Acad::eOk)
        return es;
    es = obj->erase();
    // Closed even when erase was refused; an object left open for write would make the next open
    // fail with eWasOpenForWrite.
    obj->close();
    return es;
}

TEST(NewDatabase, DefaultDrawingHasTheStandardObjects) {
    AcDbDatabase db;
    EXPECT_EQ(LayerNames(db), std::vector<std::string>{"0"});
    AcDbLinetypeTable* lt = nullptr;
    ASSERT_EQ(db.getLinetypeTable(lt, AcDb::kForRead), Acad::eOk);
    // The three lookups use mixed spellings on purpose, since table names are matched without
    // regard to case.
    EXPECT_TRUE(lt->has("BYLAYER") && lt->has("byblock") && lt->has("Continuous"));
    lt->close();
    AcDbBlockTable* bt = nullptr;
    ASSERT_EQ(db.getBlockTable(bt, AcDb::kForRead), Acad::eOk);
    EXPECT_TRUE(bt->has(ACDB_MODEL_SPACE) && bt->has(ACDB_PAPER_SPACE));
    bt->close();
    AcDbViewportTable* vt = nullptr;
    ASSERT_EQ(db.getViewportTable(vt, AcDb::kForRead), Acad::eOk);
    EXPECT_TRUE(vt->has("*ACTIVE"));
    vt->close();
    // The current layer is checked by opening its id, which shows that the header refers to a real
    // record and not just to a name.
    AcDbLayerTableRecord* clayer = nullptr;
    ASSERT_EQ(acdbOpenObject(clayer, db.clayer(), AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(clayer->name(), "0");
    clayer->close();
    EXPECT_TRUE(db.tilemode());
    EXPECT_FALSE(db.tdcreate().isZero());
}

TEST(NewDatabase, WithoutDefaultDrawingHoldsNothing) {
    AcDbDatabase db(Adesk::kFalse);
    AcDbLayerTable* table = nullptr;
    EXPECT_NE(db.getLayerTable(table, AcDb::kForRead), Acad::eOk);
    // A failed getter leaves the pointer null, so callers can test either the status or the
    // pointer.
    EXPECT_EQ(table, nullptr);
    EXPECT_TRUE(db.clayer().isNull());
    EXPECT_TRUE(db.tdcreate().isZero());
    EXPECT_EQ(db.objectCount(), 0u);
    // Reading a file that is not there fails and leaves the database empty.
    EXPECT_NE(db.readDwgFile("/nonexistent/none.dwg"), Acad::eOk);
}

TEST(SymbolTables, IteratorsStartAtTheBeginningAndSkipErasedRecords) {
    AcDbDatabase db;
    AddLayer(db, "A");
    AcDbObjectId b = AddLayer(db, "B");
    AddLayer(db, "C");
    ASSERT_EQ(EraseById(b), Acad::eOk);
    EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0", "A", "C"}));
    // B keeps its place between A and C while erased; erasing marks the record and does not remove
    // it from the table's sequence.
    EXPECT_EQ(LayerNames(db, false), (std::vector<std::string>{"0", "A", "B", "C"}));

    AcDbLayerTable* table = nullptr;
    ASSERT_EQ(db.getLayerTable(table, AcDb::kForRead), Acad::eOk);
    AcDbObjectId id;
    EXPECT_EQ(table->getAt("a", id), Acad::eOk); // names ignore case
    EXPECT_EQ(table->getAt("B", id), Acad::eKeyNotFound);
    // Passing true as the third argument makes the lookup consider erased records too, and it
    // finds the id B had before.
    EXPECT_EQ(table->getAt("B", id, true), Acad::eOk);
    EXPECT_EQ(id, b);
    EXPECT_FALSE(table->has("B"));
    EXPECT_FALSE(table->has(b));
    table->close();
    // An erased name is free again.
    AddLayer(db, "B");
    // The new B comes last because it is a new record. The erased one is not revived in its old
    // place after A.
    EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0", "A", "C", "B"}));
}

// Each refused add is checked for its own status code, and the same rec is tried first on a table
// open for read and again after the upgrade.
TEST(SymbolTables, AddRefusesBadRecordsAndClosedTables) {
    AcDbDatabase db;
    AcDbLayerTable* table = nullptr;
    ASSERT_EQ(db.getLayerTable(table, AcDb::kForRead), Acad::eOk);
    auto* rec = new AcDbLayerTableRecord;
    rec->setName("NEW");
    EXPECT_EQ(table->add(rec), Acad::eNotOpenForWrite);
    ASSERT_EQ(table->upgradeOpen(), Acad::eOk);
    auto* dup = new AcDbLayerTableRecord;
    dup->setName("0");
    EXPECT_EQ(table->add(dup), Acad::eDuplicateRecordName);
    auto* wrongKind = new AcDbLinetypeTableRecord;
    wrongKind->setName("X");
    EXPECT_EQ(table->add(wrongKind), Acad::eWrongObjectType);
    auto* unnamed = new AcDbLayerTableRecord;
    EXPECT_EQ(table->add(unnamed), Acad::eInvalidInput);
    // A rejected name leaves the record's old name in place: rec is still "NEW" when it is added
    // on the next line.
    EXPECT_EQ(rec->setName("a<b"), Acad::eInvalidInput);
    EXPECT_EQ(table->add(rec), Acad::eOk);
    // The first add handed rec to the database, so a second one is refused. From here rec is
    // closed, not deleted.
    EXPECT_EQ(table->add(rec), Acad::eAlreadyInDb);
    rec->close();
    table->close();
    // Records the table refused stay their creator's.
    delete dup;
    delete wrongKind;
    delete unnamed;
    // Renaming onto another record's name is refused too.
    AcDbLayerTableRecord* open = nullptr;
    ASSERT_EQ(acdbOpenObject(open, rec->objectId(), AcDb::kForWrite), Acad::eOk);
    EXPECT_EQ(open->setName("0"), Acad::eDuplicateRecordName);
    // The duplicate check must leave out the record being renamed, otherwise changing only the
    // case of its name would collide with itself.
    EXPECT_EQ(open->setName("new"), Acad::eOk); // its own name in another case
    open->close();
}

TEST(OpenClose, OneWriterOrManyReaders) {
    AcDbDatabase db;
    AcDbObjectId id = AddLayer(db, "L");
    AcDbObject *a = nullptr, *b = nullptr;
    // Each status is captured when its step is pushed, because later steps depend on the state
    // earlier ones leave. Comparing afterwards reports every mismatch with its label.
    struct Step {
        const char* what;
        Acad::ErrorStatus got, expected;
    };
    ASSERT_EQ(acdbOpenAcDbObject(a, id, AcDb::kForRead), Acad::eOk);
    ASSERT_EQ(acdbOpenAcDbObject(b, id, AcDb::kForRead), Acad::eOk);
    AcDbObject* c = nullptr;
    std::vector<Step> steps;
    steps.push_back(
        {"write while read", acdbOpenAcDbObject(c, id, AcDb::kForWrite), Acad::eWasOpenForRead});
    steps.push_back({"upgrade with two readers", a->upgradeOpen(), Acad::eWasOpenForRead});
    steps.push_back({"close one reader", b->close(), Acad::eOk});
    // Upgrading works only for a sole reader. The same call failed two steps earlier, while b was
    // still open.
    steps.push_back({"upgrade the last reader", a->upgradeOpen(), Acad::eOk});
    steps.push_back(
        {"read while written", acdbOpenAcDbObject(c, id, AcDb::kForRead), Acad::eWasOpenForWrite});
    steps.push_back({"write while written", acdbOpenAcDbObject(c, id, AcDb::kForWrite),
                     Acad::eWasOpenForWrite});
    steps.push_back({"downgrade", a->downgradeOpen(), Acad::eOk});
    // After the downgrade the object is open for read only, so the setter returns eNotOpenForWrite
    // and the reader can still be closed normally.
    steps.push_back({"setter while read", static_cast<AcDbLayerTableRecord*>(a)->setIsOff(true),
                     Acad::eNotOpenForWrite});
    steps.push_back({"close", a->close(), Acad::eOk});
    steps.push_back({"close again", a->close(), Acad::eNotOpenForRead});
    for (const Step& s : steps)
        EXPECT_EQ(s.got, s.expected) << s.what;
    // Three opens into c were refused, and none of them left a pointer behind.
    EXPECT_EQ(c, nullptr);
}

TEST(OpenClose, ErasedIdsAndWrongClasses) {
    AcDbDatabase db;
    AcDbObjectId id = AddLayer(db, "L");
    AcDbLinetypeTableRecord* lt = nullptr;
    // The typed open checks the class after finding the object. It has to undo its write open on a
    // mismatch, or the erase below would fail with eWasOpenForWrite.
    EXPECT_EQ(acdbOpenObject(lt, id, AcDb::kForWrite), Acad::eNotThatKindOfClass);
    EXPECT_EQ(lt, nullptr);
    // The refused open left nothing open behind it.
    ASSERT_EQ(EraseById(id), Acad::eOk);
    AcDbObject* obj = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eWasErased);
    // The fourth argument allows erased objects to be opened, which is the way to reach one in
    // order to restore it.
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite, true), Acad::eOk);
    EXPECT_EQ(obj->erase(), Acad::eWasErased);
    // erase(false) takes the erasure back, and the id counts as valid again afterwards.
    EXPECT_EQ(obj->erase(false), Acad::eOk);
    obj->close();
    EXPECT_TRUE(id.isValid());
    EXPECT_EQ(acdbOpenAcDbObject(obj, AcDbObjectId::kNull, AcDb::kForRead), Acad::eNullObjectId);
    AcDbObjectId placeholder;
    // With the create flag set, an unknown handle yields a placeholder id with no object behind
    // it. Opening that reports eUnknownHandle, unlike the null id, which reports eNullObjectId.
    ASSERT_EQ(db.getAcDbObjectId(placeholder, true, AcDbHandle(0xFFFF0)), Acad::eOk);
    EXPECT_EQ(acdbOpenAcDbObject(obj, placeholder, AcDb::kForRead), Acad::eUnknownHandle);
}

// Covers three reasons for refusing to erase a layer: it is layer "0", it is current, or an entity
// in a block is on it.
TEST(Layers, ProtectedLayersCannotBeErased) {
    AcDbDatabase db;
    AcDbObjectId used = AddLayer(db, "USED");
    AcDbObjectId current = AddLayer(db, "CUR");
    AcDbObjectId spare = AddLayer(db, "SPARE");
    ASSERT_EQ(db.setClayer(current), Acad::eOk);
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* line = new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 1, 0));
    ASSERT_EQ(ms->appendAcDbEntity(line), Acad::eOk);
    // Set after the append so that "USED" is looked up in db; an entity not yet in a database
    // looks layer names up in the current drawing.
    ASSERT_EQ(line->setLayer("USED"), Acad::eOk);
    line->close();
    ms->close();

    AcDbLayerTable* table = nullptr;
    ASSERT_EQ(db.getLayerTable(table, AcDb::kForRead), Acad::eOk);
    AcDbObjectId zero;
    table->getAt("0", zero);
    table->close();
    EXPECT_EQ(EraseById(zero), Acad::eCannotBeErasedByCaller);
    EXPECT_EQ(EraseById(current), Acad::eCannotEraseCurrentLayer);
    EXPECT_EQ(EraseById(used), Acad::eCannotBeErasedByCaller);
    // A block's BLOCK mark on a layer does not keep it.
    AcDbBlockTableRecord* blk = nullptr;
    ASSERT_EQ(acdbOpenObject(blk, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* mark = new AcDbBlockBegin;
    // The raw setter takes ids directly, so the mark refers to SPARE before it belongs to a
    // database.
    mark->setPropertiesRaw(spare, db.byLayerLinetype(), AcCmColor());
    AcDbObjectId markId;
    ASSERT_EQ(db.addObjectAt(markId, mark, AcDbHandle(0x9000)), Acad::eOk);
    blk->setBlockBeginEnd(markId, AcDbObjectId::kNull);
    blk->close();
    EXPECT_EQ(EraseById(spare), Acad::eOk);
    EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0", "USED", "CUR"}));
}

TEST(CurrentLayer, TakesOnlyLiveLayersOfItsOwnDatabase) {
    AcDbDatabase db, other;
    AcDbObjectId a = AddLayer(db, "A");
    AcDbObjectId foreign = AddLayer(other, "A");
    EXPECT_EQ(db.setClayer(foreign), Acad::eWrongDatabase);
    // A linetype id comes from the right database but names the wrong kind of object, so it gets
    // eInvalidLayer and not eWrongDatabase.
    EXPECT_EQ(db.setClayer(db.continuousLinetype()), Acad::eInvalidLayer);
    EXPECT_EQ(db.setClayer(a), Acad::eOk);
    EXPECT_EQ(db.clayer(), a);
    AcDbObjectId b = AddLayer(db, "B");
    ASSERT_EQ(EraseById(b), Acad::eOk);
    EXPECT_EQ(db.setClayer(b), Acad::eInvalidLayer);
    // A refused setClayer changes nothing: A is still current after the erased layer was turned
    // down.
    EXPECT_EQ(db.clayer(), a);
}

TEST(Entities, PropertiesFollowToSubEntities) {
    AcDbDatabase db;
    AddLayer(db, "WALLS");
    auto* pline = new AcDb2dPolyline;
    for (int i = 0; i < 3; ++i) {
        auto* v = new AcDb2dVertex;
        // The vertices lie at (0,0), (1,1) and (2,4).
        v->setPosition(AcGePoint3d(i, i * i, 0));
        AcDbObjectId vid;
        ASSERT_EQ(pline->appendVertex(vid, v), Acad::eOk); // kept until the owner is added
    }
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    AcDbObjectId plineId;
    ASSERT_EQ(ms->appendAcDbEntity(plineId, pline), Acad::eOk);
    ms->close();
    ASSERT_EQ(pline->vertexIds().size(), 3u);
    // The test never creates an end-of-sequence object; adding the polyline to the block supplies
    // it.
    EXPECT_FALSE(pline->sequenceEndId().isNull());
    EXPECT_EQ(pline->layer(), "0");
    EXPECT_EQ(pline->linetype(), "BYLAYER");

    // A braced list is evaluated from left to right, so the refused setters run before the
    // accepted ones and must not disturb what those set.
    struct Case {
        const char* what;
        Acad::ErrorStatus got, expected;
    } cases[] = {
        {"unknown layer", pline->setLayer("NOPE"), Acad::eKeyNotFound},
        {"unknown linetype", pline->setLinetype("DASHED"), Acad::eKeyNotFound},
        {"colour 257", pline->setColorIndex(257), Acad::eInvalidInput},
        {"layer", pline->setLayer("walls"), Acad::eOk},
        {"colour", pline->setColorIndex(1), Acad::eOk},
        {"linetype", pline->setLinetype("CONTINUOUS"), Acad::eOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    pline->close();
    for (AcDbObjectId vid : pline->vertexIds()) {
        AcDb2dVertex* v = nullptr;
        ASSERT_EQ(acdbOpenObject(v, vid, AcDb::kForRead), Acad::eOk);
        // The layer was set as "walls" but reads back as "WALLS", the spelling of the layer
        // record. The vertices follow although only the polyline's setters were called.
        EXPECT_EQ(v->layer(), "WALLS");
        EXPECT_EQ(v->colorIndex(), 1);
        EXPECT_EQ(v->linetype(), "CONTINUOUS");
        EXPECT_EQ(v->ownerId(), plineId);
        v->close();
    }
    // Erasing the polyline takes its vertices along.
    ASSERT_EQ(EraseById(plineId), Acad::eOk);
    EXPECT_TRUE(pline->vertexIds()[0].isErased());
}

TEST(Blocks, LazyEntitiesAreDecodedOnceOnFirstWalk) {
    AcDbDatabase db;
    int runs = 0;
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    // The loader captures runs and db by reference, so both must outlive the block's use of it;
    // here they share the test's scope.
    ms->setLazyLoader([&runs, &db](AcDbBlockTableRecord& block) {
        ++runs;
        for (uint64_t h : {0x500u, 0x501u}) {
            AcDbObjectId id;
            auto* ent = new AcDbCircle;
            // Objects added at a given handle arrive closed, so the loader has nothing to close.
            // appendLoaded then puts them in the block, which the walk below has open for read
            // only.
            EXPECT_EQ(db.addObjectAt(id, ent, AcDbHandle(h)), Acad::eOk);
            EXPECT_EQ(block.appendLoaded(id), Acad::eOk);
        }
        return Acad::eOk;
    });
    ms->close();
    // Looking at the tables and the header never decodes entities.
    LayerNames(db);
    EXPECT_TRUE(db.tilemode());
    EXPECT_EQ(runs, 0);

    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForRead), Acad::eOk);
    for (int walk = 0; walk < 2; ++walk) {
        AcDbBlockTableRecordIterator* it = nullptr;
        ASSERT_EQ(ms->newIterator(it), Acad::eOk);
        std::vector<uint64_t> handles;
        for (; !it->done(); it->step()) {
            AcDbEntity* ent = nullptr;
            ASSERT_EQ(it->getEntity(ent, AcDb::kForRead), Acad::eOk);
            handles.push_back(ent->getAcDbHandle().value());
            EXPECT_STREQ(ent->kindName(), "AcDbCircle");
            ent->close();
        }
        delete it;
        EXPECT_EQ(handles, (std::vector<uint64_t>{0x500, 0x501}));
    }
    ms->close();
    // Two walks gave the same two handles in the same order from a single run of the loader.
    EXPECT_EQ(runs, 1);
}

TEST(Builder, HandlesResolveForwardReferences) {
    AcDbDatabase db(Adesk::kFalse);
    AcDbObjectId early;
    // Asks for an id before its object exists, as a reader must when one object refers to another
    // further on in a file.
    ASSERT_EQ(db.getAcDbObjectId(early, true, AcDbHandle(0x2A)), Acad::eOk);
    EXPECT_FALSE(early.isValid());
    AcDbObjectId bound;
    auto* layer = new AcDbLayerTableRecord;
    ASSERT_EQ(db.addObjectAt(bound, layer, AcDbHandle(0x2A)), Acad::eOk);
    // Binding the object fills in the placeholder, so references taken earlier become valid
    // without being patched.
    EXPECT_EQ(bound, early);
    EXPECT_TRUE(early.isValid());
    EXPECT_FALSE(layer->isWriteEnabled()); // read objects arrive closed
    auto* second = new AcDbLayerTableRecord;
    AcDbObjectId again;
    EXPECT_EQ(db.addObjectAt(again, second, AcDbHandle(0x2A)), Acad::eHandleInUse);
    // The refused record was not taken over by the database, so the test still has to delete it.
    delete second;
    // New objects never take a handle the file used.
    AcDbObjectId fresh;
    auto* dict = new AcDbDictionary;
    ASSERT_EQ(db.addAcDbObject(fresh, dict), Acad::eOk);
    EXPECT_GT(fresh.handle().value(), 0x2Au);
    // Unlike addObjectAt, addAcDbObject leaves the new object open, and the caller closes it.
    dict->close();
    // bound is a layer record, not a layer table, so it cannot be installed as the database's
    // layer table.
    EXPECT_EQ(db.setTable(AcDbTableKind::kLayer, bound), Acad::eWrongObjectType);
}

TEST(Header, VariablesKeepTheirOrderAndTypes) {
    AcDbDatabase db(Adesk::kFalse);
    db.setHeaderVar("insbase", AcGePoint3d(1, 2, 3));
    db.setHeaderVar("TILEMODE", int16_t(0));
    db.setHeaderVar("DIMSCALE", 48.0);
    db.setHeaderVar("TDCREATE", AcDbDate(2454762, 70510234));
    // Sets the first variable again in another case. It replaces the value, while INSBASE stays
    // first in the list and is not repeated.
    db.setHeaderVar("INSBASE", AcGePoint3d(4, 5, 6));
    EXPECT_EQ(db.headerVarNames(),
              (std::vector<std::string>{"INSBASE", "TILEMODE", "DIMSCALE", "TDCREATE"}));
    EXPECT_EQ(db.insbase(), AcGePoint3d(4, 5, 6));
    EXPECT_FALSE(db.tilemode());
    EXPECT_EQ(db.dimscale(), 48.0);
    EXPECT_EQ(db.tdcreate().year(), 2008);
    // A variable of the wrong type gives the default instead of garbage.
    db.setHeaderVar("TILEMODE", std::string("yes"));
    EXPECT_TRUE(db.tilemode());
}

TEST(Header, ManyVariablesAreFoundByNameInAnyCase) {
    // More variables than a reader sets, in names of every case, some kept as given (a
    // reader's static names), some set again: each is found under any spelling of its name,
    // keeps the place it was first set in and its last value; names it does not have are not
    // found, however close.
    AcDbDatabase db(Adesk::kFalse);
    static const std::string kStatic[] = {"DIMLUNIT", "DIMFIT", "X", "DIMLUNITS"};
    std::vector<std::string> order;
    for (int i = 0; i < 600; ++i) {
        // Gives var0, VAR1, Var2, var3 and so on, so each spelling covers a third of the names.
        std::string name = (i % 3 == 0 ? "var" : i % 3 == 1 ? "VAR" : "Var") + std::to_string(i);
        db.setHeaderVar(name, int32_t{i});
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        order.push_back(name);
        // True for i = 0, 150, 300 and 450, which picks kStatic[0] to kStatic[3] and spreads those
        // names through the list. The array is static, so its strings outlive db.
        if (i % 150 == 0) {
            const std::string& s = kStatic[i / 150];
            db.setHeaderVarStatic(s, std::string(s));
            order.push_back(s);
        }
    }
    // Sets 0, 7, 14 up to 595 again under a third spelling. The order must not change, and VAR7,
    // for example, now holds -7.
    for (int i = 0; i < 600; i += 7)
        db.setHeaderVar("vAr" + std::to_string(i), int32_t{-i});
    EXPECT_EQ(db.headerVarNames(), order);
    for (int i = 0; i < 600; ++i) {
        const int want = i % 7 == 0 ? -i : i;
        // The fallback 12345 lies outside the stored range of -595 to 599, so a failed lookup
        // cannot pass as a hit.
        for (const char* prefix : {"VAR", "var", "vAR"})
            EXPECT_EQ(db.headerInt(prefix + std::to_string(i), 12345), want) << prefix << i;
    }
    for (const std::string& s : kStatic) {
        std::string lower = s;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(db.headerString(lower), s);
    }
    // Near misses: one past the last number, a bare prefix, a leading zero, a missing first
    // letter, a trailing space, a shortened name, an empty name and a doubled X.
    for (const char* absent : {"VAR600", "VAR", "VAR01", "AR1", "VAR1 ", "DIMLUNI", "", "XX"})
        EXPECT_EQ(db.headerVar(absent), nullptr) << absent;
    EXPECT_EQ(AcDbDatabase(Adesk::kFalse).headerVar("VAR1"), nullptr);
}

TEST(Dates, FromJulianDayAndMilliseconds) {
    struct Case {
        int32_t jd, ms;
        short y, mo, d, h, mi, s, msec;
    } cases[] = {
        {2454762, 70510234, 2008, 10, 22, 19, 35, 10, 234},
        {2451545, 0, 2000, 1, 1, 0, 0, 0, 0},
        {2451545, 86400000, 2000, 1, 2, 0, 0, 0, 0}, // a whole day carries over
        {2451545, -1, 1999, 12, 31, 23, 59, 59, 999},
        {2415021, 43200000, 1900, 1, 1, 12, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},        // before year 1: no date
        {99999999, 5, 0, 0, 0, 0, 0, 0, 0}, // after 9999: no date
    };
    for (const Case& c : cases) {
        AcDbDate d(c.jd, c.ms);
        SCOPED_TRACE(c.jd);
        EXPECT_EQ(d.year(), c.y);
        EXPECT_EQ(d.month(), c.mo);
        EXPECT_EQ(d.day(), c.d);
        EXPECT_EQ(d.hour(), c.h);
        EXPECT_EQ(d.minute(), c.mi);
        EXPECT_EQ(d.second(), c.s);
        EXPECT_EQ(d.millisecond(), c.msec);
    }
    AcDbDate d(2454762, 70510234);
    EXPECT_EQ(d.julianDay(), 2454762);
    EXPECT_EQ(d.msecPastMidnight(), 70510234);
}

TEST(AdsNames, ResolveOnlyInTheCurrentDrawing) {
    // The call installs a fresh drawing and hands back the one it replaced, which is kept and
    // restored at the end so that later tests see the same current drawing.
    auto previous = acdbHostSetCurDwg(std::make_unique<AcDbDatabase>());
    AcDbDatabase* cur = acdbCurDwg();
    AcDbObjectId layer = AddLayer(*cur, "X");
    long name[2];
    ASSERT_EQ(acdbGetAdsName(name, layer), Acad::eOk);
    AcDbObjectId back;
    EXPECT_EQ(acdbGetObjectId(back, name), Acad::eOk);
    EXPECT_EQ(back, layer);
    AcDbDatabase other;
    AcDbObjectId foreign = AddLayer(other, "X");
    // Making a name works for an object of another database; only turning it back into an id is
    // tied to the current drawing.
    ASSERT_EQ(acdbGetAdsName(name, foreign), Acad::eOk);
    EXPECT_NE(acdbGetObjectId(back, name), Acad::eOk);
    const long garbage[2] = {123456789, 42};
    EXPECT_NE(acdbGetObjectId(back, garbage), Acad::eOk);
    acdbHostSetCurDwg(std::move(previous));
}

} // namespace

namespace {

TEST(Entities, ANewEntityTakesLayersOfTheCurrentDrawingOnlyIntoIt) {
    auto previous = acdbHostSetCurDwg(std::make_unique<AcDbDatabase>());
    AddLayer(*acdbCurDwg(), "CURONLY");
    auto* line = new AcDbLine;
    // The line is in no database yet, so the name is resolved in the current drawing. That ties
    // the line to this drawing.
    ASSERT_EQ(line->setLayer("CURONLY"), Acad::eOk);
    AcDbDatabase other;
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, other.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    EXPECT_EQ(ms->appendAcDbEntity(line), Acad::eWrongDatabase);
    ms->close();
    ASSERT_EQ(acdbOpenObject(ms, acdbCurDwg()->modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    // The refused append left the line with the test and unchanged, so the same object can still
    // go into the drawing its layer belongs to.
    EXPECT_EQ(ms->appendAcDbEntity(line), Acad::eOk);
    EXPECT_EQ(line->layer(), "CURONLY");
    line->close();
    ms->close();
    acdbHostSetCurDwg(std::move(previous));
}

} // namespace

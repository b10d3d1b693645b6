/*
 * Checks that DBMOD follows the host's current drawing: a new drawing starts at 0, reading leaves
 * it there, changes set bits, and switching to another new drawing starts again from 0. A database
 * built separately keeps a count of its own.
 */
#include <gtest/gtest.h>

#include "platform/cad/Host.h"
#include "platform/cad/ads.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

namespace {

// Gives -1 when the variable does not come back as a short, so that a wrong type cannot pass for
// the 0 of an unchanged drawing.
short Dbmod() {
    resbuf rb{};
    EXPECT_EQ(ads_getvar("DBMOD", &rb), RTNORM);
    return rb.restype == RTSHORT ? rb.resval.rint : -1;
}

TEST(HostDrawing, EachDrawingStartsAsANewDefaultDatabaseAndChangesReachDbmod) {
    cad::InitHost(cad::HostOptions{});
    cad::StartFirstDrawing();
    AcDbDatabase* db = acdbCurDwg();
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->modelSpaceId().isNull());
    EXPECT_EQ(db->dbmod(), 0);
    EXPECT_EQ(Dbmod(), 0);

    // Reading the drawing changes nothing.
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db->modelSpaceId(), AcDb::kForRead), Acad::eOk);
    ms->close();
    EXPECT_EQ(Dbmod(), 0);

    ASSERT_EQ(acdbOpenObject(ms, db->modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* line = new AcDbLine;
    ASSERT_EQ(ms->appendAcDbEntity(line), Acad::eOk);
    line->close();
    ms->close();
    EXPECT_EQ(Dbmod() & 3, 3); // an object and a symbol table record
    // Bit 4 lies outside the 3 set above, so the mask shows this change alone.
    db->setInsbase(AcGePoint3d(1, 1, 0));
    EXPECT_EQ(Dbmod() & 4, 4);

    // A private database never touches the host's DBMOD.
    cad::SwitchDrawing(nullptr);
    EXPECT_NE(acdbCurDwg(), nullptr);
    EXPECT_EQ(Dbmod(), 0);
    AcDbDatabase side;
    side.setInsbase(AcGePoint3d(2, 2, 0));
    EXPECT_EQ(side.dbmod(), 4);
    EXPECT_EQ(Dbmod(), 0);
}

} // namespace

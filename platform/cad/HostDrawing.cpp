// The host's current drawing database: made at every new drawing, and the system variable
// CLAYER and (entlast) read from it.
#include "platform/cad/Host.h"
#include "platform/cad/SysVars.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include <memory>

namespace cad {
namespace {

bool ClayerGet(resbuf& rb) {
    AcDbDatabase* db = acdbCurDwg();
    if (!db)
        return false;
    auto* layer = dynamic_cast<AcDbSymbolTableRecord*>(db->objectOf(db->clayer()));
    rb.restype = RTSTR;
    rb.resval.rstring = newString(layer ? layer->name().c_str() : "0");
    return rb.resval.rstring != nullptr;
}

// Only a layer of the drawing can be made current.
int ClayerSet(const resbuf& val) {
    AcDbDatabase* db = acdbCurDwg();
    if (!db || val.restype != RTSTR || !val.resval.rstring)
        return RTERROR;
    AcDbLayerTable* table = nullptr;
    if (db->getLayerTable(table, AcDb::kForRead) != Acad::eOk)
        return RTERROR;
    AcDbObjectId id;
    Acad::ErrorStatus es = table->getAt(val.resval.rstring, id);
    table->close();
    if (es != Acad::eOk || db->setClayer(id) != Acad::eOk)
        return RTERROR;
    return RTNORM;
}

// The last entity of model space that is not erased.
bool LastEntity(long (&name)[2]) {
    AcDbDatabase* db = acdbCurDwg();
    if (!db)
        return false;
    auto* space = dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(db->modelSpaceId()));
    if (!space)
        return false;
    const AcDbObjectIdArray& ids = space->entityIds();
    for (size_t i = ids.size(); i-- > 0;) {
        AcDbObject* obj = db->objectOf(ids[i]);
        if (obj && !obj->isErased())
            return acdbGetAdsName(name, ids[i]) == Acad::eOk;
    }
    return false;
}

} // namespace

// Called by InitHost, after the system variables were reset.
void WireHostDrawing() {
    static bool once = [] {
        AddNewDrawingHandler([] { acdbHostSetCurDwg(std::make_unique<AcDbDatabase>(true)); });
        return true;
    }();
    (void)once;
    BindSysVar("CLAYER", RTSTR, ClayerGet, ClayerSet);
    SetEntlastProvider(LastEntity);
}

} // namespace cad

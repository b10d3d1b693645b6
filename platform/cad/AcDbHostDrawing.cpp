// The host's current drawing: a new one for every drawing the host starts, and what the
// host's LISP asks of it.
#include "platform/cad/Host.h"
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

namespace {

// The last live entity of a space, not counting vertices, attributes and sequence ends.
bool LastMainEntity(long (&name)[2]) {
    AcDbDatabase* db = acdbCurDwg();
    if (db == nullptr)
        return false;
    for (size_t i = db->objectCount(); i-- > 0;) {
        auto* ent = dynamic_cast<AcDbEntity*>(db->objectAt(i));
        if (ent == nullptr || ent->isErased())
            continue;
        auto* owner = dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(ent->ownerId()));
        if (owner == nullptr || owner->isErased() || !owner->isLayout())
            continue;
        if (dynamic_cast<AcDbBlockBegin*>(ent) || dynamic_cast<AcDbBlockEnd*>(ent))
            continue;
        return acdbGetAdsName(name, ent->objectId()) == Acad::eOk;
    }
    return false;
}

// Joins the drawing databases to the host when the host library is loaded.
struct HostDrawingRegistration {
    HostDrawingRegistration() {
        cad::AddNewDrawingHandler(
            [] { acdbHostSetCurDwg(std::make_unique<AcDbDatabase>(Adesk::kTrue)); });
        cad::SetEntlastProvider(LastMainEntity);
    }
} g_hostDrawingRegistration;

} // namespace

// The entity kinds: copies, id remapping, sub-entities and the geometry helpers.
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

#include <cmath>

// Implements copying, id remapping, ownership of sub-entities and geometry access for the
// drawing's entity kinds. Each remapIds override runs its base class first and then passes the ids
// its own class adds through the caller's map. Complex entities collect children through
// appendSub, which either registers a child in the database at once or parks it in m_pending until
// flushPending replays it. Both paths fill m_subIds and m_seqEnd, which ownedIds reports. The
// vertex and corner accessors check the index, and setters also check write access, before
// touching any data, and they answer with a status code.
#define PT_DB_CLONE(Class)                                                                         \
    std::unique_ptr<AcDbObject> Class::clone() const {                                             \
        return std::unique_ptr<AcDbObject>(new Class(*this));                                      \
    }

// A kind needs its own line here because new Class(*this) names the type to build; with only an
// inherited clone, the copy would be of the base class and lose the derived fields.
PT_DB_CLONE(AcDbLine)
PT_DB_CLONE(AcDbCircle)
PT_DB_CLONE(AcDbArc)
PT_DB_CLONE(AcDbPoint)
PT_DB_CLONE(AcDbText)
PT_DB_CLONE(AcDbAttributeDefinition)
PT_DB_CLONE(AcDbAttribute)
PT_DB_CLONE(AcDbMText)
PT_DB_CLONE(AcDbSequenceEnd)
PT_DB_CLONE(AcDbBlockBegin)
PT_DB_CLONE(AcDbBlockEnd)
PT_DB_CLONE(AcDbBlockReference)
PT_DB_CLONE(AcDbMInsertBlock)
PT_DB_CLONE(AcDb2dVertex)
PT_DB_CLONE(AcDb2dPolyline)
PT_DB_CLONE(AcDb3dPolylineVertex)
PT_DB_CLONE(AcDb3dPolyline)
PT_DB_CLONE(AcDbPolyFaceMeshVertex)
PT_DB_CLONE(AcDbFaceRecord)
PT_DB_CLONE(AcDbPolyFaceMesh)
PT_DB_CLONE(AcDbPolygonMeshVertex)
PT_DB_CLONE(AcDbPolygonMesh)
PT_DB_CLONE(AcDbPolyline)
PT_DB_CLONE(AcDbSolid)
PT_DB_CLONE(AcDbTrace)
PT_DB_CLONE(AcDbFace)
PT_DB_CLONE(AcDbEllipse)
PT_DB_CLONE(AcDbSpline)
PT_DB_CLONE(AcDbRay)
PT_DB_CLONE(AcDbXline)
PT_DB_CLONE(AcDbRotatedDimension)
PT_DB_CLONE(AcDbAlignedDimension)
PT_DB_CLONE(AcDb2LineAngularDimension)
PT_DB_CLONE(AcDb3PointAngularDimension)
PT_DB_CLONE(AcDbRadialDimension)
PT_DB_CLONE(AcDbDiametricDimension)
PT_DB_CLONE(AcDbOrdinateDimension)
PT_DB_CLONE(AcDbViewport)
PT_DB_CLONE(AcDbProxyEntity)

void AcDbText::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    AcDbEntity::remapIds(map);
    m_textStyle = map(m_textStyle);
}

void AcDbMText::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    AcDbEntity::remapIds(map);
    m_textStyle = map(m_textStyle);
}

void AcDbDimension::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    AcDbEntity::remapIds(map);
    m_dimBlockId = map(m_dimBlockId);
    m_dimensionStyle = map(m_dimensionStyle);
}

void AcDbViewport::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    AcDbEntity::remapIds(map);
    // Layers that map to null are dropped, so the list can shrink. Building a second list leaves
    // m_frozenLayers unchanged while the loop walks it.
    AcDbObjectIdArray kept;
    for (AcDbObjectId id : m_frozenLayers)
        if (AcDbObjectId m = map(id); !m.isNull())
            kept.push_back(m);
    m_frozenLayers = std::move(kept);
}

// ---- Complex entities ----

AcDbObjectIdArray AcDbComplexEntity::ownedIds() const {
    // The sequence end goes last, after the sub-entities in the order they were appended.
    AcDbObjectIdArray ids = m_subIds;
    if (!m_seqEnd.isNull())
        ids.push_back(m_seqEnd);
    return ids;
}

void AcDbComplexEntity::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    AcDbEntity::remapIds(map);
    AcDbObjectIdArray kept;
    for (AcDbObjectId id : m_subIds)
        if (AcDbObjectId m = map(id); !m.isNull())
            kept.push_back(m);
    m_subIds = std::move(kept);
    // Unlike the sub-entities, the end marker is a single field, so a null result is stored and
    // ownedIds then leaves it out.
    m_seqEnd = map(m_seqEnd);
}

// On eOk the entity takes over sub; on an error the caller still owns it and must free it, as
// flushPending does. A child added to the database is left open for the caller to close.
Acad::ErrorStatus AcDbComplexEntity::appendSub(AcDbObjectId& id, AcDbEntity* sub) {
    id = AcDbObjectId::kNull;
    if (sub == nullptr)
        return Acad::eNullEntityPointer;
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    if (sub->isDatabaseResident())
        return Acad::eAlreadyInDb;
    // Without a database no id can be given out, so this path succeeds with id still null. A
    // caller must not read a null id as failure.
    if (database() == nullptr) {
        // Joins the database with its owner.
        m_pending.emplace_back(sub);
        return Acad::eOk;
    }
    // A null layer marks a child with no properties of its own. It then takes all five values from
    // the owner, replacing even a color that was set beforehand.
    if (sub->layerId().isNull())
        sub->setPropertiesRaw(layerId(), linetypeId(), color(), linetypeScale(), isVisible());
    Acad::ErrorStatus es = database()->addAcDbObject(id, sub);
    if (es != Acad::eOk)
        return es;
    sub->m_ownerId = objectId();
    m_subIds.push_back(id);
    // The first child stored creates the end marker, and later ones find m_seqEnd set and skip
    // this. If adding the marker fails, the child stays and the call still returns eOk, so the
    // next append tries again.
    if (m_seqEnd.isNull()) {
        auto* end = new AcDbSequenceEnd;
        end->setPropertiesRaw(layerId(), linetypeId(), color());
        AcDbObjectId endId;
        if (database()->addAcDbObject(endId, end) == Acad::eOk) {
            end->m_ownerId = objectId();
            end->close();
            m_seqEnd = endId;
        } else {
            delete end;
        }
    }
    return Acad::eOk;
}

Acad::ErrorStatus AcDbComplexEntity::flushPending() {
    if (database() == nullptr || m_pending.empty())
        return Acad::eOk;
    // Moving the list to a local keeps the order in which children were appended; the clear puts
    // the moved-from member into a known empty state.
    auto pending = std::move(m_pending);
    m_pending.clear();
    bool wasWriter = isWriteEnabled();
    // appendSub needs write; the owner is new (so open for write) whenever this runs.
    Acad::ErrorStatus first = Acad::eOk;
    for (auto& sub : pending) {
        if (!wasWriter) {
            first = Acad::eNotOpenForWrite;
            break;
        }
        // Ownership is given up before the call because the database holds the child on success.
        // Keeping it in the unique_ptr would delete it a second time.
        AcDbEntity* raw = sub.release();
        AcDbObjectId id;
        Acad::ErrorStatus es = appendSub(id, raw);
        if (es != Acad::eOk) {
            delete raw;
            // One failing child doesn't stop the rest, and only the earliest error is reported. If
            // the second of three fails, the first and third are still added.
            if (first == Acad::eOk)
                first = es;
            continue;
        }
        raw->close();
    }
    return first;
}

// ---- Block references ----

AcGeMatrix3d AcDbBlockReference::blockTransform() const {
    AcGePoint3d origin;
    if (AcDbDatabase* db = m_blockTableRecord.database())
        if (auto* btr = dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(m_blockTableRecord)))
            origin = btr->origin();
    // Block coordinates: move the origin to 0, scale, rotate in the reference's plane,
    // go to world coordinates by the normal, then move to the position.
    AcGeMatrix3d m = AcGeMatrix3d::translation(AcGePoint3d::kOrigin - origin);
    m.preMultBy(AcGeMatrix3d::scaling(m_scaleFactors));
    m.preMultBy(AcGeMatrix3d::rotation(m_rotation, AcGeVector3d::kZAxis));
    m.preMultBy(AcGeMatrix3d::planeToWorld(m_normal));
    m.preMultBy(AcGeMatrix3d::translation(m_position.asVector()));
    return m;
}

Acad::ErrorStatus AcDbBlockReference::appendAttribute(AcDbObjectId& id, AcDbAttribute* att) {
    return appendSub(id, att);
}

void AcDbBlockReference::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    AcDbComplexEntity::remapIds(map);
    m_blockTableRecord = map(m_blockTableRecord);
}

// ---- Lightweight polylines ----

Acad::ErrorStatus AcDbPolyline::getPointAt(unsigned i, AcGePoint2d& p) const {
    if (i >= m_verts.size())
        return Acad::eInvalidIndex;
    p = m_verts[i].point;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getBulgeAt(unsigned i, double& bulge) const {
    if (i >= m_verts.size())
        return Acad::eInvalidIndex;
    bulge = m_verts[i].bulge;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getWidthsAt(unsigned i, double& startWidth,
                                            double& endWidth) const {
    if (i >= m_verts.size())
        return Acad::eInvalidIndex;
    startWidth = m_verts[i].startWidth;
    endWidth = m_verts[i].endWidth;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::addVertexAt(unsigned index, const AcGePoint2d& p, double bulge,
                                            double startWidth, double endWidth) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // An index equal to the size is allowed and appends: with three vertices, 3 adds at the end
    // and 4 is refused. Later vertices move up by one, so indexes held by callers shift.
    if (index > m_verts.size())
        return Acad::eInvalidIndex;
    m_verts.insert(m_verts.begin() + index, Vertex{p, bulge, startWidth, endWidth});
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::removeVertexAt(unsigned index) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // Here the size itself is out of range, which also makes removal from an empty polyline return
    // eInvalidIndex.
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    m_verts.erase(m_verts.begin() + index);
    return Acad::eOk;
}

// ---- Four-cornered kinds ----

namespace {
// Taking the array by reference fixes its length at four in the type, matching the 0 to 3 check.
// The index is signed, so negatives must be refused too; p is unchanged on failure.
Acad::ErrorStatus getCorner(const AcGePoint3d (&pts)[4], int i, AcGePoint3d& p) {
    if (i < 0 || i > 3)
        return Acad::eInvalidIndex;
    p = pts[i];
    return Acad::eOk;
}

// The caller passes in its write state because a free function has no entity to ask. That check
// comes first, so a bad index on a read-only entity reports eNotOpenForWrite.
Acad::ErrorStatus setCorner(AcGePoint3d (&pts)[4], int i, const AcGePoint3d& p, bool writable) {
    if (!writable)
        return Acad::eNotOpenForWrite;
    if (i < 0 || i > 3)
        return Acad::eInvalidIndex;
    pts[i] = p;
    return Acad::eOk;
}
} // namespace

Acad::ErrorStatus AcDbSolid::getPointAt(int i, AcGePoint3d& p) const {
    return getCorner(m_pts, i, p);
}
Acad::ErrorStatus AcDbSolid::setPointAt(int i, const AcGePoint3d& p) {
    return setCorner(m_pts, i, p, isWriteEnabled());
}
Acad::ErrorStatus AcDbTrace::getPointAt(int i, AcGePoint3d& p) const {
    return getCorner(m_pts, i, p);
}
Acad::ErrorStatus AcDbTrace::setPointAt(int i, const AcGePoint3d& p) {
    return setCorner(m_pts, i, p, isWriteEnabled());
}
Acad::ErrorStatus AcDbFace::getVertexAt(int i, AcGePoint3d& p) const {
    return getCorner(m_pts, i, p);
}
Acad::ErrorStatus AcDbFace::setVertexAt(int i, const AcGePoint3d& p) {
    return setCorner(m_pts, i, p, isWriteEnabled());
}

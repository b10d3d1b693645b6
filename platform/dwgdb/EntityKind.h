#pragma once
// The one place that ties the host's entity classes to the file's object types, and the one
// visitor over them: the writers and the renderer give one overload per class they handle
// (a class they do not name goes to its nearest base, AcDbEntity last) instead of testing
// classes one after the other.
#include "platform/cad/dbents.h"
#include "platform/dwg/DwgTypes.h"

namespace dwg {

#define PT_DWG_ENTITY_CLASSES(X)                                                                   \
    X(AcDbLine, Line)                                                                              \
    X(AcDbCircle, Circle)                                                                          \
    X(AcDbArc, Arc)                                                                                \
    X(AcDbPoint, Point)                                                                            \
    X(AcDbText, Text)                                                                              \
    X(AcDbAttributeDefinition, Attdef)                                                             \
    X(AcDbAttribute, Attrib)                                                                       \
    X(AcDbMText, MText)                                                                            \
    X(AcDbSequenceEnd, Seqend)                                                                     \
    X(AcDbBlockBegin, Block)                                                                       \
    X(AcDbBlockEnd, Endblk)                                                                        \
    X(AcDbBlockReference, Insert)                                                                  \
    X(AcDbMInsertBlock, Minsert)                                                                   \
    X(AcDb2dVertex, Vertex2d)                                                                      \
    X(AcDb2dPolyline, Polyline2d)                                                                  \
    X(AcDb3dPolylineVertex, Vertex3d)                                                              \
    X(AcDb3dPolyline, Polyline3d)                                                                  \
    X(AcDbPolyFaceMeshVertex, VertexPface)                                                         \
    X(AcDbFaceRecord, VertexPfaceFace)                                                             \
    X(AcDbPolyFaceMesh, PolylinePface)                                                             \
    X(AcDbPolygonMeshVertex, VertexMesh)                                                           \
    X(AcDbPolygonMesh, PolylineMesh)                                                               \
    X(AcDbPolyline, LwPolyline)                                                                    \
    X(AcDbSolid, Solid)                                                                            \
    X(AcDbTrace, Trace)                                                                            \
    X(AcDbFace, Face3d)                                                                            \
    X(AcDbEllipse, Ellipse)                                                                        \
    X(AcDbSpline, Spline)                                                                          \
    X(AcDbRay, Ray)                                                                                \
    X(AcDbXline, Xline)                                                                            \
    X(AcDbRotatedDimension, DimLinear)                                                             \
    X(AcDbAlignedDimension, DimAligned)                                                            \
    X(AcDb2LineAngularDimension, DimAng2Ln)                                                        \
    X(AcDb3PointAngularDimension, DimAng3Pt)                                                       \
    X(AcDbRadialDimension, DimRadius)                                                              \
    X(AcDbDiametricDimension, DimDiameter)                                                         \
    X(AcDbOrdinateDimension, DimOrdinate)                                                          \
    X(AcDbViewport, Viewport)                                                                      \
    X(AcDbProxyEntity, ProxyEntity)

// The file's type of a host entity; Unused for a class the list does not name (and for
// every object that is no entity).
ObjectType TypeOf(const AcDbObject& o);
// The object as an entity of a listed class, else nullptr.
inline AcDbEntity* AsEntity(AcDbObject* o) {
    return o && TypeOf(*o) != ObjectType::Unused ? static_cast<AcDbEntity*>(o) : nullptr;
}

// Calls v with the entity as its own class.
template <class Entity, class V> decltype(auto) VisitEntity(Entity& e, V&& v) {
    switch (TypeOf(e)) {
#define PT_DWG_VISIT_CASE(Class, Type)                                                             \
    case ObjectType::Type:                                                                         \
        return v(static_cast<Class&>(e));
        PT_DWG_ENTITY_CLASSES(PT_DWG_VISIT_CASE)
#undef PT_DWG_VISIT_CASE
    default:
        return v(static_cast<AcDbEntity&>(e));
    }
}

// A visitor made of lambdas: Overloaded{[](AcDbLine&) {...}, [](AcDbEntity&) {...}}.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace dwg

/*
 * Declares the drawing's entity classes, whose geometry and settings sit in private members behind
 * generated getters and setters. A setter asks isWriteEnabled first and reports refusal through
 * its status, so callers open the entity for write and check the result. Simple kinds hold all
 * their data themselves, while complex ones hold the ids of sub-entities, plus a list of those
 * still waiting for their owner to join a database. Links to blocks, styles and layers are object
 * ids too, and the classes that hold such ids override remapIds so that the links can be
 * redirected. Several classes share one DXF name, so kindName is what tells a 2D polyline from a
 * mesh.
 */
#pragma once
// The entity kinds of a drawing. Getters read; setters need the entity open for write
// (eNotOpenForWrite otherwise), as every change of a database object does.
// Points and vectors are in world coordinates, except the vertices of lightweight and 2D
// polylines, which lie in the entity's own plane (its normal's arbitrary-axis system, at its
// elevation). Angles are radians.
#include "platform/cad/dbmain.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// A property with its getter and setter.
#define PT_DB_PROP(Type, get, set, init)                                                           \
public:                                                                                            \
    Type get() const {                                                                             \
        return m_##get;                                                                            \
    }                                                                                              \
    Acad::ErrorStatus set(const Type& v) {                                                         \
        if (!isWriteEnabled())                                                                     \
            return Acad::eNotOpenForWrite;                                                         \
        m_##get = v;                                                                               \
        return Acad::eOk;                                                                          \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Type m_##get = init;

// Names a concrete kind and declares its clone, whose body each class defines elsewhere. #Class
// turns the class name into text, so AcDbLine answers "AcDbLine". A class derived from a concrete
// kind needs its own use of the macro: without it AcDbAttribute would inherit the names and the
// clone of AcDbText. The macro leaves the access public, whereas PT_DB_PROP leaves it private,
// which is why public: is repeated after the property lists.
#define PT_DB_KIND(Class, Dxf)                                                                     \
public:                                                                                            \
    const char* kindName() const override {                                                        \
        return #Class;                                                                             \
    }                                                                                              \
    const char* dxfName() const override {                                                         \
        return Dxf;                                                                                \
    }                                                                                              \
    std::unique_ptr<AcDbObject> clone() const override;

// Common base of the kinds that are a single curve. AcDb2dPolyline and AcDb3dPolyline are not
// among them: they derive from AcDbComplexEntity, so code that looks for curves by this type must
// handle those two separately.
class AcDbCurve : public AcDbEntity {
public:
    const char* kindName() const override { return "AcDbCurve"; }
};

class AcDbLine : public AcDbCurve {
    PT_DB_KIND(AcDbLine, "LINE")
public:
    // The status matters to callers: an entity may be unable to hold the transformed shape, and
    // AcDbBlockReference::explode gives up as a whole when that happens to one of its copies.
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The macro builds the member name from the getter, so this line yields m_startPoint,
    // startPoint() and setStartPoint(). The setter stores the value as given and touches no other
    // member; when it returns eNotOpenForWrite the old value is still in place.
    PT_DB_PROP(AcGePoint3d, startPoint, setStartPoint, {})
    PT_DB_PROP(AcGePoint3d, endPoint, setEndPoint, {})
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
public:
    // Has to be spelled out, because declaring the constructor below stops the language from
    // supplying a default one.
    AcDbLine() = default;
    // Initialises the members directly, so a new line gets its end points without passing the
    // write check of the setters. Thickness and normal keep their defaults.
    AcDbLine(const AcGePoint3d& s, const AcGePoint3d& e) : m_startPoint(s), m_endPoint(e) {}
};

class AcDbCircle : public AcDbCurve {
    PT_DB_KIND(AcDbCircle, "CIRCLE")
public:
    // One radius cannot describe the ellipse that an unequal scale within the circle's plane would
    // give, so the returned status has to be checked before the circle is used further.
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, center, setCenter, {})
    PT_DB_PROP(double, radius, setRadius, 0.0)
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
};

class AcDbArc : public AcDbCurve {
    PT_DB_KIND(AcDbArc, "ARC")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The angles are stored as given, neither ordered nor wrapped. An arc that crosses angle zero
    // may therefore have a start greater than its end, such as 4.712 to 1.571 for the half circle
    // through zero. Both default to 0, unlike those of AcDbEllipse, which span a full turn.
    PT_DB_PROP(AcGePoint3d, center, setCenter, {})
    PT_DB_PROP(double, radius, setRadius, 0.0)
    PT_DB_PROP(double, startAngle, setStartAngle, 0.0)
    PT_DB_PROP(double, endAngle, setEndAngle, 0.0)
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
};

class AcDbPoint : public AcDbEntity {
    PT_DB_KIND(AcDbPoint, "POINT")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, position, setPosition, {})
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
    PT_DB_PROP(double, ecsRotation, setEcsRotation, 0.0)
};

// Single-line text and, derived from it, attribute definitions and attributes.
class AcDbText : public AcDbEntity {
    PT_DB_KIND(AcDbText, "TEXT")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // Position and alignment point are independent members: setPosition does not move the
    // alignment point, so code that shifts a text through the setters has to shift both. The
    // generation flags are bits that add up, so 6 means mirrored in X and in Y.
    PT_DB_PROP(AcGePoint3d, position, setPosition, {})
    PT_DB_PROP(AcGePoint3d, alignmentPoint, setAlignmentPoint, {})
    PT_DB_PROP(double, height, setHeight, 0.2)
    PT_DB_PROP(double, rotation, setRotation, 0.0)
    PT_DB_PROP(double, oblique, setOblique, 0.0)
    PT_DB_PROP(double, widthFactor, setWidthFactor, 1.0)
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
    PT_DB_PROP(std::string, textString, setTextString, {})
    PT_DB_PROP(AcDbObjectId, textStyle, setTextStyle, {})
    PT_DB_PROP(int, horizontalMode, setHorizontalMode, 0)
    PT_DB_PROP(int, verticalMode, setVerticalMode, 0)
    PT_DB_PROP(int, generationFlags, setGenerationFlags, 0) // 2 mirrored in X, 4 in Y
public:
    // The text style is an id into a database, so it must be mapped when the text is carried over
    // to other objects. Attribute definitions and attributes add no ids of their own and can rely
    // on this override.
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;
};

class AcDbAttributeDefinition : public AcDbText {
    PT_DB_KIND(AcDbAttributeDefinition, "ATTDEF")
    PT_DB_PROP(std::string, tag, setTag, {})
    PT_DB_PROP(std::string, prompt, setPrompt, {})
    PT_DB_PROP(int, fieldLength, setFieldLength, 0)
    PT_DB_PROP(int, attFlags, setAttFlags, 0) // 1 invisible, 2 constant, 4 verify, 8 preset
public:
    // The flags are tested bit by bit, so other bits do not disturb the answer: attFlags 9 (8 + 1)
    // is invisible and preset, but not constant.
    bool isInvisible() const { return (m_attFlags & 1) != 0; }
    bool isConstant() const { return (m_attFlags & 2) != 0; }
};

// Derives from AcDbText and not from AcDbAttributeDefinition, so it carries its own tag, field
// length and flags, and a cast to the definition class does not find it.
class AcDbAttribute : public AcDbText {
    PT_DB_KIND(AcDbAttribute, "ATTRIB")
    PT_DB_PROP(std::string, tag, setTag, {})
    PT_DB_PROP(int, fieldLength, setFieldLength, 0)
    PT_DB_PROP(int, attFlags, setAttFlags, 0)
public:
    bool isInvisible() const { return (m_attFlags & 1) != 0; }
};

class AcDbMText : public AcDbEntity {
    PT_DB_KIND(AcDbMText, "MTEXT")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // There is no rotation member as in AcDbText: the direction vector carries it, so text turned
    // by 90 degrees in the XY plane has the direction (0, 1, 0). Attachment counts along the rows
    // from the top, which makes 5 the middle centre.
    PT_DB_PROP(AcGePoint3d, location, setLocation, {})
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
    PT_DB_PROP(AcGeVector3d, direction, setDirection, AcGeVector3d::kXAxis)
    PT_DB_PROP(double, textHeight, setTextHeight, 0.2)
    PT_DB_PROP(double, width, setWidth, 0.0)
    PT_DB_PROP(int, attachment, setAttachment, 1) // 1 top left .. 9 bottom right
    PT_DB_PROP(int, flowDirection, setFlowDirection, 1)
    PT_DB_PROP(std::string, contents, setContents, {})
    PT_DB_PROP(AcDbObjectId, textStyle, setTextStyle, {})
    PT_DB_PROP(double, lineSpacingFactor, setLineSpacingFactor, 1.0)
    PT_DB_PROP(int, lineSpacingStyle, setLineSpacingStyle, 1)
public:
    // Needed separately from the override in AcDbText, because this class does not derive from it
    // and holds a text style id of its own.
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;
};

// Ends the list of vertices or attributes that a complex entity owns.
class AcDbSequenceEnd : public AcDbEntity {
    // Adds no data. Its owner refers to it through sequenceEndId and not through the list of
    // sub-entities.
    PT_DB_KIND(AcDbSequenceEnd, "SEQEND")
};

// Marks of a block's start and end, as the file keeps them.
class AcDbBlockBegin : public AcDbEntity {
    PT_DB_KIND(AcDbBlockBegin, "BLOCK")
};
class AcDbBlockEnd : public AcDbEntity {
    PT_DB_KIND(AcDbBlockEnd, "ENDBLK")
};

// An entity that owns sub-entities (vertices or attributes) ended by a sequence end.
// Sub-entities appended before the owner is in a database join it when it is added.
class AcDbComplexEntity : public AcDbEntity {
public:
    const char* kindName() const override { return "AcDbComplexEntity"; }
    // Pending sub-entities are not in this list, so before the owner is in a database it can be
    // empty although something was appended. Use forEachSubEntity to reach both sorts.
    const AcDbObjectIdArray& subEntityIds() const { return m_subIds; }
    // Kept apart from m_subIds, so a loop over vertices or attributes does not have to skip the
    // sequence end.
    AcDbObjectId sequenceEndId() const { return m_seqEnd; }
    AcDbObjectIdArray ownedIds() const override;
    // Covers the ids held at this level. They are private here, so a derived class that adds its
    // own ids and overrides this method has to leave these to the base version.
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;
    // For the reader: sub-entities already added under their handles.
    void appendLoadedSubEntity(AcDbObjectId id) { m_subIds.push_back(id); }
    // Like appendLoadedSubEntity, this writes without asking isWriteEnabled and only records the
    // id; the sequence end itself must already have been added by the caller.
    void setSequenceEndRaw(AcDbObjectId id) { m_seqEnd = id; }
    // Adds the pending sub-entities once the owner is in a database.
    Acad::ErrorStatus flushPending();
    std::unique_ptr<AcDbEntity> detachedCopy() const override;
    // Every sub-entity, in the database or still pending (they need no open of their own).
    void forEachSubEntity(const std::function<void(AcDbEntity&)>& fn);

    AcDbComplexEntity() = default;
    // Written by hand because m_pending holds unique_ptr and cannot be copied. The copy starts
    // with no pending sub-entities, and its ids still name the sub-entities of the source, so they
    // have to be remapped before the copy can stand for a separate object.
    AcDbComplexEntity(const AcDbComplexEntity& o)
        : AcDbEntity(o), m_subIds(o.m_subIds), m_seqEnd(o.m_seqEnd) {}

protected:
    // Protected so that derived classes offer it under typed names: AcDb2dPolyline::appendVertex
    // accepts just an AcDb2dVertex. A sub-entity that has to wait goes into m_pending and is owned
    // there, so the caller must not delete it.
    Acad::ErrorStatus appendSub(AcDbObjectId& id, AcDbEntity* sub);

private:
    AcDbObjectIdArray m_subIds;
    AcDbObjectId m_seqEnd;
    // Sub-entities waiting for the owner to enter a database, where flushPending adds them. They
    // are owned here, so an owner that is destroyed without ever being added takes them with it.
    std::vector<std::unique_ptr<AcDbEntity>> m_pending;
};

class AcDbBlockReference : public AcDbComplexEntity {
    PT_DB_KIND(AcDbBlockReference, "INSERT")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The reference holds just the id of its block, not the geometry, so many references can show
    // one block and a change to the block shows in all of them.
    PT_DB_PROP(AcDbObjectId, blockTableRecord, setBlockTableRecord, {})
    PT_DB_PROP(AcGePoint3d, position, setPosition, {})
    PT_DB_PROP(AcGeScale3d, scaleFactors, setScaleFactors, {})
    PT_DB_PROP(double, rotation, setRotation, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
public:
    AcDbBlockReference() = default;
    // Sets block and position without the write check. Scale, rotation and normal keep their
    // defaults, and no attributes are created from the block's definitions.
    AcDbBlockReference(const AcGePoint3d& pos, AcDbObjectId block)
        : m_blockTableRecord(block), m_position(pos) {}
    // Block coordinates (relative to the block's origin) to world coordinates.
    AcGeMatrix3d blockTransform() const;
    Acad::ErrorStatus appendAttribute(AcDbObjectId& id, AcDbAttribute* att);
    const AcDbObjectIdArray& attributeIds() const { return subEntityIds(); }
    // Copies of the block's entities (in no database) placed as this reference shows them.
    // The reference's own attributes are not among them. Fails without output when one of
    // them cannot take the reference's transformation; eNotApplicable for an arrayed
    // reference (MINSERT), which the host does not explode.
    Acad::ErrorStatus explode(std::vector<std::unique_ptr<AcDbEntity>>& entities) const;
    // Ids sit at two levels here: the block in this class, the attributes and the sequence end in
    // AcDbComplexEntity. Both have to be mapped, or the copy would point partly at the old
    // objects.
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;
};

// A block reference repeated in rows and columns.
class AcDbMInsertBlock : public AcDbBlockReference {
    // Three columns and two rows show the block six times; the defaults of 1 and 1 show it once.
    // Because this is also an AcDbBlockReference, code that handles references through the base
    // type must check for this kind before it treats one as a single placement.
    PT_DB_KIND(AcDbMInsertBlock, "MINSERT")
    PT_DB_PROP(int, columns, setColumns, 1)
    PT_DB_PROP(int, rows, setRows, 1)
    PT_DB_PROP(double, columnSpacing, setColumnSpacing, 0.0)
    PT_DB_PROP(double, rowSpacing, setRowSpacing, 0.0)
};

// Unlike the 3D and mesh vertices it declares no transformBy. Its position lies in the polyline's
// plane, so its world place also depends on the normal and elevation of the owner and cannot be
// worked out from the vertex alone.
class AcDb2dVertex : public AcDbEntity {
    PT_DB_KIND(AcDb2dVertex, "VERTEX")
    PT_DB_PROP(AcGePoint3d, position, setPosition, {}) // in the polyline's own coordinates
    PT_DB_PROP(double, bulge, setBulge, 0.0)
    PT_DB_PROP(double, startWidth, setStartWidth, 0.0)
    PT_DB_PROP(double, endWidth, setEndWidth, 0.0)
    PT_DB_PROP(double, tangent, setTangent, 0.0)
    PT_DB_PROP(int, vertexFlags, setVertexFlags, 0)
};

class AcDb2dPolyline : public AcDbComplexEntity {
    PT_DB_KIND(AcDb2dPolyline, "POLYLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // With the default normal and an elevation of 5, a vertex at (2, 3) lies at (2, 3, 5) in the
    // world. The elevation applies to the whole polyline.
    PT_DB_PROP(int, polyType, setPolyType, 0) // 0 simple, 1 fit curve, 2 quadratic, 3 cubic
    PT_DB_PROP(bool, isClosed, setClosed, false)
    PT_DB_PROP(double, elevation, setElevation, 0.0)
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
    PT_DB_PROP(double, defaultStartWidth, setDefaultStartWidth, 0.0)
    PT_DB_PROP(double, defaultEndWidth, setDefaultEndWidth, 0.0)
public:
    Acad::ErrorStatus appendVertex(AcDbObjectId& id, AcDb2dVertex* v) { return appendSub(id, v); }
    const AcDbObjectIdArray& vertexIds() const { return subEntityIds(); }
};

class AcDb3dPolylineVertex : public AcDbEntity {
    PT_DB_KIND(AcDb3dPolylineVertex, "VERTEX")
public:
    // Positions are world points here, so moving a 3D polyline means changing each vertex, not a
    // plane that they share.
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, position, setPosition, {})
    PT_DB_PROP(int, vertexFlags, setVertexFlags, 0)
};

class AcDb3dPolyline : public AcDbComplexEntity {
    PT_DB_KIND(AcDb3dPolyline, "POLYLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(int, polyType, setPolyType, 0)
    PT_DB_PROP(bool, isClosed, setClosed, false)
public:
    Acad::ErrorStatus appendVertex(AcDbObjectId& id, AcDb3dPolylineVertex* v) {
        return appendSub(id, v);
    }
    const AcDbObjectIdArray& vertexIds() const { return subEntityIds(); }
};

class AcDbPolyFaceMeshVertex : public AcDbEntity {
    PT_DB_KIND(AcDbPolyFaceMeshVertex, "VERTEX")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, position, setPosition, {})
};

using AcDbFaceVertexIndices = std::array<int16_t, 4>;

// A face of a poly-face mesh: up to four vertex numbers (from 1; negative: invisible edge).
class AcDbFaceRecord : public AcDbEntity {
    // The index array goes through the alias above because the comma in std::array<int16_t, 4>
    // would split the macro's arguments. Indices start as zeros, and as vertex numbers count from
    // 1, a zero names no vertex: (1, 2, 3, 0) is a triangle. With no coordinates of its own, a
    // face declares no transformBy.
    PT_DB_KIND(AcDbFaceRecord, "VERTEX")
    PT_DB_PROP(AcDbFaceVertexIndices, vertexIndices, setVertexIndices, {})
};

class AcDbPolyFaceMesh : public AcDbComplexEntity {
    PT_DB_KIND(AcDbPolyFaceMesh, "POLYLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // Plain members, not counts taken from the sub-entity list: appending does not change them, so
    // whoever builds the mesh has to set them to match.
    PT_DB_PROP(int, numVertices, setNumVertices, 0)
    PT_DB_PROP(int, numFaces, setNumFaces, 0)
public:
    // Takes any entity, since vertices and face records of the mesh go into the same list. Faces
    // refer to vertices by number, so the order in which vertices are appended matters.
    Acad::ErrorStatus appendSubEntity(AcDbObjectId& id, AcDbEntity* v) { return appendSub(id, v); }
};

class AcDbPolygonMeshVertex : public AcDbEntity {
    PT_DB_KIND(AcDbPolygonMeshVertex, "VERTEX")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, position, setPosition, {})
};

class AcDbPolygonMesh : public AcDbComplexEntity {
    PT_DB_KIND(AcDbPolygonMesh, "POLYLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The sizes describe a grid, so 4 by 3 calls for 12 vertices; appending neither checks nor
    // updates them. Flag values combine: 33 (32 + 1) is closed both ways.
    PT_DB_PROP(int, mSize, setMSize, 0)
    PT_DB_PROP(int, nSize, setNSize, 0)
    PT_DB_PROP(int, meshFlags, setMeshFlags, 0) // 1 closed in M, 32 closed in N
public:
    Acad::ErrorStatus appendVertex(AcDbObjectId& id, AcDbPolygonMeshVertex* v) {
        return appendSub(id, v);
    }
};

// The lightweight polyline: its vertices inside the entity.
class AcDbPolyline : public AcDbCurve {
    PT_DB_KIND(AcDbPolyline, "LWPOLYLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The plane's axes follow from the normal alone. With the normal (0, 0, -1) the X axis becomes
    // (-1, 0, 0) and Y stays (0, 1, 0), so at elevation 5 the vertex (2, 3) lies at (-2, 3, -5) in
    // the world.
    PT_DB_PROP(bool, isClosed, setClosed, false)
    PT_DB_PROP(double, elevation, setElevation, 0.0)
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(double, constantWidth, setConstantWidth, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
public:
    // Bulge and widths belong to the segment that starts at this vertex. Bulge is the tangent of a
    // quarter of the arc's angle: 0 is a straight segment and 1 a half circle, since 4 * atan(1)
    // is pi.
    struct Vertex {
        AcGePoint2d point;
        double bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
    };
    unsigned numVerts() const { return static_cast<unsigned>(m_verts.size()); }
    Acad::ErrorStatus getPointAt(unsigned i, AcGePoint2d& p) const;
    Acad::ErrorStatus getBulgeAt(unsigned i, double& bulge) const;
    Acad::ErrorStatus getWidthsAt(unsigned i, double& startWidth, double& endWidth) const;
    // Inserts before index (index == numVerts() appends).
    Acad::ErrorStatus addVertexAt(unsigned index, const AcGePoint2d& p, double bulge = 0.0,
                                  double startWidth = 0.0, double endWidth = 0.0);
    // Vertices are addressed by their place in the list, so the later ones move down by one: with
    // 1 removed, the old 2 answers as 1. Remove several from the highest index downwards.
    Acad::ErrorStatus removeVertexAt(unsigned index);
    // A view of the live list, not a copy. Pointers and iterators taken from it may dangle after
    // addVertexAt or removeVertexAt.
    const std::vector<Vertex>& vertices() const { return m_verts; }

private:
    // Held by value, so these vertices have no ids, no sequence end and no pending state, and a
    // copy of the entity carries them along.
    std::vector<Vertex> m_verts;
};

// Solids, traces and 3D faces: four corners (the third and fourth equal for a triangle).
class AcDbSolid : public AcDbEntity {
    PT_DB_KIND(AcDbSolid, "SOLID")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
public:
    // Corners are addressed by index, from 0 to 3 as m_pts has four, which is why they are not
    // PT_DB_PROP members.
    Acad::ErrorStatus getPointAt(int i, AcGePoint3d& p) const;
    Acad::ErrorStatus setPointAt(int i, const AcGePoint3d& p);

private:
    AcGePoint3d m_pts[4];
};

class AcDbTrace : public AcDbEntity {
    PT_DB_KIND(AcDbTrace, "TRACE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(double, thickness, setThickness, 0.0)
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
public:
    Acad::ErrorStatus getPointAt(int i, AcGePoint3d& p) const;
    Acad::ErrorStatus setPointAt(int i, const AcGePoint3d& p);

private:
    AcGePoint3d m_pts[4];
};

class AcDbFace : public AcDbEntity {
    PT_DB_KIND(AcDbFace, "3DFACE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // For example 5 (binary 101) hides edges 0 and 2 and leaves 1 and 3 visible.
    PT_DB_PROP(int, invisibleEdges, setInvisibleEdges, 0) // bit i: edge i invisible
public:
    Acad::ErrorStatus getVertexAt(int i, AcGePoint3d& p) const;
    Acad::ErrorStatus setVertexAt(int i, const AcGePoint3d& p);

private:
    AcGePoint3d m_pts[4];
};

class AcDbEllipse : public AcDbCurve {
    PT_DB_KIND(AcDbEllipse, "ELLIPSE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The minor axis is not stored but follows from the others: a major axis of (4, 0, 0) with a
    // ratio of 0.5 has a minor half-length of 2. The default end angle is two pi, so a new ellipse
    // is complete.
    PT_DB_PROP(AcGePoint3d, center, setCenter, {})
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
    PT_DB_PROP(AcGeVector3d, majorAxis, setMajorAxis, AcGeVector3d::kXAxis)
    PT_DB_PROP(double, radiusRatio, setRadiusRatio, 1.0)
    PT_DB_PROP(double, startAngle, setStartAngle, 0.0)
    PT_DB_PROP(double, endAngle, setEndAngle, 6.283185307179586)
};

class AcDbSpline : public AcDbCurve {
    PT_DB_KIND(AcDbSpline, "SPLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // Knots, control points and weights have to agree, and the setters do not compare them: a
    // spline of degree 3 with 4 control points takes 4 + 3 + 1 = 8 knots. Set all of them before
    // the spline is used.
    PT_DB_PROP(int, degree, setDegree, 3)
    PT_DB_PROP(int, splineFlags, setSplineFlags, 0) // 1 closed, 2 periodic, 4 rational
    PT_DB_PROP(std::vector<double>, knots, setKnots, {})
    PT_DB_PROP(std::vector<AcGePoint3d>, controlPoints, setControlPoints, {})
    PT_DB_PROP(std::vector<double>, weights, setWeights, {})
    PT_DB_PROP(std::vector<AcGePoint3d>, fitPoints, setFitPoints, {})
    PT_DB_PROP(double, fitTolerance, setFitTolerance, 0.0)
    PT_DB_PROP(double, knotTolerance, setKnotTolerance, 1e-10)
    PT_DB_PROP(double, controlPointTolerance, setControlPointTolerance, 1e-10)
    PT_DB_PROP(AcGeVector3d, startFitTangent, setStartFitTangent, {})
    PT_DB_PROP(AcGeVector3d, endFitTangent, setEndFitTangent, {})
public:
    int numControlPoints() const { return static_cast<int>(m_controlPoints.size()); }
    int numFitPoints() const { return static_cast<int>(m_fitPoints.size()); }
    // Decided by the flag, not by whether weights are present, so code that sets weights must set
    // bit 4 too. Flags 5 (4 + 1) is closed and rational.
    bool isRational() const { return (m_splineFlags & 4) != 0; }
};

class AcDbRay : public AcDbCurve {
    PT_DB_KIND(AcDbRay, "RAY")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // A ray runs from the base point one way, an AcDbXline both ways through it. The setter does
    // not normalise the direction, so the caller supplies a vector of length 1.
    PT_DB_PROP(AcGePoint3d, basePoint, setBasePoint, {})
    PT_DB_PROP(AcGeVector3d, unitDir, setUnitDir, AcGeVector3d::kXAxis)
};

class AcDbXline : public AcDbCurve {
    PT_DB_KIND(AcDbXline, "XLINE")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, basePoint, setBasePoint, {})
    PT_DB_PROP(AcGeVector3d, unitDir, setUnitDir, AcGeVector3d::kXAxis)
};

// Dimensions: the common data and the block that shows them.
class AcDbDimension : public AcDbEntity {
public:
    const char* kindName() const override { return "AcDbDimension"; }
    // The measurement and the block are stored results: setting a definition point in a derived
    // class updates neither. Default flags of 1 mean text at its default place; 3 adds that the
    // block belongs to this dimension alone.
    PT_DB_PROP(AcDbObjectId, dimBlockId, setDimBlockId, {})
    PT_DB_PROP(AcGePoint3d, dimBlockPosition, setDimBlockPosition, {})
    PT_DB_PROP(AcGePoint3d, textPosition, setTextPosition, {})
    PT_DB_PROP(std::string, dimensionText, setDimensionText, {})
    PT_DB_PROP(AcDbObjectId, dimensionStyle, setDimensionStyle, {})
    PT_DB_PROP(AcGeVector3d, normal, setNormal, AcGeVector3d::kZAxis)
    PT_DB_PROP(double, elevation, setElevation, 0.0)
    PT_DB_PROP(double, textRotation, setTextRotation, 0.0)
    PT_DB_PROP(double, horizontalRotation, setHorizontalRotation, 0.0)
    PT_DB_PROP(double, measurement, setMeasurement, 0.0)
    PT_DB_PROP(int, textAttachment, setTextAttachment, 5)
    // The flags a drawing file keeps: bit 0 the text at its default place (clear: placed by
    // the user), bit 1 the block drawn for this dimension alone.
    PT_DB_PROP(int, dimensionFlags, setDimensionFlags, 1)
public:
    // Maps the ids held at this level, the block and the dimension style. The dimension kinds
    // below add points and numbers but no ids, so they need no override.
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;
};

class AcDbRotatedDimension : public AcDbDimension {
    PT_DB_KIND(AcDbRotatedDimension, "DIMENSION")
public:
    // The common members are private to AcDbDimension, so the transforms of the derived kinds
    // reach them through its getters and setters, and those setters need the dimension open for
    // write.
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // Measures along the direction given by rotation, not along the line between the points: from
    // (0, 0) to (3, 4) with rotation 0 the distance is 3.
    PT_DB_PROP(AcGePoint3d, xLine1Point, setXLine1Point, {})
    PT_DB_PROP(AcGePoint3d, xLine2Point, setXLine2Point, {})
    PT_DB_PROP(AcGePoint3d, dimLinePoint, setDimLinePoint, {})
    PT_DB_PROP(double, rotation, setRotation, 0.0)
    PT_DB_PROP(double, oblique, setOblique, 0.0)
};

class AcDbAlignedDimension : public AcDbDimension {
    PT_DB_KIND(AcDbAlignedDimension, "DIMENSION")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // Has no rotation, because the direction follows from the two points: from (0, 0) to (3, 4) it
    // measures 5.
    PT_DB_PROP(AcGePoint3d, xLine1Point, setXLine1Point, {})
    PT_DB_PROP(AcGePoint3d, xLine2Point, setXLine2Point, {})
    PT_DB_PROP(AcGePoint3d, dimLinePoint, setDimLinePoint, {})
    PT_DB_PROP(double, oblique, setOblique, 0.0)
};

class AcDb2LineAngularDimension : public AcDbDimension {
    PT_DB_KIND(AcDb2LineAngularDimension, "DIMENSION")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, xLine1Start, setXLine1Start, {})
    PT_DB_PROP(AcGePoint3d, xLine1End, setXLine1End, {})
    PT_DB_PROP(AcGePoint3d, xLine2Start, setXLine2Start, {})
    PT_DB_PROP(AcGePoint3d, xLine2End, setXLine2End, {})
    PT_DB_PROP(AcGePoint3d, arcPoint, setArcPoint, {})
};

class AcDb3PointAngularDimension : public AcDbDimension {
    PT_DB_KIND(AcDb3PointAngularDimension, "DIMENSION")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // The centre is given here, while AcDb2LineAngularDimension has two lines and its vertex is
    // where they meet.
    PT_DB_PROP(AcGePoint3d, centerPoint, setCenterPoint, {})
    PT_DB_PROP(AcGePoint3d, xLine1Point, setXLine1Point, {})
    PT_DB_PROP(AcGePoint3d, xLine2Point, setXLine2Point, {})
    PT_DB_PROP(AcGePoint3d, arcPoint, setArcPoint, {})
};

class AcDbRadialDimension : public AcDbDimension {
    PT_DB_KIND(AcDbRadialDimension, "DIMENSION")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    PT_DB_PROP(AcGePoint3d, center, setCenter, {})
    PT_DB_PROP(AcGePoint3d, chordPoint, setChordPoint, {})
    PT_DB_PROP(double, leaderLength, setLeaderLength, 0.0)
};

class AcDbDiametricDimension : public AcDbDimension {
    PT_DB_KIND(AcDbDiametricDimension, "DIMENSION")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // No centre is stored: the two chord points lie opposite each other, so it is the midpoint
    // between them.
    PT_DB_PROP(AcGePoint3d, chordPoint, setChordPoint, {})
    PT_DB_PROP(AcGePoint3d, farChordPoint, setFarChordPoint, {})
    PT_DB_PROP(double, leaderLength, setLeaderLength, 0.0)
};

class AcDbOrdinateDimension : public AcDbDimension {
    PT_DB_KIND(AcDbOrdinateDimension, "DIMENSION")
public:
    Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform) override;
    // Measures along one axis from the origin: with the origin at (3, 1) and the point at (7, 2)
    // the value is 4 along X, or 1 when isUsingXAxis is false.
    PT_DB_PROP(AcGePoint3d, origin, setOrigin, {})
    PT_DB_PROP(AcGePoint3d, definingPoint, setDefiningPoint, {})
    PT_DB_PROP(AcGePoint3d, leaderEndPoint, setLeaderEndPoint, {})
    PT_DB_PROP(bool, isUsingXAxis, setUsingXAxis, true)
};

// A paper space viewport.
class AcDbViewport : public AcDbEntity {
    // Width and height are the size on the paper, viewHeight is the height of the model area
    // shown, so their ratio is the scale: a height of 10 showing 50 units gives 0.2.
    PT_DB_KIND(AcDbViewport, "VIEWPORT")
    PT_DB_PROP(AcGePoint3d, centerPoint, setCenterPoint, {})
    PT_DB_PROP(double, width, setWidth, 0.0)
    PT_DB_PROP(double, height, setHeight, 0.0)
    PT_DB_PROP(AcGePoint3d, viewTarget, setViewTarget, {})
    PT_DB_PROP(AcGeVector3d, viewDirection, setViewDirection, AcGeVector3d::kZAxis)
    PT_DB_PROP(AcGePoint2d, viewCenter, setViewCenter, {})
    PT_DB_PROP(double, viewHeight, setViewHeight, 1.0)
    PT_DB_PROP(double, twistAngle, setTwistAngle, 0.0)
    PT_DB_PROP(double, lensLength, setLensLength, 50.0)
    PT_DB_PROP(double, frontClipDistance, setFrontClipDistance, 0.0)
    PT_DB_PROP(double, backClipDistance, setBackClipDistance, 0.0)
    PT_DB_PROP(int, statusFlags, setStatusFlags, 0)
    PT_DB_PROP(AcDbObjectIdArray, frozenLayers, setFrozenLayers, {})
public:
    // The frozen layers are a list of ids, and each has to be mapped for the same layers to stay
    // hidden.
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;
};

// An entity of a kind the host does not decode: keeps the common data and its kind name.
class AcDbProxyEntity : public AcDbEntity {
public:
    const char* kindName() const override { return "AcDbProxyEntity"; }
    // Differs from object to object, so this class cannot use PT_DB_KIND with its fixed name. The
    // pointer belongs to m_dxfName and is good until the name changes or the entity is destroyed.
    const char* dxfName() const override { return m_dxfName.c_str(); }
    std::unique_ptr<AcDbObject> clone() const override;
    // The kind the file names ("HATCH", "MLINE", "ACAD_PROXY_ENTITY").
    const std::string& originalDxfName() const { return m_dxfName; }
    // Does not ask isWriteEnabled, unlike the property setters, and so returns no status.
    void setOriginalDxfName(std::string name) { m_dxfName = std::move(name); }

private:
    std::string m_dxfName = "ACAD_PROXY_ENTITY";
};

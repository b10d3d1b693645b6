#pragma once
// Plain records that the .dwg decoder produces. They know nothing of the host's databases;
// the builder (DwgReader.cpp) turns them into those.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/dwg/BitReader.h"
#include "platform/dwg/DwgTypes.h"

namespace dwg {

using Handle = uint64_t;

enum class Version { R13, R14, R2000 };

// A date as stored: Julian day number and milliseconds since midnight.
struct JulianDate {
    int32_t day = 0;
    int32_t ms = 0;
};

struct HandleValue {
    uint8_t code = 0;
    Handle value = 0;
};

// B, BS, RC and colours are kept as int16_t, BL as int32_t.
using HeaderValue =
    std::variant<int16_t, int32_t, double, Point2, Point3, std::string, HandleValue, JulianDate>;

struct HeaderVariable {
    const char* name = ""; // upper case, static: the decoder's own names
    HeaderValue value;
};

// The header variables the host and the probe use, taken from the full ordered list.
struct HeaderVars {
    std::vector<HeaderVariable> all; // every variable in file order
    Point3 insbase;
    Point3 extmin, extmax;
    Point2 limmin, limmax;
    bool tilemode = true;
    JulianDate tdcreate, tdupdate;
    Handle handseed = 0;
    Handle clayer = 0, textstyle = 0, celtype = 0, dimstyle = 0;
    int16_t cecolor = 256;
    Handle blockControl = 0, layerControl = 0, styleControl = 0, ltypeControl = 0, viewControl = 0,
           ucsControl = 0, vportControl = 0, appidControl = 0, dimstyleControl = 0, vxControl = 0;
    Handle dictGroup = 0, dictMlinestyle = 0, dictNamedObjects = 0;
    Handle modelSpace = 0, paperSpace = 0;
    Handle ltypeByLayer = 0, ltypeByBlock = 0, ltypeContinuous = 0;
    int16_t measurement = 0; // from the template section; 0 English, 1 metric

    const HeaderValue* Find(const std::string& name) const;
};

struct DwgClass {
    int16_t number = 0;
    int16_t version = 0;
    std::string appName, cppName, dxfName;
    bool wasZombie = false;
    int16_t itemClassId = 0; // 0x1F2 entities, 0x1F3 objects
};

// What every table record carries.
struct TableRecord {
    Handle handle = 0;
    Handle owner = 0;
    std::string name;
    bool referenced = false; // DXF 70 bit 64
    int16_t xrefIndex = -1;
    bool xrefDependent = false;
};

struct BlockHeaderRecord : TableRecord {
    bool anonymous = false, hasAttdefs = false, isXref = false, isOverlaid = false,
         xrefLoaded = false;
    Point3 basePoint;
    std::string xrefPath, description;
    Handle blockEntity = 0, firstEntity = 0, lastEntity = 0, endBlock = 0, layout = 0;
};

struct LayerRecord : TableRecord {
    bool frozen = false, off = false, frozenInNew = false, locked = false, plottable = true;
    int16_t color = 7; // always positive; `off` says whether the layer is off
    int lineWeight = -3;
    Handle linetype = 0;
};

struct LinetypeDash {
    double length = 0;
    int16_t shapeCode = 0;
    Point2 offset;
    double scale = 1, rotation = 0;
    int16_t shapeFlag = 0;
};

struct LinetypeRecord : TableRecord {
    std::string description;
    double patternLength = 0;
    uint8_t alignment = 'A';
    std::vector<LinetypeDash> dashes;
};

struct TextStyleRecord : TableRecord {
    bool vertical = false, isShapeFile = false;
    double fixedHeight = 0, widthFactor = 1, obliqueAngle = 0, lastHeight = 0;
    uint8_t generation = 0;
    std::string fontFile, bigFontFile;
};

struct ViewportRecord : TableRecord {
    double viewHeight = 0, viewWidth = 0; // width is aspect ratio times height
    Point2 viewCenter;
    Point3 viewTarget, viewDirection{0, 0, 1};
    double viewTwist = 0, lensLength = 50, frontClip = 0, backClip = 0;
    int viewMode = 0;
    Point2 lowerLeft, upperRight{1, 1};
    bool ucsFollow = false;
    int16_t circleZoom = 100;
    bool fastZoom = true;
    uint8_t ucsIcon = 0;
    bool gridOn = false, snapOn = false, snapStyle = false;
    Point2 gridSpacing, snapBase, snapSpacing;
    int16_t snapIsopair = 0;
    double snapRotation = 0;
    // Release 2000 only.
    uint8_t renderMode = 0;
    bool ucsAtOrigin = true, ucsPerViewport = false;
    Point3 ucsOrigin, ucsXAxis{1, 0, 0}, ucsYAxis{0, 1, 0};
    double ucsElevation = 0;
    int16_t ucsOrthoType = 0;
    Handle namedUcs = 0, baseUcs = 0;
};

// A named view.
struct ViewRecord : TableRecord {
    double height = 0, width = 0;
    Point2 center;
    Point3 target, direction{0, 0, 1};
    double twist = 0, lensLength = 50, frontClip = 0, backClip = 0;
    int viewMode = 0;
    bool paperSpace = false;
    // Release 2000 only: render mode and the UCS the view was saved with.
    uint8_t renderMode = 0;
    bool hasUcs = false;
    Point3 ucsOrigin, ucsXAxis{1, 0, 0}, ucsYAxis{0, 1, 0};
    double ucsElevation = 0;
    int16_t ucsOrthoViewType = 0;
    Handle baseUcs = 0, namedUcs = 0;
};

// A named user coordinate system.
struct UcsRecord : TableRecord {
    Point3 origin, xAxis{1, 0, 0}, yAxis{0, 1, 0};
    // Release 2000 only.
    double elevation = 0;
    int16_t orthoViewType = 0, orthoType = 0;
    Handle baseUcs = 0, namedUcs = 0;
};

// A record of a table the host keeps by name only (APPID).
using NamedRecord = TableRecord;

// A dimension style: its variables as the header of its release names them (DIMTOL ...
// DIMCLRT in releases 13 and 14, DIMPOST ... DIMLWE in release 2000) and the handles: the
// text style, and in release 2000 the arrow blocks (0 for the closed filled arrow).
struct DimStyleRecord : TableRecord {
    std::vector<HeaderVariable> vars;
    Handle textStyle = 0;
    Handle leaderArrow = 0, arrow = 0, arrow1 = 0, arrow2 = 0;
};

// A dictionary: its entries by name, in the file's order.
struct DictionaryRecord {
    Handle handle = 0, owner = 0;
    uint8_t hardOwner = 0; // entries owned hard (DXF 280)
    int16_t cloning = 1;   // release 2000 (DXF 281)
    std::vector<std::pair<std::string, Handle>> items;
    bool withDefault = false; // a dictionary with a default entry (ACDBDICTIONARYWDFLT)
    Handle defaultEntry = 0;
};

// A named group of entities.
struct GroupRecord {
    Handle handle = 0, owner = 0;
    std::string description;
    int16_t unnamed = 0, selectable = 1;
    std::vector<Handle> entities;
};

// A variable of the variables dictionary (DICTIONARYVAR): its schema and text value.
struct DictionaryVarRecord {
    Handle handle = 0, owner = 0;
    uint8_t schema = 0;
    std::string value;
};

// An xrecord's data: DXF group codes with their values (integers of every width as int64,
// reals, points, texts, binary chunks, handles).
using XrecordValue =
    std::variant<int64_t, double, Point3, std::string, std::vector<uint8_t>, HandleValue>;
struct XrecordRecord {
    Handle handle = 0, owner = 0;
    int16_t cloning = 1; // release 2000 (DXF 280)
    std::vector<std::pair<int, XrecordValue>> items;
};

// Entity geometry by kind. Angles are in radians, points in the entity's own system as
// stored (OCS for planar kinds, WCS for lines, 3D faces and ellipses).
struct LineGeom {
    Point3 start, end;
    double thickness = 0;
    Point3 extrusion{0, 0, 1};
};
struct CircleGeom { // CIRCLE and ARC
    Point3 center;
    double radius = 0, thickness = 0, startAngle = 0, endAngle = 0;
    Point3 extrusion{0, 0, 1};
};
struct PointGeom {
    Point3 position;
    double thickness = 0, xAxisAngle = 0;
    Point3 extrusion{0, 0, 1};
};
struct TextGeom { // TEXT, ATTRIB, ATTDEF
    double elevation = 0;
    Point2 insertion, alignment;
    Point3 extrusion{0, 0, 1};
    double thickness = 0, oblique = 0, rotation = 0, height = 0, widthFactor = 1;
    std::string text;
    int16_t generation = 0, hAlign = 0, vAlign = 0;
    std::string tag, prompt; // attributes only
    int16_t fieldLength = 0; // attributes only
    uint8_t attFlags = 0;    // 1 invisible, 2 constant, 4 verify, 8 preset
    Handle style = 0;
};
struct MTextGeom {
    Point3 insertion, extrusion{0, 0, 1}, xAxis{1, 0, 0};
    double width = 0, height = 0;
    int16_t attachment = 1, drawingDirection = 1;
    double extentsHeight = 0, extentsWidth = 0;
    std::string text;
    int16_t lineSpacingStyle = 1;
    double lineSpacingFactor = 1;
    Handle style = 0;
};
struct InsertGeom { // INSERT and MINSERT
    Point3 position, scale{1, 1, 1}, extrusion{0, 0, 1};
    double rotation = 0;
    bool hasAttribs = false;
    int16_t columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
    Handle blockHeader = 0, firstAttrib = 0, lastAttrib = 0, seqend = 0;
};
struct PolylineGeom { // POLYLINE_2D, _3D, _PFACE, _MESH
    int16_t flags = 0, curveType = 0;
    double startWidth = 0, endWidth = 0, thickness = 0, elevation = 0;
    Point3 extrusion{0, 0, 1};
    int16_t numVertices = 0, numFaces = 0;                      // PFACE
    int16_t mCount = 0, nCount = 0, mDensity = 0, nDensity = 0; // MESH
    Handle firstVertex = 0, lastVertex = 0, seqend = 0;
};
struct VertexGeom { // VERTEX_*
    uint8_t flags = 0;
    Point3 point;
    double startWidth = 0, endWidth = 0, bulge = 0, tangentDir = 0;
    int16_t faceIndex[4] = {0, 0, 0, 0}; // VERTEX_PFACE_FACE, 1-based, negative = invisible edge
};
struct LwPolylineGeom {
    int16_t flags = 0; // 512 closed, 256 plinegen
    double constWidth = 0, elevation = 0, thickness = 0;
    Point3 extrusion{0, 0, 1};
    std::vector<Point2> points;
    std::vector<double> bulges;
    std::vector<Point2> widths; // start, end per vertex
};
struct FaceGeom { // SOLID, TRACE, 3DFACE
    Point3 corners[4];
    double thickness = 0;
    Point3 extrusion{0, 0, 1};
    int16_t invisibleEdges = 0;
};
struct EllipseGeom {
    Point3 center, majorAxis, extrusion{0, 0, 1};
    double axisRatio = 1, startParam = 0, endParam = 0;
};
struct SplineGeom {
    int32_t scenario = 0; // 1 control points, 2 fit points
    int32_t degree = 3;
    bool rational = false, closed = false, periodic = false, weighted = false;
    double knotTolerance = 0, controlTolerance = 0, fitTolerance = 0;
    Point3 startTangent, endTangent;
    std::vector<double> knots;
    std::vector<Point3> controlPoints;
    std::vector<double> weights;
    std::vector<Point3> fitPoints;
};
struct RayGeom { // RAY and XLINE
    Point3 point, direction;
};
struct DimensionGeom { // every DIMENSION_* kind
    Point3 extrusion{0, 0, 1};
    Point2 textMidpoint;
    double elevation = 0;
    uint8_t flags1 = 0, flags2 = 0;
    std::string userText;
    double textRotation = 0, horizontalDir = 0;
    Point3 insertionScale{1, 1, 1};
    double insertionRotation = 0;
    Point2 pt12;
    Point3 pt10, pt13, pt14, pt15, pt16;
    double extLineRotation = 0, dimRotation = 0, leaderLength = 0;
    Handle dimstyle = 0, block = 0;
};
struct ViewportGeom {
    Point3 center;
    double width = 0, height = 0;
};
struct BlockGeom {
    std::string name;
};

using Geometry =
    std::variant<std::monostate, LineGeom, CircleGeom, PointGeom, TextGeom, MTextGeom, InsertGeom,
                 PolylineGeom, VertexGeom, LwPolylineGeom, FaceGeom, EllipseGeom, SplineGeom,
                 RayGeom, DimensionGeom, ViewportGeom, BlockGeom>;

struct EntityRecord {
    ObjectType type = ObjectType::Unused;
    std::string kind; // LINE, VERTEX_2D, DIMENSION_LINEAR, class DXF name, ...
    Handle handle = 0;
    Handle owner = 0;
    uint8_t entmode = 0; // 0 owner stored, 1 paper space, 2 model space
    int16_t color = 256; // 256 BYLAYER, 0 BYBLOCK
    double linetypeScale = 1;
    bool invisible = false;
    Handle layer = 0;
    // Linetype: 0 BYLAYER, 1 BYBLOCK, 2 CONTINUOUS, 3 the `linetype` handle.
    uint8_t linetypeFlags = 0;
    Handle linetype = 0;
    bool noLinks = true;
    Handle prev = 0, next = 0;
    bool geometryValid = false; // the kind is decoded and its data read cleanly
    Geometry geometry;
    std::vector<EntityRecord> children; // vertices of a polyline, attributes of an insert
};

// Handle codes of references.
constexpr uint8_t kSoftOwner = 2, kHardOwner = 3, kSoftPointer = 4, kHardPointer = 5;

// An object as the file holds it (the bytes between its size and its checksum), kept for
// objects the reader does not decode so that a save writes them back unchanged. For
// entities of release 13 and 14 the bit positions of what a writer may change are known:
// the no-links flag, the layer handle and the chain links.
struct RawObject {
    Version version = Version::R14;
    ObjectType type = ObjectType::Unused;
    std::string kind; // LINE, HATCH, the class's DXF name, ...
    Handle handle = 0;
    Handle owner = 0;
    bool entity = false;
    std::vector<uint8_t> bytes;
    size_t handlesAt = 0; // the handle stream's first bit
    bool noLinks = true;
    size_t noLinksBit = 0, layerAt = 0, layerEnd = 0, linksAt = 0, commonEnd = 0;
};

// The bytes of a raw entity of release 13 or 14 with its layer and chain links replaced (the
// links stored, whatever the original did); the rest as it was.
std::vector<uint8_t> RelinkedEntity(const RawObject& raw, Handle layer, Handle prev, Handle next);

} // namespace dwg

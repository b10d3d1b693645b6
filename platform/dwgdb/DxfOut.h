#pragma once
// The DXF writer's output as the kinds' writers see it: group codes and values, one a line,
// and what an entity's groups refer to (names of layers, styles and blocks).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"

namespace dwg {

constexpr double kDxfDegrees = 180.0 / 3.14159265358979323846;

class DxfOut {
public:
    DxfOut(AcDbDatabase& db, int precision, std::map<std::string, int>* leftOut)
        : m_db(db), m_prec(precision), m_leftOut(leftOut) {}

    void G(int code, const std::string& v);
    void G(int code, int v) { G(code, std::to_string(v)); }
    void R(int code, double v);
    void Pt(int code, const AcGePoint3d& p) {
        R(code, p.x);
        R(code + 10, p.y);
        R(code + 20, p.z);
    }
    void Pt(int code, const AcGeVector3d& v) { Pt(code, AcGePoint3d(v.x, v.y, v.z)); }
    void Pt2(int code, double x, double y) {
        R(code, x);
        R(code + 10, y);
    }
    // An angle in radians, as DXF's degrees.
    void Deg(int code, double radians) { R(code, radians * kDxfDegrees); }
    void Normal(const AcGeVector3d& n) {
        if (!(n == AcGeVector3d::kZAxis))
            Pt(210, n);
    }
    void H(int code, uint64_t h) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        G(code, buf);
    }
    static uint64_t HandleOf(AcDbObjectId id) { return id.isNull() ? 0 : id.handle().value(); }
    template <class T> T* Get(AcDbObjectId id) const {
        return id.isNull() ? nullptr : dynamic_cast<T*>(m_db.objectOf(id));
    }
    std::string NameOf(AcDbObjectId id) const;
    // A block's name as DXF needs it: anonymous blocks (*D, *U, *T, *X, ...) and repeated
    // names numbered so that every block has a name of its own.
    std::string BlockName(AcDbObjectId id) const {
        const auto it = m_blockNames.find(id);
        return it != m_blockNames.end() ? it->second : NameOf(id);
    }
    AcGePoint3d ToOcs(const AcGeVector3d& n, const AcGePoint3d& p) const {
        AcGePoint3d q = p;
        q.transformBy(AcGeMatrix3d::planeToWorld(n).inverse());
        return q;
    }
    // The groups every entity starts with (0 kind, handle, owner, layer, ...).
    void Common(const char* kind, const AcDbEntity& e, uint64_t handle, uint64_t owner, bool paper);
    // One entity with all its groups (by its kind's row), and a complex entity's SEQEND.
    void Entity(AcDbEntity& e, uint64_t owner, bool paper);
    void Seqend(AcDbComplexEntity& c, uint64_t owner, bool paper);
    void LeftOut(const AcDbObject& o) {
        if (m_leftOut)
            ++(*m_leftOut)[o.dxfName()];
    }

protected:
    AcDbDatabase& m_db;
    int m_prec;
    std::map<std::string, int>* m_leftOut;
    std::string m_out;
    uint64_t m_next = 1;
    std::map<AcDbObjectId, std::string> m_blockNames;
};

// One entity being written: its handle, its owner and whether it is in paper space.
struct DxfEntity {
    DxfOut& x;
    uint64_t h, owner;
    bool paper;
    void Common(const char* kind, const AcDbEntity& e) { x.Common(kind, e, h, owner, paper); }
};

} // namespace dwg

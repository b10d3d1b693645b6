#pragma once
// The renderer's painter as the kinds' drawing functions see it: lines, fills, arcs and
// stroked text in drawing coordinates, projected to plan view through the level's transform,
// and the drawing of nested blocks. Without a surface it only collects extents.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/dwgdb/Render.h"
#include "platform/win/DrawSurface.h"

namespace dwg {

struct P2 {
    double x, y;
};

class Painter {
public:
    // Drawing onto a surface.
    Painter(AcDbDatabase& db, win::DrawSurface* surface, int w, int h, const RenderView& view,
            const RenderOptions& opts)
        : m_db(db), m_surface(surface), m_w(w), m_h(h), m_opts(opts) {
        m_scale = std::min(w / std::max(view.width, 1e-300), h / std::max(view.height, 1e-300));
        m_cx = view.centerX;
        m_cy = view.centerY;
        m_fore = ForegroundFor(opts.background);
    }
    // Collecting extents only.
    explicit Painter(AcDbDatabase& db) : m_db(db), m_opts() {}

    void DrawBlock(AcDbObjectId blockId, const AcGeMatrix3d& xf, int depth, uint16_t byBlockColor,
                   AcDbObjectId byBlockLayer);

    bool HasExtents() const { return m_minX <= m_maxX; }
    double m_minX = 1e300, m_minY = 1e300, m_maxX = -1e300, m_maxY = -1e300;

    // Entities of one level: what "BYBLOCK" and layer "0" stand for there.
    struct Context {
        AcGeMatrix3d xf;
        int depth;
        uint16_t byBlockColor;
        AcDbObjectId byBlockLayer;
    };
    void DrawEntity(AcDbEntity& e, const Context& ctx);

    AcDbDatabase& Db() const { return m_db; }
    bool OnSurface() const { return m_surface != nullptr; }
    // A length in drawing units that reaches well past any view (rays, construction lines).
    double Far() const { return (m_w + m_h) / m_scale * 4 + std::fabs(m_cx) + std::fabs(m_cy); }

    P2 Project(const AcGeMatrix3d& xf, const AcGePoint3d& p) const {
        AcGePoint3d q = p;
        q.transformBy(xf);
        return {q.x, q.y};
    }
    void Polyline(const std::vector<P2>& pts, bool closed = false);
    void Fill(const std::vector<P2>& pts);
    void Segment(P2 a, P2 b);
    // Points along a curve of `sweep` radians and `radius` drawing units.
    int Steps(double radius, double sweep) const;
    void Arc(const AcGeMatrix3d& xf, const AcGePoint3d& c, const AcGeVector3d& ax,
             const AcGeVector3d& ay, double r, double a0, double a1, std::vector<P2>& out,
             bool skipFirst = false) const;
    void BulgeSegment(const AcGeMatrix3d& xf, const AcGeMatrix3d& ocs, P2 a, P2 b, double bulge,
                      double z, std::vector<P2>& out) const;
    void Text(const AcGeMatrix3d& xf, const AcGePoint3d& at, const AcGeVector3d& normal,
              double rotation, double height, double widthFactor, double oblique,
              const std::string& text);

private:
    bool Resolve(const AcDbEntity& e, const Context& ctx, uint16_t& color, AcDbObjectId& layer);
    void SetColor(uint16_t aci);
    // The dash pattern of the next lines: drawing lengths, positive drawn, negative left out.
    void SetDashes(AcDbObjectId linetype, double entityScale, const AcGeMatrix3d& xf);

    AcDbDatabase& m_db;
    win::DrawSurface* m_surface = nullptr;
    int m_w = 0, m_h = 0;
    RenderOptions m_opts;
    double m_scale = 1, m_cx = 0, m_cy = 0;
    COLORREF m_fore = RGB(255, 255, 255);
    std::vector<double> m_dashes;
    double m_patternLength = 0;
    size_t m_budget = 1'000'000;
    AcDbObjectId m_byBlockLinetype; // what BYBLOCK stands for at the level being drawn
    COLORREF m_current = CLR_NONE_SENTINEL;
    static constexpr COLORREF CLR_NONE_SENTINEL = 0xFFFFFFFF;
};

// One entity being drawn: the painter, its level, the colour and layer it resolved to (what
// BYBLOCK stands for inside a block it draws), and a buffer for its points.
struct Pen {
    Painter& p;
    const Painter::Context& ctx;
    uint16_t color;
    AcDbObjectId layer;
    std::vector<P2> pts = {};

    P2 Project(const AcGePoint3d& q) const { return p.Project(ctx.xf, q); }
};

} // namespace dwg

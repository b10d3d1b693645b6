// Plan-view rendering of a database: entities flattened to polylines, clipped, drawn with
// the surface's pens. Text is drawn with a small stroked font of our own.
#include "platform/dwgdb/Render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// Draws a block of the database in plan view onto a surface, or only measures it when the painter
// has no surface. DrawBlock walks the block's entities and DrawEntity settles layer, colour and
// dash pattern before it calls the draw function of the entity's kind. Shapes end up in Segment,
// which clips and draws a line or, without a surface, widens the extents; Fill also writes its
// spans straight to the surface. Pen colour, dashes, the linetype for BYBLOCK and the entity
// budget are painter state shared by nested levels. The free functions choose a view and convert
// between pixels and drawing coordinates with the painter's scale.
constexpr double kPi = 3.14159265358979323846;

// A stroked font on a 4 x 6 grid: polylines of "xy" digit pairs, separated by spaces.
const char* Glyph(unsigned char c) {
    // Small letters share the strokes of the capitals. As an example of the digit pairs, L is
    // "060040": from (0,6) down to (0,0), then right to (4,0).
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    switch (c) {
    case '0':
        return "103041453616050110 0145";
    case '1':
        return "152620 1030";
    case '2':
        return "05163645440040";
    case '3':
        return "0516364544334241301001 2333";
    case '4':
        return "30360242";
    case '5':
        return "460604344341301001";
    case '6':
        return "453616050110304142331302";
    case '7':
        return "064610";
    case '8':
        return "13040516364544331302011030414233";
    case '9':
        return "021030414536160504133344";
    case 'A':
        return "0004264440 0343";
    case 'B':
        return "00063645443303 3342413000";
    case 'C':
        return "4536160501103041";
    case 'D':
        return "00062644422000";
    case 'E':
        return "40000646 0333";
    case 'F':
        return "000646 0333";
    case 'G':
        return "45361605011030414323";
    case 'H':
        return "0006 4046 0343";
    case 'I':
        return "1030 1636 2026";
    case 'J':
        return "0110304146";
    case 'K':
        return "0006 4602 1340";
    case 'L':
        return "060040";
    case 'M':
        return "0006234640";
    case 'N':
        return "00064046";
    case 'O':
        return "103041453616050110";
    case 'P':
        return "00063645443303";
    case 'Q':
        return "103041453616050110 2240";
    case 'R':
        return "00063645443303 2340";
    case 'S':
        return "453616050413334241301001";
    case 'T':
        return "0646 2620";
    case 'U':
        return "060110304146";
    case 'V':
        return "062046";
    case 'W':
        return "0610233046";
    case 'X':
        return "0046 0640";
    case 'Y':
        return "062346 2320";
    case 'Z':
        return "06460040";
    case '-':
        return "1333";
    case '.':
        return "2021";
    case ',':
        return "2110";
    case ':':
        return "2122 2425";
    case ';':
        return "2110 2425";
    case '/':
        return "0046";
    case '\\':
        return "0640";
    case '(':
        return "36242230";
    case ')':
        return "16242210";
    case '[':
        return "36161030";
    case ']':
        return "16363010";
    case '+':
        return "1333 2234";
    case '=':
        return "0242 0444";
    case '_':
        return "0040";
    case '\'':
        return "2624";
    case '"':
        return "1615 3635";
    case '#':
        return "1016 3036 0242 0444";
    case '*':
        return "1335 3315 2325";
    case '<':
        return "450341";
    case '>':
        return "054301";
    case '?':
        return "05163645442322 2021";
    case '!':
        return "2622 2021";
    case '%':
        return "0046 0515 3141";
    case 'x':
        return "0046 0640";
    case ' ':
        return "";
    default:
        // Takes bytes above 127 too, since the character arrives unsigned.
        return "0004444000"; // a box for what the font lacks
    }
}

// Draws solid lines while it lives, whatever dash pattern was set.
class SolidLines {
public:
    // The swap leaves the painter's pattern empty, which Polyline takes as solid. The destructor
    // swaps it back, so an early return in the drawing code restores it as well.
    explicit SolidLines(std::vector<double>& dashes) : m_dashes(dashes) { m_saved.swap(dashes); }
    ~SolidLines() { m_dashes.swap(m_saved); }

private:
    std::vector<double>& m_dashes;
    std::vector<double> m_saved;
};

} // namespace

// Without a surface there is no pixel size to go by, so the count depends on the angle alone: 64
// steps for a full turn, 16 for a quarter. On a surface a step covers about three pixels of arc,
// so 300 pixels give 100 steps. At least 4 steps are returned, so Arc can divide by the result.
int Painter::Steps(double radius, double sweep) const {
    const double pixels = std::fabs(radius * sweep) * (m_surface ? m_scale : 0.0);
    if (!m_surface)
        return std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (2 * kPi) * 64)), 4, 64);
    return std::clamp(static_cast<int>(std::ceil(pixels / 3.0)), 4, 720);
}

void Painter::SetColor(uint16_t aci) {
    // Index 7 and values that name no palette colour follow the background's contrast, so they
    // stay visible on light and dark drawings alike.
    const COLORREF c = (aci == 7 || aci == 0 || aci > 255) ? m_fore : AciToRgb(aci);
    // Pen and brush are selected only when the colour changes. The starting value of m_current has
    // its top byte set, which RGB never produces, so the first call on a surface selects them.
    if (m_surface && c != m_current) {
        m_surface->SelectPen(win::Pen::Solid(c));
        m_surface->SelectBrush(win::Brush::Solid(c));
        m_current = c;
    }
}

void Painter::Segment(P2 a, P2 b) {
    // Measuring mode: both ends widen the extents in drawing coordinates, with no clipping. A
    // point with a NaN or infinite coordinate is skipped, as an infinite one would spoil the
    // extents for good.
    if (!m_surface) {
        for (const P2& p : {a, b}) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            m_minX = std::min(m_minX, p.x);
            m_maxX = std::max(m_maxX, p.x);
            m_minY = std::min(m_minY, p.y);
            m_maxY = std::max(m_maxY, p.y);
        }
        return;
    }
    // The view's centre lands in the middle of the surface. y changes sign because pixel rows
    // count downwards while drawing coordinates go up.
    double x0 = m_w / 2.0 + (a.x - m_cx) * m_scale, y0 = m_h / 2.0 - (a.y - m_cy) * m_scale;
    double x1 = m_w / 2.0 + (b.x - m_cx) * m_scale, y1 = m_h / 2.0 - (b.y - m_cy) * m_scale;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    // Liang-Barsky clipping against the surface with a pixel of margin.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    // Each pair p, q stands for one border: left, right, top, bottom. A negative p means the line
    // enters across that border and raises t0, a positive one that it leaves and lowers t1. With
    // x0 = -51 and dx = 100, the left border gives t = -50 / -100 = 0.5, so drawing starts at x =
    // -1.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + 1, m_w + 1 - x0, y0 + 1, m_h + 1 - y0};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this border: it is either wholly outside, or the border does
        // not limit it. This also keeps the division below from dividing by zero.
        if (p[i] == 0) {
            if (q[i] < 0)
                return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return;
    }
    // Rounding comes after clipping, so the integers stay within about a pixel of the surface
    // however far away the ends were.
    const int ix0 = static_cast<int>(std::lround(x0 + t0 * dx));
    const int iy0 = static_cast<int>(std::lround(y0 + t0 * dy));
    const int ix1 = static_cast<int>(std::lround(x0 + t1 * dx));
    const int iy1 = static_cast<int>(std::lround(y0 + t1 * dy));
    m_surface->MoveTo(ix0, iy0);
    m_surface->LineTo(ix1, iy1);
    // LineTo leaves out its last pixel.
    m_surface->LineTo(ix1 + 1, iy1);
}

void Painter::SetDashes(AcDbObjectId linetype, double entityScale, const AcGeMatrix3d& xf) {
    // Cleared first, so that a missing linetype, or a painter without a surface, leaves solid
    // lines and not the pattern of the entity before.
    m_dashes.clear();
    auto* lt = dynamic_cast<AcDbLinetypeTableRecord*>(m_db.objectOf(linetype));
    if (!lt || !m_surface)
        return;
    // The pattern grows with the references' scale along x.
    AcGeVector3d unit(1, 0, 0);
    unit.transformBy(xf);
    // Polyline measures points that are already projected, so the pattern must carry the level's
    // scale too. A dash of 0.5 under LTSCALE 2 in a block inserted at scale 3 becomes 3 units
    // long.
    const double scale = entityScale * m_db.headerReal("LTSCALE", 1.0) * unit.length();
    double total = 0;
    // Signs are kept in the list, as they tell dashes from gaps, while the total adds absolute
    // lengths. A pattern of 0.5 and -0.25 repeats every 0.75 units: 7.5 pixels at 10 pixels a
    // unit, which is kept, but 3.75 at 5 pixels a unit, which turns solid.
    for (const auto& d : lt->dashes()) {
        m_dashes.push_back(d.length * scale);
        total += std::fabs(d.length * scale);
    }
    // Patterns finer than the pixels (or broken) are drawn as solid lines.
    if (!(total * m_scale >= 4.0) || !std::isfinite(total))
        m_dashes.clear();
    // Whenever m_dashes is left filled this is above zero, because the test above has passed.
    // Polyline divides by it on that condition.
    m_patternLength = total;
}

// Points are in projected drawing units. The dash pattern starts afresh with each call, so a curve
// should arrive as one list of points, not as separate pieces.
void Painter::Polyline(const std::vector<P2>& pts, bool closed) {
    if (!m_dashes.empty() && pts.size() > 1) {
        std::vector<P2> path = pts;
        // The closing side becomes part of the path, so the dashes run on through the start
        // point's corner.
        if (closed && pts.size() > 2)
            path.push_back(pts.front());
        double length = 0;
        for (size_t i = 1; i < path.size(); ++i)
            length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        // Very many repetitions look solid anyway and would cost too much.
        if (std::isfinite(length) && length / m_patternLength < 20000) {
            // k is the current dash and left what remains of it. Both carry over from one side to
            // the next: with dashes 2 and -1, a first side of 1.5 leaves 0.5 of the dash, which is
            // drawn at the start of the second side before the gap begins.
            size_t k = 0;
            double left = std::fabs(m_dashes[0]);
            for (size_t i = 1; i < path.size(); ++i) {
                const P2 a = path[i - 1], b = path[i];
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                double t = 0;
                while (t < len) {
                    const double step = std::min(left, len - t);
                    // Positive entries are drawn and negative ones skipped. A zero entry is a dot,
                    // passed to Segment with both ends equal.
                    if (m_dashes[k] > 0 || (m_dashes[k] == 0 && step == left)) {
                        const P2 p0{a.x + (b.x - a.x) * t / len, a.y + (b.y - a.y) * t / len};
                        const double t1 = t + step;
                        const P2 p1{a.x + (b.x - a.x) * t1 / len, a.y + (b.y - a.y) * t1 / len};
                        Segment(p0, p1);
                    }
                    t += step;
                    left -= step;
                    // Repeated subtraction may leave a tiny remainder instead of zero. The
                    // tolerance, relative to the pattern, moves on to the next dash instead of
                    // drawing a sliver.
                    if (left <= 1e-12 * m_patternLength) {
                        k = (k + 1) % m_dashes.size();
                        left = std::fabs(m_dashes[k]);
                    }
                }
            }
            return;
        }
    }
    // The solid path, also reached when a dashed path has too many repetitions or a length that is
    // not finite; Segment then drops the bad points one by one.
    for (size_t i = 1; i < pts.size(); ++i)
        Segment(pts[i - 1], pts[i]);
    if (closed && pts.size() > 2)
        Segment(pts.back(), pts.front());
    if (pts.size() == 1)
        Segment(pts[0], pts[0]);
}

void Painter::Fill(const std::vector<P2>& pts) {
    // The outline goes through Polyline and would otherwise take the entity's dashes.
    const SolidLines solid(m_dashes);
    if (!m_surface) {
        // The outline is enough for the extents, as the inside cannot reach beyond it.
        Polyline(pts, true);
        return;
    }
    std::vector<P2> px;
    double top = 1e300, bottom = -1e300;
    for (const P2& p : pts) {
        const P2 q{m_w / 2.0 + (p.x - m_cx) * m_scale, m_h / 2.0 - (p.y - m_cy) * m_scale};
        // One bad corner gives up the whole shape, since the crossings along its two sides could
        // not be computed.
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return;
        px.push_back(q);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(m_h - 1, static_cast<int>(std::ceil(bottom)));
    std::vector<double> xs;
    for (int y = y0; y <= y1; ++y) {
        // Rows are sampled at the middle of the pixel. Crossings are sorted and filled in pairs,
        // so regions the outline encloses twice stay empty.
        const double sy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < px.size(); ++i) {
            const P2& a = px[i];
            const P2& b = px[(i + 1) % px.size()];
            // The test is half open: a corner lying exactly on the sampled row counts once where
            // the outline passes through it, which keeps crossings paired. Level sides never
            // match, so the division below has no zero divisor.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Spans bypass Segment and its clipping, so they are limited to the surface here. A
            // span from 10 to 20 sets pixels 10 to 19, as LineTo leaves out its end.
            const int xa = std::max(-1, static_cast<int>(std::lround(xs[i])));
            const int xb = std::min(m_w + 1, static_cast<int>(std::lround(xs[i + 1])));
            if (xb > xa) {
                m_surface->MoveTo(xa, y);
                m_surface->LineTo(xb, y);
            }
        }
    }
    // The outline covers the edge pixels that the row sampling misses, and keeps shapes thinner
    // than a pixel visible.
    Polyline(pts, true);
}

// Appends the points from angle a0 to a1 to out, both ends included; a1 below a0 runs the other
// way round. ax and ay span the circle's plane, and the caller draws the collected points. If the
// radius or sweep is not finite, nothing is appended.
void Painter::Arc(const AcGeMatrix3d& xf, const AcGePoint3d& c, const AcGeVector3d& ax,
                  const AcGeVector3d& ay, double r, double a0, double a1, std::vector<P2>& out,
                  bool skipFirst) const {
    const double sweep = a1 - a0;
    if (!std::isfinite(sweep) || !std::isfinite(r))
        return;
    const int n = Steps(r, sweep);
    // skipFirst is for a path whose last point is already the arc's start; a repeated point would
    // add a side of no length.
    for (int i = skipFirst ? 1 : 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        out.push_back(Project(xf, c + ax * (r * std::cos(a)) + ay * (r * std::sin(a))));
    }
}

// Appends what follows a, up to and including b, so the caller must have added a itself. Both
// points are in the object system, at height z.
void Painter::BulgeSegment(const AcGeMatrix3d& xf, const AcGeMatrix3d& ocs, P2 a, P2 b,
                           double bulge, double z, std::vector<P2>& out) const {
    const AcGeMatrix3d m = xf * ocs;
    if (bulge == 0 || !std::isfinite(bulge)) {
        out.push_back(Project(m, AcGePoint3d(b.x, b.y, z)));
        return;
    }
    // The arc through a and b whose included angle is 4 atan(bulge).
    const double theta = 4 * std::atan(bulge);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    // Coinciding ends give no direction for the centre and would divide by zero below.
    if (chord == 0) {
        out.push_back(Project(m, AcGePoint3d(b.x, b.y, z)));
        return;
    }
    // The radius takes the bulge's sign, which puts the centre on the other side of the chord for
    // a negative bulge. From (0,0) to (2,0) with bulge 1, theta is pi, r is 1, h is 0 and the
    // centre is (1,0); the arc runs from angle pi to 2 pi, through (1,-1). Bulge -1 passes through
    // (1,1) instead.
    const double r = chord / (2 * std::sin(theta / 2));
    const double h = r * std::cos(theta / 2); // centre distance from the chord's middle
    const P2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const P2 c{mid.x - dy / chord * h, mid.y + dx / chord * h};
    const double a0 = std::atan2(a.y - c.y, a.x - c.x);
    Arc(m, AcGePoint3d(c.x, c.y, z), AcGeVector3d::kXAxis, AcGeVector3d::kYAxis, std::fabs(r), a0,
        a0 + theta, out, true);
}

void Painter::Text(const AcGeMatrix3d& xf, const AcGePoint3d& at, const AcGeVector3d& normal,
                   double rotation, double height, double widthFactor, double oblique,
                   const std::string& text) {
    if (!(height > 0) || !std::isfinite(height) || text.empty())
        return;
    const SolidLines solid(m_dashes); // glyphs are never dashed
    // The font is six grid rows high, so one grid unit is a sixth of the text height.
    const double s = height / 6.0;
    const double wf = std::isfinite(widthFactor) && widthFactor > 0 ? widthFactor : 1.0;
    // The limit of 1.4 radians stays short of a right angle, where the tangent grows without
    // bound.
    const double slant = std::isfinite(oblique) ? std::tan(std::clamp(oblique, -1.4, 1.4)) : 0.0;
    const AcGeMatrix3d ocs = AcGeMatrix3d::planeToWorld(normal);
    // Text in its own plane: the position in the object system, then rotated.
    AcGePoint3d base = at;
    // The position comes in world coordinates, unlike BulgeSegment's points. It is taken back into
    // the object system because m applies ocs again.
    base.transformBy(ocs.inverse());
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const AcGeMatrix3d m = xf * ocs;
    // Glyphs too small to see are drawn as a line where the text stands.
    if (m_surface && height * m_scale < 2.0) {
        const double len = text.size() * 6 * s * wf;
        Segment(Project(m, base), Project(m, base + AcGeVector3d(cr * len, sr * len, 0)));
        return;
    }
    double pen = 0;
    for (unsigned char ch : text) {
        const char* g = Glyph(ch);
        std::vector<P2> stroke;
        for (const char* p = g;; ++p) {
            // A space or the end of the string finishes a stroke. The blank's empty string reaches
            // Polyline with no points, which draws nothing, and the pen still advances.
            if (*p == ' ' || *p == 0) {
                Polyline(stroke);
                stroke.clear();
                if (*p == 0)
                    break;
                continue;
            }
            if (!p[1])
                break;
            const double gx = (p[0] - '0'), gy = (p[1] - '0');
            ++p;
            // The slant shifts a point in proportion to its height above the baseline, so the top
            // row moves by height times the tangent of the angle. Rotation about the insertion
            // point follows.
            const double lx = (pen + gx * wf + gy * slant) * s;
            const double ly = gy * s;
            stroke.push_back(
                Project(m, base + AcGeVector3d(lx * cr - ly * sr, lx * sr + ly * cr, 0)));
        }
        // Four columns for the glyph and two for the gap, both widened by the width factor.
        pen += 6 * wf;
    }
}

// Returns false when the entity's layer hides it. The layer is settled before the colour, because
// BYLAYER must take the colour of the layer that replaced "0".
bool Painter::Resolve(const AcDbEntity& e, const Context& ctx, uint16_t& color,
                      AcDbObjectId& layer) {
    layer = e.layerId();
    auto* rec = dynamic_cast<AcDbLayerTableRecord*>(m_db.objectOf(layer));
    // An entity on layer "0" inside a block takes the layer given for that level. The outermost
    // call passes a null layer, so there "0" stays itself.
    if (rec && rec->name() == "0" && !ctx.byBlockLayer.isNull()) {
        layer = ctx.byBlockLayer;
        rec = dynamic_cast<AcDbLayerTableRecord*>(m_db.objectOf(layer));
    }
    if (rec && (rec->isOff() || rec->isFrozen()))
        return false;
    color = e.colorIndex();
    if (color == AcCmColor::kByLayer)
        color = rec ? rec->color().colorIndex() : 7;
    else if (color == AcCmColor::kByBlock)
        color = ctx.byBlockColor;
    return true;
}

void Painter::DrawBlock(AcDbObjectId blockId, const AcGeMatrix3d& xf, int depth,
                        uint16_t byBlockColor, AcDbObjectId byBlockLayer) {
    auto* block = dynamic_cast<AcDbBlockTableRecord*>(m_db.objectOf(blockId));
    // The top level is depth 0, so a limit of 3 allows four levels. This ends the recursion of
    // blocks that contain themselves.
    if (!block || depth > m_opts.maxBlockDepth)
        return;
    const Context ctx{xf, depth, byBlockColor, byBlockLayer};
    // Entity ids are copied: drawing never changes the block, but decoding may grow the list.
    const AcDbObjectIdArray ids = block->entityIds();
    for (AcDbObjectId id : ids) {
        auto* e = dynamic_cast<AcDbEntity*>(m_db.objectOf(id));
        if (e && !e->isErased() && e->isVisible())
            DrawEntity(*e, ctx);
    }
}

void Painter::DrawEntity(AcDbEntity& e, const Context& ctx) {
    // Blocks that insert themselves many times, or arrays of arrays, would multiply without
    // end: a drawing shows at most this many entities.
    if (m_budget == 0)
        return;
    // Counted before the layer is checked, so hidden entities use up the budget too. One painter
    // has one budget for its whole run, nested levels included.
    --m_budget;
    uint16_t color;
    AcDbObjectId layer;
    if (!Resolve(e, ctx, color, layer))
        return;
    SetColor(color);
    AcDbObjectId linetype = e.linetypeId();
    // Uses the layer Resolve settled on, so an entity on "0" in a block follows the linetype of
    // the replacing layer.
    if (linetype.isNull() || linetype == m_db.byLayerLinetype()) {
        auto* rec = dynamic_cast<AcDbLayerTableRecord*>(m_db.objectOf(layer));
        linetype = rec ? rec->linetypeObjectId() : AcDbObjectId();
    } else if (linetype == m_db.byBlockLinetype()) {
        linetype = m_byBlockLinetype;
    }
    SetDashes(linetype, e.linetypeScale(), ctx.xf);
    // Blocks drawn from here take this entity's linetype for BYBLOCK.
    struct Restore {
        AcDbObjectId& slot;
        AcDbObjectId saved;
        ~Restore() { slot = saved; }
    } restore{m_byBlockLinetype, m_byBlockLinetype};
    const EntityKind* kind = KindOfEntity(e);
    if (kind && (kind->traits & kDrawsBlock))
        m_byBlockLinetype = linetype;
    if (kind && kind->draw) {
        Pen pen{*this, ctx, color, layer};
        kind->draw(pen, e);
    }
}

// Turns a colour index into RGB: a fixed table below 10, greys from 250, computed hues between.
// Numbers outside 0 to 255 give white.
COLORREF AciToRgb(int index) {
    static const uint8_t kFirst[10][3] = {
        {255, 255, 255}, {255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},
        {0, 0, 255},     {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    static const uint8_t kGreys[6] = {51, 80, 105, 130, 190, 255};
    if (index < 0 || index > 255)
        return RGB(255, 255, 255);
    if (index < 10)
        return RGB(kFirst[index][0], kFirst[index][1], kFirst[index][2]);
    if (index >= 250) {
        const uint8_t g = kGreys[index - 250];
        return RGB(g, g, g);
    }
    // 24 hues of 15 degrees, five shades each, full and half saturation.
    static const double kShade[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    // Index 30 gives hue 30, halfway through the first sector: x is 0.5, the row is (1, 0.5, 0)
    // and the result 255, 127, 0. The odd index 31 moves each part halfway to 1 before shading:
    // 255, 191, 127.
    const int hue = (index / 10 - 1) * 15;
    const double v = kShade[(index % 10) / 2] * 255.0;
    const bool pastel = (index % 2) != 0;
    double rgb[3];
    const double hp = hue / 60.0;
    const double x = 1 - std::fabs(std::fmod(hp, 2.0) - 1);
    const int sector = static_cast<int>(hp) % 6;
    const double table[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    for (int i = 0; i < 3; ++i) {
        double c = table[sector][i];
        if (pastel)
            c = 0.5 + 0.5 * c;
        rgb[i] = c * v;
    }
    return RGB(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
               static_cast<uint8_t>(rgb[2]));
}

// White on dark backgrounds, black on light ones. The weights add up to 1000, so the brightness
// stays within 0 to 255: pure red gives 76 and takes white, pure green gives 149 and takes black.
COLORREF ForegroundFor(COLORREF background) {
    const int lum =
        (GetRValue(background) * 299 + GetGValue(background) * 587 + GetBValue(background) * 114) /
        1000;
    return lum < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// Runs the normal drawing code with a painter that has no surface. Returns false, with the four
// results untouched, if nothing left a finite point. Far() is 0 for such a painter, as its size
// and centre stay 0.
bool BlockExtents(AcDbDatabase& db, AcDbObjectId block, double& minX, double& minY, double& maxX,
                  double& maxY) {
    Painter p(db);
    p.DrawBlock(block.isNull() ? db.modelSpaceId() : block, AcGeMatrix3d(), 0, 7, {});
    if (!p.HasExtents())
        return false;
    minX = p.m_minX;
    minY = p.m_minY;
    maxX = p.m_maxX;
    maxY = p.m_maxY;
    return true;
}

RenderView ExtentsView(AcDbDatabase& db, AcDbObjectId block, int pixelWidth, int pixelHeight) {
    double x0, y0, x1, y1;
    RenderView v;
    if (!BlockExtents(db, block, x0, y0, x1, y1)) {
        // Nothing to show: a view from (0,0) to (12,9).
        v.centerX = 6;
        v.centerY = 4.5;
        v.width = 12;
        v.height = 9;
        return v;
    }
    // Keeps the sizes above zero for a level or upright line; the painter's scale then follows the
    // other direction.
    const double w = std::max(x1 - x0, 1e-9), h = std::max(y1 - y0, 1e-9);
    v.centerX = (x0 + x1) / 2;
    v.centerY = (y0 + y1) / 2;
    // A margin of some pixels around what is drawn.
    const double margin = 1.05 + 8.0 / std::max(1, std::min(pixelWidth, pixelHeight));
    v.width = w * margin;
    v.height = h * margin;
    // A single point has no size to fit, so it gets a view one unit wide and high.
    if (x1 - x0 < 1e-9 && y1 - y0 < 1e-9)
        v.width = v.height = 1.0;
    return v;
}

// Only ever enlarges the view, about the same centre, so what was visible stays visible. A 12 by 9
// view on 800 by 400 pixels has ratio 1.33 against 2, so its width grows to 18. Sizes that are not
// positive return the view unchanged.
RenderView FitAspect(const RenderView& view, int pixelWidth, int pixelHeight) {
    RenderView v = view;
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(v.width > 0) || !(v.height > 0))
        return v;
    const double aspect = static_cast<double>(pixelWidth) / pixelHeight;
    if (v.width / v.height < aspect)
        v.width = v.height * aspect;
    else
        v.height = v.width / aspect;
    return v;
}

void RenderBlock(AcDbDatabase& db, AcDbObjectId block, win::DrawSurface& surface, int width,
                 int height, const RenderView& view, const RenderOptions& options) {
    if (width <= 0 || height <= 0)
        return;
    if (options.fillBackground)
        surface.FillRect(0, 0, width, height, win::Brush::Solid(options.background));
    // The surface belongs to the caller: its pen and brush are kept here and selected again after
    // drawing, whatever colours SetColor chose in between.
    const win::Pen oldPen = surface.SelectPen(win::Pen::Solid(ForegroundFor(options.background)));
    const win::Brush oldBrush = surface.SelectBrush(win::Brush::Solid(options.background));
    Painter p(db, &surface, width, height, view, options);
    // Level 0 with the identity transform. BYBLOCK has no block around it here, so it means 7, the
    // foreground.
    p.DrawBlock(block.isNull() ? db.modelSpaceId() : block, AcGeMatrix3d(), 0, 7, {});
    surface.SelectPen(oldPen);
    surface.SelectBrush(oldBrush);
}

void PixelToWorld(const RenderView& view, int width, int height, double px, double py, double& x,
                  double& y) {
    // Must stay the same scale as in Painter's constructor, or picked points drift from what is
    // drawn. The smaller ratio fits the whole view and centres it. For a 12 by 9 view centred at
    // (6,4.5) on 1200 by 900 pixels it is 100, and pixel (0,0) is the point (0,9).
    const double s =
        std::min(width / std::max(view.width, 1e-300), height / std::max(view.height, 1e-300));
    x = view.centerX + (px - width / 2.0) / s;
    y = view.centerY - (py - height / 2.0) / s;
}

// The inverse of PixelToWorld and the same mapping as in Segment, but without rounding. In the
// example there, (6,4.5) gives pixel (600,450).
void WorldToPixel(const RenderView& view, int width, int height, double x, double y, double& px,
                  double& py) {
    const double s =
        std::min(width / std::max(view.width, 1e-300), height / std::max(view.height, 1e-300));
    px = width / 2.0 + (x - view.centerX) * s;
    py = height / 2.0 - (y - view.centerY) * s;
}

} // namespace dwg

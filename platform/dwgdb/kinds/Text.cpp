// Texts: TEXT, ATTRIB, ATTDEF (a text with a tag) and MTEXT. For each kind, in this order:
// built from the decoder's record, written to .dwg (after the common entity data), written
// to DXF, drawn with the painter's stroked font.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// What TEXT, ATTRIB and ATTDEF share: the text, its place (in the entity's own system, at its
// elevation) and its style.

void BuildTextData(AcDbText& ent, const TextGeom& t, const BuildIn& in) {
    // The insertion and alignment points are 2D in the entity's own system and share one
    // elevation. The entity is given both in world coordinates, and DwgTextData and DxfTextData
    // turn them back with its normal.
    const OcsToWorld ocs(t.extrusion);
    ent.setPosition(ocs.ToWcs(t.insertion.x, t.insertion.y, t.elevation));
    ent.setAlignmentPoint(ocs.ToWcs(t.alignment.x, t.alignment.y, t.elevation));
    ent.setHeight(t.height);
    ent.setRotation(t.rotation);
    ent.setOblique(t.oblique);
    ent.setWidthFactor(t.widthFactor);
    ent.setThickness(t.thickness);
    ent.setNormal(V3(t.extrusion));
    ent.setTextString(t.text);
    ent.setTextStyle(in.Id(t.style));
    ent.setHorizontalMode(t.hAlign);
    ent.setVerticalMode(t.vAlign);
    ent.setGenerationFlags(t.generation);
}
void DwgTextData(DwgOut& o, const AcDbText& t) {
    BitWriter& d = o.d;
    const OcsFromWorld ocs(t.normal());
    const AcGePoint3d p = ocs.FromWcs(t.position());
    const AcGePoint3d a = ocs.FromWcs(t.alignmentPoint());
    // One elevation serves both points, so a.z is not written. The alignment point goes out even
    // for plain left-aligned text, because the fields are read by position.
    d.BD(p.z);
    d.RD2(p.x, p.y);
    d.RD2(a.x, a.y);
    d.BD3(t.normal());
    d.BD(t.thickness());
    d.BD(t.oblique());
    d.BD(t.rotation());
    d.BD(t.height());
    d.BD(t.widthFactor());
    d.T(t.textString());
    d.BS(static_cast<int16_t>(t.generationFlags()));
    d.BS(static_cast<int16_t>(t.horizontalMode()));
    d.BS(static_cast<int16_t>(t.verticalMode()));
}
void DwgAttributeData(DwgOut& o, const AcDbText& t, const std::string& tag, int fieldLength,
                      int flags) {
    DwgTextData(o, t);
    o.d.T(tag);
    o.d.BS(static_cast<int16_t>(fieldLength));
    o.d.RC(static_cast<uint8_t>(flags));
}
void DxfTextData(DxfEntity& o, const char* kind, const AcDbText& t) {
    DxfOut& x = o.x;
    o.Common(kind, t);
    x.G(100, "AcDbText");
    if (t.thickness() != 0)
        x.R(39, t.thickness());
    x.Pt(10, x.ToOcs(t.normal(), t.position()));
    x.R(40, t.height());
    x.G(1, t.textString());
    if (t.rotation() != 0)
        x.Deg(50, t.rotation());
    if (t.widthFactor() != 1)
        x.R(41, t.widthFactor());
    if (t.oblique() != 0)
        x.Deg(51, t.oblique());
    const std::string style = x.NameOf(t.textStyle());
    x.G(7, style.empty() ? "STANDARD" : style);
    if (t.generationFlags())
        x.G(71, t.generationFlags());
    if (t.horizontalMode())
        x.G(72, t.horizontalMode());
    // Only with an alignment set does the second point matter to the text's place; DrawTextData
    // makes the same test.
    if (t.horizontalMode() || t.verticalMode())
        x.Pt(11, x.ToOcs(t.normal(), t.alignmentPoint()));
    x.Normal(t.normal());
}
// A single-line text at its place by its alignment, in the stroked font.
void DrawTextData(Pen& p, const AcDbText& t) {
    const double s = t.height() / 6.0;
    const double wf = t.widthFactor() > 0 ? t.widthFactor() : 1.0;
    // A character takes 6 units, with the height also 6, and the last one does not need its 2
    // units of gap. "ABC" at height 3 and width factor 1 gives (3 * 6 - 2) * 0.5 = 8. An empty
    // string would come out negative, hence the max.
    const double len = std::max<double>(0, t.textString().size() * 6.0 - 2.0) * s * wf;
    AcGePoint3d at = t.position();
    const int h = t.horizontalMode(), v = t.verticalMode();
    if (h != 0 || v != 0) {
        const AcGeMatrix3d ocs = AcGeMatrix3d::planeToWorld(t.normal());
        AcGePoint3d a = t.alignmentPoint();
        // The shift runs along and across the text, so the point is taken into the entity's plane,
        // moved there and taken back.
        a.transformBy(ocs.inverse());
        const double cr = std::cos(t.rotation()), sr = std::sin(t.rotation());
        double dx = 0, dy = 0;
        // dx and dy are measured before rotation. Mode 4 centres both ways and ignores v. With h =
        // 2, v = 3, length 8 and height 3 they are -8 and -3; a rotation of 90 degrees turns that
        // into (3, -8).
        if (h == 1 || h == 4)
            dx = -len / 2;
        else if (h == 2)
            dx = -len;
        if (h == 4)
            dy = -t.height() / 2;
        else if (v == 1)
            dy = 0;
        else if (v == 2)
            dy = -t.height() / 2;
        else if (v == 3)
            dy = -t.height();
        // Modes 3 and 5 keep the stored position, and the shift worked out above goes unused.
        if (h != 3 && h != 5) {
            a = a + AcGeVector3d(dx * cr - dy * sr, dx * sr + dy * cr, 0);
            a.transformBy(ocs);
            at = a;
        }
    }
    p.p.Text(p.ctx.xf, at, t.normal(), t.rotation(), t.height(), wf, t.oblique(),
             t.textString());
}

// TEXT

AcDbEntity* BuildText(const BuildIn& in) {
    auto* ent = new AcDbText;
    BuildTextData(*ent, std::get<TextGeom>(in.e.geometry), in);
    return ent;
}
void DwgText(DwgOut& o, AcDbText& t) {
    DwgTextData(o, t);
    o.h.H(kHardPointer, o.StyleHandle(t.textStyle()));
}
void DxfText(DxfEntity& o, AcDbText& t) {
    DxfTextData(o, "TEXT", t);
    // The marker comes a second time because group 73 belongs to a second AcDbText section. ATTRIB
    // and ATTDEF give the vertical mode as 74 under their own class.
    o.x.G(100, "AcDbText");
    if (t.verticalMode())
        o.x.G(73, t.verticalMode());
}
void DrawText(Pen& p, AcDbText& t) {
    DrawTextData(p, t);
}

// ATTRIB: the value of a block reference's attribute; hidden ones are not drawn.

AcDbEntity* BuildAttrib(const BuildIn& in) {
    const auto& t = std::get<TextGeom>(in.e.geometry);
    auto* ent = new AcDbAttribute;
    ent->setTag(t.tag);
    ent->setFieldLength(t.fieldLength);
    ent->setAttFlags(t.attFlags);
    BuildTextData(*ent, t, in);
    return ent;
}
void DwgAttrib(DwgOut& o, AcDbAttribute& a) {
    DwgAttributeData(o, a, a.tag(), a.fieldLength(), a.attFlags());
    o.h.H(kHardPointer, o.StyleHandle(a.textStyle()));
}
void DxfAttrib(DxfEntity& o, AcDbAttribute& at) {
    DxfTextData(o, "ATTRIB", at);
    o.x.G(100, "AcDbAttribute");
    o.x.G(2, at.tag());
    o.x.G(70, at.attFlags());
    if (at.verticalMode())
        o.x.G(74, at.verticalMode());
}
void DrawAttrib(Pen& p, AcDbAttribute& at) {
    if (!at.isInvisible())
        DrawTextData(p, at);
}

// ATTDEF: a block's attribute definition, with its prompt.

AcDbEntity* BuildAttdef(const BuildIn& in) {
    const auto& t = std::get<TextGeom>(in.e.geometry);
    auto* ent = new AcDbAttributeDefinition;
    ent->setTag(t.tag);
    ent->setPrompt(t.prompt);
    ent->setFieldLength(t.fieldLength);
    ent->setAttFlags(t.attFlags);
    BuildTextData(*ent, t, in);
    return ent;
}
void DwgAttdef(DwgOut& o, AcDbAttributeDefinition& a) {
    DwgAttributeData(o, a, a.tag(), a.fieldLength(), a.attFlags());
    o.d.T(a.prompt());
    o.h.H(kHardPointer, o.StyleHandle(a.textStyle()));
}
void DxfAttdef(DxfEntity& o, AcDbAttributeDefinition& ad) {
    DxfTextData(o, "ATTDEF", ad);
    o.x.G(100, "AcDbAttributeDefinition");
    o.x.G(3, ad.prompt());
    o.x.G(2, ad.tag());
    o.x.G(70, ad.attFlags());
    if (ad.verticalMode())
        o.x.G(74, ad.verticalMode());
}
void DrawAttdef(Pen& p, AcDbAttributeDefinition& ad) {
    // A definition shows its tag where the block is drawn as a drawing; inside references
    // only constant ones show (their value).
    if (p.ctx.depth == 0 && !ad.isInvisible()) {
        // A copy is needed because the tag takes the place of the text and the entity must not
        // change. It gets each property DrawTextData reads; a new one read there has to be copied
        // here as well.
        AcDbText copy;
        copy.setPosition(ad.position());
        copy.setAlignmentPoint(ad.alignmentPoint());
        copy.setHeight(ad.height());
        copy.setRotation(ad.rotation());
        copy.setWidthFactor(ad.widthFactor());
        copy.setOblique(ad.oblique());
        copy.setNormal(ad.normal());
        copy.setHorizontalMode(ad.horizontalMode());
        copy.setVerticalMode(ad.verticalMode());
        copy.setTextString(ad.tag());
        DrawTextData(p, copy);
    } else if (ad.isConstant() && !ad.isInvisible()) {
        // Reached only at a depth other than 0, as a visible definition at depth 0 took the branch
        // above.
        DrawTextData(p, ad);
    }
}

// MTEXT: in world coordinates; drawn line by line without its formatting codes.

AcDbEntity* BuildMText(const BuildIn& in) {
    const auto& m = std::get<MTextGeom>(in.e.geometry);
    auto* ent = new AcDbMText;
    ent->setLocation(P3(m.insertion));
    ent->setNormal(V3(m.extrusion));
    // The text's angle is held as a direction vector, not as a number; DrawMText works out the
    // rotation from it.
    ent->setDirection(V3(m.xAxis));
    ent->setTextHeight(m.height);
    ent->setWidth(m.width);
    ent->setAttachment(m.attachment);
    ent->setFlowDirection(m.drawingDirection);
    ent->setContents(m.text);
    ent->setTextStyle(in.Id(m.style));
    ent->setLineSpacingFactor(m.lineSpacingFactor);
    ent->setLineSpacingStyle(m.lineSpacingStyle);
    return ent;
}
void DwgMText(DwgOut& o, AcDbMText& m) {
    BitWriter& d = o.d;
    d.BD3(m.location());
    d.BD3(m.normal());
    d.BD3(m.direction());
    d.BD(m.width());
    d.BD(m.textHeight());
    d.BS(static_cast<int16_t>(m.attachment()));
    d.BS(static_cast<int16_t>(m.flowDirection()));
    d.BD(m.textHeight()); // extents: not measured here
    d.BD(m.width());
    d.T(m.contents());
    o.h.H(kHardPointer, o.StyleHandle(m.textStyle()));
}
void DxfMText(DxfEntity& o, AcDbMText& m) {
    DxfOut& x = o.x;
    o.Common("MTEXT", m);
    x.G(100, "AcDbMText");
    x.Pt(10, m.location());
    x.R(40, m.textHeight());
    x.R(41, m.width());
    x.G(71, m.attachment());
    x.G(72, m.flowDirection());
    // Long contents go in chunks of 250 bytes, the last one under code 1.
    std::string s = m.contents();
    // 600 bytes give two chunks under 3 and the last 100 bytes under 1. Exactly 250 bytes go under
    // 1 alone, so a long text does not end in an empty group.
    while (s.size() > 250) {
        x.G(3, s.substr(0, 250));
        s.erase(0, 250);
    }
    x.G(1, s);
    const std::string style = x.NameOf(m.textStyle());
    x.G(7, style.empty() ? "STANDARD" : style);
    x.Normal(m.normal());
    x.Pt(11, m.direction());
}
// Removes the formatting codes of multi-line text and splits it into lines.
std::vector<std::string> MTextLines(const std::string& s) {
    // Starting with one line keeps lines.back() valid and lets DrawMText take 1 off the count
    // without wrapping, even for empty contents.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Bare braces only group formatting. Escaped ones do not get here, as the backslash before
        // them is handled below and i steps past both.
        if (c == '{' || c == '}')
            continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        // A backslash at the very end, or before a letter not handled below, is kept as text.
        if (c == '\\' && i + 1 < s.size()) {
            const char k = s[i + 1];
            if (k == 'P') {
                lines.emplace_back();
                ++i;
                continue;
            }
            if (std::strchr("LlOoKk", k)) {
                ++i;
                continue;
            }
            if (std::strchr("fFHCWQTApS", k)) {
                // These codes run to a semicolon: \H2.5;Big leaves Big. If there is none, the rest
                // of the contents is dropped. The capital P was taken above as a line break, so
                // only the small p is meant here.
                const size_t end = s.find(';', i);
                if (end == std::string::npos)
                    break;
                i = end;
                continue;
            }
            if (k == '\\' || k == '{' || k == '}') {
                lines.back() += k;
                ++i;
                continue;
            }
        }
        lines.back() += c;
    }
    return lines;
}
void DrawMText(Pen& p, AcDbMText& mt) {
    const std::vector<std::string> lines = MTextLines(mt.contents());
    const double h = mt.textHeight();
    const double gap =
        h * 5.0 / 3.0 * (mt.lineSpacingFactor() > 0 ? mt.lineSpacingFactor() : 1);
    // Attachments 1 to 9 run in rows of three: top, middle, bottom, each left, centre, right. The
    // clamp brings other values into that range.
    const int attach = std::clamp(mt.attachment(), 1, 9);
    // This is the distance from the top of the first line to the base of the last. Three lines of
    // height 3 at spacing factor 1 have a gap of 5 and give 3 + 5 * 2 = 13.
    const double total = h + gap * (lines.size() - 1);
    const AcGeVector3d dir = mt.direction().normal();
    const AcGeVector3d n = mt.normal().normal();
    const AcGeVector3d up = n.crossProduct(dir).normal();
    // The painter takes an angle, as it does for TEXT, so the direction vector is measured against
    // the arbitrary x axis of the normal's plane.
    const AcGeVector3d xAxis = acgeArbitraryXAxis(n);
    const AcGeVector3d yAxis = n.crossProduct(xAxis);
    const double rotation = std::atan2(dir.dotProduct(yAxis), dir.dotProduct(xAxis));
    double firstBase = -h; // top attachment: the first line's top at the location
    // With a total of 13 and height 3, middle gives 3.5 and bottom 10. At a gap of 5 the third
    // line then stands at 10 - 10 = 0, its base on the location.
    if (attach >= 4 && attach <= 6)
        firstBase = total / 2 - h;
    else if (attach >= 7)
        firstBase = total - h;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double len = std::max<double>(0, lines[i].size() * 6.0 - 2.0) * h / 6.0;
        double dx = 0;
        // Each line is shifted by its own length, so centred lines are centred one by one.
        if (attach % 3 == 2)
            dx = -len / 2;
        else if (attach % 3 == 0)
            dx = -len;
        const AcGePoint3d at = mt.location() + dir * dx + up * (firstBase - gap * i);
        p.p.Text(p.ctx.xf, at, n, rotation, h, 1.0, 0.0, lines[i]);
    }
}

constexpr EntityKind kTexts[] = {
    {ObjectType::Text, "AcDbText", BuildText, As<DwgText>, As<DxfText>, As<DrawText>},
    {ObjectType::Attrib, "AcDbAttribute", BuildAttrib, As<DwgAttrib>, As<DxfAttrib>,
     As<DrawAttrib>},
    {ObjectType::Attdef, "AcDbAttributeDefinition", BuildAttdef, As<DwgAttdef>, As<DxfAttdef>,
     As<DrawAttdef>},
    {ObjectType::MText, "AcDbMText", BuildMText, As<DwgMText>, As<DxfMText>, As<DrawMText>},
};

} // namespace

std::span<const EntityKind> TextKinds() {
    return kTexts;
}

} // namespace dwg

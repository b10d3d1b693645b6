#include "platform/dwgdb/Release14Form.h"

#include <string_view>

namespace dwg {

namespace {

bool Same(const Point3& a, const Point3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// A world coordinate system: origin 0, axes x and y.
bool IsWorld(const Point3& origin, const Point3& x, const Point3& y) {
    return Same(origin, {}) && Same(x, {1, 0, 0}) && Same(y, {0, 1, 0});
}

HeaderVariable* Find(std::vector<HeaderVariable>& vars, std::string_view name) {
    for (auto& v : vars)
        if (v.name[0] == (name.empty() ? '\0' : name[0]) && name == v.name) // no length asked first
            return &v;
    return nullptr;
}

int Int(std::vector<HeaderVariable>& vars, std::string_view name, int otherwise) {
    const HeaderVariable* v = Find(vars, name);
    if (!v)
        return otherwise;
    if (const auto* i = std::get_if<int16_t>(&v->value))
        return *i;
    if (const auto* l = std::get_if<int32_t>(&v->value))
        return *l;
    return otherwise;
}

void Set(std::vector<HeaderVariable>& vars, const char* name, HeaderValue value) {
    if (HeaderVariable* v = Find(vars, name))
        v->value = std::move(value);
    else
        vars.push_back({name, std::move(value)});
}

} // namespace

std::vector<std::string> DimVarsForRelease14(std::vector<HeaderVariable>& vars,
                                             const std::function<std::string(Handle)>& blockName) {
    std::vector<std::string> lacks;
    if (!Find(vars, "DIMLUNIT"))
        return lacks; // release 13 or 14 variables already
    // Release 14 kept the unit and the fraction stacking in one variable: 4 and 5 are the
    // stacked architectural and fractional units, 6 and 7 the unstacked ones, 8 the
    // system's.
    const int lunit = Int(vars, "DIMLUNIT", 2);
    const int frac = Int(vars, "DIMFRAC", 0);
    int unit = lunit == 6 ? 8 : lunit;
    if ((lunit == 4 || lunit == 5) && frac == 2)
        unit = lunit + 2;
    if ((lunit == 4 || lunit == 5) && frac == 1)
        lacks.push_back("DIMFRAC"); // diagonal stacking: release 14 stacked horizontally only
    Set(vars, "DIMUNIT", int16_t(unit));
    // And the fit of text and arrows with the text's movement: 0-3 as DIMATFIT when the
    // text moves with the dimension line, 4 and 5 for the other two movements.
    const int atfit = Int(vars, "DIMATFIT", 3);
    const int tmove = Int(vars, "DIMTMOVE", 0);
    if (tmove == 1 || tmove == 2) {
        Set(vars, "DIMFIT", int16_t(tmove + 3));
        if (atfit != 3)
            lacks.push_back("DIMATFIT");
    } else {
        Set(vars, "DIMFIT", int16_t(atfit));
    }
    for (const char* name : {"DIMBLK", "DIMBLK1", "DIMBLK2"}) {
        HeaderVariable* v = Find(vars, name);
        if (!v)
            continue;
        if (const auto* h = std::get_if<HandleValue>(&v->value))
            v->value = h->value ? blockName(h->value) : std::string();
    }
    if (const HeaderVariable* v = Find(vars, "DIMLDRBLK"))
        if (const auto* h = std::get_if<HandleValue>(&v->value); h && h->value)
            lacks.push_back("DIMLDRBLK");
    // Release 2000 variables of their own, with the value an older drawing is given.
    static const struct {
        const char* name;
        int byDefault;
    } kOwn[] = {{"DIMAZIN", 0}, {"DIMADEC", 0}, {"DIMDSEP", '.'}, {"DIMLWD", -2}, {"DIMLWE", -2}};
    for (const auto& own : kOwn)
        if (Int(vars, own.name, own.byDefault) != own.byDefault)
            lacks.push_back(own.name);
    if (const HeaderVariable* v = Find(vars, "DIMALTRND"))
        if (const auto* d = std::get_if<double>(&v->value); d && *d != 0)
            lacks.push_back("DIMALTRND");
    return lacks;
}

std::vector<std::string> Release14Lacks(const ViewRecord& v) {
    std::vector<std::string> out;
    if (v.renderMode != 0)
        out.push_back("VIEW render mode");
    if (v.hasUcs)
        out.push_back("VIEW UCS");
    return out;
}

std::vector<std::string> Release14Lacks(const UcsRecord& u) {
    std::vector<std::string> out;
    if (u.elevation != 0)
        out.push_back("UCS elevation");
    if (u.orthoViewType != 0 || u.orthoType != 0 || u.baseUcs != 0)
        out.push_back("UCS orthographic");
    return out;
}

std::vector<std::string> Release14Lacks(const ViewportRecord& v) {
    std::vector<std::string> out;
    if (v.renderMode != 0)
        out.push_back("VPORT render mode");
    // Whether the viewport keeps a UCS of its own does not matter while that is the world.
    if (!IsWorld(v.ucsOrigin, v.ucsXAxis, v.ucsYAxis) || v.ucsElevation != 0 ||
        v.ucsOrthoType != 0 || v.namedUcs != 0 || v.baseUcs != 0)
        out.push_back("VPORT UCS");
    return out;
}

} // namespace dwg

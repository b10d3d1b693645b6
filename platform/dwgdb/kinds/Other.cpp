// Kinds the host keeps but neither draws nor writes to DXF: VIEWPORT (a paper-space view; its
// data past the centre and size is not kept) and the proxy entity, which holds a kind the
// host does not decode with the file's bytes and is written back as it was.
#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"

namespace dwg {

namespace {

AcDbEntity* BuildViewport(const BuildIn& in) {
    const auto& v = std::get<ViewportGeom>(in.e.geometry);
    auto* ent = new AcDbViewport;
    ent->setCenterPoint(P3(v.center));
    ent->setWidth(v.width);
    ent->setHeight(v.height);
    return ent;
}
void DwgViewport(DwgOut& o, AcDbViewport& vp) {
    o.d.BD3(vp.centerPoint());
    o.d.BD(vp.width());
    o.d.BD(vp.height());
    o.h.H(kHardPointer, 0); // viewport entity header
}

// A proxy is counted as left out of DXF; its .dwg bytes are written by the writer itself.
void DxfProxy(DxfEntity& o, AcDbProxyEntity& p) {
    o.x.LeftOut(p);
}

constexpr EntityKind kOther[] = {
    {ObjectType::Viewport, "AcDbViewport", BuildViewport, As<DwgViewport>, nullptr, nullptr},
    {ObjectType::ProxyEntity, "AcDbProxyEntity", nullptr, nullptr, As<DxfProxy>, nullptr},
};

} // namespace

std::span<const EntityKind> OtherKinds() {
    return kOther;
}

} // namespace dwg

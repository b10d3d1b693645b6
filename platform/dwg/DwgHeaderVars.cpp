/*
 * Decodes a drawing's header values by walking one table, kVars, whose order is the order of the
 * values in the stream. The stream carries neither names nor types, so each entry says how to
 * decode the next value and which releases store it. ReadHeaderVariables filters the table by
 * release, decodes every value through ReadValue and then copies a chosen set into named fields of
 * HeaderVars. HeaderVariableList and DimStyleVariables hand out the same table as lists, so the
 * header and the dimension styles share one definition of the order.
 */
#include "platform/dwg/DwgHeaderVars.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

namespace dwg {

namespace {

using T = HeaderVarType;

// One bit per release, so that an entry can name several at once; k15 is the bit of release 2000.
// No entry below has k13 or k14 alone, which makes the lists for releases 13 and 14 identical, and
// DimStyleVariables counts on that.
constexpr uint8_t k13 = 1, k14 = 2, k15 = 4;
constexpr uint8_t kAll = k13 | k14 | k15, kOld = k13 | k14;

// A name may have two entries when releases store it at different places or as different types, as
// with DIMTAD: RC in kOld, BS in k15. The masks of such a pair must not overlap, or one file would
// be read as holding the variable twice. Moving, adding or retyping an entry shifts every later
// value in the releases of its mask, since nothing in the stream marks where a value begins.
struct Var {
    const char* name;
    // Fixes both the read that ReadValue makes and the alternative of HeaderValue that comes back;
    // a std::get in ReadHeaderVariables that expects another alternative throws.
    T type;
    uint8_t versions;
};

// The variables in the order the file keeps them. Names of the unknown ones are ours.
constexpr Var kVars[] = {
    {"UNKNOWN1", T::BD, kAll},
    {"UNKNOWN2", T::BD, kAll},
    {"UNKNOWN3", T::BD, kAll},
    {"UNKNOWN4", T::BD, kAll},
    {"UNKNOWN5", T::TV, kAll},
    {"UNKNOWN6", T::TV, kAll},
    {"UNKNOWN7", T::TV, kAll},
    {"UNKNOWN8", T::TV, kAll},
    {"UNKNOWN9", T::BL, kAll},
    {"UNKNOWN10", T::BL, kAll},
    {"UNKNOWN11", T::BS, kOld},
    {"VIEWPORT_ENTITY_HEADER", T::H, kAll},
    {"DIMASO", T::B, kAll},
    {"DIMSHO", T::B, kAll},
    {"DIMSAV", T::B, kOld},
    {"PLINEGEN", T::B, kAll},
    {"ORTHOMODE", T::B, kAll},
    {"REGENMODE", T::B, kAll},
    {"FILLMODE", T::B, kAll},
    {"QTEXTMODE", T::B, kAll},
    {"PSLTSCALE", T::B, kAll},
    {"LIMCHECK", T::B, kAll},
    {"BLIPMODE", T::B, kOld},
    {"USRTIMER", T::B, kAll},
    {"SKPOLY", T::B, kAll},
    {"ANGDIR", T::B, kAll},
    {"SPLFRAME", T::B, kAll},
    {"ATTREQ", T::B, kOld},
    {"ATTDIA", T::B, kOld},
    {"MIRRTEXT", T::B, kAll},
    {"WORLDVIEW", T::B, kAll},
    {"WIREFRAME", T::B, kOld},
    {"TILEMODE", T::B, kAll},
    {"PLIMCHECK", T::B, kAll},
    {"VISRETAIN", T::B, kAll},
    {"DELOBJ", T::B, kOld},
    {"DISPSILH", T::B, kAll},
    {"PELLIPSE", T::B, kAll},
    {"PROXYGRAPHICS", T::BS, kAll},
    {"DRAGMODE", T::BS, kOld},
    {"TREEDEPTH", T::BS, kAll},
    {"LUNITS", T::BS, kAll},
    {"LUPREC", T::BS, kAll},
    {"AUNITS", T::BS, kAll},
    {"AUPREC", T::BS, kAll},
    {"OSMODE", T::BS, kOld},
    {"ATTMODE", T::BS, kAll},
    {"COORDS", T::BS, kOld},
    {"PDMODE", T::BS, kAll},
    {"PICKSTYLE", T::BS, kOld},
    {"USERI1", T::BS, kAll},
    {"USERI2", T::BS, kAll},
    {"USERI3", T::BS, kAll},
    {"USERI4", T::BS, kAll},
    {"USERI5", T::BS, kAll},
    {"SPLINESEGS", T::BS, kAll},
    {"SURFU", T::BS, kAll},
    {"SURFV", T::BS, kAll},
    {"SURFTYPE", T::BS, kAll},
    {"SURFTAB1", T::BS, kAll},
    {"SURFTAB2", T::BS, kAll},
    {"SPLINETYPE", T::BS, kAll},
    {"SHADEDGE", T::BS, kAll},
    {"SHADEDIF", T::BS, kAll},
    {"UNITMODE", T::BS, kAll},
    {"MAXACTVP", T::BS, kAll},
    {"ISOLINES", T::BS, kAll},
    {"CMLJUST", T::BS, kAll},
    {"TEXTQLTY", T::BS, kAll},
    {"LTSCALE", T::BD, kAll},
    {"TEXTSIZE", T::BD, kAll},
    {"TRACEWID", T::BD, kAll},
    {"SKETCHINC", T::BD, kAll},
    {"FILLETRAD", T::BD, kAll},
    {"THICKNESS", T::BD, kAll},
    {"ANGBASE", T::BD, kAll},
    {"PDSIZE", T::BD, kAll},
    {"PLINEWID", T::BD, kAll},
    {"USERR1", T::BD, kAll},
    {"USERR2", T::BD, kAll},
    {"USERR3", T::BD, kAll},
    {"USERR4", T::BD, kAll},
    {"USERR5", T::BD, kAll},
    {"CHAMFERA", T::BD, kAll},
    {"CHAMFERB", T::BD, kAll},
    {"CHAMFERC", T::BD, kAll},
    {"CHAMFERD", T::BD, kAll},
    {"FACETRES", T::BD, kAll},
    {"CMLSCALE", T::BD, kAll},
    {"CELTSCALE", T::BD, kAll},
    {"MENUNAME", T::TV, kAll},
    {"TDCREATE", T::Date, kAll},
    {"TDUPDATE", T::Date, kAll},
    {"TDINDWG", T::Date, kAll},
    {"TDUSRTIMER", T::Date, kAll},
    {"CECOLOR", T::CMC, kAll},
    {"HANDSEED", T::H, kAll},
    {"CLAYER", T::H, kAll},
    {"TEXTSTYLE", T::H, kAll},
    {"CELTYPE", T::H, kAll},
    {"DIMSTYLE", T::H, kAll},
    {"CMLSTYLE", T::H, kAll},
    {"PSVPSCALE", T::BD, k15},
    {"PINSBASE", T::P3, kAll},
    {"PEXTMIN", T::P3, kAll},
    {"PEXTMAX", T::P3, kAll},
    {"PLIMMIN", T::P2, kAll},
    {"PLIMMAX", T::P2, kAll},
    {"PELEVATION", T::BD, kAll},
    {"PUCSORG", T::P3, kAll},
    {"PUCSXDIR", T::P3, kAll},
    {"PUCSYDIR", T::P3, kAll},
    {"PUCSNAME", T::H, kAll},
    {"PUCSORTHOREF", T::H, k15},
    {"PUCSORTHOVIEW", T::BS, k15},
    {"PUCSBASE", T::H, k15},
    {"PUCSORGTOP", T::P3, k15},
    {"PUCSORGBOTTOM", T::P3, k15},
    {"PUCSORGLEFT", T::P3, k15},
    {"PUCSORGRIGHT", T::P3, k15},
    {"PUCSORGFRONT", T::P3, k15},
    {"PUCSORGBACK", T::P3, k15},
    {"INSBASE", T::P3, kAll},
    {"EXTMIN", T::P3, kAll},
    {"EXTMAX", T::P3, kAll},
    {"LIMMIN", T::P2, kAll},
    {"LIMMAX", T::P2, kAll},
    {"ELEVATION", T::BD, kAll},
    {"UCSORG", T::P3, kAll},
    {"UCSXDIR", T::P3, kAll},
    {"UCSYDIR", T::P3, kAll},
    {"UCSNAME", T::H, kAll},
    {"UCSORTHOREF", T::H, k15},
    {"UCSORTHOVIEW", T::BS, k15},
    {"UCSBASE", T::H, k15},
    {"UCSORGTOP", T::P3, k15},
    {"UCSORGBOTTOM", T::P3, k15},
    {"UCSORGLEFT", T::P3, k15},
    {"UCSORGRIGHT", T::P3, k15},
    {"UCSORGFRONT", T::P3, k15},
    {"UCSORGBACK", T::P3, k15},
    {"DIMPOST", T::TV, k15},
    {"DIMAPOST", T::TV, k15},
    {"DIMTOL", T::B, kOld},
    {"DIMLIM", T::B, kOld},
    {"DIMTIH", T::B, kOld},
    {"DIMTOH", T::B, kOld},
    {"DIMSE1", T::B, kOld},
    {"DIMSE2", T::B, kOld},
    {"DIMALT", T::B, kOld},
    {"DIMTOFL", T::B, kOld},
    {"DIMSAH", T::B, kOld},
    {"DIMTIX", T::B, kOld},
    {"DIMSOXD", T::B, kOld},
    {"DIMALTD", T::RC, kOld},
    {"DIMZIN", T::RC, kOld},
    {"DIMSD1", T::B, kOld},
    {"DIMSD2", T::B, kOld},
    {"DIMTOLJ", T::RC, kOld},
    {"DIMJUST", T::RC, kOld},
    {"DIMFIT", T::RC, kOld},
    {"DIMUPT", T::B, kOld},
    {"DIMTZIN", T::RC, kOld},
    {"DIMALTZ", T::RC, kOld},
    {"DIMALTTZ", T::RC, kOld},
    {"DIMTAD", T::RC, kOld},
    {"DIMUNIT", T::BS, kOld},
    {"DIMAUNIT", T::BS, kOld},
    {"DIMDEC", T::BS, kOld},
    {"DIMTDEC", T::BS, kOld},
    {"DIMALTU", T::BS, kOld},
    {"DIMALTTD", T::BS, kOld},
    {"DIMTXSTY", T::H, kOld},
    {"DIMSCALE", T::BD, kAll},
    {"DIMASZ", T::BD, kAll},
    {"DIMEXO", T::BD, kAll},
    {"DIMDLI", T::BD, kAll},
    {"DIMEXE", T::BD, kAll},
    {"DIMRND", T::BD, kAll},
    {"DIMDLE", T::BD, kAll},
    {"DIMTP", T::BD, kAll},
    {"DIMTM", T::BD, kAll},
    {"DIMTOL", T::B, k15},
    {"DIMLIM", T::B, k15},
    {"DIMTIH", T::B, k15},
    {"DIMTOH", T::B, k15},
    {"DIMSE1", T::B, k15},
    {"DIMSE2", T::B, k15},
    {"DIMTAD", T::BS, k15},
    {"DIMZIN", T::BS, k15},
    {"DIMAZIN", T::BS, k15},
    {"DIMTXT", T::BD, kAll},
    {"DIMCEN", T::BD, kAll},
    {"DIMTSZ", T::BD, kAll},
    {"DIMALTF", T::BD, kAll},
    {"DIMLFAC", T::BD, kAll},
    {"DIMTVP", T::BD, kAll},
    {"DIMTFAC", T::BD, kAll},
    {"DIMGAP", T::BD, kAll},
    {"DIMPOST", T::TV, kOld},
    {"DIMAPOST", T::TV, kOld},
    {"DIMBLK", T::TV, kOld},
    {"DIMBLK1", T::TV, kOld},
    {"DIMBLK2", T::TV, kOld},
    {"DIMALTRND", T::BD, k15},
    {"DIMALT", T::B, k15},
    {"DIMALTD", T::BS, k15},
    {"DIMTOFL", T::B, k15},
    {"DIMSAH", T::B, k15},
    {"DIMTIX", T::B, k15},
    {"DIMSOXD", T::B, k15},
    {"DIMCLRD", T::CMC, kAll},
    {"DIMCLRE", T::CMC, kAll},
    {"DIMCLRT", T::CMC, kAll},
    {"DIMADEC", T::BS, k15},
    {"DIMDEC", T::BS, k15},
    {"DIMTDEC", T::BS, k15},
    {"DIMALTU", T::BS, k15},
    {"DIMALTTD", T::BS, k15},
    {"DIMAUNIT", T::BS, k15},
    {"DIMFRAC", T::BS, k15},
    {"DIMLUNIT", T::BS, k15},
    {"DIMDSEP", T::BS, k15},
    {"DIMTMOVE", T::BS, k15},
    {"DIMJUST", T::BS, k15},
    {"DIMSD1", T::B, k15},
    {"DIMSD2", T::B, k15},
    {"DIMTOLJ", T::BS, k15},
    {"DIMTZIN", T::BS, k15},
    {"DIMALTZ", T::BS, k15},
    {"DIMALTTZ", T::BS, k15},
    {"DIMUPT", T::B, k15},
    {"DIMATFIT", T::BS, k15},
    {"DIMTXSTY", T::H, k15},
    {"DIMLDRBLK", T::H, k15},
    {"DIMBLK", T::H, k15},
    {"DIMBLK1", T::H, k15},
    {"DIMBLK2", T::H, k15},
    {"DIMLWD", T::BS, k15},
    {"DIMLWE", T::BS, k15},
    {"BLOCK_CONTROL", T::H, kAll},
    {"LAYER_CONTROL", T::H, kAll},
    {"STYLE_CONTROL", T::H, kAll},
    {"LTYPE_CONTROL", T::H, kAll},
    {"VIEW_CONTROL", T::H, kAll},
    {"UCS_CONTROL", T::H, kAll},
    {"VPORT_CONTROL", T::H, kAll},
    {"APPID_CONTROL", T::H, kAll},
    {"DIMSTYLE_CONTROL", T::H, kAll},
    {"VPORT_ENTITY_HEADER_CONTROL", T::H, kAll},
    {"DICTIONARY_ACAD_GROUP", T::H, kAll},
    {"DICTIONARY_ACAD_MLINESTYLE", T::H, kAll},
    {"DICTIONARY_NAMED_OBJECTS", T::H, kAll},
    {"TSTACKALIGN", T::BS, k15},
    {"TSTACKSIZE", T::BS, k15},
    {"HYPERLINKBASE", T::TV, k15},
    {"STYLESHEET", T::TV, k15},
    {"DICTIONARY_LAYOUTS", T::H, k15},
    {"DICTIONARY_PLOTSETTINGS", T::H, k15},
    {"DICTIONARY_PLOTSTYLES", T::H, k15},
    {"FLAGS", T::BL, k15},
    {"INSUNITS", T::BS, k15},
    {"CEPSNTYPE", T::BS, k15},
    {"CPSNID", T::H, k15}, // only when CEPSNTYPE is 3
    {"FINGERPRINTGUID", T::TV, k15},
    {"VERSIONGUID", T::TV, k15},
    {"BLOCK_RECORD_PAPER_SPACE", T::H, kAll},
    {"BLOCK_RECORD_MODEL_SPACE", T::H, kAll},
    {"LTYPE_BYLAYER", T::H, kAll},
    {"LTYPE_BYBLOCK", T::H, kAll},
    {"LTYPE_CONTINUOUS", T::H, kAll},
};

// Trailing values that some writers leave out; their absence is no error.
constexpr const char* kTrailing[] = {"UNKNOWN_TRAILING1", "UNKNOWN_TRAILING2", "UNKNOWN_TRAILING3",
                                     "UNKNOWN_TRAILING4"};

// The place of a variable in the list, for a name that is listed exactly once.
consteval size_t VarIndex(std::string_view name) {
    // The past-the-end start value never gets out: without a match count stays 0 and the check
    // below refuses the name.
    size_t at = std::size(kVars), count = 0;
    for (size_t i = 0; i < std::size(kVars); ++i)
        if (name == kVars[i].name) {
            at = i;
            ++count;
        }
    // The function runs during the build only, so this throw is a compile error and not an
    // exception. INSBASE is listed once and gives its index; DIMTOL, with one entry for the old
    // releases and one for 2000, reaches a count of 2 and does not compile.
    if (count != 1)
        throw "a header variable looked up by name must be listed exactly once";
    return at;
}

uint8_t VersionBit(Version v) {
    switch (v) {
    case Version::R13:
        return k13;
    case Version::R14:
        return k14;
    default:
        return k15;
    }
}

// A value comes back even when the stream was too short, so the caller has to test r.Failed()
// afterwards. The small types share one alternative: B, BS, RC and CMC all give an int16_t, and
// only BL gives an int32_t.
HeaderValue ReadValue(BitReader& r, T type) {
    switch (type) {
    case T::B:
        return int16_t{r.B()};
    case T::BS:
    case T::CMC:
        return int16_t{r.BS()};
    case T::BL:
        return int32_t{r.BL()};
    case T::RC:
        return int16_t{r.RC()};
    case T::BD:
        return r.BD();
    case T::TV:
        return r.T();
    case T::H: {
        const HandleRef ref = r.H();
        // The base is 0 because a header value belongs to no object that a relative reference
        // could count from. The reference's code is kept beside the resolved value.
        return HandleValue{ref.code, ResolveHandle(ref, 0)};
    }
    case T::Date: {
        JulianDate d;
        // Separate statements fix the order of the two reads, day before milliseconds.
        d.day = r.BL();
        d.ms = r.BL();
        return d;
    }
    case T::P3:
        return r.BD3();
    // The 2D points are raw doubles while the 3D ones above are bit-coded, so the two reads are
    // not interchangeable even for equal coordinates.
    case T::P2:
        return r.RD2();
    }
    // Reached only by a type outside the enumeration; it takes no bits from the stream.
    return int16_t{0};
}

} // namespace

std::vector<HeaderVarSpec> HeaderVariableList(Version version) {
    std::vector<HeaderVarSpec> out;
    const uint8_t bit = VersionBit(version);
    for (const Var& var : kVars)
        if ((var.versions & bit) && std::strcmp(var.name, "CPSNID") != 0)
            out.push_back({var.name, var.type});
    return out;
}

// Searches the list from the front and gives a pointer into it, good only until `all` is changed
// or destroyed. Null is a normal answer for a variable that the release does not store, for a
// CPSNID that was not due and for a trailing value that was left out.
const HeaderValue* HeaderVars::Find(const std::string& name) const {
    for (const auto& v : all)
        if (name == v.name)
            return &v.value;
    return nullptr;
}

// Works in three steps: the listed variables, the optional trailing values, then the named fields,
// filled from what was read. When it returns false, `out.all` holds the entries up to and
// including the one whose read failed, and the named fields keep what they had before. On success
// `r` stands behind the last value taken.
bool ReadHeaderVariables(BitReader& r, Version version, HeaderVars& out) {
    const uint8_t bit = VersionBit(version);
    out.all.clear();
    // Room for the longest possible result, so the vector does not reallocate while it fills.
    out.all.reserve(std::size(kVars) + std::size(kTrailing));
    // Where each listed variable went in `out.all` (-1: not in this version's files), so
    // that the ones named below are found without a map of names.
    std::array<int16_t, std::size(kVars)> at;
    at.fill(-1);
    // CEPSNTYPE has to stand before CPSNID in the table, since its value decides whether the
    // handle is in the stream at all.
    constexpr size_t kCpsnid = VarIndex("CPSNID"), kCepsntype = VarIndex("CEPSNTYPE");
    int16_t cepsntype = 0;
    for (size_t i = 0; i < std::size(kVars); ++i) {
        const Var& var = kVars[i];
        if (!(var.versions & bit))
            continue;
        // Skipping must consume no bits. With a CEPSNTYPE of 0 the next bits already belong to
        // FINGERPRINTGUID, and reading a handle there would shift everything after it.
        if (i == kCpsnid && cepsntype != 3)
            continue;
        // The size before the new entry is added is that entry's index. It falls behind `i` with
        // each skipped entry: in release 2000 UNKNOWN11 (i = 10) is passed over, so
        // VIEWPORT_ENTITY_HEADER (i = 11) lands at 10.
        at[i] = static_cast<int16_t>(out.all.size());
        HeaderVariable& hv = out.all.emplace_back();
        hv.name = var.name;
        hv.value = ReadValue(r, var.type);
        if (r.Failed())
            return false;
        if (i == kCepsntype)
            cepsntype = std::get<int16_t>(hv.value);
    }
    for (const char* name : kTrailing) {
        // Read on a copy that replaces `r` only when the read worked, so a stream that ends here
        // leaves `r` unfailed and in front of the missing value. The first gap ends the loop, as a
        // later value cannot follow without it.
        BitReader probe = r;
        const int16_t v = probe.BS();
        if (probe.Failed())
            break;
        r = probe;
        HeaderVariable& hv = out.all.emplace_back();
        hv.name = name;
        hv.value = v;
    }

    // These lookups take table indices that VarIndex works out during the build, so a misspelt or
    // ambiguous name below does not compile.
    auto find = [&](size_t i) -> const HeaderValue* {
        return at[i] < 0 ? nullptr : &out.all[static_cast<size_t>(at[i])].value;
    };
    // Gives 0 for a variable that was not stored; the point and date lookups give a default-built
    // value in the same case.
    auto handle = [&](size_t i) -> Handle {
        const HeaderValue* v = find(i);
        return v ? std::get<HandleValue>(*v).value : 0;
    };
    auto point3 = [&](size_t i) {
        const HeaderValue* v = find(i);
        return v ? std::get<Point3>(*v) : Point3{};
    };
    auto point2 = [&](size_t i) {
        const HeaderValue* v = find(i);
        return v ? std::get<Point2>(*v) : Point2{};
    };
    auto date = [&](size_t i) {
        const HeaderValue* v = find(i);
        return v ? std::get<JulianDate>(*v) : JulianDate{};
    };
    out.insbase = point3(VarIndex("INSBASE"));
    out.extmin = point3(VarIndex("EXTMIN"));
    out.extmax = point3(VarIndex("EXTMAX"));
    out.limmin = point2(VarIndex("LIMMIN"));
    out.limmax = point2(VarIndex("LIMMAX"));
    // Dereferenced without a null test, as is CECOLOR below. That holds only while both are listed
    // with kAll: the loop above has then either stored them or returned false.
    out.tilemode = std::get<int16_t>(*find(VarIndex("TILEMODE"))) != 0;
    out.tdcreate = date(VarIndex("TDCREATE"));
    out.tdupdate = date(VarIndex("TDUPDATE"));
    out.cecolor = std::get<int16_t>(*find(VarIndex("CECOLOR")));
    // The variables from here on are all listed with kAll, so a 0 in one of these fields comes
    // from the file and does not mean a missing variable.
    out.handseed = handle(VarIndex("HANDSEED"));
    out.clayer = handle(VarIndex("CLAYER"));
    out.textstyle = handle(VarIndex("TEXTSTYLE"));
    out.celtype = handle(VarIndex("CELTYPE"));
    out.dimstyle = handle(VarIndex("DIMSTYLE"));
    out.blockControl = handle(VarIndex("BLOCK_CONTROL"));
    out.layerControl = handle(VarIndex("LAYER_CONTROL"));
    out.styleControl = handle(VarIndex("STYLE_CONTROL"));
    out.ltypeControl = handle(VarIndex("LTYPE_CONTROL"));
    out.viewControl = handle(VarIndex("VIEW_CONTROL"));
    out.ucsControl = handle(VarIndex("UCS_CONTROL"));
    out.vportControl = handle(VarIndex("VPORT_CONTROL"));
    out.appidControl = handle(VarIndex("APPID_CONTROL"));
    out.dimstyleControl = handle(VarIndex("DIMSTYLE_CONTROL"));
    out.vxControl = handle(VarIndex("VPORT_ENTITY_HEADER_CONTROL"));
    out.dictGroup = handle(VarIndex("DICTIONARY_ACAD_GROUP"));
    out.dictMlinestyle = handle(VarIndex("DICTIONARY_ACAD_MLINESTYLE"));
    out.dictNamedObjects = handle(VarIndex("DICTIONARY_NAMED_OBJECTS"));
    out.paperSpace = handle(VarIndex("BLOCK_RECORD_PAPER_SPACE"));
    out.modelSpace = handle(VarIndex("BLOCK_RECORD_MODEL_SPACE"));
    out.ltypeByLayer = handle(VarIndex("LTYPE_BYLAYER"));
    out.ltypeByBlock = handle(VarIndex("LTYPE_BYBLOCK"));
    out.ltypeContinuous = handle(VarIndex("LTYPE_CONTINUOUS"));
    return true;
}

// Gives callers elsewhere the same decoding as the header, on the same terms: a short stream shows
// only in r.Failed().
HeaderValue ReadHeaderValue(BitReader& r, HeaderVarType type) {
    return ReadValue(r, type);
}

// Cuts one run out of HeaderVariableList, both end names included. The start differs by release
// because DIMPOST opens the run in release 2000 but lies in the middle of it in the older ones,
// where it comes after DIMGAP.
std::vector<HeaderVarSpec> DimStyleVariables(Version version) {
    // A style keeps the dimension variables in the order of its release's header, handles
    // (text style, arrow blocks) aside: from DIMTOL to DIMCLRT in releases 13 and 14, from
    // DIMPOST to DIMLWE in release 2000.
    const bool r2000 = version == Version::R2000;
    std::vector<HeaderVarSpec> out;
    bool in = false;
    // Release 13 asks for the release 14 list, which has the same entries.
    for (const HeaderVarSpec& spec : HeaderVariableList(r2000 ? Version::R2000 : Version::R14)) {
        const std::string_view name = spec.name;
        in = in || name == (r2000 ? "DIMPOST" : "DIMTOL");
        // The type decides, not the name: DIMBLK is a TV in the old releases and stays in, but an
        // H in release 2000, where it drops out along with DIMTXSTY and the other arrow blocks.
        if (in && spec.type != HeaderVarType::H)
            out.push_back(spec);
        // Tested after the push, so that the closing variable is still included. Without the stop,
        // release 2000 would go on to take TSTACKALIGN and other variables that are no part of a
        // style.
        if (name == (r2000 ? "DIMLWE" : "DIMCLRT"))
            break;
    }
    return out;
}

} // namespace dwg
